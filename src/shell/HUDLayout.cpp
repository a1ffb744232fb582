/*
 * Stateless helpers for the brightness indicator: icon choice, bar fill, display-name lookup and
 * window placement.
 */
#include "shell/HUDLayout.h"

#include <algorithm>

namespace dovra {

QString HUDLayout::symbolName(int brightness) {
    return brightness < 50 ? QStringLiteral("sun.min.fill") : QStringLiteral("sun.max.fill");
}

qreal HUDLayout::fillWidth(int brightness, qreal trackWidth) {
    // Clamping first keeps the fill inside the track: on a 152-wide track, 150 gives 152 and 30
    // gives 45.6.
    return std::clamp(brightness, 0, 100) * trackWidth / 100.0;
}

QString HUDLayout::displayName(const std::vector<Display>& displays, const QString& displayId) {
    for (const Display& display : displays)
        if (display.persistentId() == displayId) return display.customName.value_or(display.modelName);
    return QStringLiteral("Display");
}

QPoint HUDLayout::origin(const QRect& available, const QSize& size) {
    // With available (0,0,1920,1080) and size 200×80, x = 860 and y = 1080-100-80 = 900. Integer
    // halving rounds an odd leftover down.
    return {available.x() + (available.width() - size.width()) / 2,
            available.y() + available.height() - kBottomOffset - size.height()};
}

}  // namespace dovra
