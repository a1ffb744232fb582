/*
 * Computes Flickable offsets; each candidate offset goes through withinContent.
 */
#include "shell/ScrollMath.h"

#include <algorithm>
#include <cmath>

namespace dovra {

namespace {

double withinContent(double position, double view, double content) {
    // A content shorter than the view gives end 0, pinning the offset at 0; NaN also gives 0.
    const double end = std::max(0.0, content - view);
    return std::isnan(position) ? 0.0 : std::clamp(position, 0.0, end);
}

}  // namespace

double ScrollMath::revealed(double position, double view, double content, double start, double length,
                            double margin) {
    const double from = start - margin;
    const double to = start + length + margin;
    // Example: position 0, view 100, start 150, length 20, margin 8 gives from 142 and to 178;
    // since 178 > 100, the offset becomes 78.
    if (from < position || to - from > view)
        position = from;
    else if (to > position + view)
        position = to - view;
    return withinContent(position, view, content);
}

double ScrollMath::wheeled(double position, double view, double content, QPointF angleDelta,
                           QPointF pixelDelta) {
    const bool vertical = angleDelta.y() != 0 || pixelDelta.y() != 0;
    const double pixels = vertical ? pixelDelta.y() : pixelDelta.x();
    const double angle = vertical ? angleDelta.y() : angleDelta.x();
    // One notch down has angle -120, so step is -48 and the offset grows by 48.
    const double step = pixels != 0 ? pixels : angle / 120.0 * kPixelsPerNotch;
    return withinContent(position - step, view, content);
}

}  // namespace dovra
