/*
 * Tests for the settings UI. They check that switching tabs rebuilds the tab views, where the tab
 * buttons sit, the single settings window and how closing it affects quitting, and accessible
 * names for every visible control. Further tests check that a slider drag which drifts vertically
 * does not scroll the page, that keyboard focus keeps controls in view, and that a running update
 * check survives a tab revisit. Most tests load SettingsView into the fixture's window and select
 * tabs through its selectedTab property. fillSettings adds enough stored data to make most tabs
 * scrollable.
 */
#include <QAccessible>
#include <QGuiApplication>
#include <QQuickWindow>

#include "SettingsTestSupport.h"
#include "automation/ProfileManager.h"
#include "model/SettingsManager.h"
#include "nightshift/ColorTemperatureController.h"
#include "settings/GeneralSettingsModel.h"
#include "settings/NightShiftSettingsModel.h"
#include "settings/SettingsFormat.h"
#include "settings/SettingsWindow.h"

using namespace dovra;
using namespace dovra::test;

namespace {

// The view exposes the item of the selected tab through currentTabView; null if none is built.
QQuickItem* tabView(QQuickItem* settingsView) {
    return settingsView->property("currentTabView").value<QQuickItem*>();
}

}  // namespace

TEST_F(SettingsViewTest, EachSelectionBuildsANewViewOfThatTab) {
    QQuickItem* view = load(QStringLiteral("SettingsView {}"));
    ASSERT_TRUE(view);
    const char* names[] = {"generalSettingsView",  "displaysSettingsView",  "nightShiftSettingsView",
                           "profilesSettingsView", "shortcutsSettingsView", "advancedSettingsView"};
    ASSERT_TRUE(tabView(view));
    EXPECT_EQ(tabView(view)->objectName(), "generalSettingsView");
    // Tab indices 0 to 5 follow the order of names above.
    for (int tab = 0; tab < 6; ++tab) {
        view->setProperty("selectedTab", tab);
        drainEvents();
        ASSERT_TRUE(tabView(view)) << tab;
        EXPECT_EQ(tabView(view)->objectName(), names[tab]);
    }

    // The same tab again keeps its view; leaving and coming back builds a new one.
    view->setProperty("selectedTab", 1);
    drainEvents();
    // A QPointer turns null if the old view is destroyed, so the comparisons below never touch a
    // deleted item.
    QPointer<QQuickItem> displays = tabView(view);
    view->setProperty("selectedTab", 1);
    drainEvents();
    EXPECT_EQ(tabView(view), displays.data());
    view->setProperty("selectedTab", 0);
    // No events are drained between leaving and returning, yet a new view is still expected.
    view->setProperty("selectedTab", 1);
    drainEvents();
    EXPECT_NE(tabView(view), displays.data());
}

TEST_F(SettingsViewTest, ClickingATabButtonSelectsIt) {
    QQuickItem* view = load(QStringLiteral("SettingsView {}"));
    ASSERT_TRUE(view);
    auto* button = find("tabButton_4");
    ASSERT_TRUE(button);
    click(button);
    drainEvents();
    EXPECT_EQ(view->property("selectedTab").toInt(), 4);
    EXPECT_EQ(tabView(view)->objectName(), "shortcutsSettingsView");
}

TEST_F(SettingsViewTest, TheTabButtonsTakeFourHundredTwentyPoints) {
    QQuickItem* view = load(QStringLiteral("SettingsView {}"));
    ASSERT_TRUE(view);
    auto* first = find("tabButton_0");
    auto* last = find("tabButton_5");
    ASSERT_TRUE(first && last);
    // The tab button row starts 20 points from the scene's left edge.
    EXPECT_EQ(first->mapToScene({0, 0}).x(), 20);
    // The last button's right edge minus that 20-point offset gives the row's span of 420.
    EXPECT_EQ(last->mapToScene({last->width(), 0}).x() - 20, 420);
}

TEST(SettingsWindow, OneWindowRaisedOnLaterRequestsAndClosingKeepsTheAppRunning) {
    FakePlatform platform;
    // Set before the window opens, so closing it cannot end the application.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    showSettingsWindow();
    QPointer<QQuickWindow> first = settingsWindow();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title(), "Dovra Settings");
    EXPECT_EQ(first->size(), QSize(560, 480));
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->transientParent(), nullptr);

    // A second request returns the same window rather than opening another.
    showSettingsWindow();
    EXPECT_EQ(settingsWindow(), first.data());

    int quits = 0;
    // With guard as the connection's context, the counter lambda is disconnected when guard goes
    // out of scope at the end of the test.
    QObject guard;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &guard, [&] { ++quits; });
    first->close();
    drainEvents();
    // The closed window is destroyed, not only hidden, after the event loop runs.
    EXPECT_FALSE(first);
    EXPECT_EQ(quits, 0);

    // A request after the close builds a new window.
    showSettingsWindow();
    ASSERT_TRUE(settingsWindow());
    settingsWindow()->close();
    drainEvents();
    EXPECT_FALSE(settingsWindow());
}

TEST_F(SettingsViewTest, EveryControlOfEveryTabHasAnAccessibleName) {
    // Displays are connected so that the Displays tab has its per-display controls to check.
    connectThreeDisplays();
    QQuickItem* view = load(QStringLiteral("SettingsView {}"));
    ASSERT_TRUE(view);
    // Only items whose accessible role is one of these count as controls.
    const QSet<QAccessible::Role> controls = {
        QAccessible::Button,   QAccessible::CheckBox, QAccessible::Slider,     QAccessible::EditableText,
        QAccessible::ComboBox, QAccessible::PageTab,  QAccessible::ButtonMenu, QAccessible::Link};
    for (int tab = 0; tab < 6; ++tab) {
        view->setProperty("selectedTab", tab);
        drainEvents();
        int checked = 0;
        std::function<void(QQuickItem*)> check = [&](QQuickItem* item) {
            // Hidden items are skipped, so controls of other tabs and closed parts are not
            // checked.
            QAccessibleInterface* a =
                item->isVisible() ? QAccessible::queryAccessibleInterface(item) : nullptr;
            if (a && controls.contains(a->role())) {
                ++checked;
                EXPECT_FALSE(a->text(QAccessible::Name).isEmpty())
                    << "tab " << tab << ": " << item->metaObject()->className() << " "
                    << item->objectName().toStdString();
            }
            for (QQuickItem* child : item->childItems()) check(child);
        };
        check(window->contentItem());
        // The six tab buttons at least were looked at.
        EXPECT_GE(checked, 7) << "tab " << tab;
    }
}

// Scrolling

namespace {

// A stored custom schedule (so the Night Shift tab shows its hours row), fifteen
// profiles and a profile with three triggers: every tab but Advanced is taller
// than the window.
void fillSettings() {
    // Only the mode differs from the default schedule.
    NightShiftSchedule schedule = NightShiftSchedule::defaultSchedule();
    schedule.mode = NightShiftSchedule::ScheduleMode::custom;
    SettingsManager::shared().saveNightShiftSchedule(schedule);
    ProfileManager& profiles = ProfileManager::shared();
    // Profiles are created one at a time until fifteen exist, so stored profiles from earlier
    // count toward the total.
    while (profiles.profiles().size() < 15)
        await(profiles.createProfile(QStringLiteral("Profile %1").arg(profiles.profiles().size() + 1)));
    // The three triggers cover 7 to 8, 9 to 10 and 18 to 19 o'clock and all go to the first
    // profile.
    for (int hour : {7, 9, 18}) {
        AutoActivationTrigger time;
        time.id = QUuid::createUuid();
        time.type = AutoActivationTrigger::TriggerType::timeOfDay;
        time.timeRange = TimeRange{{hour, 0}, {hour + 1, 0}};
        profiles.addTrigger(time, profiles.profiles().front().id);
    }
}

}  // namespace

TEST_F(SettingsViewTest, ASliderDragThatDriftsStaysTheSlidersAndStoresWhatItShows) {
    fillSettings();
    // A drag ends either with a normal release or with the slider's input item losing its mouse
    // grab.
    enum class End { release, grabTaken };
    struct Case {
        const char* name;
        int tab;
        const char* slider;
        const char* input;
        End end;
    } cases[] = {
        {"transition, released", 2, "durationSlider", "durationSliderInput", End::release},
        {"transition, grab taken", 2, "durationSlider", "durationSliderInput", End::grabTaken},
        {"quick dim, released", 0, "quickDimSlider", "quickDimSliderInput", End::release},
        {"quick dim, grab taken", 0, "quickDimSlider", "quickDimSliderInput", End::grabTaken},
    };
    // Each case loads a new view, so every case starts unscrolled on a fresh window.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQuickItem* view = load(QStringLiteral("SettingsView {}"));
        ASSERT_TRUE(view);
        view->setProperty("selectedTab", c.tab);
        drainEvents();
        auto* scroller = find("settingsScrollArea");
        auto* slider = find(c.slider);
        auto* input = find(c.input);
        ASSERT_TRUE(scroller && slider && input);
        // The area can scroll, so it could take a vertical drag.
        ASSERT_GT(scroller->property("contentHeight").toReal(), scroller->height());
        const qreal contentY = scroller->property("contentY").toReal();

        // Sideways from a tenth to seven tenths of the track while drifting 50 px up.
        const QRectF track = sceneRect(slider);
        // Twelve steps of 5% take the pointer from 10% to 70% of the track width, with a total
        // drift of 50 px upward.
        QPointF p(track.left() + track.width() * 0.1, track.center().y());
        mouse(QEvent::MouseButtonPress, p);
        for (int step = 0; step < 12; ++step) {
            p += QPointF(track.width() * 0.05, -50.0 / 12);
            mouse(QEvent::MouseMove, p);
        }
        if (c.end == End::release)
            mouse(QEvent::MouseButtonRelease, p);
        else
            input->ungrabMouse();
        drainEvents();

        // The vertical drift must not have scrolled the area.
        EXPECT_EQ(scroller->property("contentY").toReal(), contentY);
        const qreal x = p.x() - track.left();
        if (c.tab == 2) {
            // The value that the slider shows for the final x is computed with the same formatting
            // the view uses; the model, the label, the stored schedule and the colour controller
            // must all hold it.
            const int shown = SettingsFormat::transitionDuration(x, track.width());
            auto* model = tabView(view)->property("model").value<NightShiftSettingsModel*>();
            ASSERT_TRUE(model);
            EXPECT_EQ(model->transitionDuration(), shown);
            EXPECT_EQ(find("durationText")->property("text").toString(), QStringLiteral("%1 min").arg(shown));
            EXPECT_EQ(SettingsManager::shared().loadNightShiftSchedule().transitionDuration, shown);
            EXPECT_EQ(ColorTemperatureController::shared().schedule().transitionDuration, shown);
        } else {
            const int shown = SettingsFormat::quickDimLevel(x, track.width());
            auto* model = tabView(view)->property("model").value<GeneralSettingsModel*>();
            ASSERT_TRUE(model);
            EXPECT_EQ(model->quickDimPercentage(), shown);
            // The quick dim level must reach the stored preferences as well as the model.
            EXPECT_EQ(platform.preferences->integerValue(keys::quickDimPercentage), shown);
        }
        // After a taken grab the button is still pressed, so a release closes the press before the
        // next case.
        if (c.end == End::grabTaken) mouse(QEvent::MouseButtonRelease, p);
        drainEvents();
    }
}

TEST_F(SettingsViewTest, TabBringsEveryFocusedControlIntoView) {
    connectThreeDisplays();
    fillSettings();
    QQuickItem* view = load(QStringLiteral("SettingsView {}"));
    ASSERT_TRUE(view);
    auto* scroller = find("settingsScrollArea");
    ASSERT_TRUE(scroller);
    for (int tab = 0; tab < 6; ++tab) {
        view->setProperty("selectedTab", tab);
        drainEvents();
        // The viewport is measured once per tab and is assumed not to move in the scene while
        // focus travels.
        const QRectF viewport = sceneRect(scroller);
        const bool tall = scroller->property("contentHeight").toReal() > scroller->height();
        bool scrolled = false;
        // Focus starts on the tab's own button, so the first Tab goes into the tab's content.
        find(QStringLiteral("tabButton_%1").arg(tab).toLatin1().constData())->forceActiveFocus();
        // Forward through the whole tab and past its end, then back again.
        for (int key : {int(Qt::Key_Tab), int(Qt::Key_Backtab)}) {
            // Forty presses each way are enough to pass the end of every tab's focus chain.
            for (int press = 0; press < 40; ++press) {
                keyClick(key);
                drainEvents();
                QQuickItem* focused = window->activeFocusItem();
                ASSERT_TRUE(focused);
                // Focus outside the tab's view, such as on the tab buttons, is not checked.
                if (!tabView(view)->isAncestorOf(focused)) continue;
                const QRectF r = sceneRect(focused);
                // Half a pixel of tolerance absorbs fractional scene coordinates.
                EXPECT_GE(r.top(), viewport.top() - 0.5)
                    << "tab " << tab << ": " << focused->objectName().toStdString();
                EXPECT_LE(r.bottom(), viewport.bottom() + 0.5)
                    << "tab " << tab << ": " << focused->objectName().toStdString();
                scrolled = scrolled || scroller->property("contentY").toReal() > 0;
            }
        }
        // Only a tab taller than the viewport has to have scrolled at some point.
        if (tall) {
            EXPECT_TRUE(scrolled) << "tab " << tab;
        }
    }
}

TEST_F(SettingsViewTest, ACheckShowsCheckingAlsoOnARevisitAndItsResultIsScrolledIntoView) {
    // The updater must allow a check before the view loads, or the button would start disabled.
    platform.updater->canCheck = true;
    QQuickItem* view = load(QStringLiteral("SettingsView {}"));
    ASSERT_TRUE(view);
    // The button lies below the window's edge: reach it with the keyboard.
    find("checkForUpdatesButton")->forceActiveFocus();
    keyClick(Qt::Key_Return);
    drainEvents();
    ASSERT_EQ(platform.updater->checks, 1);
    // The updater allows no second check while one runs.
    platform.updater->setCanCheck(false);
    EXPECT_EQ(find("checkForUpdatesButton")->property("text").toString(), "Checking...");

    // Switching away and back rebuilds the General view, so the new button must read the running
    // check from the updater.
    view->setProperty("selectedTab", 1);
    drainEvents();
    view->setProperty("selectedTab", 0);
    drainEvents();
    auto* button = find("checkForUpdatesButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property("text").toString(), "Checking...");
    EXPECT_FALSE(button->isEnabled());

    Updater::CheckResult found;
    found.outcome = Updater::CheckResult::Outcome::updateAvailable;
    found.latestVersion = QStringLiteral("0.9.0");
    found.releasePage = QUrl(QStringLiteral("https://example.org/r/0.9.0"));
    platform.updater->setCanCheck(true);
    // Re-enabling checks before delivering the result lets the button return to its idle text.
    platform.updater->finishCheck(found);
    runFor(100);  // a frame lays the result out
    EXPECT_EQ(button->property("text").toString(), "Check for Updates...");
    auto* status = find("updateStatus");
    auto* scroller = find("settingsScrollArea");
    ASSERT_TRUE(status && scroller);
    ASSERT_TRUE(status->isVisible());
    // The page must have scrolled to bring the status into view, and the status must lie fully
    // inside the viewport within half a pixel.
    EXPECT_GT(scroller->property("contentY").toReal(), 0);
    EXPECT_LE(sceneRect(status).bottom(), sceneRect(scroller).bottom() + 0.5);
    EXPECT_GE(sceneRect(status).top(), sceneRect(scroller).top() - 0.5);
}
