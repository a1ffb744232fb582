#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/KeyboardSettingsCommand.h"
#include "settings/SettingsFormat.h"

using namespace dovra;

// The track runs from 5 % at its left end to 50 % at its right end, where
// the knob and fill show the level (a step of 5 is a ninth of the track).
TEST(SettingsFormat, QuickDimLevelRoundsToStepsOfFiveBetweenFiveAndFifty) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x, width;
        int level;
    } cases[] = {
        {0, 90, 5},                      // the very left edge
        {-30, 90, 5},                    // left of the slider
        {4.9, 90, 5},                    // below half a step
        {5, 90, 10},                     // half a step: a half takes the upper step
        {30, 90, 20},                    // 20 % sits a third of the way along
        {35, 90, 25},   {44.9, 90, 25},  // one band: the same level
        {45, 90, 30},                    // 27.5 % takes the upper step
        {84.9, 90, 45},                  // below 47.5 %
        {85, 90, 50},                    // 47.5 %
        {90, 90, 50},   {400, 90, 50},   // right of the slider
        {10, 0, 50},                     // no width: infinitely far right
        {0, 0, 5},                       // 0 / 0 is not a number
        {nan, 90, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsFormat::quickDimLevel(c.x, c.width), c.level)
            << "x=" << c.x << " width=" << c.width;
}

TEST(SettingsFormat, QuickDimArrowKeysStepOntoTheGridOfFives) {
    struct Case {
        int level, direction, next;
    } cases[] = {
        {22, -1, 20}, {22, 1, 25},  // off the grid: to the nearest multiple that way
        {20, -1, 15}, {20, 1, 25},  // on it: a whole step
        {5, -1, 5},   {50, 1, 50},  // the ends hold
        {7, -1, 5},   {48, 1, 50},  // a step toward an end stops there
        {0, -1, 5},   {0, 1, 5},    // stored values outside 5-50 come back inside
        {-3, 1, 5},   {200, -1, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsFormat::quickDimStep(c.level, c.direction), c.next)
            << c.level << " " << c.direction;
}

TEST(SettingsFormat, QuickDimFillAndKnobShowTheLevelWithinItsRange) {
    struct Case {
        double level, fill, knob;  // on a track 104 wide
    } cases[] = {
        {5, 8, 0},            // the left end: the fill's 8-pt stub under the knob
        {20, 104.0 / 3, 30},  // a third of the way along
        {50, 104, 90},        // the knob's right edge meets the track's end
        {0, 8, 0},            // a hand-edited level outside 5-50 stays on the track
        {80, 104, 90},
    };
    for (const auto& c : cases) {
        const double fraction = SettingsFormat::quickDimFraction(c.level);
        EXPECT_DOUBLE_EQ(SettingsFormat::quickDimFillWidth(c.level, 104), c.fill) << c.level;
        EXPECT_DOUBLE_EQ(SettingsFormat::knobOffset(fraction, 104), c.knob) << c.level;
    }
    EXPECT_DOUBLE_EQ(SettingsFormat::quickDimFillWidth(20, 0), 8);
}

TEST(SettingsFormat, TransitionDurationRunsFromOneToHundredTwentyMinutes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double x, width;
        int minutes;
    } cases[] = {
        {119, 238, 60},  {0, 238, 1},    {-5, 238, 1}, {238, 238, 120},
        {500, 238, 120}, {1.99, 238, 1},  // 0.99 + 1 truncates to 1
        {2, 238, 2},     {nan, 238, 1},  {0, 0, 1},    {3, 0, 120},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsFormat::transitionDuration(c.x, c.width), c.minutes)
            << "x=" << c.x << " width=" << c.width;
}

TEST(SettingsFormat, TransitionFillAndKnobFollowTheDuration) {
    EXPECT_DOUBLE_EQ(SettingsFormat::transitionFillWidth(30, 238), 238.0 * 29 / 119);
    EXPECT_DOUBLE_EQ(SettingsFormat::transitionFillWidth(1, 238), 6);
    const auto knob = [](double minutes, double width) {
        return SettingsFormat::knobOffset(SettingsFormat::transitionFraction(minutes), width);
    };
    EXPECT_DOUBLE_EQ(knob(1, 238), 0);
    EXPECT_DOUBLE_EQ(knob(120, 238), 224);
    EXPECT_DOUBLE_EQ(knob(120, 10), 0);  // narrower than the knob
}

TEST(SettingsFormat, Texts) {
    EXPECT_EQ(SettingsFormat::hourLabel(0), "00:00");
    EXPECT_EQ(SettingsFormat::hourLabel(7), "07:00");
    EXPECT_EQ(SettingsFormat::hourLabel(23), "23:00");
    EXPECT_EQ(SettingsFormat::displayCountText(0), "0 displays");
    EXPECT_EQ(SettingsFormat::displayCountText(1), "1 display");
    EXPECT_EQ(SettingsFormat::displayCountText(2), "2 displays");
    EXPECT_EQ(SettingsFormat::controlPathBadge(true, true), "System");
    EXPECT_EQ(SettingsFormat::controlPathBadge(true, false), "System");
    EXPECT_EQ(SettingsFormat::controlPathBadge(false, true), "DDC/CI");
    EXPECT_EQ(SettingsFormat::controlPathBadge(false, false), "Software");
}

TEST(SettingsFormat, TriggerDescriptions) {
    using Type = AutoActivationTrigger::TriggerType;
    auto trigger = [](Type type) {
        AutoActivationTrigger t;
        t.type = type;
        return t;
    };
    auto displays = trigger(Type::connectedDisplays);
    EXPECT_EQ(SettingsFormat::triggerDescription(displays), "When specific displays connected");
    displays.requiredDisplayIds = QSet<QString>{};
    EXPECT_EQ(SettingsFormat::triggerDescription(displays), "When specific displays connected");
    displays.requiredDisplayIds = QSet<QString>{QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(SettingsFormat::triggerDescription(displays), "When 2 display(s) connected");

    auto time = trigger(Type::timeOfDay);
    EXPECT_EQ(SettingsFormat::triggerDescription(time), "Time of day");
    time.timeRange = TimeRange{{22, 30}, {7, 15}};
    EXPECT_EQ(SettingsFormat::triggerDescription(time), "Between 22:00 and 7:00");
    time.timeRange = TimeRange{{0, 0}, {0, 0}};
    EXPECT_EQ(SettingsFormat::triggerDescription(time), "Between 0:00 and 0:00");

    auto power = trigger(Type::powerSource);
    EXPECT_EQ(SettingsFormat::triggerDescription(power), "When plugged in");
    power.requiresBattery = false;
    EXPECT_EQ(SettingsFormat::triggerDescription(power), "When plugged in");
    power.requiresBattery = true;
    EXPECT_EQ(SettingsFormat::triggerDescription(power), "When on battery");
}

TEST(SettingsFormat, KeyCombinationsUseX11Names) {
    using hotkeys::ModifierKey;
    struct Case {
        qint64 keyCode;
        std::set<ModifierKey> modifiers;
        const char* text;
    } cases[] = {
        {46, {ModifierKey::option, ModifierKey::command}, "Alt+Super+M"},
        {126, {ModifierKey::option, ModifierKey::command}, "Alt+Super+Up"},
        {125, {ModifierKey::command, ModifierKey::option}, "Alt+Super+Down"},
        {49, {ModifierKey::shift, ModifierKey::control}, "Ctrl+Shift+Space"},
        {2,
         {ModifierKey::shift, ModifierKey::control, ModifierKey::option, ModifierKey::command},
         "Ctrl+Alt+Shift+Super+D"},
        {36, {}, "Return"},
        {999, {ModifierKey::command}, "Super+?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsFormat::hotkeyText({c.keyCode, c.modifiers}), QString::fromUtf8(c.text)) << c.text;
}

TEST(KeyboardSettingsCommand, ChosenByTheCurrentDesktop) {
    using Command = KeyboardSettingsCommand;
    const Command kde{QStringLiteral("systemsettings"), {QStringLiteral("kcm_keys")}};
    const Command gnome{QStringLiteral("gnome-control-center"), {QStringLiteral("keyboard")}};
    const Command xfce{QStringLiteral("xfce4-keyboard-settings"), {}};
    EXPECT_EQ(Command::forDesktop(QStringLiteral("KDE")), kde);
    EXPECT_EQ(Command::forDesktop(QStringLiteral("ubuntu:GNOME")), gnome);
    EXPECT_EQ(Command::forDesktop(QStringLiteral("GNOME-Classic:GNOME")), gnome);
    EXPECT_EQ(Command::forDesktop(QStringLiteral("XFCE")), xfce);
    EXPECT_EQ(Command::forDesktop(QStringLiteral("X-Cinnamon")), std::nullopt);
    EXPECT_EQ(Command::forDesktop(QStringLiteral("GNOME-Flashback")), std::nullopt);
    EXPECT_EQ(Command::forDesktop(QString()), std::nullopt);
}
