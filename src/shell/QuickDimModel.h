#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace dovra {

class BrightnessController;

// The Quick Dim button's view of the brightness controller.
class QuickDimModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool quickDimEnabled READ quickDimEnabled NOTIFY quickDimEnabledChanged)
public:
    explicit QuickDimModel(QObject* parent = nullptr);

    bool quickDimEnabled() const;
    // Starts the toggle and returns at once.
    Q_INVOKABLE void toggle();

signals:
    void quickDimEnabledChanged();

private:
    QPointer<BrightnessController> m_controller;
};

}  // namespace dovra
