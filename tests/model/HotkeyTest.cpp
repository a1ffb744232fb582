/*
 * Tests the hotkey model: action texts and ids, modifier texts, a Hotkey's display text and
 * modifier mask, key-code labels and the default bindings.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "model/Hotkey.h"

using namespace dovra;
using namespace dovra::hotkeys;

TEST(HotkeyAction, TextsIdentifiersAndOrder) {
    // The order of allActions fixes each action's hotkeyId at 0..5. Ids from 6 up are rejected,
    // and raw texts match only exactly, including case and spaces.
    const std::pair<HotkeyAction, const char*> expected[] = {
        {HotkeyAction::openDovra, "Open Dovra"},
        {HotkeyAction::toggleQuickDim, "Toggle Quick Dim"},
        {HotkeyAction::brightnessUp, "Brightness Up"},
        {HotkeyAction::brightnessDown, "Brightness Down"},
        {HotkeyAction::toggleNightShift, "Toggle Night Shift"},
        {HotkeyAction::nextProfile, "Next Profile"},
    };
    ASSERT_EQ(allActions().size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const auto [action, text] = expected[i];
        SCOPED_TRACE(text);
        EXPECT_EQ(allActions()[size_t(i)], action);
        EXPECT_EQ(rawValue(action), text);
        EXPECT_EQ(actionFromRawValue(text), action);
        EXPECT_EQ(hotkeyId(action), i);
        EXPECT_EQ(actionForHotkeyId(uint32_t(i)), action);
    }
    for (uint32_t id : {6u, 7u, 0xFFFFFFFFu}) EXPECT_FALSE(actionForHotkeyId(id)) << id;
    for (const char* text :
         {"open dovra", "Open", "OPEN DOVRA", "Open Dovra ", " Open Dovra", "openDovra", ""})
        EXPECT_FALSE(actionFromRawValue(text)) << text;
    // Packs four characters into 32 bits, the first in the highest byte.
    EXPECT_EQ(kHotkeySignature, (uint32_t('D') << 24) | (uint32_t('O') << 16) | (uint32_t('V') << 8) | 'R');
}

TEST(ModifierKey, RawValuesAreTheLowerCaseNames) {
    const std::pair<ModifierKey, const char*> expected[] = {
        {ModifierKey::command, "command"},
        {ModifierKey::option, "option"},
        {ModifierKey::control, "control"},
        {ModifierKey::shift, "shift"},
    };
    // Only the exact lower-case names parse back.
    for (const auto& [key, text] : expected) {
        EXPECT_EQ(rawValue(key), text);
        EXPECT_EQ(modifierFromRawValue(text), key);
    }
    for (const char* text : {"Option", "COMMAND", "cmd", "alt", "super", ""})
        EXPECT_FALSE(modifierFromRawValue(text)) << text;
}

// The cases show command as 0x100, shift as 0x200, option as 0x800 and control as 0x1000, so all
// four give 0x1B00. The text always orders the symbols control, option, shift, command, and
// unknown codes show as "?".
TEST(Hotkey, DisplayTextAndCarbonMask) {
    using M = ModifierKey;
    struct Case {
        std::set<ModifierKey> modifiers;
        qint64 keyCode;
        const char* text;
        uint32_t mask;
    };
    const Case cases[] = {
        {{}, 46, "M", 0},
        {{M::control, M::option, M::shift, M::command}, 49, "\u2303\u2325\u21E7\u2318Space", 0x1B00},
        {{M::command}, 18, "\u2318?", 0x100},
        {{M::option, M::command}, 46, "\u2325\u2318M", 0x900},
        {{M::command, M::option}, 2, "\u2325\u2318D", 0x900},
        {{M::shift, M::control}, 0, "\u2303\u21E7A", 0x1200},
        {{M::shift}, 126, "\u21E7\u2191", 0x200},
        {{M::control}, 53, "\u2303\u238B", 0x1000},
        {{M::option}, 127, "\u2325?", 0x800},
        {{}, 200, "?", 0},
        {{}, -1, "?", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Hotkey hotkey{c.keyCode, c.modifiers};
        EXPECT_EQ(hotkey.displayString(), QString::fromUtf8(c.text));
        EXPECT_EQ(hotkey.carbonModifiers(), c.mask);
    }
    // Modifiers are a set, so the order they are listed in does not matter.
    EXPECT_EQ((Hotkey{2, {M::option, M::command}}), (Hotkey{2, {M::command, M::option}}));
    EXPECT_NE((Hotkey{2, {M::option}}), (Hotkey{2, {M::option, M::command}}));
    EXPECT_NE((Hotkey{2, {}}), (Hotkey{3, {}}));
}

TEST(Hotkey, KeyLabelsCoverExactlyTheThirtyFourKnownCodes) {
    const std::map<qint64, const char*> labels = {
        {0, "A"},        {1, "S"},        {2, "D"},        {3, "F"},        {4, "H"},      {5, "G"},
        {6, "Z"},        {7, "X"},        {8, "C"},        {9, "V"},        {11, "B"},     {12, "Q"},
        {13, "W"},       {14, "E"},       {15, "R"},       {16, "Y"},       {17, "T"},     {31, "O"},
        {32, "U"},       {34, "I"},       {35, "P"},       {36, "\u21A9"},  {37, "L"},     {38, "J"},
        {40, "K"},       {45, "N"},       {46, "M"},       {48, "\u21E5"},  {49, "Space"}, {53, "\u238B"},
        {123, "\u2190"}, {124, "\u2192"}, {125, "\u2193"}, {126, "\u2191"},
    };
    ASSERT_EQ(labels.size(), 34u);
    // Every code from -300 to 300 is checked against the table. The extremes and 2^32 must give
    // "?", which would not happen if the value were cut to 32 bits, since 2^32 would become 0,
    // "A".
    for (qint64 code = -300; code <= 300; ++code) {
        const auto it = labels.find(code);
        EXPECT_EQ(keyCodeToString(code), QString::fromUtf8(it == labels.end() ? "?" : it->second)) << code;
    }
    for (qint64 code :
         {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), qint64(1) << 32})
        EXPECT_EQ(keyCodeToString(code), "?") << code;
}

TEST(Hotkey, DefaultBindings) {
    const std::set<ModifierKey> optionCommand{ModifierKey::option, ModifierKey::command};
    const HotkeyMap expected = {
        {HotkeyAction::openDovra, {46, optionCommand}},
        {HotkeyAction::toggleQuickDim, {2, optionCommand}},
        {HotkeyAction::brightnessUp, {126, optionCommand}},
        {HotkeyAction::brightnessDown, {125, optionCommand}},
        {HotkeyAction::toggleNightShift, {45, optionCommand}},
        {HotkeyAction::nextProfile, {35, optionCommand}},
    };
    // Every default uses option and command, giving 0x800|0x100 = 0x900. texts is indexed by
    // hotkeyId, so its order follows allActions.
    EXPECT_EQ(defaultHotkeys(), expected);
    const char* texts[] = {"\u2325\u2318M",      "\u2325\u2318D", "\u2325\u2318\u2191",
                           "\u2325\u2318\u2193", "\u2325\u2318N", "\u2325\u2318P"};
    for (auto action : allActions()) {
        const Hotkey& hotkey = defaultHotkeys().at(action);
        EXPECT_EQ(hotkey.displayString(), QString::fromUtf8(texts[hotkeyId(action)]));
        EXPECT_EQ(hotkey.carbonModifiers(), 0x900u);
    }
}
