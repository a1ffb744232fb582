/*
 * Tests the settings tabs, grouped by tab. Each test either builds a settings model directly or
 * loads one QML view with load() and looks up its items by name with find and findAll. The
 * fixture's fakes stand in for the platform: a preferences store that counts writes, a login item,
 * an updater, a crash reporter, a hotkey service and a workspace that records what it opens or
 * starts. Many tests write through one shared singleton (SettingsManager, ProfileManager,
 * DisplayManager or ColorTemperatureController) and read through another. This checks the whole
 * path from a control to storage and back, including what is not written.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "SettingsTestSupport.h"
#include "automation/HotkeyManager.h"
#include "automation/ProfileManager.h"
#include "model/SettingsManager.h"
#include "nightshift/ColorTemperatureController.h"
#include "platform/linux/FilePreferences.h"
#include "settings/AddTriggerModel.h"
#include "settings/AdvancedSettingsModel.h"
#include "settings/DisplaysSettingsModel.h"
#include "settings/GeneralSettingsModel.h"
#include "settings/NightShiftSettingsModel.h"
#include "settings/ProfilesSettingsModel.h"
#include "settings/ShortcutsSettingsModel.h"

using namespace dovra;
using namespace dovra::test;

// General

TEST_F(SettingsViewTest, TheGeneralTabReadsItsPreferencesAndWritesOnlyChanges) {
    // The write counter is read only after the seed value is stored, so the check below sees only
    // writes made by the model.
    platform.preferences->setInteger(keys::quickDimPercentage, 35);
    const int writes = platform.preferences->writes;
    GeneralSettingsModel model;
    // Building the model only reads stored values: the write count and the login item stay
    // unchanged.
    EXPECT_FALSE(model.launchAtLogin());
    EXPECT_TRUE(model.restoreOnQuit());
    EXPECT_EQ(model.quickDimPercentage(), 35);
    EXPECT_TRUE(model.sentryEnabled());
    EXPECT_EQ(platform.preferences->writes, writes);
    EXPECT_FALSE(platform.loginItem->registered);

    // Within one band nothing is written; crossing into the next writes once.
    // (35 % covers 61.1 % to 72.2 % of the track.)
    model.dragQuickDim(61.2, 100);
    model.dragQuickDim(72.2, 100);
    EXPECT_EQ(platform.preferences->writes, writes);
    // The expected values match a slider of 5 to 50 in steps of 5 across nine bands. For example,
    // 72.3 % of the track gives 0.723 × 9 = 6.51, which rounds to step 7, and 5 + 7 × 5 = 40. The
    // drags at 61.2 and 72.2 both give step 6, which is 35 and is already stored.
    model.dragQuickDim(72.3, 100);
    EXPECT_EQ(platform.preferences->writes, writes + 1);
    EXPECT_EQ(platform.preferences->integerValue(keys::quickDimPercentage), 40);
    // A position before the track clamps to the lowest level, 5.
    model.dragQuickDim(-10, 100);
    EXPECT_EQ(platform.preferences->integerValue(keys::quickDimPercentage), 5);
}

// A hand-edited level outside the slider shows as the level Quick Dim dims to.
TEST_F(SettingsViewTest, TheGeneralTabShowsAHandEditedQuickDimLevelWithinTheSlider) {
    const struct {
        QVariant stored;
        int shown;
    } cases[] = {{1e308, 50}, {-7, 5}, {0, 5}, {200, 50}, {35, 35}};
    for (const auto& c : cases) {
        platform.preferences->setValue(keys::quickDimPercentage, c.stored);
        EXPECT_EQ(GeneralSettingsModel().quickDimPercentage(), c.shown) << c.stored.toString().toStdString();
    }
}

TEST_F(SettingsViewTest, ARegistrationFailureKeepsTheSwitchAndPreferenceOn) {
    platform.loginItem->error = QStringLiteral("no autostart folder");
    {
        GeneralSettingsModel model;
        // Captures stdout because the failure is only printed; the setter neither throws nor
        // reverts the switch.
        testing::internal::CaptureStdout();
        model.setLaunchAtLogin(true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Failed to set launch at login: no autostart folder\n");
    }
    // The first model was destroyed at the end of the scope, so a fresh model reading true shows
    // the stored preference stayed on.
    GeneralSettingsModel again;
    EXPECT_TRUE(again.launchAtLogin());
}

TEST_F(SettingsViewTest, TheUpdateWrapperFollowsTheUpdater) {
    platform.updater->canCheck = false;
    GeneralSettingsModel model;
    SoftwareUpdater* updater = model.softwareUpdater();
    // Creating the model starts the updater once; starts counts these.
    EXPECT_EQ(platform.updater->starts, 1);
    EXPECT_FALSE(updater->canCheckForUpdates());
    // While the updater cannot check, the request is dropped: checks stays at 0.
    updater->checkForUpdates();
    EXPECT_EQ(platform.updater->checks, 0);

    // setCanCheck notifies, so the wrapper made earlier sees the change without being rebuilt.
    platform.updater->setCanCheck(true);
    EXPECT_TRUE(updater->canCheckForUpdates());
    updater->checkForUpdates();
    EXPECT_EQ(platform.updater->checks, 1);
    EXPECT_TRUE(updater->isChecking());

    Updater::CheckResult found;
    found.outcome = Updater::CheckResult::Outcome::updateAvailable;
    found.latestVersion = QStringLiteral("0.2.0");
    found.releasePage = QUrl(QStringLiteral("https://example.org/r/0.2.0"));
    // finishCheck delivers a result to the wrapper, which turns it into the status text and keeps
    // the release page for openReleasePage.
    platform.updater->finishCheck(found);
    EXPECT_EQ(updater->statusText(), "Dovra 0.2.0 is available");
    updater->openReleasePage();
    EXPECT_EQ(platform.workspace->opened, std::vector<QUrl>{found.releasePage});

    Updater::CheckResult same;
    same.outcome = Updater::CheckResult::Outcome::upToDate;
    platform.updater->finishCheck(same);
    EXPECT_EQ(updater->statusText(), "Dovra is up to date");
    EXPECT_FALSE(updater->updateAvailable());

    // Each visit makes its own wrapper and starts the updater again.
    GeneralSettingsModel second;
    // The earlier result belongs to the first wrapper; the second starts with an empty status.
    EXPECT_EQ(platform.updater->starts, 2);
    EXPECT_EQ(second.softwareUpdater()->statusText(), "");
}

// A build offers in the General tab only what it has: without a crash-report
// endpoint the row says no reports are sent (and leaves the stored choice),
// without an update feed the row says why there is no check.
TEST_F(SettingsViewTest, TheGeneralTabOffersOnlyWhatThisBuildHas) {
    // Each case sets the build's features before the view loads: no endpoint and no feed, both,
    // and a feed without an endpoint.
    const struct { bool endpoint, feed; } cases[] = {{false, false}, {true, true}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "endpoint " << c.endpoint << ", feed " << c.feed);
        platform.crashReporter->endpoint = c.endpoint;
        platform.updater->feed = c.feed;
        // The stored choice is set to on and the write count is taken before each load, so the
        // checks at the end prove the view neither wrote nor changed it.
        platform.preferences->setBool(keys::sentryEnabled, true);
        const int writes = platform.preferences->writes;
        load(QStringLiteral("GeneralSettingsView { width: 520 }"));
        QQuickItem* row = find("crashReportsRow");
        ASSERT_TRUE(row);
        QList<QQuickItem*> rowSwitch;
        collect(row, QStringLiteral("rowSwitch"), rowSwitch);
        // Exactly one switch lives inside the crash-reports row; it is hidden, not removed, when
        // there is no endpoint.
        ASSERT_EQ(rowSwitch.size(), 1);
        EXPECT_EQ(rowSwitch.front()->isVisible(), c.endpoint);
        EXPECT_EQ(row->property("subtitle")
                      .toString()
                      .startsWith(QStringLiteral("This build sends no crash reports")),
                  !c.endpoint);
        EXPECT_EQ(find("checkForUpdatesButton")->isVisible(), c.feed);
        EXPECT_EQ(find("noUpdateFeedText")->isVisible(), !c.feed);
        EXPECT_EQ(platform.preferences->writes, writes);
        EXPECT_TRUE(platform.preferences->boolValue(keys::sentryEnabled));
    }
}

TEST_F(SettingsViewTest, TheCheckButtonIsDisabledUntilTheUpdaterCanCheck) {
    platform.updater->canCheck = false;
    load(QStringLiteral("GeneralSettingsView { width: 520 }"));
    auto* button = find("checkForUpdatesButton");
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled());
    // The button's enabled state follows the updater live, with no reload of the view.
    platform.updater->setCanCheck(true);
    EXPECT_TRUE(button->isEnabled());
}

// Displays

TEST_F(SettingsViewTest, TheDisplayListMarksTheMainDisplayAndTheControlPath) {
    connectThreeDisplays();
    DisplaysSettingsModel model;
    EXPECT_EQ(model.countText(), "3 displays");
    const QVariantList rows = model.displays();
    ASSERT_EQ(rows.size(), 3);
    // Exactly one row is marked primary, and it must be the DDC monitor.
    int primaries = 0;
    for (const QVariant& v : rows) {
        const QVariantMap row = v.toMap();
        if (row["isPrimary"].toBool()) {
            ++primaries;
            EXPECT_EQ(row["id"].toString(), QString::number(kDdcMonitor));
        }
        const QString id = row["id"].toString();
        // The badge names the control path: the built-in panel is System, the DDC monitor is
        // DDC/CI, and any other display is Software.
        const QString expected = id == QString::number(kPanel)        ? "System"
                                 : id == QString::number(kDdcMonitor) ? "DDC/CI"
                                                                      : "Software";
        EXPECT_EQ(row["badge"].toString(), expected);
    }
    EXPECT_EQ(primaries, 1);
}

TEST_F(SettingsViewTest, RenamingADisplayAndClearingItsName) {
    connectThreeDisplays();
    const QString id = QString::number(kDdcMonitor);
    DisplaysSettingsModel model;
    model.beginRename(id);
    EXPECT_EQ(model.editingDisplayId(), id);
    EXPECT_EQ(model.customName(), "");
    // A name of only spaces is stored exactly as typed, not trimmed, and saving ends the edit.
    model.setCustomName(QStringLiteral("  "));
    model.saveRename();
    drainEvents();
    EXPECT_EQ(SettingsManager::shared().loadDisplayCustomNames().value(id), "  ");
    EXPECT_EQ(model.editingDisplayId(), "");

    // The field starts with the stored name; saving it empty removes it.
    model.beginRename(id);
    EXPECT_EQ(model.customName(), "  ");
    // A null string removes the stored entry instead of storing an empty name.
    model.setCustomName(QString());
    model.saveRename();
    drainEvents();
    EXPECT_FALSE(SettingsManager::shared().loadDisplayCustomNames().contains(id));

    // Cancel stores nothing.
    model.beginRename(id);
    // Cancel ends the edit and discards the typed name, so nothing is stored for this display.
    model.setCustomName(QStringLiteral("Desk"));
    model.cancelRename();
    drainEvents();
    EXPECT_FALSE(SettingsManager::shared().loadDisplayCustomNames().contains(id));
}

TEST_F(SettingsViewTest, TheRenameDialogSavesOnReturn) {
    connectThreeDisplays();
    QQuickItem* view = load(QStringLiteral("DisplaysSettingsView { width: 520 }"));
    ASSERT_TRUE(view);
    auto* model = view->property("model").value<DisplaysSettingsModel*>();
    ASSERT_TRUE(model);
    // Starting the rename from the model is enough to show the dialog and give its field focus.
    model->beginRename(QString::number(kPanel));
    drainEvents();
    auto* field = find("displayNameField");
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->hasActiveFocus());
    // The panel has no stored name here, so the field starts empty and the typed text is the whole
    // name.
    typeText(QStringLiteral("Laptop"));
    keyClick(Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(SettingsManager::shared().loadDisplayCustomNames().value(QString::number(kPanel)), "Laptop");
    EXPECT_EQ(model->editingDisplayId(), "");
}

// Night Shift

TEST_F(SettingsViewTest, TheHourPickersFillInTheDefaultRange) {
    NightShiftSchedule stored = NightShiftSchedule::defaultSchedule();
    // With no stored range, the pickers show the default hours 22 and 7.
    stored.customTimeRange.reset();
    SettingsManager::shared().saveNightShiftSchedule(stored);
    {
        NightShiftSettingsModel model;
        EXPECT_EQ(model.startHour(), 22);
        EXPECT_EQ(model.endHour(), 7);
        // Choosing one hour stores a full range: the other side keeps its default hour and both
        // minutes are 0.
        model.chooseEndHour(6);
        EXPECT_EQ(SettingsManager::shared().loadNightShiftSchedule().customTimeRange,
                  (TimeRange{{22, 0}, {6, 0}}));
        // Each choice is also pushed to the colour controller, whose schedule must equal the
        // model's.
        EXPECT_EQ(ColorTemperatureController::shared().schedule(), model.schedule());
    }
    SettingsManager::shared().saveNightShiftSchedule(stored);
    {
        NightShiftSettingsModel model;
        model.chooseStartHour(21);
        EXPECT_EQ(SettingsManager::shared().loadNightShiftSchedule().customTimeRange,
                  (TimeRange{{21, 0}, {7, 0}}));
    }
    stored.customTimeRange = TimeRange{{22, 30}, {7, 15}};
    SettingsManager::shared().saveNightShiftSchedule(stored);
    {
        NightShiftSettingsModel model;
        // Only the hour changes; the stored minutes stay, so 22:30 becomes 23:30.
        model.chooseStartHour(23);
        EXPECT_EQ(SettingsManager::shared().loadNightShiftSchedule().customTimeRange,
                  (TimeRange{{23, 30}, {7, 15}}));
        // The custom hours survive a change of mode.
        model.chooseMode(int(NightShiftSchedule::ScheduleMode::sunsetToSunrise));
        EXPECT_EQ(SettingsManager::shared().loadNightShiftSchedule().customTimeRange,
                  (TimeRange{{23, 30}, {7, 15}}));
        EXPECT_FALSE(model.isCustom());
    }
}

TEST_F(SettingsViewTest, TheDurationIsStoredWhenTheDragEnds) {
    NightShiftSettingsModel model;
    // A drag to 119 of 238, half the track, shows 60 minutes but stores nothing; the stored value
    // stays at the default of 30.
    model.dragDuration(119, 238);
    EXPECT_EQ(model.transitionDuration(), 60);
    EXPECT_EQ(SettingsManager::shared().loadNightShiftSchedule().transitionDuration, 30);
    // The value is written, and passed to the controller, only when the drag ends.
    model.endDurationDrag();
    EXPECT_EQ(SettingsManager::shared().loadNightShiftSchedule().transitionDuration, 60);
    EXPECT_EQ(ColorTemperatureController::shared().schedule().transitionDuration, 60);
}

// Profiles

TEST_F(SettingsViewTest, TheFirstProfileIsSelectedAndFollowsTheStoredList) {
    ProfileManager& manager = ProfileManager::shared();
    ASSERT_FALSE(manager.profiles().empty());
    ProfilesSettingsModel model;
    // idText turns the QUuid into the string form the model uses for ids.
    EXPECT_EQ(model.selectedId(), ProfilesSettingsModel::idText(manager.profiles().front().id));
    // The model follows the stored list live: a rename through the manager changes selectedName
    // with no rebuild.
    manager.renameProfile(manager.profiles().front().id, QStringLiteral("Office"));
    EXPECT_EQ(model.selectedName(), "Office");
}

TEST_F(SettingsViewTest, ReturnInTheNameFieldRenamesTheProfile) {
    QQuickItem* view = load(QStringLiteral("ProfilesSettingsView { width: 520 }"));
    ASSERT_TRUE(view);
    auto* field = find("profileNameField");
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    keyClick(Qt::Key_End);
    // End puts the cursor after the existing name, so " 2" is appended to it.
    typeText(QStringLiteral(" 2"));
    const QUuid first = ProfileManager::shared().profiles().front().id;
    const QString before = ProfileManager::shared().profiles().front().name;
    EXPECT_EQ(ProfileManager::shared().profiles().front().name, before);  // typing alone stores nothing
    // Return renames the same profile in place: its id stays and only the name changes.
    keyClick(Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(ProfileManager::shared().profiles().front().id, first);
    EXPECT_EQ(ProfileManager::shared().profiles().front().name, before + QStringLiteral(" 2"));

    // An empty name is stored as typed.
    field->setProperty("text", QString());
    // An empty field is not refused; Return stores the empty name.
    keyClick(Qt::Key_Return);
    drainEvents();
    EXPECT_EQ(ProfileManager::shared().profiles().front().name, "");
}

TEST_F(SettingsViewTest, WithManyProfilesTheButtonsStayUnderTheTriggerCard) {
    ProfileManager& manager = ProfileManager::shared();
    // Profiles are created one at a time until there are 15, each named after its position, for
    // example "Profile 2".
    while (manager.profiles().size() < 15)
        await(manager.createProfile(QStringLiteral("Profile %1").arg(manager.profiles().size() + 1)));
    QQuickItem* view = load(QStringLiteral("ProfilesSettingsView { width: 520 }"));
    ASSERT_TRUE(view);
    auto* card = find("triggerCard");
    auto* apply = find("applyProfileButton");
    auto* update = find("updateProfileButton");
    const auto rows = findAll("profileName");
    ASSERT_TRUE(card && apply && update);
    ASSERT_EQ(rows.size(), 15);
    // The list is the taller column, yet the buttons follow the card at the panel's spacing.
    EXPECT_GT(sceneRect(rows.back()).bottom(), sceneRect(update).bottom());
    // The gap between the card and the Apply button must stay within 32.5; the buttons follow the
    // card, not the list.
    EXPECT_LE(sceneRect(apply).top() - sceneRect(card).bottom(), 32.5);
}

TEST_F(SettingsViewTest, LongNamesAreElidedInsideTheirBoxes) {
    connectThreeDisplays();
    // 60 copies of W, one of the widest letters, which is too long for any of the boxes below.
    const QString longName = QString(60, QLatin1Char('W'));
    SettingsManager::shared().saveCustomName(longName, QString::number(kDdcMonitor));
    await(DisplayManager::shared().refreshDisplays());
    ProfileManager::shared().renameProfile(ProfileManager::shared().profiles().front().id, longName);

    struct Case {
        const char* qml;
        const char* text;
        const char* rightmost;  // the item that must still end inside the box
    } cases[] = {
        {"DisplaysSettingsView { width: 520 }", "displayName", "renameDisplayButton"},
        {"AddTriggerSheet { width: 320; height: 280; Component.onCompleted: model.typeIndex = 2 }",
         "requiredDisplayName", "requiredDisplayName"},
        {"ProfilesSettingsView { width: 520 }", "profileName", "profileName"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qml);
        QQuickItem* view = load(QString::fromLatin1(c.qml));
        ASSERT_TRUE(view);
        QQuickItem* elided = nullptr;
        for (QQuickItem* t : findAll(c.text))
            if (t->property("text").toString() == longName) elided = t;
        ASSERT_TRUE(elided);
        // Among the items with that name, the one showing the long name must report itself
        // truncated.
        EXPECT_TRUE(elided->property("truncated").toBool());
        // Every rightmost item must end inside the view; the 0.5 allows for fractional positions.
        for (QQuickItem* item : findAll(c.rightmost))
            EXPECT_LE(sceneRect(item).right(), sceneRect(view).right() + 0.5);
    }
}

// Names that fit the row's free width are shown whole, whatever fraction of
// a point their natural width ends in.
TEST_F(SettingsViewTest, NamesThatFitAreNotElided) {
    connectThreeDisplays();
    SettingsManager::shared().saveCustomName(QStringLiteral("Display Display 0"),
                                             QString::number(kDdcMonitor));
    await(DisplayManager::shared().refreshDisplays());
    ASSERT_TRUE(load(QStringLiteral("DisplaysSettingsView { width: 520 }")));
    const QList<QQuickItem*> names = findAll("displayName");
    // All three display names must be shown whole, including the DDC monitor's "Display Display
    // 0".
    ASSERT_EQ(names.size(), 3);
    for (QQuickItem* name : names)
        EXPECT_FALSE(name->property("truncated").toBool()) << name->property("text").toString().toStdString();
}

TEST_F(SettingsViewTest, TheTriggerCardDescribesEachTrigger) {
    ProfileManager& manager = ProfileManager::shared();
    const QUuid id = manager.profiles().front().id;
    // Clears the first profile's triggers, so the list below holds only the two added here.
    for (const auto& t : manager.profiles().front().triggers) manager.removeTrigger(t.id, id);
    AutoActivationTrigger power;
    power.id = QUuid::createUuid();
    power.type = AutoActivationTrigger::TriggerType::powerSource;
    power.requiresBattery = true;
    manager.addTrigger(power, id);
    AutoActivationTrigger time;
    time.id = QUuid::createUuid();
    time.type = AutoActivationTrigger::TriggerType::timeOfDay;
    time.timeRange = TimeRange{{22, 0}, {7, 0}};
    manager.addTrigger(time, id);

    ProfilesSettingsModel model;
    QStringList descriptions;
    for (const QVariant& t : model.triggers()) descriptions << t.toMap()["description"].toString();
    // Descriptions follow the order the triggers were added, and hours are written without a
    // leading zero, as in 7:00.
    EXPECT_EQ(descriptions, (QStringList{"When on battery", "Between 22:00 and 7:00"}));
    // Removal goes through the model by id text, and the list shrinks from two to one.
    model.removeTrigger(ProfilesSettingsModel::idText(power.id));
    EXPECT_EQ(model.triggers().size(), 1);
}

TEST_F(SettingsViewTest, TheAddTriggerSheetBuildsOneKindOfTrigger) {
    connectThreeDisplays();
    const QUuid id = ProfileManager::shared().profiles().front().id;
    auto lastTrigger = [&] { return ProfileManager::shared().profiles().front().triggers.back(); };
    {
        // With no type chosen, the sheet builds a time-of-day trigger from 22:00 to 7:00 and does
        // not ask for battery.
        AddTriggerModel sheet;
        sheet.setProfileId(ProfilesSettingsModel::idText(id));
        sheet.createTrigger();
        EXPECT_EQ(lastTrigger().type, AutoActivationTrigger::TriggerType::timeOfDay);
        EXPECT_EQ(lastTrigger().timeRange, (TimeRange{{22, 0}, {7, 0}}));
        EXPECT_FALSE(lastTrigger().requiresBattery);
    }
    {
        AddTriggerModel sheet;
        sheet.setProfileId(ProfilesSettingsModel::idText(id));
        // Type 1 builds the power-source trigger; it requires battery and carries no time range.
        sheet.setTypeIndex(1);
        sheet.createTrigger();
        EXPECT_EQ(lastTrigger().requiresBattery, true);
        EXPECT_FALSE(lastTrigger().timeRange);
    }
    {
        AddTriggerModel sheet;
        sheet.setProfileId(ProfilesSettingsModel::idText(id));
        sheet.setTypeIndex(2);
        const QString key = DisplayManager::shared().displays().front().persistentId();
        // Toggling the same display twice selects and then unselects it, so the trigger requires
        // an empty set.
        sheet.toggleDisplay(key);
        sheet.toggleDisplay(key);
        sheet.createTrigger();
        EXPECT_EQ(lastTrigger().requiredDisplayIds, QSet<QString>{});
    }
}

// Shortcuts

TEST_F(SettingsViewTest, UnboundActionsShowNotSetUntilTheReset) {
    // Only Toggle Quick Dim gets a binding: key code 2 with option and command.
    hotkeys::HotkeyMap some;
    some[hotkeys::HotkeyAction::toggleQuickDim] = {
        2, {hotkeys::ModifierKey::option, hotkeys::ModifierKey::command}};
    SettingsManager::shared().saveHotkeys(some);
    // Calling shared() after the save means the manager exists, holding the saved map, before the
    // view loads.
    HotkeyManager::shared();

    QQuickItem* view = load(QStringLiteral("ShortcutsSettingsView { width: 520 }"));
    ASSERT_TRUE(view);
    auto* model = view->property("model").value<ShortcutsSettingsModel*>();
    ASSERT_TRUE(model);
    QStringList keys;
    for (const QVariant& row : model->rows()) keys << row.toMap()["keys"].toString();
    // Six rows in action order; Toggle Quick Dim is the second row, and its modifiers show as
    // Alt+Super.
    EXPECT_EQ(keys, (QStringList{"", "Alt+Super+D", "", "", "", ""}));
    // An action without a binding did not fail to register.
    EXPECT_EQ(model->unregisteredTitles(), QStringList{});
    auto visibleCount = [&](const char* name) {
        int n = 0;
        for (QQuickItem* item : findAll(name)) n += item->isVisible();
        return n;
    };
    // The five unbound rows show the not-set text instead of a key chip.
    EXPECT_EQ(visibleCount("notSetText"), 5);
    EXPECT_EQ(visibleCount("keyChip"), 1);

    // A reset binds all six actions, so every row then shows a chip.
    model->resetToDefaults();
    drainEvents();
    EXPECT_EQ(visibleCount("notSetText"), 0);
    EXPECT_EQ(visibleCount("keyChip"), 6);
    EXPECT_EQ(model->rows().front().toMap()["keys"].toString(), "Alt+Super+M");
}

TEST_F(SettingsViewTest, TheKeyboardSettingsButtonOpensTheDesktopsShortcutSettingsOrIsHidden) {
    QQuickItem* view = load(QStringLiteral("ShortcutsSettingsView { width: 520 }"));
    ASSERT_TRUE(view);
    auto* model = view->property("model").value<ShortcutsSettingsModel*>();
    auto* button = find("openKeyboardSettingsButton");
    ASSERT_TRUE(model && button);
    // The KDE command opens the desktop's key settings: the click starts systemsettings with
    // kcm_keys, as recorded by the fake workspace.
    model->setKeyboardSettingsCommand(KeyboardSettingsCommand::forDesktop(QStringLiteral("KDE")));
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->property("text").toString(), "Open Keyboard Shortcut Settings");
    click(button);
    ASSERT_EQ(platform.workspace->started.size(), 1u);
    EXPECT_EQ(platform.workspace->started[0].first, "systemsettings");
    EXPECT_EQ(platform.workspace->started[0].second, QStringList{"kcm_keys"});

    // With no command the button is hidden, not disabled.
    model->setKeyboardSettingsCommand(std::nullopt);
    EXPECT_FALSE(button->isVisible());
}

TEST_F(SettingsViewTest, ShortcutsAnotherProgramHoldsAreNamedUntilTheyCanBeRegistered) {
    const hotkeys::HotkeyMap defaults = hotkeys::defaultHotkeys();
    for (auto action : {hotkeys::HotkeyAction::toggleQuickDim, hotkeys::HotkeyAction::nextProfile}) {
        const auto& key = defaults.at(action);
        // Both default bindings are marked as held by another program, so their registration fails
        // when the view's model loads.
        platform.hotKeys->taken.insert({uint32_t(key.keyCode), key.carbonModifiers()});
    }
    QQuickItem* view = load(QStringLiteral("ShortcutsSettingsView { width: 520 }"));
    ASSERT_TRUE(view);
    auto* model = view->property("model").value<ShortcutsSettingsModel*>();
    auto* note = find("unregisteredShortcuts");
    ASSERT_TRUE(model && note);
    // The titles follow the order of the actions, and the note lists them joined by commas.
    EXPECT_EQ(model->unregisteredTitles(), (QStringList{"Toggle Quick Dim", "Next Profile"}));
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->property("text").toString().contains("Toggle Quick Dim, Next Profile"));

    // Freed by the other program, they are taken at the next registration.
    platform.hotKeys->taken.clear();
    // Once the keys are freed, the reset registers the defaults again and the note hides.
    model->resetToDefaults();
    drainEvents();
    EXPECT_EQ(model->unregisteredTitles(), QStringList{});
    EXPECT_FALSE(note->isVisible());
}

// Advanced

TEST_F(SettingsViewTest, ResetAllSettingsLeavesAValidFileWithTheDefaults) {
    QTemporaryDir dir;
    // Swaps in a file-backed store in a temporary folder, so the effect of the reset can be read
    // from disk.
    auto file = std::make_unique<FilePreferences>(dir.path());
    FilePreferences* prefs = file.get();
    platform.context().platform().preferences = std::move(file);

    Preferences& defaults = SettingsManager::shared().defaults();
    // SettingsManager must now return the swapped-in store, or the values written below would land
    // elsewhere.
    ASSERT_EQ(&defaults, prefs);
    defaults.setInteger(keys::quickDimPercentage, 45);
    defaults.setBool(keys::contrastEnabled, true);
    defaults.setBool(keys::sentryEnabled, false);
    SettingsManager::shared().saveCustomName(QStringLiteral("Desk"), QStringLiteral("7"));
    defaults.synchronize();

    AdvancedSettingsModel advanced;
    EXPECT_TRUE(advanced.contrastEnabled());
    advanced.resetAllSettings();
    // A second reset must leave the file exactly as the first one did.
    advanced.resetAllSettings();  // a second press changes nothing further

    QFile stored(prefs->filePath());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(stored.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    ASSERT_TRUE(json.isObject());
    // The reset leaves a valid JSON file holding an empty object; every key falls back to its
    // default.
    EXPECT_TRUE(json.object().isEmpty());

    // The defaults read back are Quick Dim 20, contrast off, crash reports on and restore on quit
    // on, and no custom display names.
    EXPECT_EQ(defaults.integerValue(keys::quickDimPercentage), 20);
    EXPECT_FALSE(defaults.boolValue(keys::contrastEnabled));
    EXPECT_TRUE(defaults.boolValue(keys::sentryEnabled));
    EXPECT_TRUE(defaults.boolValue(keys::restoreOnQuit));
    EXPECT_TRUE(SettingsManager::shared().loadDisplayCustomNames().isEmpty());

    // A new reader of the file starts from the same state.
    FilePreferences reread(dir.path());
    // A new reader finds no stored Quick Dim value, and new models show the defaults.
    EXPECT_FALSE(reread.storedValue(keys::quickDimPercentage).isValid());
    GeneralSettingsModel general;
    EXPECT_EQ(general.quickDimPercentage(), 20);
    EXPECT_FALSE(AdvancedSettingsModel().contrastEnabled());
}

TEST_F(SettingsViewTest, ResetAllSettingsRemovesTheLoginItem) {
    GeneralSettingsModel general;
    general.setLaunchAtLogin(true);
    ASSERT_TRUE(platform.loginItem->registered);
    // The reset also unregisters the login item, so Launch at Login reads off afterwards.
    AdvancedSettingsModel().resetAllSettings();
    EXPECT_FALSE(platform.loginItem->registered);
    EXPECT_FALSE(GeneralSettingsModel().launchAtLogin());

    // A failure to remove it is only reported.
    platform.loginItem->registered = true;
    // The fake now fails, and the reset only prints the message.
    platform.loginItem->error = QStringLiteral("read-only autostart folder");
    testing::internal::CaptureStdout();
    AdvancedSettingsModel().resetAllSettings();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failed to set launch at login: read-only autostart folder\n");
}

// After a reset every control shows what is stored: the open Advanced tab at
// once, every other tab when it is shown.
TEST_F(SettingsViewTest, AfterAResetEveryControlShowsTheStoredValue) {
    // The endpoint makes the crash-reports switch visible, so its checked state can be compared.
    platform.crashReporter->endpoint = true;
    Preferences& stored = SettingsManager::shared().defaults();
    stored.setBool(keys::contrastEnabled, true);
    stored.setBool(keys::restoreOnQuit, false);
    stored.setBool(keys::sentryEnabled, false);
    stored.setInteger(keys::quickDimPercentage, 45);
    NightShiftSchedule schedule = NightShiftSchedule::defaultSchedule();
    schedule.mode = NightShiftSchedule::ScheduleMode::custom;
    schedule.transitionDuration = 90;
    // Every stored value is set away from its default, so each row in the cases table can only
    // pass if the reset reached it.
    schedule.applyToAllDisplays = !schedule.applyToAllDisplays;
    SettingsManager::shared().saveNightShiftSchedule(schedule);

    ASSERT_TRUE(load(QStringLiteral("SettingsView {}")));
    root->setProperty("selectedTab", 5);
    drainEvents();
    QQuickItem* contrast = find("contrastRow");
    ASSERT_TRUE(contrast);
    ASSERT_TRUE(contrast->property("checked").toBool());
    // The reset is pressed on the open Advanced tab; the contrast row must update without
    // switching tabs.
    click(find("resetAllSettingsButton"));
    drainEvents();
    EXPECT_FALSE(contrast->property("checked").toBool()) << "the open tab, at once";

    const struct {
        int tab;
        const char* item;
        const char* property;
        QVariant shown;
    } cases[] = {
        {0, "launchAtLoginRow", "checked", false},
        {0, "restoreOnQuitRow", "checked", true},
        {0, "crashReportsRow", "checked", true},
        {0, "quickDimLevelText", "text", QStringLiteral("20%")},
        {2, "modeMenuButton", "text", QStringLiteral("Manual")},
        {2, "durationText", "text", QStringLiteral("30 min")},
        {2, "applyToAllRow", "checked", NightShiftSchedule::defaultSchedule().applyToAllDisplays},
        {5, "contrastRow", "checked", false},
    };
    // Each case selects its tab first, since the other tabs show their controls only when
    // selected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        root->setProperty("selectedTab", c.tab);
        drainEvents();
        QQuickItem* item = find(c.item);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->property(c.property), c.shown);
    }
}

// Without a link under it the About card draws no divider.
TEST_F(SettingsViewTest, TheAboutCardDrawsADividerOnlyAboveALink) {
    load(QStringLiteral("AdvancedSettingsView { width: 520 }"));
    QQuickItem* divider = find("aboutDivider");
    QQuickItem* website = find("websiteLink");
    QQuickItem* report = find("reportLink");
    ASSERT_TRUE(divider && website && report);
    // All four combinations are tried; the divider shows only when at least one link is visible.
    for (const bool withWebsite : {false, true})
        for (const bool withReport : {false, true}) {
            website->setVisible(withWebsite);
            report->setVisible(withReport);
            EXPECT_EQ(divider->isVisible(), withWebsite || withReport) << withWebsite << withReport;
        }
}

TEST_F(SettingsViewTest, TheContrastSwitchWritesItsPreferenceOnEveryChange) {
    AdvancedSettingsModel model;
    const int writes = platform.preferences->writes;
    // Each setter call writes, even when it returns to the earlier value, hence two writes.
    model.setContrastEnabled(true);
    model.setContrastEnabled(false);
    EXPECT_EQ(platform.preferences->writes, writes + 2);
    EXPECT_EQ(platform.preferences->stored().value(keys::contrastEnabled), false);
}

// Keyboard

TEST_F(SettingsViewTest, SpaceAndReturnFlipASwitchAndEscapeClosesTheSheet) {
    QQuickItem* view = load(QStringLiteral("ProfilesSettingsView { width: 520 }"));
    ASSERT_TRUE(view);
    auto* toggle = find("autoActivationSwitch");
    auto* card = find("triggerCard");
    ASSERT_TRUE(toggle && card);
    toggle->forceActiveFocus();
    // Space on the focused switch turns auto-activation off, which hides the trigger card; Return
    // turns it back on.
    keyClick(Qt::Key_Space, QStringLiteral(" "));
    drainEvents();
    EXPECT_FALSE(card->isVisible());
    keyClick(Qt::Key_Return);
    drainEvents();
    EXPECT_TRUE(card->isVisible());

    auto* add = find("addTriggerButton");
    ASSERT_TRUE(add);
    add->forceActiveFocus();
    keyClick(Qt::Key_Return);
    drainEvents();
    EXPECT_TRUE(view->property("showingAddTrigger").toBool());
    ASSERT_TRUE(find("addTriggerSheet"));
    // Escape closes the sheet and gives focus back to the Add button, so Space opens the sheet
    // again from there.
    keyClick(Qt::Key_Escape);
    drainEvents();
    EXPECT_FALSE(view->property("showingAddTrigger").toBool());
    // The keyboard goes on from the button that opened the sheet.
    EXPECT_EQ(window->activeFocusItem(), add);
    keyClick(Qt::Key_Space, QStringLiteral(" "));
    drainEvents();
    EXPECT_TRUE(view->property("showingAddTrigger").toBool());
    keyClick(Qt::Key_Escape);
    drainEvents();
    // Closing the sheet twice with Escape adds no trigger: the list still matches the default
    // profile's.
    EXPECT_EQ(ProfileManager::shared().profiles().front().triggers,
              Profile::defaultProfiles().front().triggers);
}

TEST_F(SettingsViewTest, TabMovesThroughTheControlsInOrder) {
    QQuickItem* view = load(QStringLiteral("AdvancedSettingsView { width: 520 }"));
    ASSERT_TRUE(view);
    QStringList reached;
    // Focus starts on the view itself, so the first Tab reaches the first control.
    view->forceActiveFocus();
    for (int i = 0; i < 3; ++i) {
        keyClick(Qt::Key_Tab);
        drainEvents();
        QQuickItem* focused = window->activeFocusItem();
        ASSERT_TRUE(focused);
        reached << focused->property("text").toString();
    }
    // The first control has no text; it is followed by the two buttons in layout order.
    EXPECT_EQ(reached, (QStringList{"", "Refresh Displays", "Reset All Settings"}));
}
