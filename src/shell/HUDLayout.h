#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "model/Display.h"

namespace dovra {

// The brightness indicator's arithmetic and texts, shared by its controller and
// its view (`HUDLayout` in QML).
class HUDLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    static constexpr int kWidth = 200;
    static constexpr int kPadding = 24;
    static constexpr int kBarWidth = kWidth - 2 * kPadding;
    // Distance of the indicator's bottom edge above the bottom of the available area.
    static constexpr int kBottomOffset = 100;

    // "sun.min.fill" below 50, else "sun.max.fill".
    Q_INVOKABLE static QString symbolName(int brightness);
    // Width of the bar's fill: brightness percent of the track, within the track.
    Q_INVOKABLE static qreal fillWidth(int brightness, qreal trackWidth);

    // The name shown for a persistent display key: the custom name, else the
    // model name, of the first listed display with that key; "Display" when none matches.
    static QString displayName(const std::vector<Display>& displays, const QString& displayId);
    // Top-left of a window of `size`: centred horizontally in `available`, its
    // bottom edge kBottomOffset above the area's bottom.
    static QPoint origin(const QRect& available, const QSize& size);
};

}  // namespace dovra
