#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace dovra {

class DisplayManager;

// What the popover's root shows of the engine: the display list (each entry a
// map with "display", the Display value for its card, its "key", "name" and
// "badge", and "showsDivider") and the footer's texts. Follows the display
// manager's list as it changes.
class PopoverModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList displays READ displays NOTIFY displaysChanged)
    Q_PROPERTY(bool hasDisplays READ hasDisplays NOTIFY displaysChanged)
    Q_PROPERTY(QString connectionStatus READ connectionStatus NOTIFY displaysChanged)
    Q_PROPERTY(QString appVersionString READ appVersionString CONSTANT)
public:
    explicit PopoverModel(QObject* parent = nullptr);

    QVariantList displays() const;
    bool hasDisplays() const;
    QString connectionStatus() const;
    QString appVersionString() const;

    // Brings up the settings window.
    Q_INVOKABLE void openSettings();

signals:
    void displaysChanged();

private:
    QPointer<DisplayManager> m_displayManager;
};

}  // namespace dovra
