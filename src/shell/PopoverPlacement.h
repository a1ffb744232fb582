#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace dovra {

// Where the popover opens: centred under the tray icon when its geometry is
// known (above it when the icon sits in the lower half of the screen, as on a
// bottom panel), else at the pointer; always moved fully inside the screen's
// available area.
struct PopoverPlacement {
    // Space between the icon (or pointer) and the popover's edge.
    static constexpr int kGap = 4;

    // The popover's top-left corner. An invalid or empty `iconGeometry` means
    // the icon's position is unknown (a StatusNotifierItem host).
    static QPoint origin(const QRect& iconGeometry, const QPoint& pointer, const QSize& size,
                         const QRect& available);
    // The same arithmetic for one axis: `start` clamped so [start, start + length)
    // lies in [low, low + span); an item longer than the span starts at `low`.
    static int clampInto(int start, int length, int low, int span);
};

}  // namespace dovra
