/*
 * End-to-end Google Test suite that runs the real dovra binary on a private Xvfb desktop and
 * drives it as a user would. Clicks and keys go through xdotool; tray-host requests are D-Bus
 * calls to the StatusNotifierItem. Each test starts the pieces it needs on the fixture's
 * TraySession (trayer for the XEmbed path, openbox, or a private bus with a fake
 * StatusNotifierWatcher) before startDovra. Outcomes are judged from the X window tree, the input
 * focus, pixel levels and dovra's output or saved preferences. Most tests end by checking that
 * dovra exits with code 0, either when terminated or when quit with Alt and a click.
 */
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "tray/FakeStatusNotifierWatcher.h"
#include "tray/SecondClient.h"
#include "tray/TraySession.h"

using namespace dovra::test;

namespace {

// Each test starts its own X server, tray or session bus, and the real binary.
class TrayTest : public ::testing::Test {
protected:
    // An assert in SetUp stops the test before its body runs, so no test runs without an X server.
    void SetUp() override { ASSERT_TRUE(session.startX()) << "these tests need Xvfb"; }

    bool waitForIcon() { return session.waitForSteadyTrayIcon(); }
    // Returns true at once if the popover is already in the wanted state.
    bool waitForPopover(bool shown) {
        return TraySession::waitFor([&] { return session.popover().has_value() == shown; });
    }
    // One xdotool run moves the pointer and presses button 3, the right button.
    bool rightClickAt(QPoint p) {
        return session.xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                                QStringLiteral("click"), QStringLiteral("3")});
    }
    // The extra commands surround the click. For example, altClickQuits builds `mousemove x y
    // keydown alt click 1 keyup alt`.
    bool clickAt(QPoint p, const QStringList& before = {}, const QStringList& after = {}) {
        return session.xdotool(
            QStringList{QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())} +
            before + QStringList{QStringLiteral("click"), QStringLiteral("1")} + after);
    }

    // Alt + click at `at`; true when dovra then quits cleanly.
    bool altClickQuits(QPoint at) {
        // The && order means the exit code is read only once the process has actually ended.
        return clickAt(at, {QStringLiteral("keydown"), QStringLiteral("alt")},
                       {QStringLiteral("keyup"), QStringLiteral("alt")}) &&
               session.waitForDovraExit() && session.dovra().exitCode() == 0;
    }
    // Tab and Shift+Tab reach the popover's last control, the add button, from
    // its start and from that button (where the focus is back after the
    // dialog); true once the dialog's overlay darkens the popover.
    bool openNewProfileDialog(double plainLevel) {
        // Keys go to the focused window, so the popover must hold the focus before they are sent.
        // The 0.8 factor defines darkened: with a plain level of 150, the dialog counts as open
        // once the settled level drops below 120.
        const auto popover = session.popover();
        return popover && TraySession::waitFor([&] { return session.inputFocus() == popover->id; }) &&
               session.xdotool({QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("shift+Tab"),
                                QStringLiteral("space")}) &&
               TraySession::waitFor([&] { return settledPopoverLevel() < plainLevel * 0.8; });
    }
    // A private session bus with a StatusNotifierWatcher, and dovra registered with it.
    std::unique_ptr<FakeStatusNotifierWatcher> startWithAWatcher() {
        if (!session.startSessionBus()) return nullptr;
        // The watcher is on the bus before dovra is started.
        auto watcher = std::make_unique<FakeStatusNotifierWatcher>(session.busAddress());
        if (!watcher->isValid() || !session.startDovra() ||
            !TraySession::waitFor([&] { return !watcher->items().isEmpty(); })) {
            // A non-fatal failure carries dovra's output. The null return then makes the caller's
            // ASSERT stop the test.
            ADD_FAILURE() << session.dovraOutput().toStdString();
            return nullptr;
        }
        return watcher;
    }
    bool menuShown() { return session.menu().has_value(); }
    // The popover's mean level once its content has stopped changing (it fades in).
    double settledPopoverLevel() {
        // Not drawn yet reads as black; a loaded machine may pause a fade for a moment.
        double now = -1;
        // Starts unset and is first started at the first poll, because `now` begins at -1 and that
        // poll always counts as a change.
        QElapsedTimer unchanged;
        TraySession::waitFor(
            [&] {
                const auto popover = session.popover();
                const double level = popover ? session.meanLevel(popover->id) : -1;
                // A level of 0 or below (unreadable or still black) or a change of 0.01 or more
                // restarts the 250 ms quiet period. Example: readings 80, 120.5, 120.503, then
                // unchanged for 250 ms, return 120.503. On timeout the last reading is returned
                // anyway.
                if (level <= 0 || qAbs(level - now) >= 0.01) {
                    now = level;
                    unchanged.start();
                    return false;
                }
                return unchanged.elapsed() >= 250;
            });
        return now;
    }
    // Calls a StatusNotifierItem method (Activate, ContextMenu) as a tray host does.
    static bool callItem(FakeStatusNotifierWatcher& watcher, const char* method, QPoint at) {
        // The call goes to the first entry the watcher has recorded. It is only sent, not awaited:
        // send reports whether the message was queued.
        QDBusMessage call = QDBusMessage::createMethodCall(
            watcher.items().first(), QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.kde.StatusNotifierItem"), QString::fromLatin1(method));
        call.setArguments({at.x(), at.y()});
        return watcher.connection().send(call);
    }

    TraySession session;
};

TEST_F(TrayTest, IconDocksInAnXEmbedTray) {
    ASSERT_TRUE(session.startTrayer());
    ASSERT_TRUE(session.startDovra());
    ASSERT_TRUE(waitForIcon()) << session.dovraOutput().toStdString();
    // A tray was running before dovra started, so it should report none missing.
    EXPECT_FALSE(session.dovraOutput().contains(QStringLiteral("No system tray")));
    EXPECT_EQ(session.terminateDovra(), 0);
}

TEST_F(TrayTest, WithoutATraySaysSoAndDocksWhenOneStarts) {
    ASSERT_TRUE(session.startDovra());
    ASSERT_TRUE(TraySession::waitFor(
        [&] { return session.dovraOutput().contains(QStringLiteral("No system tray found")); }))
        << session.dovraOutput().toStdString();
    // The message appears exactly once even though dovra keeps running without a tray.
    EXPECT_EQ(session.dovraOutput().count(QStringLiteral("No system tray")), 1);
    EXPECT_FALSE(session.trayIcon());
    ASSERT_TRUE(session.startTrayer());
    EXPECT_TRUE(waitForIcon());
    EXPECT_EQ(session.terminateDovra(), 0);
}

TEST_F(TrayTest, ClickTogglesThePopoverUnderTheIconAndAltClickQuits) {
    ASSERT_TRUE(session.startTrayer());
    ASSERT_TRUE(session.startDovra());
    ASSERT_TRUE(waitForIcon());
    // The geometry is taken once, after the icon has stopped moving, and reused for every click
    // below.
    const QRect icon = session.trayIcon()->geometry;

    ASSERT_TRUE(clickAt(icon.center()));
    ASSERT_TRUE(waitForPopover(true)) << session.dovraOutput().toStdString();
    const QRect popover = session.popover()->geometry;
    EXPECT_TRUE(session.screenGeometry().contains(popover)) << "inside the screen";
    // trayer sits on the top edge, so the popover must start at or below the icon's bottom.
    EXPECT_GE(popover.top(), icon.bottom()) << "under the icon of a top panel";
    EXPECT_TRUE(session.popover()->overrideRedirect) << "no frame and no taskbar entry";

    ASSERT_TRUE(clickAt(icon.center()));
    EXPECT_TRUE(waitForPopover(false)) << "a click on the icon closes it\n"
                                       << session.dovraOutput().toStdString();
    ASSERT_TRUE(clickAt(icon.center()));
    ASSERT_TRUE(waitForPopover(true)) << "and the next opens it again";
    // A point far from the top-right icon and from the popover below it.
    ASSERT_TRUE(clickAt({20, 900}));
    EXPECT_TRUE(waitForPopover(false)) << "a click elsewhere closes it";

    EXPECT_TRUE(altClickQuits(icon.center())) << "Alt + click quits at once";
}

TEST_F(TrayTest, RightClickShowsTheMenu) {
    ASSERT_TRUE(session.startTrayer());
    ASSERT_TRUE(session.startDovra());
    ASSERT_TRUE(waitForIcon());
    ASSERT_TRUE(rightClickAt(session.trayIcon()->geometry.center()));
    EXPECT_TRUE(TraySession::waitFor([&] { return menuShown(); }));
    EXPECT_FALSE(session.popover());
    EXPECT_EQ(session.terminateDovra(), 0);
}

// A right click on the icon while the popover has the focus: alone, or opened
// over the settings window, which a window manager gives the focus back to when
// the popover goes. The menu must outlast the popover and take the keyboard.
class TrayRightClickTest : public TrayTest, public ::testing::WithParamInterface<bool> {};

// With the parameter true, openbox runs and the settings window is opened first with ctrl+comma
// from the menu, so that focus has a window to return to.
TEST_P(TrayRightClickTest, OverTheOpenPopoverTheMenuStaysAndTakesTheKeyboard) {
    const bool withSettings = GetParam();
    if (withSettings) {
        ASSERT_TRUE(session.startWindowManager()) << "this case needs openbox";
    }
    ASSERT_TRUE(session.startTrayer());
    ASSERT_TRUE(session.startDovra());
    ASSERT_TRUE(waitForIcon());
    const QPoint icon = session.trayIcon()->geometry.center();
    const auto hasFocus = [&](const std::optional<XWindowInfo>& window) {
        return window && session.inputFocus() == window->id;
    };

    std::optional<XWindowInfo> settings;
    if (withSettings) {
        ASSERT_TRUE(rightClickAt(icon));
        ASSERT_TRUE(TraySession::waitFor([&] { return menuShown(); }));
        ASSERT_TRUE(session.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+comma")}));
        ASSERT_TRUE(TraySession::waitFor([&] {
            // Reset on every poll so that a settings window matched in an earlier poll cannot
            // satisfy the check later.
            settings.reset();
            for (const XWindowInfo& w : session.dovraWindows())
                if (w.viewable && w.geometry.size() == QSize(560, 480)) settings = w;
            return hasFocus(settings);
        })) << session.dovraOutput().toStdString();
    }
    ASSERT_TRUE(clickAt(icon));
    ASSERT_TRUE(TraySession::waitFor([&] { return hasFocus(session.popover()); }));

    ASSERT_TRUE(rightClickAt(icon));
    EXPECT_TRUE(TraySession::waitFor([&] { return !session.popover() && hasFocus(session.menu()); }))
        << "the popover closes and the menu, open, has the keyboard\n"
        << session.dovraOutput().toStdString();
    // Escape goes to the focused window, so the menu closing shows that it holds the keyboard.
    ASSERT_TRUE(session.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(TraySession::waitFor([&] { return !menuShown(); })) << "Escape reaches the menu";
    if (settings) {
        EXPECT_TRUE(TraySession::waitFor([&] { return hasFocus(settings); }))
            << "the settings window has the focus again";
    }
    EXPECT_EQ(session.terminateDovra(), 0);
}

// Names the two instances after the parameter, instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Tray, TrayRightClickTest, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "OverTheSettingsWindowUnderAWindowManager" : "Alone");
});

TEST_F(TrayTest, ShortcutsWorkWhileThePopoverIsOpenAndQuitSavesTheLevel) {
    ASSERT_TRUE(session.startTrayer());
    ASSERT_TRUE(session.startDovra());
    ASSERT_TRUE(waitForIcon());
    ASSERT_TRUE(clickAt(session.trayIcon()->geometry.center()));
    ASSERT_TRUE(waitForPopover(true));

    // The shortcut is sent while the popover is open; the indicator is recognised by its 200 px
    // width and override-redirect.
    ASSERT_TRUE(session.xdotool({QStringLiteral("key"), QStringLiteral("super+alt+Down")}));
    // The indicator shows the new level: a second, smaller dovra window that
    // bypasses the window manager.
    EXPECT_TRUE(TraySession::waitFor([&] {
        for (const XWindowInfo& w : session.dovraWindows())
            if (w.topLevel && w.viewable && w.geometry.width() == 200 && w.overrideRedirect) return true;
        return false;
    })) << session.dovraOutput().toStdString();
    EXPECT_TRUE(session.popover()) << "the popover stays open";

    EXPECT_EQ(session.terminateDovra(), 0);
    // startDovra wrote a file without perDisplayBrightness. After a normal termination, dovra must
    // have stored one entry for the single Xvfb screen.
    QFile preferences(session.configDir() + QStringLiteral("/dovra/preferences.json"));
    ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
    const QByteArray stored = preferences.readAll();
    const QJsonObject levels = QJsonDocument::fromJson(stored)
                                   .object()
                                   .value(QStringLiteral("perDisplayBrightness"))
                                   .toObject()
                                   .value(QStringLiteral("dict"))
                                   .toObject();
    ASSERT_EQ(levels.size(), 1) << stored.toStdString();
    // The value must be 95: 100 for the screen as it was, stepped down by 5.
    EXPECT_EQ(levels.begin()->toInt(), 95) << "100 (the screen as it was) stepped down by 5";
}

TEST_F(TrayTest, RegistersWithAStatusNotifierWatcherAndOpensAtThePointer) {
    const auto started = startWithAWatcher();
    ASSERT_TRUE(started);
    FakeStatusNotifierWatcher& watcher = *started;
    EXPECT_EQ(watcher.items().size(), 1);
    EXPECT_FALSE(session.dovraOutput().contains(QStringLiteral("No system tray")));
    EXPECT_FALSE(session.trayIcon()) << "no XEmbed icon besides the item";

    const auto activate = [&](QPoint at) { return callItem(watcher, "Activate", at); };
    // The host knows no icon position here: the popover opens at the pointer.
    ASSERT_TRUE(
        session.xdotool({QStringLiteral("mousemove"), QStringLiteral("1270"), QStringLiteral("1010")}));
    ASSERT_TRUE(activate({1270, 1010}));
    ASSERT_TRUE(waitForPopover(true)) << session.dovraOutput().toStdString();
    const QRect popover = session.popover()->geometry;
    EXPECT_TRUE(session.screenGeometry().contains(popover));
    // Opened near the bottom-right corner, the popover is shifted left until its right edge meets
    // the screen's.
    EXPECT_EQ(popover.right(), session.screenGeometry().right()) << "pushed in from the right edge";
    EXPECT_LT(popover.bottom(), 1010) << "above the pointer near the bottom";

    ASSERT_TRUE(activate({1270, 1010}));
    EXPECT_TRUE(waitForPopover(false)) << "a second activation closes it";

    // Alt is held through the activation and released afterwards whatever happened, so it is not
    // left down on the server.
    ASSERT_TRUE(session.xdotool({QStringLiteral("keydown"), QStringLiteral("alt")}));
    ASSERT_TRUE(activate({1270, 1010}));
    EXPECT_TRUE(session.waitForDovraExit()) << "Alt + activation quits";
    session.xdotool({QStringLiteral("keyup"), QStringLiteral("alt")});
}

TEST_F(TrayTest, APressOutsideClosesThePopoverAndReachesItsWindowWhileNothingHoldsThePointer) {
    ASSERT_TRUE(session.startTrayer());
    ASSERT_TRUE(session.startDovra());
    ASSERT_TRUE(waitForIcon());
    // Another X client owns a window at (40, 600), 300 × 200, and counts the presses it gets.
    SecondClient other(session.display(), QRect(40, 600, 300, 200));
    ASSERT_TRUE(other.isValid());
    const QRect icon = session.trayIcon()->geometry;
    double plainLevel = -1;

    // The order is needed: the first pass, without the dialog, measures plainLevel, which the
    // second pass uses to detect the dialog.
    for (const bool withDialog : {false, true}) {
        SCOPED_TRACE(withDialog ? "with the New Profile dialog open" : "the popover alone");
        ASSERT_TRUE(clickAt(icon.center()));
        ASSERT_TRUE(waitForPopover(true)) << session.dovraOutput().toStdString();
        EXPECT_TRUE(other.canGrabPointer()) << "the popover holds no grab";
        if (withDialog) {
            ASSERT_TRUE(openNewProfileDialog(plainLevel));
            // Text is typed into the dialog so that it has content when the outside press closes
            // everything.
            ASSERT_TRUE(session.xdotool({QStringLiteral("type"), QStringLiteral("Zed")}));
            EXPECT_TRUE(other.canGrabPointer()) << "the dialog holds no grab";
        } else {
            plainLevel = settledPopoverLevel();
            ASSERT_GT(plainLevel, 0);
        }
        // Exactly one more press must arrive, meaning the press both closed the popover and
        // reached the other window.
        const int before = other.presses();
        ASSERT_TRUE(clickAt(other.area().center()));
        EXPECT_TRUE(waitForPopover(false)) << session.dovraOutput().toStdString();
        EXPECT_TRUE(TraySession::waitFor([&] { return other.presses() == before + 1; }))
            << "the press reached the other client";
        EXPECT_TRUE(other.canGrabPointer());
    }

    ASSERT_TRUE(clickAt(icon.center()));
    ASSERT_TRUE(waitForPopover(true));
    // A level within 5 % of the plain one shows that the popover reopened without the dialog's
    // overlay.
    EXPECT_GT(settledPopoverLevel(), plainLevel * 0.95) << "the dialog went with the popover";
    EXPECT_FALSE(session.dovraOutput().contains(QStringLiteral("XInput")));

    // The dialog is opened again so that the final Alt + click runs with it showing.
    ASSERT_TRUE(openNewProfileDialog(plainLevel));
    EXPECT_TRUE(altClickQuits(icon.center())) << "Alt + click on the icon reaches it with the dialog open";
}

// Over D-Bus the icon's place is unknown: the press of a click on it is seen as
// outside the popover, and the host's request for the click follows.
TEST_F(TrayTest, OnTheDBusPathAClickOnTheIconClosesThePopoverAndARightClickShowsTheMenu) {
    const auto started = startWithAWatcher();
    ASSERT_TRUE(started);
    FakeStatusNotifierWatcher& watcher = *started;
    const QPoint iconAt(1270, 1010);
    ASSERT_TRUE(session.xdotool(
        {QStringLiteral("mousemove"), QString::number(iconAt.x()), QString::number(iconAt.y())}));

    // Both cases open the popover, close it with a real press, then send the host's request that
    // would follow that click.
    const struct {
        const char* request;
        const char* button;
        bool showsMenu;
    } cases[] = {{"Activate", "1", false}, {"ContextMenu", "3", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // Each case opens the popover with Activate, whatever request the case sends afterwards.
        ASSERT_TRUE(callItem(watcher, "Activate", iconAt));
        ASSERT_TRUE(waitForPopover(true)) << session.dovraOutput().toStdString();
        ASSERT_TRUE(session.xdotool({QStringLiteral("click"), QString::fromLatin1(c.button)}));
        ASSERT_TRUE(waitForPopover(false)) << "the press closes it";
        ASSERT_TRUE(callItem(watcher, c.request, iconAt));
        if (c.showsMenu) {
            EXPECT_TRUE(TraySession::waitFor([&] { return menuShown(); }))
                << "one right click shows the menu";
            ASSERT_TRUE(session.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
            EXPECT_TRUE(TraySession::waitFor([&] { return !menuShown(); }));
        } else {
            // A predicate that never holds turns waitFor into a 400 ms pause that keeps events
            // flowing, giving a wrong reopening time to show.
            TraySession::waitFor([] { return false; }, 400);
            EXPECT_FALSE(session.popover()) << "the click closed it and does not open it again";
            EXPECT_FALSE(menuShown());
        }
    }
    // After both cases a fresh Activate must still open the popover.
    ASSERT_TRUE(callItem(watcher, "Activate", iconAt));
    EXPECT_TRUE(waitForPopover(true)) << "a later click opens it";
    EXPECT_EQ(session.terminateDovra(), 0);
}

}  // namespace
