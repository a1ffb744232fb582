/*
 * Tests the tray controller: its context menu, its left-click popover and its reactions to app
 * notifications. The fixture replaces the controller's modifier, quit and icon-geometry queries
 * with its own members, so a test steers Alt-clicks, counts quits and places the icon without a
 * real tray. Tray clicks are simulated by emitting the status item's activated signal, and presses
 * by sending mouse events straight to the popover. The menu is filled only when it is about to
 * show, so every test that inspects it first emits aboutToShow.
 */
#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

#include "automation/HotkeyManager.h"
#include "automation/ProfileManager.h"
#include "display/BrightnessController.h"
#include "display/DisplayManager.h"
#include "fakes/FakePlatform.h"
#include "nightshift/ColorTemperatureController.h"
#include "model/SettingsManager.h"
#include "platform/AppContext.h"
#include "settings/ShortcutsSettingsModel.h"
#include "shell/MenuBarController.h"
#include "shell/PopoverPlacement.h"
#include "shell/PopoverWindow.h"
#include "support/EventLoop.h"

using namespace dovra;
using namespace dovra::test;

namespace {

class MenuBarControllerTest : public ::testing::Test {
protected:
    // The platform member is declared before the controller, so the fake exists when the
    // controller is built; the display load is drained before the queries are set.
    MenuBarControllerTest() {
        platform.displayServices->displays = {{4, 0x10AC, 41234, 77, false}};
        DisplayManager::shared();
        drainEvents();
        controller.setModifierQuery([this] { return modifiers; });
        controller.setQuitHandler([this] { ++quits; });
        controller.setIconGeometryQuery([this] { return iconGeometry; });
    }
    // The popover is closed while the controller and the fake platform still exist.
    ~MenuBarControllerTest() override { controller.closePopover(); }

    // What a right click shows: the menu as rebuilt just before it opens.
    QList<QAction*> openMenu() {
        // Emitting the signal is what rebuilds the menu, so the actions read after it reflect the
        // current state.
        emit controller.menu().aboutToShow();
        return controller.menu().actions();
    }
    QAction* item(const QString& title) {
        // Only the text before the tab is compared, so a title matches whatever shortcut hint
        // follows it.
        for (QAction* action : controller.menu().actions())
            if (action->text().section(QLatin1Char('\t'), 0, 0) == title) return action;
        return nullptr;
    }
    QStringList profileTitles() {
        QStringList titles;
        // Lists the Profiles submenu's entries in order.
        for (QAction* a : item(QStringLiteral("Profiles"))->menu()->actions()) titles << a->text();
        return titles;
    }
    void click(QSystemTrayIcon::ActivationReason reason = QSystemTrayIcon::Trigger) {
        // Emitting activated stands in for a real tray click; the drain lets the controller react.
        emit controller.statusItem().activated(reason);
        drainEvents();
    }
    void pressOutside(QPoint global, Qt::MouseButton button = Qt::LeftButton) {
        PopoverWindow& popover = controller.popover();
        // The press carries both a local and a global position, so the popover can judge whether
        // it fell outside its own area.
        const QPointF local = popover.mapFromGlobal(QPointF(global));
        QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(global), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(&popover, &press);
        drainEvents();
    }

    FakePlatform platform;
    MenuBarController controller;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QRect iconGeometry;
    int quits = 0;
};

TEST_F(MenuBarControllerTest, MenuHoldsTheEntriesWithTheirHints) {
    QStringList texts;
    for (QAction* action : openMenu())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    // Titles carry their shortcut hint after a tab, and separators are written as "---".
    const QStringList expected = {QStringLiteral("Profiles"),
                                  QStringLiteral("---"),
                                  QStringLiteral("Quick Dim\tAlt+Super+D"),
                                  QStringLiteral("Night Shift\tAlt+Super+N"),
                                  QStringLiteral("---"),
                                  QStringLiteral("Settings...\tCtrl+,"),
                                  QStringLiteral("---"),
                                  QStringLiteral("Quit Dovra\tCtrl+Q")};
    EXPECT_EQ(texts, expected);
    EXPECT_NE(item(QStringLiteral("Profiles"))->menu(), nullptr);
    EXPECT_EQ(controller.statusItem().toolTip(), "Dovra");
    EXPECT_FALSE(controller.statusItem().icon().isNull());
    EXPECT_EQ(controller.statusItem().contextMenu(), &controller.menu());
}

TEST_F(MenuBarControllerTest, CheckMarksFollowTheStateWhenTheMenuOpens) {
    openMenu();
    EXPECT_FALSE(item(QStringLiteral("Quick Dim"))->isChecked());
    EXPECT_FALSE(item(QStringLiteral("Night Shift"))->isChecked());

    await(BrightnessController::shared().toggleQuickDim());
    await(ColorTemperatureController::shared().enable());
    // The check marks are read from state only when the menu is rebuilt, so a menu that stays open
    // keeps stale marks.
    EXPECT_FALSE(item(QStringLiteral("Quick Dim"))->isChecked()) << "not updated while it stays open";
    openMenu();
    EXPECT_TRUE(item(QStringLiteral("Quick Dim"))->isChecked());
    EXPECT_TRUE(item(QStringLiteral("Night Shift"))->isChecked());
}

TEST_F(MenuBarControllerTest, ProfilesSubmenuIsFreshEachTimeWithTheActiveOneChecked) {
    ProfileManager& profiles = ProfileManager::shared();
    // Built-in profiles come first, and the count of them is read instead of assumed.
    const int builtIn = int(profiles.profiles().size());
    openMenu();
    EXPECT_EQ(profileTitles().size(), builtIn);

    const Profile first = await(profiles.createProfile(QStringLiteral("Desk")));
    await(profiles.createProfile(QStringLiteral("Desk")));
    await(profiles.createProfile(QStringLiteral("R&D")));
    openMenu();
    QStringList titles = profileTitles();
    ASSERT_EQ(titles.size(), builtIn + 3);
    // Both profiles named "Desk" get their own entry, and the ampersand is doubled so the menu
    // shows it literally instead of as a mnemonic.
    EXPECT_EQ(titles.mid(builtIn), (QStringList{"Desk", "Desk", "R&&D"}))
        << "both same-named profiles, & shown as is";
    for (QAction* a : item(QStringLiteral("Profiles"))->menu()->actions()) EXPECT_FALSE(a->isChecked());

    await(profiles.applyProfile(first));
    openMenu();
    const QList<QAction*> entries = item(QStringLiteral("Profiles"))->menu()->actions();
    ASSERT_EQ(entries.size(), builtIn + 3);
    // Only the entry just after the built-in ones, the first "Desk", is checked.
    for (int i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i]->isChecked(), i == builtIn) << i;
}

TEST_F(MenuBarControllerTest, ALongProfileNameIsCutShortInTheSubmenu) {
    const QString longName(60, QLatin1Char('W'));
    await(ProfileManager::shared().createProfile(longName));
    openMenu();
    const QString title = profileTitles().last();
    // The cut name ends in an ellipsis, and its width is at most 40 average characters.
    EXPECT_TRUE(title.endsWith(QChar(0x2026))) << title.toStdString();
    const QFontMetrics metrics = item(QStringLiteral("Profiles"))->menu()->fontMetrics();
    EXPECT_LE(metrics.horizontalAdvance(title), 40 * metrics.averageCharWidth());
}

TEST_F(MenuBarControllerTest, ChoosingAProfileAppliesIt) {
    ProfileManager& profiles = ProfileManager::shared();
    const Profile movie = await(profiles.createProfile(QStringLiteral("Movie night")));
    openMenu();
    // The new profile is the submenu's last entry; applying it is asynchronous, hence the wait.
    item(QStringLiteral("Profiles"))->menu()->actions().last()->trigger();
    ASSERT_TRUE(runUntil([&] { return profiles.activeProfile().has_value(); }));
    EXPECT_EQ(profiles.activeProfile()->id, movie.id);

    // Not a profile id, or a profile that is gone: nothing happens.
    FakePlatform fresh;
    MenuBarController other;
    other.selectProfile(QStringLiteral("not a uuid"));
    other.selectProfile(QVariant::fromValue(QUuid::createUuid()));
    runFor(100);
    EXPECT_FALSE(ProfileManager::shared().activeProfile());
}

TEST_F(MenuBarControllerTest, MenuActionsToggleQuickDimAndNightShiftAndQuit) {
    openMenu();
    item(QStringLiteral("Quick Dim"))->trigger();
    item(QStringLiteral("Night Shift"))->trigger();
    EXPECT_TRUE(runUntil([] { return BrightnessController::shared().quickDimEnabled(); }));
    EXPECT_TRUE(runUntil([] { return ColorTemperatureController::shared().isEnabled(); }));
    item(QStringLiteral("Quit Dovra"))->trigger();
    // The quit handler is the fixture's counter, so triggering Quit only increments it.
    EXPECT_EQ(quits, 1);
}

// The open menu holds the keyboard: it takes the chord each item shows.
TEST_F(MenuBarControllerTest, TheOpenMenuTakesTheChordOfEachItem) {
    const struct {
        const char* item;
        QKeyCombination chord;
        std::function<bool()> done;
    } cases[] = {
        {"Quick Dim", QKeyCombination(Qt::AltModifier | Qt::MetaModifier, Qt::Key_D),
         [] { return BrightnessController::shared().quickDimEnabled(); }},
        {"Night Shift", QKeyCombination(Qt::AltModifier | Qt::MetaModifier, Qt::Key_N),
         [] { return ColorTemperatureController::shared().isEnabled(); }},
        {"Settings...", QKeyCombination(Qt::ControlModifier, Qt::Key_Comma),
         [] {
             for (QWindow* w : QGuiApplication::topLevelWindows())
                 if (w->title() == QStringLiteral("Dovra Settings")) return w->isVisible();
             return false;
         }},
        {"Quit Dovra", QKeyCombination(Qt::ControlModifier, Qt::Key_Q), [this] { return quits == 1; }},
    };
    // The test's own top-level window titled "Dovra Settings" is the one the Settings item should
    // make visible; its lambda finds it by title.
    QWindow settings;
    settings.setTitle(QStringLiteral("Dovra Settings"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        openMenu();
        QKeyEvent press(QEvent::KeyPress, c.chord.key(), c.chord.keyboardModifiers());
        // sendEvent returning true shows the menu accepted the chord.
        EXPECT_TRUE(QCoreApplication::sendEvent(&controller.menu(), &press));
        EXPECT_TRUE(runUntil(c.done));
    }
    // The same keys without their modifiers are the menu's own navigation.
    openMenu();
    // Q with no modifier and the text "q" is left to the menu's own key handling, so the quit
    // count stays 1.
    QKeyEvent plainQ(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    QCoreApplication::sendEvent(&controller.menu(), &plainQ);
    drainEvents();
    EXPECT_EQ(quits, 1);
}

// The menu, the Shortcuts tab and the line printed without a tray write a
// chord alike: Ctrl, Alt, Shift, Super, then the key.
TEST_F(MenuBarControllerTest, EveryPlaceWritesAChordInOneOrder) {
    using hotkeys::ModifierKey;
    // The modifiers are listed in an order different from the written one, so every place must
    // sort them itself.
    const hotkeys::Hotkey all{
        2, {ModifierKey::command, ModifierKey::shift, ModifierKey::option, ModifierKey::control}};
    hotkeys::HotkeyMap bindings = hotkeys::defaultHotkeys();
    // Open Dovra gets the same chord because the no-tray line names that action's shortcut.
    bindings[hotkeys::HotkeyAction::openDovra] = all;
    bindings[hotkeys::HotkeyAction::toggleQuickDim] = all;
    SettingsManager::shared().saveHotkeys(bindings);
    // HotkeyManager is created after the save, so it registers the saved bindings.
    HotkeyManager::shared();
    const QString written = QStringLiteral("Ctrl+Alt+Shift+Super+D");

    openMenu();
    EXPECT_EQ(item(QStringLiteral("Quick Dim"))->text(), QStringLiteral("Quick Dim\t") + written);
    // Row 1 of the Shortcuts tab writes the chord in the same order as the menu hint.
    EXPECT_EQ(ShortcutsSettingsModel().rows().at(1).toMap().value(QStringLiteral("keys")).toString(),
              written);
    EXPECT_TRUE(MenuBarController::noTrayLine(HotkeyManager::shared().registeredHotkeys()).contains(written));
}

TEST_F(MenuBarControllerTest, LeftClickTogglesThePopover) {
    // Trigger and DoubleClick toggle the popover, MiddleClick leaves it as it is, and Context
    // closes it so the menu can open.
    click();
    EXPECT_TRUE(controller.isPopoverShown());
    click();
    EXPECT_FALSE(controller.isPopoverShown());
    click(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(controller.isPopoverShown()) << "the second of two quick clicks";
    click(QSystemTrayIcon::MiddleClick);
    EXPECT_TRUE(controller.isPopoverShown()) << "a middle click does not toggle";
    click(QSystemTrayIcon::Context);
    EXPECT_FALSE(controller.isPopoverShown()) << "a right click closes it for the menu";
    EXPECT_EQ(quits, 0);
}

TEST_F(MenuBarControllerTest, AltClickQuitsAtOnceAlsoWhileThePopoverIsShown) {
    // Alt held on a left click quits at once, also with Shift added and also while the popover is
    // shown; Alt on a right click does not quit.
    modifiers = Qt::AltModifier;
    click();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(controller.isPopoverShown());

    modifiers = Qt::NoModifier;
    click();
    ASSERT_TRUE(controller.isPopoverShown());
    modifiers = Qt::AltModifier | Qt::ShiftModifier;
    click();
    EXPECT_EQ(quits, 2);
    modifiers = Qt::AltModifier;
    click(QSystemTrayIcon::Context);
    EXPECT_EQ(quits, 2) << "a right click with Alt only shows the menu";
}

TEST_F(MenuBarControllerTest, APressOutsideClosesAndOneOnTheIconActsAsAClickOnIt) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // The icon sits near the top-right corner of the primary screen; the first press lands near
    // the bottom-left corner, far from both the icon and the popover.
    iconGeometry = QRect(screen->geometry().width() - 40, 0, 24, 24);
    click();
    ASSERT_TRUE(controller.isPopoverShown());
    pressOutside(QPoint(5, screen->geometry().height() - 5));
    EXPECT_FALSE(controller.isPopoverShown());

    click();
    // A press on the icon closes the popover, and the controller keeps the click that follows from
    // reopening it.
    pressOutside(iconGeometry.center());
    EXPECT_FALSE(controller.isPopoverShown()) << "the icon's click closes it and does not reopen it";

    click();
    modifiers = Qt::AltModifier;
    // With Alt held, a press on the icon acts as an Alt-click and quits.
    pressOutside(iconGeometry.center());
    EXPECT_EQ(quits, 1);

    // A press inside the popover is its content's.
    modifiers = Qt::NoModifier;
    PopoverWindow& popover = controller.popover();
    // The earlier Alt-click may have closed the popover, so it is opened again if needed.
    if (!controller.isPopoverShown()) click();
    pressOutside(popover.mapToGlobal(QPoint(100, 100)));
    EXPECT_TRUE(controller.isPopoverShown());
}

TEST_F(MenuBarControllerTest, PopoverOpensUnderTheIconOrAtThePointerInsideTheScreen) {
    PopoverWindow& popover = controller.popover();
    EXPECT_EQ(popover.size(), QSize(320, 420));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();

    iconGeometry = QRect(available.right() - 30, available.top(), 24, 24);
    click();
    EXPECT_EQ(popover.position(),
              PopoverPlacement::origin(iconGeometry, QCursor::pos(), popover.size(), available));
    // QRect::bottom is the last row, so the popover's top is one past it plus the gap.
    EXPECT_EQ(popover.y(), iconGeometry.bottom() + 1 + PopoverPlacement::kGap);
    EXPECT_TRUE(available.contains(popover.geometry()));
    click();

    iconGeometry = QRect();
    // With no icon rectangle the pointer is used; placing it at the bottom-right corner forces the
    // clamp into the available area.
    QCursor::setPos(available.bottomRight());
    click();
    EXPECT_EQ(popover.position(), PopoverPlacement::origin({}, QCursor::pos(), popover.size(), available));
    EXPECT_TRUE(available.contains(popover.geometry()));
}

TEST_F(MenuBarControllerTest, OpenDovraPopoverShowsItAndLeavesAShownOneShown) {
    NotificationCenter& center = AppContext::current().notificationCenter();
    center.post(notifications::openDovraPopover);
    drainEvents();
    ASSERT_TRUE(controller.isPopoverShown());
    const QPoint where = controller.popover().position();
    // A second open request leaves a shown popover where it is and keeps its focus.
    center.post(notifications::openDovraPopover);
    drainEvents();
    EXPECT_TRUE(controller.isPopoverShown());
    EXPECT_EQ(controller.popover().position(), where);
    EXPECT_TRUE(controller.popover().isActive()) << "it has the focus";
}

TEST_F(MenuBarControllerTest, EscapeClosesThePopover) {
    click();
    ASSERT_TRUE(controller.isPopoverShown());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&controller.popover(), &escape);
    EXPECT_FALSE(controller.isPopoverShown());
}

TEST_F(MenuBarControllerTest, OpenDovraSettingsClosesThePopoverAndRaisesASettingsWindow) {
    const struct {
        const char* objectName;
        const char* title;
        bool matches;
    } cases[] = {
        {"", "Dovra Settings", true}, {"", "Preferences", true}, {"GeneralSettingsWindow", "", true},
        {"", "settings", false},  // case matters
        {"", "About", false},
    };
    for (const auto& c : cases) {
        // Each case makes one window, so whether it became visible shows whether that window
        // matched.
        QWindow window;
        window.setObjectName(QString::fromUtf8(c.objectName));
        window.setTitle(QString::fromUtf8(c.title));
        click();
        ASSERT_TRUE(controller.isPopoverShown());
        AppContext::current().notificationCenter().post(notifications::openDovraSettings);
        drainEvents();
        EXPECT_FALSE(controller.isPopoverShown()) << c.title;
        EXPECT_EQ(window.isVisible(), c.matches) << c.objectName << " / " << c.title;
    }
}

TEST(MenuBarControllerText, TheNoTrayLineNamesTheOpenDovraShortcut) {
    EXPECT_TRUE(MenuBarController::noTrayLine(hotkeys::defaultHotkeys()).contains("Alt+Super+M"));
    // With no bindings the line still names the action, in quotes.
    EXPECT_TRUE(MenuBarController::noTrayLine({}).contains("\"Open Dovra\""));
}

}  // namespace
