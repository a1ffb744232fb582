/*
 * Defines the text labels of hot-key actions and modifiers with their reverse lookups, the mapping
 * between actions and numeric identifiers, the modifier mask and shown text of one key
 * combination, key-code labels and the default bindings. The order of allActions is the single
 * source for identifiers: hotkeyId and actionForHotkeyId are inverse lookups over it. The reverse
 * lookups compare exact text, so these labels must match what is stored.
 */
#include "model/Hotkey.h"

#include <array>
#include <utility>

namespace dovra::hotkeys {

const std::vector<HotkeyAction>& allActions() {
    // Built once on first call; reordering this list changes every action's identifier and the
    // order the label lookup tries.
    static const std::vector<HotkeyAction> actions = {
        HotkeyAction::openDovra,      HotkeyAction::toggleQuickDim,   HotkeyAction::brightnessUp,
        HotkeyAction::brightnessDown, HotkeyAction::toggleNightShift, HotkeyAction::nextProfile,
    };
    return actions;
}

// Each label is both what is shown and what encodeHotkeys stores, so changing one makes a stored
// hot-key map that uses the old label fail to decode.
QString rawValue(HotkeyAction action) {
    switch (action) {
        case HotkeyAction::openDovra: return QStringLiteral("Open Dovra");
        case HotkeyAction::toggleQuickDim: return QStringLiteral("Toggle Quick Dim");
        case HotkeyAction::brightnessUp: return QStringLiteral("Brightness Up");
        case HotkeyAction::brightnessDown: return QStringLiteral("Brightness Down");
        case HotkeyAction::toggleNightShift: return QStringLiteral("Toggle Night Shift");
        case HotkeyAction::nextProfile: return QStringLiteral("Next Profile");
    }
    return {};
}

std::optional<HotkeyAction> actionFromRawValue(const QString& text) {
    for (auto action : allActions())
        if (rawValue(action) == text) return action;
    return std::nullopt;
}

// Linear search over allActions, so brightnessDown gives 3; since that list holds all six
// enumerators, -1 arises only for a value outside the enum.
int hotkeyId(HotkeyAction action) {
    const auto& actions = allActions();
    for (size_t i = 0; i < actions.size(); ++i)
        if (actions[i] == action) return int(i);
    return -1;
}

std::optional<HotkeyAction> actionForHotkeyId(uint32_t id) {
    const auto& actions = allActions();
    // The identifier is unsigned, so one comparison rejects everything past the last action; 6 and
    // above give none.
    if (id >= actions.size()) return std::nullopt;
    return actions[id];
}

QString rawValue(ModifierKey key) {
    switch (key) {
        case ModifierKey::command: return QStringLiteral("command");
        case ModifierKey::option: return QStringLiteral("option");
        case ModifierKey::control: return QStringLiteral("control");
        case ModifierKey::shift: return QStringLiteral("shift");
    }
    return {};
}

// Only the exact lower-case names match; "Command" gives none.
std::optional<ModifierKey> modifierFromRawValue(const QString& text) {
    for (auto key : {ModifierKey::command, ModifierKey::option, ModifierKey::control, ModifierKey::shift})
        if (rawValue(key) == text) return key;
    return std::nullopt;
}

// Each held modifier ORs in its bit; the default option-command pair gives 0x800 | 0x100 = 0x900.
uint32_t Hotkey::carbonModifiers() const {
    uint32_t mask = 0;
    for (auto key : modifiers) {
        switch (key) {
            case ModifierKey::command: mask |= 0x100; break;
            case ModifierKey::option: mask |= 0x800; break;
            case ModifierKey::control: mask |= 0x1000; break;
            case ModifierKey::shift: mask |= 0x200; break;
        }
    }
    return mask;
}

QString Hotkey::displayString() const {
    // The glyph order is fixed, whatever order the set iterates in.
    static const std::array<std::pair<ModifierKey, char16_t>, 4> glyphs = {{
        {ModifierKey::control, u'\u2303'},
        {ModifierKey::option, u'\u2325'},
        {ModifierKey::shift, u'\u21E7'},
        {ModifierKey::command, u'\u2318'},
    }};
    // For modifiers {command, option} and key code 46, option's glyph comes first, then command's,
    // then "M".
    QString text;
    for (const auto& [key, glyph] : glyphs)
        if (modifiers.count(key)) text += QChar(glyph);
    return text + keyCodeToString(keyCode);
}

QString keyCodeToString(qint64 keyCode) {
    // Searched in a line over the 34 pairs; unlisted codes such as 10 or 33 give "?".
    static const std::array<std::pair<qint64, const char16_t*>, 34> labels = {{
        {0, u"A"},        {1, u"S"},        {2, u"D"},        {3, u"F"},        {4, u"H"},
        {5, u"G"},        {6, u"Z"},        {7, u"X"},        {8, u"C"},        {9, u"V"},
        {11, u"B"},       {12, u"Q"},       {13, u"W"},       {14, u"E"},       {15, u"R"},
        {16, u"Y"},       {17, u"T"},       {31, u"O"},       {32, u"U"},       {34, u"I"},
        {35, u"P"},       {36, u"\u21A9"},  {37, u"L"},       {38, u"J"},       {40, u"K"},
        {45, u"N"},       {46, u"M"},       {48, u"\u21E5"},  {49, u"Space"},   {53, u"\u238B"},
        {123, u"\u2190"}, {124, u"\u2192"}, {125, u"\u2193"}, {126, u"\u2191"},
    }};
    for (const auto& [code, label] : labels)
        if (code == keyCode) return QString::fromUtf16(label);
    return QStringLiteral("?");
}

HotkeyMap defaultHotkeys() {
    // The six entries cover every action in allActions, each with option and command held.
    const std::set<ModifierKey> optionCommand = {ModifierKey::option, ModifierKey::command};
    return {
        {HotkeyAction::openDovra, {46, optionCommand}},
        {HotkeyAction::toggleQuickDim, {2, optionCommand}},
        {HotkeyAction::brightnessUp, {126, optionCommand}},
        {HotkeyAction::brightnessDown, {125, optionCommand}},
        {HotkeyAction::toggleNightShift, {45, optionCommand}},
        {HotkeyAction::nextProfile, {35, optionCommand}},
    };
}

}  // namespace dovra::hotkeys
