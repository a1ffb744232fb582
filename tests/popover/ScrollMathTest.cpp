/*
 * Table-driven checks of two pure scroll-position functions: revealed picks the position that
 * brings a span and its margin into a view with the least movement, and wheeled turns a wheel's
 * angle or pixel delta into a new position. Both keep the result between 0 and content minus view.
 * Each case's reason is streamed into its failure message.
 */
#include <gtest/gtest.h>

#include <limits>

#include "shell/ScrollMath.h"

using namespace dovra;

namespace {

// Traced with view 100: a span at 120 of length 30 below the view needs 120+30+8-100 = 58, and
// above it needs 120-8 = 112. A span at 395 would need 308, which is held at 400-100 = 300.
TEST(ScrollMath, RevealMovesAsLittleAsItCanAndStaysInTheContent) {
    const struct {
        double position, view, content, start, length, margin, expected;
        const char* why;
    } cases[] = {
        {0, 100, 400, 20, 30, 8, 0, "already shown with its margin"},
        {0, 100, 400, 120, 30, 8, 58, "below: its end and margin at the view's end"},
        {200, 100, 400, 120, 30, 8, 112, "above: its start less the margin at the view's start"},
        {0, 100, 400, 70, 30, 8, 8, "partly shown at the end"},
        {100, 100, 400, 95, 30, 8, 87, "partly shown at the start"},
        {0, 100, 400, 120, 150, 8, 112, "longer than the view: its start"},
        {0, 100, 400, 395, 5, 8, 300, "the margin past the content's end is not scrolled to"},
        {50, 100, 400, 2, 20, 8, 0, "nor before its start"},
        {0, 100, 60, 40, 30, 8, 0, "content shorter than the view does not scroll"},
        {std::numeric_limits<double>::quiet_NaN(), 100, 400, 20, 30, 8, 0, "an unset position"},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ScrollMath::revealed(c.position, c.view, c.content, c.start, c.length, c.margin),
                         c.expected)
            << c.why;
}

// With view 100 and content 400 the end is 300. One notch (120 angle units) moves 48, so a
// vertical -60 gives 100+24 = 124, and the -240 tilt beside it is ignored.
TEST(ScrollMath, WheelTurnsScrollAlongTheAxis) {
    const struct {
        double position;
        QPointF angle, pixels;
        double expected;
        const char* why;
    } cases[] = {
        {0, {0, -120}, {}, 48, "one notch down goes forward"},
        {100, {0, 120}, {}, 52, "one notch up goes back"},
        {100, {-120, 0}, {}, 148, "a sideways tilt to the right goes forward"},
        {100, {120, 0}, {}, 52, "and to the left back"},
        {100, {-240, -60}, {}, 124, "the vertical turn wins over the horizontal"},
        {100, {0, -120}, {0, -10}, 110, "a touchpad's pixels are taken as they are"},
        {280, {0, -120}, {}, 300, "stops at the end"},
        {10, {0, 360}, {}, 0, "and at the start"},
        {100, {}, {}, 100, "no turn"},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ScrollMath::wheeled(c.position, 100, 400, c.angle, c.pixels), c.expected) << c.why;
}

}  // namespace
