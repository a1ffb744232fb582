#include <algorithm>

#include "SettingsTestSupport.h"
#include "model/SettingsManager.h"

using namespace dovra;
using namespace dovra::test;

namespace {

// The General tab inside a scrolling area, as the settings window shows it.
const char* kScrollingGeneralTab = R"(
Flickable {
    width: 560
    height: 240
    contentHeight: general.implicitHeight
    GeneralSettingsView { id: general; width: 520 }
}
)";

class QuickDimSlider : public SettingsViewTest {
protected:
    void mouse(QEvent::Type type, QQuickItem* item, QPointF at, Qt::MouseButtons buttons) {
        const QPointF p = item->mapToScene(at);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, p, p, window->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &event);
    }
    int stored() { return int(platform.preferences->integerValue(keys::quickDimPercentage)); }
};

// A drag whose pointer drifts up follows the pointer; the scrolling area stays.
TEST_F(QuickDimSlider, FollowsADriftingDragWithoutScrolling) {
    QQuickItem* flickable = load(kScrollingGeneralTab, 560, 240);
    ASSERT_TRUE(flickable);
    QQuickItem* slider = find("quickDimSlider");
    ASSERT_TRUE(slider);
    const double w = slider->width();
    flickable->setProperty("contentY", 40);
    mouse(QEvent::MouseButtonPress, slider, {w * 0.1, 12}, Qt::LeftButton);
    for (int step = 1; step <= 6; ++step) {
        mouse(QEvent::MouseMove, slider, {w * (0.1 + step * 0.1), 12.0 - step * 10}, Qt::LeftButton);
        drainEvents(2);
    }
    EXPECT_EQ(stored(), 35);
    EXPECT_EQ(flickable->property("contentY").toDouble(), 40);
    mouse(QEvent::MouseButtonRelease, slider, {w * 0.7, -48}, Qt::NoButton);
    EXPECT_EQ(stored(), 35);
}

// The knob and fill show the level over the range the slider offers, 5 % at
// the left end and 50 % at the right, and a click on the knob keeps its level.
TEST_F(QuickDimSlider, TheKnobShowsTheLevelOverTheRangeItOffers) {
    for (const int level : {5, 20, 35, 50}) {
        SCOPED_TRACE(level);
        platform.preferences->setInteger(keys::quickDimPercentage, level);
        load(kScrollingGeneralTab, 560, 240);
        QQuickItem* slider = find("quickDimSlider");
        QQuickItem* knob = find("quickDimKnob");
        QQuickItem* fill = find("quickDimFill");
        ASSERT_TRUE(slider && knob && fill);
        const double w = slider->width(), f = (level - 5) / 45.0;
        EXPECT_NEAR(knob->x(), f * (w - knob->width()), 0.01);
        EXPECT_NEAR(fill->width(), std::max(f * w, 8.0), 0.01);
        EXPECT_TRUE(knob->isVisible());
        const QPointF middle(knob->x() + knob->width() / 2, slider->height() / 2);
        mouse(QEvent::MouseButtonPress, slider, middle, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, slider, middle, Qt::NoButton);
        EXPECT_EQ(stored(), level);
    }
}

// Arrow keys step along the grid of 5, also from a stored level off it.
TEST_F(QuickDimSlider, ArrowKeysLandOnMultiplesOfFive) {
    const struct {
        int stored, key, expected;
    } cases[] = {
        {23, Qt::Key_Right, 25}, {23, Qt::Key_Left, 20}, {25, Qt::Key_Right, 30},
        {50, Qt::Key_Right, 50}, {5, Qt::Key_Left, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        platform.preferences->setInteger(keys::quickDimPercentage, c.stored);
        load(kScrollingGeneralTab, 560, 240);
        QQuickItem* slider = find("quickDimSlider");
        ASSERT_TRUE(slider);
        slider->forceActiveFocus();
        keyClick(c.key);
        EXPECT_EQ(stored(), c.expected);
    }
}

}  // namespace
