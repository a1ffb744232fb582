/*
 * Static conversions for the settings views: pointer positions on a slider track become Quick Dim
 * levels or transition minutes, and levels or minutes become fill fractions, widths and knob
 * offsets. It also makes short texts for counts, control paths, the version, profile triggers and
 * hotkeys. Nothing here holds state, so QML may call these functions in any order.
 */
#include "settings/SettingsFormat.h"

#include <algorithm>
#include <cmath>

#include "BuildConfig.h"
#include "model/ValueRanges.h"

namespace dovra {

namespace {
constexpr double kQuickDimLowest = double(ranges::kLowestQuickDim);
constexpr double kQuickDimHighest = double(ranges::kHighestQuickDim);
constexpr double kQuickDimStep = double(ranges::kQuickDimStep);
constexpr double kKnobSize = 14;
}  // namespace

int SettingsFormat::quickDimLevel(double x, double width) {
    // Steps counted from zero: the first one at the left end, the last at the right.
    const double first = kQuickDimLowest / kQuickDimStep, last = kQuickDimHighest / kQuickDimStep;
    // Maps x linearly onto step indices. With the header's 5, 50 and 5, first is 1 and last is 10,
    // so x 50 on a width of 100 gives c = 1 + 0.5 * 9 = 5.5; std::round takes that up to 6, and
    // the level is 30.
    const double c = first + x * (last - first) / width;
    // NaN fails the comparison and takes the lowest step.
    return int(kQuickDimStep) * int(std::round(c >= first ? std::min(c, last) : first));
}

int SettingsFormat::quickDimStep(int level, int direction) {
    // Floor or ceiling onto the grid first, then a full step when already on it.
    const int step = int(ranges::kQuickDimStep);
    const int below = int(std::floor(level / kQuickDimStep)) * step;
    // A direction of zero counts as upward. From 22, below is 20, so down gives 20 and up gives
    // 25. From 20, below equals the level, so down gives 15 and up gives 25.
    const int next = direction < 0 ? (below == level ? level - step : below) : below + step;
    return std::clamp(next, int(ranges::kLowestQuickDim), int(ranges::kHighestQuickDim));
}

double SettingsFormat::quickDimFraction(double percentage) {
    const double f = (percentage - kQuickDimLowest) / (kQuickDimHighest - kQuickDimLowest);
    return std::clamp(f, 0.0, 1.0);
}

double SettingsFormat::quickDimFillWidth(double percentage, double width) {
    // The floor of 8 keeps a visible stub at the lowest level, where the fraction is 0.
    return std::max(quickDimFraction(percentage) * width, 8.0);
}

double SettingsFormat::knobOffset(double fraction, double width) {
    // The knob travels width - 14, so at fraction 1 its right edge meets the end of the track. A
    // track narrower than the knob gives 0, and width 114 at 0.5 gives 50.
    return std::max(0.0, std::min((width - kKnobSize) * fraction, width - kKnobSize));
}

int SettingsFormat::transitionDuration(double x, double width) {
    const double p = x / width;
    // Catches negative and NaN ratios. A zero width with x 0 yields NaN and takes the shortest
    // duration, while x above 0 yields infinity and is capped to the longest below.
    if (!(p >= 0.0)) return int(ranges::kShortestTransition);
    // int() truncates rather than rounds: with 1-120, half the track gives 0.5 * 119 + 1 = 60.5,
    // which becomes 60.
    return int(std::min(p, 1.0) * double(ranges::kLongestTransition - ranges::kShortestTransition) +
               double(ranges::kShortestTransition));
}

double SettingsFormat::transitionFraction(double minutes) {
    // Not clamped, so minutes outside the range give a fraction below 0 or above 1.
    return (minutes - double(ranges::kShortestTransition)) /
           double(ranges::kLongestTransition - ranges::kShortestTransition);
}

double SettingsFormat::transitionFillWidth(double minutes, double width) {
    return std::max(width * transitionFraction(minutes), 6.0);
}

QString SettingsFormat::hourLabel(int hour) { return QString::asprintf("%02d:00", hour); }

QString SettingsFormat::displayCountText(int count) {
    return QString::number(count) + QStringLiteral(" display") +
           (count == 1 ? QString() : QStringLiteral("s"));
}

QString SettingsFormat::controlPathBadge(bool isBuiltIn, bool supportsDDC) {
    if (isBuiltIn) return QStringLiteral("System");
    if (supportsDDC) return QStringLiteral("DDC/CI");
    return QStringLiteral("Software");
}

QString SettingsFormat::versionText(const QString& fallback) {
    const QString version = QStringLiteral(DOVRA_SHORT_VERSION);
    return QStringLiteral("Version ") + (version.isEmpty() ? fallback : version);
}

QString SettingsFormat::triggerDescription(const AutoActivationTrigger& trigger) {
    using Type = AutoActivationTrigger::TriggerType;
    switch (trigger.type) {
        case Type::connectedDisplays:
            // A missing display list and an empty one give the same generic text.
            if (!trigger.requiredDisplayIds || trigger.requiredDisplayIds->isEmpty())
                return QStringLiteral("When specific displays connected");
            return QStringLiteral("When %1 display(s) connected").arg(trigger.requiredDisplayIds->size());
        case Type::timeOfDay:
            if (!trigger.timeRange) return QStringLiteral("Time of day");
            // Hours are not zero-padded here, unlike hourLabel, so 7 shows as 7:00.
            return QStringLiteral("Between %1:00 and %2:00")
                .arg(trigger.timeRange->start.hour)
                .arg(trigger.timeRange->end.hour);
        case Type::powerSource:
            return trigger.requiresBattery.value_or(false) ? QStringLiteral("When on battery")
                                                           : QStringLiteral("When plugged in");
    }
    // Reached only for a type value outside the three cases.
    return {};
}

QString SettingsFormat::keyName(qint64 keyCode) {
    // A few codes get fixed names here; every other code goes to hotkeys::keyCodeToString.
    switch (keyCode) {
        case 36: return QStringLiteral("Return");
        case 48: return QStringLiteral("Tab");
        case 49: return QStringLiteral("Space");
        case 53: return QStringLiteral("Escape");
        case 123: return QStringLiteral("Left");
        case 124: return QStringLiteral("Right");
        case 125: return QStringLiteral("Down");
        case 126: return QStringLiteral("Up");
        default: return hotkeys::keyCodeToString(keyCode);
    }
}

QString SettingsFormat::hotkeyText(const hotkeys::Hotkey& hotkey) {
    using hotkeys::ModifierKey;
    // The order is fixed, so the text does not depend on the order of the modifier set: command
    // and option with M give Alt+Super+M.
    static const std::pair<ModifierKey, const char*> names[] = {
        {ModifierKey::control, "Ctrl"},
        {ModifierKey::option, "Alt"},
        {ModifierKey::shift, "Shift"},
        {ModifierKey::command, "Super"},
    };
    QStringList parts;
    for (const auto& [key, name] : names)
        if (hotkey.modifiers.count(key)) parts << QLatin1String(name);
    parts << keyName(hotkey.keyCode);
    return parts.join(QLatin1Char('+'));
}

}  // namespace dovra
