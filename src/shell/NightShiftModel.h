#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace dovra {

class ColorTemperatureController;

// The night-shift card: the switch's state and the temperature slider. The
// slider moves only while night shift is on; the end of a drag always sends
// the temperature to the controller, and the card follows the controller's
// global temperature and schedule whenever they change.
class NightShiftModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(double trackOpacity READ trackOpacity NOTIFY isEnabledChanged)
    Q_PROPERTY(double temperature READ temperature NOTIFY temperatureChanged)
    Q_PROPERTY(QString readout READ readout NOTIFY temperatureChanged)
    // The slider's width W in points, set by the view.
    Q_PROPERTY(double trackWidth READ trackWidth WRITE setTrackWidth NOTIFY geometryChanged)
    Q_PROPERTY(double knobX READ knobX NOTIFY geometryChanged)
    // The running schedule's mode as the Night Shift tab names it ("Manual",
    // "Sunset to Sunrise", "Custom Schedule").
    Q_PROPERTY(QString modeTitle READ modeTitle NOTIFY modeTitleChanged)
public:
    explicit NightShiftModel(QObject* parent = nullptr);

    // One press of an arrow key moves the temperature by this much (right is warmer).
    static constexpr int kKeyStep = 100;

    bool isEnabled() const;
    double trackOpacity() const { return isEnabled() ? 1.0 : 0.4; }
    double temperature() const { return m_temperature; }
    QString readout() const;
    double trackWidth() const { return m_trackWidth; }
    void setTrackWidth(double width);
    double knobX() const;
    QString modeTitle() const;

    // The switch wrote `on`: asks the controller to enable or disable night shift.
    Q_INVOKABLE void requestEnabled(bool on);
    Q_INVOKABLE void dragTo(double x);
    Q_INVOKABLE void endDrag();
    // An arrow key: `steps` key steps toward the warm (positive) or cool end, then sends it.
    Q_INVOKABLE void step(int steps);

signals:
    void isEnabledChanged();
    void temperatureChanged();
    void geometryChanged();
    void modeTitleChanged();

private:
    void setTemperature(double kelvin);

    QPointer<ColorTemperatureController> m_controller;
    double m_temperature = 5625;
    double m_trackWidth = 0;
};

}  // namespace dovra
