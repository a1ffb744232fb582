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
