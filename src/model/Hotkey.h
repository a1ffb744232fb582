#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace dovra::hotkeys {

// The six global actions; a case's position is its hot-key identifier (0-5).
enum class HotkeyAction {
    openDovra,
    toggleQuickDim,
    brightnessUp,
    brightnessDown,
    toggleNightShift,
    nextProfile
};

// Every action in identifier order.
const std::vector<HotkeyAction>& allActions();
// "Open Dovra", "Toggle Quick Dim", ... (the label and the stored form).
QString rawValue(HotkeyAction action);
// Exactly the six texts, case-sensitive.
std::optional<HotkeyAction> actionFromRawValue(const QString& text);
// The action's position in allActions().
int hotkeyId(HotkeyAction action);
// The action at that position, for an identifier of at most 5.
std::optional<HotkeyAction> actionForHotkeyId(uint32_t id);

// The four-character code 'DOVR' under which every hot key is registered.
inline constexpr uint32_t kHotkeySignature = 0x444F5652;

enum class ModifierKey { command, option, control, shift };

// "command", "option", "control", "shift".
QString rawValue(ModifierKey key);
std::optional<ModifierKey> modifierFromRawValue(const QString& text);

// One key combination: a position-based key code (0 = A, 46 = M, 126 = Up
// Arrow) and the modifier keys that must be held.
struct Hotkey {
    qint64 keyCode = 0;
    std::set<ModifierKey> modifiers;

    // OR of command 0x100, shift 0x200, option 0x800, control 0x1000.
    uint32_t carbonModifiers() const;
    // Modifier glyphs in the order control, option, shift, command, then the key label.
    QString displayString() const;

    bool operator==(const Hotkey&) const = default;
};

// The key's label ("A", "Space", "↑"), or "?" for every code without one.
QString keyCodeToString(qint64 keyCode);

using HotkeyMap = std::map<HotkeyAction, Hotkey>;

// Option-Command with M, D, Up Arrow, Down Arrow, N and P.
HotkeyMap defaultHotkeys();

}  // namespace dovra::hotkeys
