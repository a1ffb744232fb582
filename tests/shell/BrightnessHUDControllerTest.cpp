/*
 * Tests the brightness overlay through its shared controller: each test posts a brightness-change
 * notification, drains the event loop, then checks the controller's window and QML view. The
 * fixture fakes one display so DisplayManager has a known persistent key, and replaces the
 * compositing probe so a test can switch between composited and opaque windows. Timing tests
 * shorten the controller's timings with setTimings and then run the event loop until the awaited
 * state appears.
 */
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include "display/DisplayManager.h"
#include "fakes/FakePlatform.h"
#include "model/SettingsManager.h"
#include "platform/AppContext.h"
#include "shell/BrightnessHUDController.h"
#include "shell/HUDLayout.h"
#include "support/EventLoop.h"

using namespace dovra;
using namespace dovra::test;

namespace {

class BrightnessHUDControllerTest : public ::testing::Test {
protected:
    // The fake display list is set before DisplayManager::shared() is first called, and draining
    // lets its first load finish so key() finds a display.
    BrightnessHUDControllerTest() {
        platform.displayServices->displays = {{4, 0x10AC, 41234, 77, false}};
        DisplayManager::shared();
        drainEvents();
        // The probe reads the member on every call, so a test that changes composited affects the
        // next post.
        hud().setCompositingProbe([this] { return composited; });
    }

    BrightnessHUDController& hud() { return BrightnessHUDController::shared(); }

    // The controller reacts on the event loop, so events are drained before the caller inspects
    // the window.
    void post(const QVariantMap& info) {
        AppContext::current().notificationCenter().post(notifications::brightnessDidChange, info);
        drainEvents();
    }
    static QString key() { return DisplayManager::shared().displays().front().persistentId(); }
    // The default key is evaluated on each call, after the fixture has loaded the display.
    static QVariantMap change(int level, const QString& displayId = key()) {
        return {{QStringLiteral("displayId"), displayId}, {QStringLiteral("brightness"), level}};
    }
    // False until the first accepted change creates the window.
    bool shown() { return hud().hudWindow() && hud().hudWindow()->isVisible(); }

    FakePlatform platform;
    bool composited = true;
};

TEST_F(BrightnessHUDControllerTest, ShowsTheLevelAndNameAtTheBottomCentre) {
    post(change(30));
    ASSERT_TRUE(shown());
    QQuickItem* view = hud().hudView();
    EXPECT_EQ(view->property("brightness").toInt(), 30);
    EXPECT_EQ(view->property("displayName").toString(),
              DisplayManager::shared().displays().front().modelName);
    QQuickWindow* window = hud().hudWindow();
    EXPECT_EQ(window->width(), 200);
    EXPECT_GT(window->height(), 100);
    EXPECT_EQ(window->position(), HUDLayout::origin(window->screen()->availableGeometry(), window->size()));
    // The track is 152 px wide, so level 30 fills 30 * 152 / 100 = 45.6 px.
    EXPECT_EQ(view->findChild<QQuickItem*>(QStringLiteral("levelFill"))->width(), 30 * 152 / 100.0);

    // An unknown key still updates the level, but the name falls back to "Display".
    post(change(80, QStringLiteral("nobody")));
    EXPECT_EQ(hud().hudWindow(), window) << "the window is made once";
    EXPECT_EQ(view->property("displayName").toString(), "Display");
    EXPECT_EQ(view->property("brightness").toInt(), 80);
}

TEST_F(BrightnessHUDControllerTest, ALongDisplayNameIsCutShortInsideTheIndicator) {
    const QString longName(60, QLatin1Char('W'));
    // The custom name is saved for id "4", the fake display's id, and the refresh reloads the
    // display list so the HUD sees the new name.
    SettingsManager::shared().saveCustomName(longName, QStringLiteral("4"));
    await(DisplayManager::shared().refreshDisplays());
    post(change(50));
    ASSERT_TRUE(shown());
    QQuickItem* view = hud().hudView();
    EXPECT_EQ(view->property("displayName").toString(), longName);
    auto* name = view->findChild<QQuickItem*>(QStringLiteral("displayName"));
    ASSERT_TRUE(name);
    // The name item reports truncation while its width stays within the bar, so the window keeps
    // its fixed width.
    EXPECT_TRUE(name->property("truncated").toBool());
    EXPECT_LE(name->width(), HUDLayout::kBarWidth);
    EXPECT_EQ(hud().hudWindow()->width(), HUDLayout::kWidth);
}

TEST_F(BrightnessHUDControllerTest, NeverTakesFocusOrInputAndStaysOutOfTheTaskbar) {
    post(change(50));
    ASSERT_TRUE(hud().hudWindow());
    const Qt::WindowFlags flags = hud().hudWindow()->flags();
    for (Qt::WindowType flag :
         {Qt::WindowTransparentForInput, Qt::WindowDoesNotAcceptFocus, Qt::X11BypassWindowManagerHint,
          Qt::WindowStaysOnTopHint, Qt::FramelessWindowHint})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
}

// Each case lacks a key or a level, or has the wrong type: the text "40", the fraction 40.5, or an
// integer display id. No case may create the window.
TEST_F(BrightnessHUDControllerTest, IgnoresChangesWithoutAWholeLevelOrAKey) {
    const QVariantMap cases[] = {
        {},
        {{QStringLiteral("displayId"), key()}},
        {{QStringLiteral("brightness"), 40}},
        {{QStringLiteral("displayId"), key()}, {QStringLiteral("brightness"), QStringLiteral("40")}},
        {{QStringLiteral("displayId"), key()}, {QStringLiteral("brightness"), 40.5}},
        {{QStringLiteral("displayId"), 4}, {QStringLiteral("brightness"), 40}},
    };
    for (const QVariantMap& info : cases) post(info);
    EXPECT_EQ(hud().hudWindow(), nullptr);
}

// The first timing is the hide delay; the restart test below shows it with 90 ms steps under a
// value of 150.
TEST_F(BrightnessHUDControllerTest, HidesAfterTheDelayWithAFadeAndComesBackOpaque) {
    hud().setTimings(80, 60);
    post(change(60));
    ASSERT_TRUE(shown());
    EXPECT_TRUE(hud().hideTimer().isActive());
    ASSERT_TRUE(runUntil([&] { return hud().isFading(); }, 2000));
    EXPECT_TRUE(shown()) << "still on screen while it fades";
    ASSERT_TRUE(runUntil([&] { return !shown(); }, 2000));
    // Hiding resets opacity to 1, so the next show does not start faded.
    EXPECT_EQ(hud().hudWindow()->opacity(), 1.0);
}

// Changes arrive at 0, 90, 180 and 270 ms; without a restart the 150 ms delay would end at 150 ms,
// so the check at 180 ms would find the HUD fading.
TEST_F(BrightnessHUDControllerTest, EachChangeRestartsTheDelay) {
    hud().setTimings(150, 10);
    post(change(10));
    for (int i = 0; i < 3; ++i) {
        runFor(90);
        post(change(20 + i));
        EXPECT_TRUE(shown());
        EXPECT_FALSE(hud().isFading());
    }
    EXPECT_EQ(hud().hudView()->property("brightness").toInt(), 22);
    ASSERT_TRUE(runUntil([&] { return !shown(); }, 2000));
}

TEST_F(BrightnessHUDControllerTest, AChangeDuringTheFadeShowsItFullyAgain) {
    // Both timings are long, so only the explicit hideHUD starts the fade, and the wait ends once
    // opacity has begun to drop.
    hud().setTimings(10'000, 10'000);
    post(change(40));
    hud().hideHUD();
    ASSERT_TRUE(runUntil([&] { return hud().hudWindow()->opacity() < 1.0; }, 2000));
    // A change during the fade stops it, restores full opacity and arms the hide timer again.
    post(change(45));
    EXPECT_FALSE(hud().isFading());
    EXPECT_TRUE(shown());
    EXPECT_EQ(hud().hudWindow()->opacity(), 1.0);
    EXPECT_TRUE(hud().hideTimer().isActive());
}

TEST_F(BrightnessHUDControllerTest, WithoutACompositorTheWindowIsOpaqueAndShapedRound) {
    // Both modes reuse the same window: without a compositor the background is fully opaque with
    // no alpha buffer; with one it is translucent. In both modes the mask cuts the corners while
    // the top middle and the centre stay inside it.
    for (bool withCompositor : {false, true}) {
        composited = withCompositor;
        post(change(70));
        QQuickWindow* window = hud().hudWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(hud().hudView()->property("composited").toBool(), withCompositor);
        EXPECT_EQ(window->color().alpha() == 255, !withCompositor);
        EXPECT_EQ(window->requestedFormat().alphaBufferSize() > 0, withCompositor);
        const QRegion mask = window->mask();
        EXPECT_FALSE(mask.contains(QPoint(0, 0))) << "corners are cut off";
        EXPECT_FALSE(mask.contains(QPoint(window->width() - 1, window->height() - 1)));
        EXPECT_TRUE(mask.contains(QPoint(window->width() / 2, 1)));
        EXPECT_TRUE(mask.contains(QPoint(window->width() / 2, window->height() / 2)));
    }
}

}  // namespace
