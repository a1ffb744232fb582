/*
 * Drives the whole settings window through each tab, dialog and sheet, grabbing an image of every
 * state. SetUp first builds one shared scene: a shortcut held by another program, three displays
 * with custom names, a custom Night Shift schedule, three triggers on the first profile, and a
 * second profile that is then applied. The single test then sets the root's selectedTab, scrolls,
 * moves focus by keyboard and opens menus and sheets, calling shoot after each state. The steps
 * run in order and depend on each other: later focus and rename steps assume the tabs, displays
 * and profiles left by earlier ones. shoot always checks the grab, but writes a PNG only when
 * DOVRA_SCREENSHOT_DIR is non-empty.
 */
#include <QDir>
#include <QImage>

#include "SettingsTestSupport.h"
#include "automation/HotkeyManager.h"
#include "automation/ProfileManager.h"
#include "model/SettingsManager.h"
#include "settings/ShortcutsSettingsModel.h"

using namespace dovra;
using namespace dovra::test;

// Renders every tab of the settings window, the rename dialog and the
// add-trigger sheet with three displays, several profiles and triggers of each
// kind. With DOVRA_SCREENSHOT_DIR set the images are saved there as PNG
// (scripts/screenshots runs this at QT_SCALE_FACTOR 1 and 2).
class SettingsScreenshots : public SettingsViewTest {
protected:
    // Each step writes through the shared singletons before any view loads, so every tab reads
    // this state when it is first shown.
    void SetUp() override {
        // Another program holds Next Profile's keys.
        const auto nextProfile = hotkeys::defaultHotkeys().at(hotkeys::HotkeyAction::nextProfile);
        // The fake hotkey service refuses any key and modifier pair in its taken set, so the
        // Shortcuts tab names Next Profile among the shortcuts it could not register.
        platform.hotKeys->taken.insert({uint32_t(nextProfile.keyCode), nextProfile.carbonModifiers()});
        connectThreeDisplays();
        SettingsManager::shared().saveCustomName(QStringLiteral("Desk Monitor"),
                                                 QString::number(kPlainMonitor));
        // A name whose natural width ends in a fraction of a point.
        SettingsManager::shared().saveCustomName(QStringLiteral("Display Display 0"),
                                                 QString::number(kPanel));
        // Awaiting the refresh makes the display list carry the two names saved above before the
        // window is built.
        await(DisplayManager::shared().refreshDisplays());

        NightShiftSchedule schedule = NightShiftSchedule::defaultSchedule();
        schedule.mode = NightShiftSchedule::ScheduleMode::custom;
        // The range runs past midnight, from 21:00 to 6:30, with a 45 minute transition.
        schedule.customTimeRange = TimeRange{{21, 0}, {6, 30}};
        schedule.transitionDuration = 45;
        SettingsManager::shared().saveNightShiftSchedule(schedule);

        ProfileManager& profiles = ProfileManager::shared();
        // front() needs at least one stored profile; the three triggers below all go to this one.
        const QUuid work = profiles.profiles().front().id;
        AutoActivationTrigger displays;
        displays.id = QUuid::createUuid();
        displays.type = AutoActivationTrigger::TriggerType::connectedDisplays;
        // The trigger requires every display connected at this moment, so its description covers
        // all three.
        displays.requiredDisplayIds = DisplayManager::shared().connectedDisplayIds();
        profiles.addTrigger(displays, work);
        AutoActivationTrigger time;
        time.id = QUuid::createUuid();
        time.type = AutoActivationTrigger::TriggerType::timeOfDay;
        time.timeRange = TimeRange{{9, 0}, {18, 0}};
        profiles.addTrigger(time, work);
        AutoActivationTrigger power;
        power.id = QUuid::createUuid();
        power.type = AutoActivationTrigger::TriggerType::powerSource;
        power.requiresBattery = true;
        profiles.addTrigger(power, work);
        await(profiles.createProfile(QStringLiteral("Gaming")));
        // Index 1 is valid only because createProfile has just added Gaming to the list.
        await(profiles.applyProfile(profiles.profiles()[1]));
        // Lets queued signals from the profile changes reach their listeners before the test loads
        // a view.
        drainEvents();
    }

    void shoot(const QString& name) {
        // The grab must be non-null and at least 560 pixels wide, whatever the scale factor.
        runFor(400);  // let the 0.15 s selection fade finish
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_GE(image.width(), 560);
        const QString dir = qEnvironmentVariable("DOVRA_SCREENSHOT_DIR");
        // Without a directory the shot still checks that the grab worked, but nothing is written.
        if (dir.isEmpty()) return;
        // mkpath creates any missing parent folders, so a nested directory works too.
        QDir().mkpath(dir);
        // For example, name "settings-general" is saved as <dir>/settings-general.png; a failed
        // save fails the test with that name.
        EXPECT_TRUE(image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
    }

    // Reads the root's currentTabView property; value<QQuickItem*>() yields null if the property
    // holds no item.
    QQuickItem* tabView() const { return root->property("currentTabView").value<QQuickItem*>(); }
};

TEST_F(SettingsScreenshots, EveryTabAndTheSheets) {
    ASSERT_TRUE(load(QStringLiteral("SettingsView {}")));
    const char* names[] = {"general", "displays", "night-shift", "profiles", "shortcuts", "advanced"};
    // The bound 6 matches the six entries of names, which follow the order of the selectedTab
    // indices.
    for (int tab = 0; tab < 6; ++tab) {
        root->setProperty("selectedTab", tab);
        drainEvents();
        // Tab 4 is Shortcuts: setting a KDE command makes its keyboard-settings button visible in
        // the shot.
        if (tab == 4) {
            auto* model = tabView()->property("model").value<ShortcutsSettingsModel*>();
            ASSERT_TRUE(model);
            model->setKeyboardSettingsCommand(KeyboardSettingsCommand::forDesktop(QStringLiteral("KDE")));
        }
        shoot(QStringLiteral("settings-%1").arg(QLatin1String(names[tab])));
        // The lower part of the taller tabs.
        auto* scroller = find("settingsScrollArea");
        ASSERT_TRUE(scroller);
        // hidden is how far the content reaches below the viewport. For example, a content height
        // of 900 in a 600 high area gives 300, and contentY 300 shows the bottom; a tab that fits
        // gives 0 or less and gets no bottom shot.
        const qreal hidden = scroller->property("contentHeight").toReal() - scroller->height();
        if (hidden > 0) {
            scroller->setProperty("contentY", hidden);
            shoot(QStringLiteral("settings-%1-bottom").arg(QLatin1String(names[tab])));
        }
    }

    // A build without an update feed says so in place of the button.
    platform.updater->feed = false;
    // Leaving General and coming back shows it anew, so it reflects the changed feed flag.
    root->setProperty("selectedTab", 1);
    root->setProperty("selectedTab", 0);
    drainEvents();
    auto* scroller = find("settingsScrollArea");
    ASSERT_TRUE(scroller);
    scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
    shoot(QStringLiteral("settings-general-bottom-no-update-feed"));
    // Restored so that every later shot shows the build with an update feed again.
    platform.updater->feed = true;

    // Focus rings as the keyboard shows them, also on teal.
    const auto focusByKeyboard = [&](QQuickItem* item) {
        ASSERT_TRUE(item);
        item->forceActiveFocus();
        // Tab then Backtab returns focus to the same item, but now by keyboard, which is what
        // draws the focus ring; the check below confirms that focus came back.
        keyClick(Qt::Key_Tab);
        keyClick(Qt::Key_Backtab);
        drainEvents();
        EXPECT_EQ(window->activeFocusItem(), item);
    };
    focusByKeyboard(find("quickDimSlider"));
    shoot(QStringLiteral("settings-general-focus-slider"));
    root->setProperty("selectedTab", 3);
    drainEvents();
    focusByKeyboard(find("applyProfileButton"));
    shoot(QStringLiteral("settings-profiles-focus-apply"));
    focusByKeyboard(find("profileListRow"));
    shoot(QStringLiteral("settings-profiles-focus-selected"));

    root->setProperty("selectedTab", 2);
    drainEvents();
    auto* modeButton = find("modeMenuButton");
    ASSERT_TRUE(modeButton);
    // A mouse click opens the mode menu for the shot, and Escape closes it again.
    click(modeButton);
    shoot(QStringLiteral("settings-night-shift-mode-menu"));
    keyClick(Qt::Key_Escape);
    // A mode chosen with the keyboard: the ring is back on the menu's button.
    keyClick(Qt::Key_Space, QStringLiteral(" "));
    // Space opened the menu; Down moves to the next mode and Return chooses it.
    keyClick(Qt::Key_Down);
    keyClick(Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(window->activeFocusItem(), modeButton);
    shoot(QStringLiteral("settings-night-shift-focus-mode"));

    root->setProperty("selectedTab", 1);
    drainEvents();
    // Opened from the last row's Rename button with the keyboard; saved with
    // Return, the ring is back on that button.
    auto* rename = findAll("renameDisplayButton").back();
    // With three displays connected there are three Rename buttons; back() is the last row's.
    rename->forceActiveFocus();
    keyClick(Qt::Key_Space, QStringLiteral(" "));
    drainEvents();
    shoot(QStringLiteral("settings-rename-display"));
    // The field starts with the stored name, so Return saves it unchanged and closes the dialog.
    keyClick(Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(window->activeFocusItem(), rename);
    shoot(QStringLiteral("settings-displays-focus-rename"));

    root->setProperty("selectedTab", 3);
    drainEvents();
    // Setting showingAddTrigger opens the sheet directly, without going through the Add button.
    tabView()->setProperty("showingAddTrigger", true);
    shoot(QStringLiteral("settings-add-trigger"));
    auto* sheet = find("addTriggerSheet");
    ASSERT_TRUE(sheet);
    // Type index 2 is the connected-displays kind, so the sheet lists the displays to choose from.
    sheet->property("model").value<QObject*>()->setProperty("typeIndex", 2);
    shoot(QStringLiteral("settings-add-trigger-displays"));
    // Escape closes the sheet, so it is opened again below before the long-name shot.
    keyClick(Qt::Key_Escape);

    // Names longer than their boxes.
    const QString longName = QStringLiteral("Conference Room Projector Behind The Glass Wall, Second Floor");
    // The long name goes to the DDC monitor, and the same text becomes the first profile's name,
    // so both the display rows and the profile list have to elide.
    SettingsManager::shared().saveCustomName(longName, QString::number(kDdcMonitor));
    await(DisplayManager::shared().refreshDisplays());
    ProfileManager::shared().renameProfile(ProfileManager::shared().profiles().front().id, longName);
    root->setProperty("selectedTab", 1);
    drainEvents();
    shoot(QStringLiteral("settings-displays-long-name"));
    root->setProperty("selectedTab", 3);
    drainEvents();
    // The sheet was closed by Escape above; reopening it and choosing type 2 again shows the long
    // display name inside the sheet.
    tabView()->setProperty("showingAddTrigger", true);
    drainEvents();
    find("addTriggerSheet")->property("model").value<QObject*>()->setProperty("typeIndex", 2);
    shoot(QStringLiteral("settings-add-trigger-long-name"));
}
