/*
 * Places the popover by centring it on an anchor, either the icon or a 1×1 box at the pointer,
 * then clamping each axis into the available area.
 */
#include "shell/PopoverPlacement.h"

#include <algorithm>

namespace dovra {

int PopoverPlacement::clampInto(int start, int length, int low, int span) {
    // With the length at least the span, clamp's upper bound would fall below low, so the start is
    // pinned to low.
    if (length >= span) return low;
    return std::clamp(start, low, low + span - length);
}

QPoint PopoverPlacement::origin(const QRect& iconGeometry, const QPoint& pointer, const QSize& size,
                                const QRect& available) {
    const QRect anchor =
        iconGeometry.isValid() && !iconGeometry.isEmpty() ? iconGeometry : QRect(pointer, QSize(1, 1));
    // Centring can go negative: an icon at x 100, 24 wide, with a popover 300 wide gives 100 + (24
    // - 300) / 2 = -38 before clamping.
    const int x = anchor.x() + (anchor.width() - size.width()) / 2;
    // A panel at the bottom of the screen opens the popover upwards.
    const bool below = anchor.center().y() < available.center().y();
    const int y = below ? anchor.y() + anchor.height() + kGap : anchor.y() - kGap - size.height();
    return {clampInto(x, size.width(), available.x(), available.width()),
            clampInto(y, size.height(), available.y(), available.height())};
}

}  // namespace dovra
