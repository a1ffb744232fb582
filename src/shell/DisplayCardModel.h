#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "model/Display.h"

namespace dovra {

class BrightnessController;

// One display card: its name, badge and the brightness slider's value. The
// value moves live while the pointer drags and goes to the brightness
// controller when the drag ends; it follows the controller's recorded level
// for the display whenever that level changes, whatever changed it.
class DisplayCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The Display value shown (a copy taken when the popover's list was drawn).
    Q_PROPERTY(QVariant display READ display WRITE setDisplay NOTIFY displayChanged)
    Q_PROPERTY(QString name READ name NOTIFY displayChanged)
    Q_PROPERTY(QString badge READ badge NOTIFY displayChanged)
    Q_PROPERTY(double brightness READ brightness NOTIFY brightnessChanged)
    Q_PROPERTY(QString readout READ readout NOTIFY brightnessChanged)
    // The slider's width W in points, set by the view.
    Q_PROPERTY(double trackWidth READ trackWidth WRITE setTrackWidth NOTIFY geometryChanged)
    Q_PROPERTY(double fillWidth READ fillWidth NOTIFY geometryChanged)
    Q_PROPERTY(double knobX READ knobX NOTIFY geometryChanged)
public:
    explicit DisplayCardModel(QObject* parent = nullptr);

    // One press of an arrow key moves the level by this much.
    static constexpr int kKeyStep = 1;

    QVariant display() const;
    void setDisplay(const QVariant& display);
    QString name() const;
    QString badge() const;
    double brightness() const { return m_brightness; }
    QString readout() const;
    double trackWidth() const { return m_trackWidth; }
    void setTrackWidth(double width);
    double fillWidth() const;
    double knobX() const;

    // The pointer at x (slider coordinates) while pressed: moves the card only.
    Q_INVOKABLE void dragTo(double x);
    // The drag ended: sends the integer part of the level to the controller.
    Q_INVOKABLE void endDrag();
    // An arrow key: moves the level by `steps` key steps from its integer part and sends it.
    Q_INVOKABLE void step(int steps);

signals:
    void displayChanged();
    void brightnessChanged();
    void geometryChanged();

private:
    void recordedLevelChanged();
    std::optional<qint64> recordedLevel() const;
    void setBrightness(double value);

    QPointer<BrightnessController> m_controller;
    std::optional<Display> m_display;
    // Starts at 100 and takes the recorded level as soon as a display is shown.
    double m_brightness = 100;
    double m_trackWidth = 0;
    // The recorded level the card saw last; only a change of it moves the card.
    std::optional<qint64> m_lastRecorded;
};

}  // namespace dovra
