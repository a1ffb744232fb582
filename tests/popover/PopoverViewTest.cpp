/*
 * Loads the real popover QML into a ViewHost window over the fake platform and checks layout,
 * colours, text, pointer drags, keyboard focus, scrolling and accessible names. Most cases build
 * the view with show(), which lists the displays before the view exists, then find items by
 * objectName and read their properties. Colours are compared with PopoverPalette values read
 * through a separate QML engine, so the checks follow the palette instead of fixed colours.
 * Controller calls are awaited and followed by drainEvents() or settle() before the view is read.
 * One case runs every PopoverView case again in a child process at scale factor 2.
 */
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QQmlContext>
#include <QQmlProperty>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>

#include "automation/ProfileManager.h"
#include "nightshift/ColorTemperatureController.h"
#include "popover/PopoverFixture.h"
#include "support/ViewHost.h"

using namespace dovra;
using test::ViewHost;

namespace {

// The whole popover as a QML document that ViewHost compiles from these bytes.
const QByteArray kPopover = "import Dovra\nPopoverContentView {}\n";

QColor color(QQuickItem* item) { return item->property("color").value<QColor>(); }
// A null item reads as an empty string, so a missing text item fails the comparison instead of
// crashing; color() has no such guard.
QString text(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

// Compiles a one-property QtObject bound to PopoverPalette.<name> in a new engine and reads the
// value back. If the component cannot be created, an invalid QColor is returned and any comparison
// with it fails.
QColor palette(const char* name) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Dovra\nQtObject { property color c: PopoverPalette." +
                          QByteArray(name) + " }",
                      QUrl::fromLocalFile(QStringLiteral("/Palette.qml")));
    std::unique_ptr<QObject> object(component.create());
    return object ? object->property("c").value<QColor>() : QColor();
}

// The text item inside `item` (the badge's label).
QString innerText(QQuickItem* item) {
    // Only direct children are searched. The first child whose text property exists wins, even if
    // the text is empty.
    for (QQuickItem* child : item->childItems())
        if (child->property("text").isValid()) return child->property("text").toString();
    return {};
}

class PopoverView : public test::PopoverFixture {
protected:
    // Adds and lists the displays before the view is built, so the cards exist when it is created;
    // drainEvents() then lets bindings and layout run before sizes are read.
    std::unique_ptr<ViewHost> show(int displays = 3) {
        addDisplays(displays);
        listDisplays();
        auto host = std::make_unique<ViewHost>(kPopover);
        test::drainEvents();
        return host;
    }

    // Scrolls the middle to its end, where the profiles are.
    static void scrollToEnd(ViewHost& host) {
        QQuickItem* middle = host.one("middle");
        // contentHeight minus the visible height is the last scroll position; it is clamped at 0
        // when the content fits.
        const double end = middle->property("contentHeight").toDouble() - middle->height();
        middle->setProperty("contentY", std::max(0.0, end));
        test::drainEvents();
    }

    // Adds profiles after the three built-in ones.
    static void addProfiles(const QStringList& names) {
        // Each creation is awaited in turn, so the pills appear in the order given.
        for (const QString& name : names) test::await(ProfileManager::shared().createProfile(name));
        test::drainEvents();
    }

    // `item`'s rectangle grown by `margin`, in `other`'s coordinates.
    static QRectF rectIn(QQuickItem* item, QQuickItem* other, double margin = 0) {
        // Margin 3 on a 14×14 item gives a 20×20 rectangle starting at (-3, -3), which is then
        // mapped into `other`.
        return item->mapRectToItem(other, QRectF(-margin, -margin, item->width() + 2 * margin,
                                                 item->height() + 2 * margin));
    }
    static bool inside(const QRectF& rect, QQuickItem* area) {
        // True only when the rectangle lies wholly within the area's own bounds, starting at (0,
        // 0).
        return QRectF(0, 0, area->width(), area->height()).contains(rect);
    }

    std::vector<QQuickItem*> visible(const std::vector<QQuickItem*>& items) {
        std::vector<QQuickItem*> out;
        for (QQuickItem* item : items)
            if (item->isVisible()) out.push_back(item);
        return out;
    }
};

// Sizes are in points; the window's pixels follow the screen's scale factor.
TEST_F(PopoverView, HasThePopoverSizeInPoints) {
    auto host = show();
    // The root is 320×420 points. The grabbed image is that size times the device pixel ratio,
    // e.g. 640×840 at scale 2.
    EXPECT_EQ(host->root()->width(), 320);
    EXPECT_EQ(host->root()->height(), 420);
    const double scale = host->window().effectiveDevicePixelRatio();
    const QImage image = host->window().grabWindow();
    EXPECT_EQ(image.width(), qRound(320 * scale));
    EXPECT_EQ(image.height(), qRound(420 * scale));
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == "2") {
        EXPECT_EQ(scale, 2.0);
    }
}

// Every view test again, in a run of this program at scale factor 2.
TEST(PopoverScale, ViewsHoldAtScaleTwo) {
    // The child run has QT_SCALE_FACTOR=2, so this guard keeps it from starting another child.
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == "2") GTEST_SKIP() << "already the run at scale 2";
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // Runs this same executable again with the changed environment, filtered to the PopoverView
    // cases.
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PopoverView.*")});
    // The child has 100 seconds to finish. If it exits with a non-zero code, its merged output is
    // printed with the failure.
    ASSERT_TRUE(run.waitForFinished(100'000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAll().toStdString();
}

// Knob and fill at 0, 75 (no recorded level) and 100 %, with their readouts.
TEST_F(PopoverView, SliderKnobFillAndReadoutFollowTheLevel) {
    addDisplays(3);
    listDisplays();
    test::await(BrightnessController::shared().setBrightness(listed(kPanelId), 0));
    test::await(BrightnessController::shared().setBrightness(listed(kDellId), 100));
    ViewHost host(kPopover);
    const auto cards = host.all("displayCard");
    ASSERT_EQ(cards.size(), 3u);
    const struct {
        double level;
        const char* readout;
    } expected[] = {{0, "0%"}, {100, "100%"}, {75, "75%"}};  // panel, DELL U2720Q, LG
    for (size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(i);
        QQuickItem* slider = ViewHost::within(cards[i], "brightnessSlider").front();
        QQuickItem* track = ViewHost::within(cards[i], "track").front();
        QQuickItem* fill = ViewHost::within(cards[i], "fill").front();
        QQuickItem* knob = ViewHost::within(cards[i], "knob").front();
        const double w = slider->width();
        ASSERT_GT(w, 150);
        EXPECT_EQ(track->width(), w);
        EXPECT_EQ(track->height(), 6);
        EXPECT_EQ(slider->height(), 20);
        // The fill is level/100 of the track but never narrower than 6 pt, and the knob travels w
        // - 14. With w = 200, 75 % gives a fill of 150 and a knob x of 0.75 × 186 = 139.5.
        EXPECT_DOUBLE_EQ(fill->width(), std::max(expected[i].level / 100 * w, 6.0));
        EXPECT_DOUBLE_EQ(knob->x(), expected[i].level / 100 * (w - 14));
        EXPECT_EQ(knob->width(), 14);
        EXPECT_EQ(knob->y(), 3);  // vertically centred in the 20-pt strip
        EXPECT_EQ(text(ViewHost::within(cards[i], "readout").front()), expected[i].readout);
    }
    // 0 %: a 6-pt stub and the knob at the left end; 100 %: the knob's right edge at the track's end.
    EXPECT_EQ(ViewHost::within(cards[0], "fill").front()->width(), 6);
    QQuickItem* fullKnob = ViewHost::within(cards[1], "knob").front();
    EXPECT_DOUBLE_EQ(fullKnob->x() + fullKnob->width(), ViewHost::within(cards[1], "track").front()->width());
}

TEST_F(PopoverView, CardsShowNamesAndBadgesWithDividersBetweenCardsOnly) {
    auto host = show(3);
    const auto cards = host->all("displayCard");
    ASSERT_EQ(cards.size(), 3u);
    std::vector<QString> badges, names;
    for (QQuickItem* card : cards) {
        badges.push_back(innerText(ViewHost::within(card, "badge").front()));
        names.push_back(text(ViewHost::within(card, "displayName").front()));
    }
    // The panel is built in and both monitors support DDC/CI. Only the Dell has a registry name,
    // so names[1] checks that this name is used.
    EXPECT_EQ(badges, (std::vector<QString>{"System", "DDC/CI", "DDC/CI"}));
    EXPECT_EQ(names[1], "DELL U2720Q");

    const auto dividers = host->all("displayDivider");
    // There is one divider per card, and only the one after the last card is hidden.
    ASSERT_EQ(dividers.size(), 3u);
    EXPECT_EQ(visible(dividers).size(), 2u);
    EXPECT_FALSE(dividers.back()->isVisible());
    // Each visible divider lies between two cards.
    for (size_t i = 0; i < 2; ++i) {
        // Compared in scene coordinates, each divider's top must fall below the bottom of card i
        // and above the top of card i+1.
        const double dividerY = dividers[i]->mapToScene({0, 0}).y();
        EXPECT_GT(dividerY, cards[i]->mapToScene({0, cards[i]->height()}).y());
        EXPECT_LT(dividerY, cards[i + 1]->mapToScene({0, 0}).y());
        EXPECT_EQ(dividers[i]->height(), 1);
        EXPECT_EQ(color(dividers[i]), palette("trackBackground"));
    }
    EXPECT_FALSE(host->one("emptyDisplayState")->isVisible());
}

TEST_F(PopoverView, OneDisplayHasNoDivider) {
    auto host = show(1);
    EXPECT_EQ(host->all("displayCard").size(), 1u);
    EXPECT_TRUE(visible(host->all("displayDivider")).empty());
}

TEST_F(PopoverView, ASoftwareDisplayShowsItsBadge) {
    listDisplays();
    dovra::Display display;
    display.id = 9;
    display.vendorName = QStringLiteral("Acme");
    display.modelName = QStringLiteral("Projector");
    display.supportsDDC = false;
    ViewHost host("import Dovra\nDisplayCard { width: 288 }\n");
    // A card built on its own, given a display that is neither built in nor DDC/CI capable, shows
    // the Software badge; with no custom name it shows the model name.
    host.root()->setProperty("display", QVariant::fromValue(display));
    EXPECT_EQ(innerText(host.one("badge")), "Software");
    EXPECT_EQ(text(host.one("displayName")), "Projector");
}

TEST_F(PopoverView, FooterAndEmptyStateFollowTheDisplayList) {
    auto host = show(0);
    EXPECT_TRUE(host->one("emptyDisplayState")->isVisible());
    EXPECT_TRUE(host->all("displayCard").empty());
    EXPECT_EQ(text(host->one("statusText")), "No Displays");
    EXPECT_EQ(color(host->one("statusDot")), palette("secondaryText"));
    EXPECT_EQ(text(host->one("versionText")), "v1.0") << "the test program has no version";

    // A monitor is plugged in while the popover is open.
    addDisplays(2);
    // addDisplays() only changes the fake platform. The refresh makes the display manager see the
    // two monitors, and the view follows it.
    test::await(DisplayManager::shared().refreshDisplays());
    test::drainEvents();
    EXPECT_FALSE(host->one("emptyDisplayState")->isVisible());
    EXPECT_EQ(host->all("displayCard").size(), 2u);
    EXPECT_EQ(text(host->one("statusText")), "Connected");
    EXPECT_EQ(color(host->one("statusDot")), palette("statusGreen"));
}

TEST_F(PopoverView, ARenamedDisplayRedrawsItsCard) {
    auto host = show(2);
    EXPECT_EQ(text(ViewHost::within(host->all("displayCard")[1], "displayName").front()), "DELL U2720Q");
    // The custom name is saved under the display id as text, and the card shows it only after a
    // refresh.
    SettingsManager::shared().saveCustomName(QStringLiteral("Desk"), QString::number(kDellId));
    test::await(DisplayManager::shared().refreshDisplays());
    test::drainEvents();
    EXPECT_EQ(text(ViewHost::within(host->all("displayCard")[1], "displayName").front()), "Desk");
}

TEST_F(PopoverView, FooterShowsTheApplicationVersion) {
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    auto host = show(0);
    // The version is reset right after the view is built, and the check below shows that the
    // footer keeps the text it read at that point.
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(text(host->one("versionText")), "v0.1.0");
}

TEST_F(PopoverView, TemperatureTrackIsDimmedWhileNightShiftIsOff) {
    auto host = show();
    QQuickItem* track = host->one("temperatureTrack");
    // While Night Shift is off, the track is at 0.4 opacity and reads 6500K; enabling it restores
    // full opacity.
    EXPECT_DOUBLE_EQ(track->opacity(), 0.4);
    EXPECT_EQ(text(host->one("kelvinReadout")), "6500K");
    test::await(ColorTemperatureController::shared().enable());
    EXPECT_DOUBLE_EQ(track->opacity(), 1.0);
    // A change from elsewhere (a profile, a transition) moves the knob and readout.
    test::await(ColorTemperatureController::shared().setGlobalTemperature(2700));
    EXPECT_EQ(text(host->one("kelvinReadout")), "2700K");
    QQuickItem* knob = host->one("temperatureKnob");
    // 2700 is the warm end, so the knob's right edge reaches the track's end.
    EXPECT_DOUBLE_EQ(knob->x() + knob->width(), track->width());
}

// The card names the schedule that runs, by the Night Shift tab's names, and
// follows a change made while the popover is open.
TEST_F(PopoverView, TheNightShiftCardNamesTheRunningSchedulesMode) {
    auto host = show(0);
    QQuickItem* mode = host->one("scheduleMode");
    EXPECT_EQ(text(mode), "Manual");
    using Mode = NightShiftSchedule::ScheduleMode;
    const std::pair<Mode, const char*> cases[] = {
        {Mode::sunsetToSunrise, "Sunset to Sunrise"}, {Mode::custom, "Custom Schedule"}, {Mode::manual, "Manual"}};
    // Each mode is set and read back with no event drain in between, so the label follows the
    // schedule without waiting.
    for (const auto& [value, title] : cases) {
        NightShiftSchedule schedule = ColorTemperatureController::shared().schedule();
        schedule.mode = value;
        ColorTemperatureController::shared().setSchedule(schedule);
        EXPECT_EQ(text(mode), title);
    }
}

TEST_F(PopoverView, ActiveProfilePillIsTealWithACheckMark) {
    auto host = show(2);
    auto& manager = ProfileManager::shared();
    // profiles()[2] is the third profile present at start, Night.
    test::await(manager.applyProfile(manager.profiles()[2]));
    test::drainEvents();
    const auto pills = host->all("profilePill");
    ASSERT_EQ(pills.size(), 3u);
    for (size_t i = 0; i < pills.size(); ++i) {
        SCOPED_TRACE(i);
        const bool active = i == 2;
        EXPECT_EQ(pills[i]->property("isActive").toBool(), active);
        EXPECT_EQ(color(pills[i]) == palette("accentTeal"), active);
    }
    EXPECT_EQ(pills[2]->property("name").toString(), "Night");

    // A click on another pill applies that one; the pills stay (a focused pill keeps its focus).
    scrollToEnd(*host);
    // The pill is focused before the click, so the last check shows that the click leaves focus
    // where it was.
    pills[0]->forceActiveFocus();
    host->click(pills[0]);
    settle();
    EXPECT_EQ(manager.activeProfile()->id, manager.profiles()[0].id);
    // Equal item pointers show that the pills were updated in place and not rebuilt.
    EXPECT_EQ(host->all("profilePill"), pills);
    EXPECT_TRUE(pills[0]->property("isActive").toBool());
    EXPECT_FALSE(pills[2]->property("isActive").toBool());
    EXPECT_TRUE(pills[0]->hasActiveFocus());
}

TEST_F(PopoverView, NewProfileDialogCreatesFromTheTypedName) {
    auto host = show(2);
    scrollToEnd(*host);
    host->click(host->one("addProfileButton"));
    test::drainEvents();
    QQuickItem* dialogField = host->one("profileNameField");
    ASSERT_TRUE(dialogField);
    EXPECT_TRUE(dialogField->isVisible());
    EXPECT_EQ(dialogField->property("placeholderText").toString(), "Profile Name");

    // "Create" with nothing typed creates nothing and closes the dialog.
    host->click(host->one("createButton"));
    settle();
    EXPECT_FALSE(dialogField->isVisible());
    EXPECT_EQ(ProfileManager::shared().profiles().size(), 3u);

    host->click(host->one("addProfileButton"));
    test::drainEvents();
    dialogField->forceActiveFocus();
    for (const int k : {Qt::Key_D, Qt::Key_E, Qt::Key_S, Qt::Key_K}) {
        // Each press is sent to the window with lower-case text, so the focused field receives
        // "desk".
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(QChar(k).toLower()));
        QCoreApplication::sendEvent(&host->window(), &press);
    }
    EXPECT_EQ(dialogField->property("text").toString(), "desk");
    host->click(host->one("createButton"));
    settle();
    ASSERT_EQ(ProfileManager::shared().profiles().size(), 4u);
    EXPECT_EQ(ProfileManager::shared().profiles().back().name, "desk");
    EXPECT_EQ(host->all("profilePill").size(), 4u);
    EXPECT_FALSE(host->all("profilePill").back()->property("isActive").toBool());
}

// The switch shows its owner's value and writes the negation; it never flips itself.
TEST_F(PopoverView, SwitchWritesTheNegationOfTheOwnersValue) {
    listDisplays();
    // A switch on its own, whose isOn is bound to owner and whose written values are collected.
    // owner changes only when the test sets it.
    ViewHost host(R"(
        import QtQuick
        import Dovra
        PopoverTealToggleStyle {
            property bool owner: false
            property var writes: []
            isOn: owner
            onWritten: (value) => writes.push(value)
        }
    )");
    QQuickItem* root = host.root();
    QQuickItem* track = host.one("switchTrack");
    QQuickItem* knob = host.one("switchKnob");
    EXPECT_EQ(track->width(), 44);
    EXPECT_EQ(track->height(), 24);
    EXPECT_EQ(knob->width(), 20);
    // Off: knob centre 10 pt left of the track's centre, 2 pt from its edge; grey track.
    EXPECT_EQ(knob->x() + 10, 22 - 10);
    EXPECT_EQ(color(host.one("switchFill")), palette("trackBackground"));

    // Both clicks write true, because isOn stayed false.
    host.click(track);
    host.click(track);
    EXPECT_EQ(root->property("writes").toList(), (QVariantList{true, true}));
    EXPECT_FALSE(root->property("isOn").toBool()) << "the owner did not take the value";

    root->setProperty("owner", true);
    // The knob animates, so the test waits up to 3 s for its centre to reach 32.
    ASSERT_TRUE(test::runUntil([&] { return knob->x() + 10 == 22 + 10; }, 3000)) << knob->x();
    EXPECT_EQ(color(host.one("switchFill")), palette("accentTeal"));
    // On, the click writes false. After the root is focused, Space writes false a second time.
    host.click(track);
    host.key(Qt::Key_Space);  // not focused: nothing
    root->forceActiveFocus();
    host.key(Qt::Key_Space);
    EXPECT_EQ(root->property("writes").toList(), (QVariantList{true, true, false, false}));
}

TEST_F(PopoverView, NightShiftSwitchAsksTheController) {
    auto host = show(1);
    QQuickItem* toggle = host->one("nightShiftSwitch");
    // A click on the switch's track goes to the controller, and the switch shows on only because
    // the controller changed.
    host->click(ViewHost::within(toggle, "switchTrack").front());
    settle();
    EXPECT_TRUE(ColorTemperatureController::shared().isEnabled());
    EXPECT_TRUE(toggle->property("isOn").toBool());
}

// A drag with real pointer events: the card moves live, the engine gets the
// level once, at the release.
TEST_F(PopoverView, DraggingTheSliderSendsTheLevelOnRelease) {
    auto host = show(2);
    QQuickItem* card = host->all("displayCard")[1];
    QQuickItem* slider = ViewHost::within(card, "brightnessSlider").front();
    const double w = slider->width();
    QQuickItem* readout = ViewHost::within(card, "readout").front();

    // The press alone already moves the card to 20 %.
    host->mouse(QEvent::MouseButtonPress, slider->mapToScene({w * 0.2, 10}), Qt::LeftButton);
    EXPECT_EQ(text(readout), "20%");
    host->mouse(QEvent::MouseMove, slider->mapToScene({w * 0.9, 12}), Qt::LeftButton);
    host->mouse(QEvent::MouseMove, slider->mapToScene({w * 0.547, 25}), Qt::LeftButton);  // below the strip
    // The move below the strip still follows x: 0.547 of w reads 54%.
    EXPECT_EQ(text(readout), "54%");
    settle();
    EXPECT_TRUE(ddcLevels("card0-DP-1").empty()) << "nothing is sent during the drag";
    host->mouse(QEvent::MouseButtonRelease, slider->mapToScene({w * 0.547, 25}), Qt::NoButton);
    settle();
    EXPECT_EQ(BrightnessController::shared().displayBrightness().value(key(kDellId)), 54);
    EXPECT_EQ(ddcLevels("card0-DP-1"), std::vector<int>{54});
    EXPECT_EQ(text(readout), "54%");

    // Past the right end.
    host->drag(slider, {{w * 0.5, 10}, {w + 40, 10}});
    settle();
    EXPECT_EQ(ddcLevels("card0-DP-1"), (std::vector<int>{54, 100}));
}

// A slow bus (50 ms per message) does not hold the view: the release returns
// before the write, and the card keeps taking pointer input meanwhile.
TEST_F(PopoverView, ASlowDdcWriteDoesNotHoldTheView) {
    auto host = show(2);
    // Each send in the fake bus sleeps 50 ms on the thread that runs it.
    platform.framebufferI2C->onSend = [] { QThread::msleep(50); };
    QQuickItem* card = host->all("displayCard")[1];
    QQuickItem* slider = ViewHost::within(card, "brightnessSlider").front();
    const double w = slider->width();
    // Both drags are released before any write runs. The writes then go out in order: 30, then 60.
    host->drag(slider, {{w * 0.3, 10}});
    host->drag(slider, {{w * 0.6, 10}});
    EXPECT_EQ(text(ViewHost::within(card, "readout").front()), "60%");
    EXPECT_TRUE(ddcLevels("card0-DP-1").empty());
    settle();
    EXPECT_EQ(ddcLevels("card0-DP-1"), (std::vector<int>{30, 60}));
}

TEST_F(PopoverView, KeyboardReachesEveryControl) {
    addDisplays(2);
    listDisplays();
    auto host = std::make_unique<ViewHost>(
        "import Dovra\nPopoverContentView { property int closes: 0; onCloseRequested: closes++ }\n");
    host->root()->forceActiveFocus();
    std::vector<QString> names;
    // Eight Tabs from the root visit the header buttons, one slider per display, the Night Shift
    // switch and slider, and the first two pills, in that order.
    for (int i = 0; i < 8; ++i) {
        host->key(Qt::Key_Tab);
        QQuickItem* focused = host->window().activeFocusItem();
        ASSERT_TRUE(focused);
        names.push_back(focused->property("objectName").toString());
    }
    EXPECT_EQ(names, (std::vector<QString>{"quickDimButton", "settingsButton", "brightnessSlider",
                                           "brightnessSlider", "nightShiftSwitch", "temperatureSlider",
                                           "profilePill", "profilePill"}));

    // Arrow keys move the focused slider by one step.
    test::await(BrightnessController::shared().setBrightness(listed(kDellId), 40));
    QQuickItem* slider = ViewHost::within(host->all("displayCard")[1], "brightnessSlider").front();
    slider->forceActiveFocus();
    // One Right from 40 gives 41; two Lefts then give 39.
    host->key(Qt::Key_Right);
    settle();
    EXPECT_EQ(BrightnessController::shared().displayBrightness().value(key(kDellId)), 41);
    host->key(Qt::Key_Left);
    host->key(Qt::Key_Left);
    settle();
    EXPECT_EQ(BrightnessController::shared().displayBrightness().value(key(kDellId)), 39);

    // Space toggles the focused switch.
    host->one("nightShiftSwitch")->forceActiveFocus();
    host->key(Qt::Key_Space);
    settle();
    EXPECT_TRUE(ColorTemperatureController::shared().isEnabled());

    // Escape emits closeRequested, which the root's handler counts.
    host->key(Qt::Key_Escape);
    EXPECT_EQ(host->root()->property("closes").toInt(), 1);
}

// A slider reached with Tab shows its ring until the mouse is used elsewhere;
// it keeps the focus, so the arrow keys still move it.
TEST_F(PopoverView, TheFocusRingGoesWhenTheMouseIsUsed) {
    auto host = show(1);
    host->root()->forceActiveFocus();
    // Three Tabs from the root reach Quick Dim, then settings, then the only display's slider.
    host->key(Qt::Key_Tab);
    host->key(Qt::Key_Tab);
    host->key(Qt::Key_Tab);
    QQuickItem* slider = host->one("brightnessSlider");
    ASSERT_EQ(host->window().activeFocusItem(), slider);
    QQuickItem* ring = ViewHost::within(slider, "focusRing").front();
    EXPECT_TRUE(ring->isVisible());
    // A click elsewhere hides the ring but leaves focus on the slider, and the next arrow key
    // shows the ring again.
    host->click(host->one("nightShiftSwitch"));
    test::drainEvents();
    EXPECT_EQ(host->window().activeFocusItem(), slider);
    EXPECT_FALSE(ring->isVisible());
    host->key(Qt::Key_Right);
    EXPECT_TRUE(ring->isVisible());
}

// A drag that starts on a slider stays the slider's while the pointer drifts
// up, which would otherwise scroll the middle and leave the value unsent.
TEST_F(PopoverView, ADriftingDragStaysWithTheSlider) {
    auto host = show(3);
    test::await(ColorTemperatureController::shared().enable());
    QQuickItem* middle = host->one("middle");
    // The middle must be able to scroll at least 60 pt, so that a drifting pointer could scroll
    // it.
    ASSERT_GT(middle->property("contentHeight").toDouble(), middle->height() + 60) << "the middle scrolls";
    auto& brightness = BrightnessController::shared();
    auto& temperature = ColorTemperatureController::shared();
    // Both sliders are dragged from 20 % to 60 % of their width: 60 % brightness, and 6500 - 3800
    // × 0.6 = 4220 K.
    const struct {
        QQuickItem* slider;
        QQuickItem* readout;
        const char* shown;
        std::function<qint64()> stored;
        qint64 expected;
    } cases[] = {
        {ViewHost::within(host->all("displayCard")[1], "brightnessSlider").front(),
         ViewHost::within(host->all("displayCard")[1], "readout").front(), "60%",
         [&] { return brightness.displayBrightness().value(key(kDellId)); }, 60},
        {host->one("temperatureSlider"), host->one("kelvinReadout"), "4220K",
         [&] { return temperature.globalTemperature(); }, 4220},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // Starting 20 pt down leaves the middle room to scroll either way, and it must still be at
        // 20 after the drag.
        middle->setProperty("contentY", 20);
        const double w = c.slider->width();
        host->mouse(QEvent::MouseButtonPress, c.slider->mapToScene({w * 0.2, 10}), Qt::LeftButton);
        for (int step = 1; step <= 6; ++step) {
            // x goes from 0.2 w to 0.6 w in six moves while y climbs 10 pt per move, from 0 to
            // -50, above the slider.
            host->mouse(QEvent::MouseMove, c.slider->mapToScene({w * (0.2 + step * 0.4 / 6), 10.0 - step * 10}),
                        Qt::LeftButton);
            test::drainEvents(2);
        }
        EXPECT_EQ(middle->property("contentY").toDouble(), 20);
        EXPECT_FALSE(middle->property("moving").toBool());
        EXPECT_EQ(text(c.readout), c.shown);
        // The release is 50 pt above the slider, and the value shown is still sent.
        host->mouse(QEvent::MouseButtonRelease, c.slider->mapToScene({w * 0.6, -50}), Qt::NoButton);
        settle();
        EXPECT_EQ(c.stored(), c.expected);
        EXPECT_EQ(text(c.readout), c.shown);
    }
}

// A drag that ends without a release (the window is deactivated or hidden)
// still sends what the slider shows.
TEST_F(PopoverView, ADragEndedWithoutAReleaseSendsWhatIsShown) {
    auto host = show(2);
    QQuickItem* card = host->all("displayCard")[1];
    QQuickItem* slider = ViewHost::within(card, "brightnessSlider").front();
    QQuickItem* readout = ViewHost::within(card, "readout").front();
    QQuickWindow& window = host->window();
    const struct {
        const char* how;
        std::function<void()> end;
    } endings[] = {
        {"the window is deactivated",
         [&] {
             QEvent deactivate(QEvent::WindowDeactivate);
             QCoreApplication::sendEvent(&window, &deactivate);
         }},
        {"the window is hidden", [&] { window.hide(); }},
    };
    // The two endings send different levels, 30 and then 50, so the second check cannot pass on
    // the first case's write.
    int level = 30;
    for (const auto& e : endings) {
        SCOPED_TRACE(e.how);
        // The window is shown before each case, because the second ending hides it.
        window.show();
        test::drainEvents();
        const double w = slider->width();
        host->mouse(QEvent::MouseButtonPress, slider->mapToScene({w * 0.1, 10}), Qt::LeftButton);
        // Press at 10 % and move to `level` % without a release.
        host->mouse(QEvent::MouseMove, slider->mapToScene({w * level / 100.0, 10}), Qt::LeftButton);
        e.end();
        settle();
        EXPECT_EQ(BrightnessController::shared().displayBrightness().value(key(kDellId)), level);
        EXPECT_EQ(text(readout), QString::number(level) + "%");
        // The slider holds no drag any more: a move without a press changes nothing.
        window.show();
        test::drainEvents();
        host->mouse(QEvent::MouseMove, slider->mapToScene({w * 0.9, 10}), Qt::NoButton);
        EXPECT_EQ(text(readout), QString::number(level) + "%");
        level += 20;
    }
}

// Tab and Shift+Tab through every control: each one that lies in the
// scrolling middle is scrolled into view with its focus ring.
TEST_F(PopoverView, TabScrollsTheFocusedControlIntoView) {
    addDisplays(3);
    listDisplays();
    addProfiles({"Reading", "Gaming", "Presentation"});
    ViewHost host(kPopover);
    QQuickItem* middle = host.one("middle");
    QQuickItem* strip = host.one("profileStrip");
    host.root()->forceActiveFocus();
    // 16 Tabs, then 16 Shift+Tabs. After each one, a focused control in the middle must lie within
    // it with 3 pt left for its ring, and a pill must also lie within the profile strip.
    for (const auto key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int i = 0; i < 16; ++i) {
            host.key(key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
            test::drainEvents(2);
            QQuickItem* focused = host.window().activeFocusItem();
            ASSERT_TRUE(focused);
            SCOPED_TRACE(focused->objectName().toStdString() + " after " + std::to_string(i + 1) + " " +
                         (key == Qt::Key_Tab ? "Tab" : "Shift+Tab"));
            // Controls outside the middle are not checked.
            if (!middle->isAncestorOf(focused)) continue;
            EXPECT_TRUE(inside(rectIn(focused, middle, 3), middle)) << rectIn(focused, middle, 3).y();
            if (strip->isAncestorOf(focused)) {
                EXPECT_TRUE(inside(rectIn(focused, strip, 3), strip)) << rectIn(focused, strip, 3).x();
            }
        }
    }
}

// Six profiles, one with a long name, overflow the row: fades show where it
// goes on, the wheel scrolls it, and a turn it cannot take goes to the middle.
TEST_F(PopoverView, AnOverflowingProfileRowFadesScrollsByWheelAndPassesTheRestOn) {
    addDisplays(3);
    listDisplays();
    addProfiles({"Reading", "Late night film with the lights off and the sound down low", "Presentation"});
    ViewHost host(kPopover);
    scrollToEnd(host);
    QQuickItem* middle = host.one("middle");
    QQuickItem* strip = host.one("profileStrip");
    QQuickItem* fadeStart = host.one("profileFadeStart");
    QQuickItem* fadeEnd = host.one("profileFadeEnd");
    // end is the strip's last scroll position; the long name pushes it past 100 pt.
    const double end = strip->property("contentWidth").toDouble() - strip->width();
    ASSERT_GT(end, 100);
    EXPECT_FALSE(fadeStart->isVisible());
    EXPECT_TRUE(fadeEnd->isVisible());
    EXPECT_EQ(color(fadeEnd).alpha(), 255) << "a plain colour under the gradient";

    const double middleEnd = middle->property("contentY").toDouble();
    // One notch down scrolls the strip 48 pt and shows both fades.
    host.wheel(strip, {0, -120});
    EXPECT_EQ(strip->property("contentX").toDouble(), 48);
    EXPECT_TRUE(fadeStart->isVisible());
    EXPECT_TRUE(fadeEnd->isVisible());
    // Twenty more notches run past the end: contentX stops there, the end fade goes, and the
    // middle keeps its position.
    for (int i = 0; i < 20; ++i) host.wheel(strip, {0, -120});
    EXPECT_EQ(strip->property("contentX").toDouble(), end);
    EXPECT_FALSE(fadeEnd->isVisible());
    EXPECT_EQ(middle->property("contentY").toDouble(), middleEnd);

    // Back at the start, a turn up scrolls the middle instead.
    strip->setProperty("contentX", 0);
    host.wheel(strip, {0, 120});
    EXPECT_EQ(strip->property("contentX").toDouble(), 0);
    // The middle's scroll is animated, so the test waits up to 2 s for it to move up.
    EXPECT_TRUE(test::runUntil([&] { return middle->property("contentY").toDouble() < middleEnd; }, 2000));
}

TEST_F(PopoverView, ARowThatFitsLeavesTheWheelToTheMiddle) {
    auto host = show(3);
    scrollToEnd(*host);
    QQuickItem* middle = host->one("middle");
    QQuickItem* strip = host->one("profileStrip");
    EXPECT_FALSE(host->one("profileFadeStart")->isVisible());
    EXPECT_FALSE(host->one("profileFadeEnd")->isVisible());
    const double end = middle->property("contentY").toDouble();
    // With three pills the strip cannot scroll, so it shows no fades and the wheel goes to the
    // middle.
    host->wheel(strip, {0, 120});
    EXPECT_EQ(strip->property("contentX").toDouble(), 0);
    EXPECT_TRUE(test::runUntil([&] { return middle->property("contentY").toDouble() < end; }, 2000));
}

// Each time the popover opens, the active profile's pill is scrolled into view.
TEST_F(PopoverView, OpeningShowsTheActivePill) {
    addDisplays(2);
    listDisplays();
    addProfiles({"Reading", "Gaming", "Presentation", "Evening"});
    ViewHost host(kPopover);
    QQuickItem* strip = host.one("profileStrip");
    auto& manager = ProfileManager::shared();
    // Index 5 is Presentation, the sixth of seven profiles. Hiding the window, scrolling the strip
    // back to 0 and showing the window again must bring its pill back into view.
    test::await(manager.applyProfile(manager.profiles()[5]));
    test::drainEvents();
    host.window().hide();
    strip->setProperty("contentX", 0);
    host.window().show();
    test::drainEvents();
    QQuickItem* active = host.all("profilePill")[5];
    ASSERT_TRUE(active->property("isActive").toBool());
    EXPECT_GT(strip->property("contentX").toDouble(), 0);
    EXPECT_TRUE(inside(rectIn(active, strip), strip)) << rectIn(active, strip).x();
}

// Names the user gave are cut short with an ellipsis where their box ends.
TEST_F(PopoverView, LongNamesStayInsideTheirBoxes) {
    addDisplays(2);
    listDisplays();
    // Sixty W characters, used both as the Dell's custom name and as an applied profile's name.
    const QString longName(60, QChar('W'));
    SettingsManager::shared().saveCustomName(longName, QString::number(kDellId));
    test::await(DisplayManager::shared().refreshDisplays());
    addProfiles({longName});
    test::await(ProfileManager::shared().applyProfile(ProfileManager::shared().profiles().back()));
    ViewHost host(kPopover);

    QQuickItem* card = host.all("displayCard")[1];
    QQuickItem* name = ViewHost::within(card, "displayName").front();
    EXPECT_TRUE(name->property("truncated").toBool());
    // The cut-short name must end at least 8 pt before the badge.
    EXPECT_LE(rectIn(name, card).right(), rectIn(ViewHost::within(card, "badge").front(), card).left() - 8);

    for (QQuickItem* pill : host.all("profilePill")) {
        if (pill->property("name").toString() != longName) continue;
        EXPECT_TRUE(pill->property("isActive").toBool());
        // The pill stops at its maximum width, while its accessible name keeps the whole text.
        EXPECT_EQ(pill->width(), pill->property("maximumWidth").toDouble());
        QQuickItem* pillName = ViewHost::within(pill, "pillName").front();
        EXPECT_TRUE(pillName->property("truncated").toBool());
        EXPECT_TRUE(inside(rectIn(pillName, pill), pill));
        EXPECT_EQ(QQmlProperty::read(pill, QStringLiteral("Accessible.name"), qmlContext(pill)).toString(),
                  longName);
    }
}

TEST_F(PopoverView, EveryControlHasAnAccessibleName) {
    auto host = show(2);
    for (const char* name : {"quickDimButton", "settingsButton", "brightnessSlider", "nightShiftSwitch",
                             "temperatureSlider", "profilePill", "addProfileButton"}) {
        // Every instance of each control (one slider per card, one pill per profile) must carry a
        // non-empty Accessible.name.
        for (QQuickItem* item : host->all(name)) {
            const QString accessibleName =
                QQmlProperty::read(item, QStringLiteral("Accessible.name"), qmlContext(item)).toString();
            EXPECT_FALSE(accessibleName.isEmpty()) << name;
        }
    }
}

}  // namespace
