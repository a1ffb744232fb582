#pragma once

#include <QObject>

#include <cstdint>
#include <map>
#include <optional>

#include <QCoro/QCoroTask>

#include "model/Hotkey.h"
#include "platform/HotKeys.h"

namespace dovra {

// Makes the six actions system-wide keyboard shortcuts: loads the bindings (the
// stored ones, else the defaults), registers one hot key per binding under the
// signature 'DOVR' and performs the action of every press.
class HotkeyManager : public QObject {
    Q_OBJECT
public:
    using HotkeyAction = hotkeys::HotkeyAction;
    using Hotkey = hotkeys::Hotkey;
    using HotkeyMap = hotkeys::HotkeyMap;

    HotkeyManager();
    ~HotkeyManager() override;

    static HotkeyManager& shared();

    static constexpr qint64 kBrightnessStep = 5;

    // The current binding of each bound action; a binding whose registration
    // failed stays here without an entry in hotkeyRefs().
    const HotkeyMap& registeredHotkeys() const { return m_registeredHotkeys; }
    const std::map<HotkeyAction, HotKeys::Ref>& hotkeyRefs() const { return m_hotkeyRefs; }

    // Re-registers the six defaults and stores them (the only write of the bindings).
    void resetToDefaults();

    // Identifiers above 5 are ignored; otherwise the action runs as its own operation.
    void handleHotkey(uint32_t id);
    QCoro::Task<> perform(HotkeyAction action);
    QCoro::Task<> activateNextProfile();

signals:
    void registeredHotkeysChanged();
    // The bindings were registered again; hotkeyRefs() tells which succeeded.
    void hotkeyRefsChanged();

private:
    void loadHotkeys();
    // Adds the six defaults one by one in action order, publishing each.
    void addDefaultBindings();
    void registerAllHotkeys();
    void unregisterAllHotkeys();
    bool handleHotkeyEvent(std::optional<HotKeys::HotKeyID> hotKeyId);
    void setBinding(HotkeyAction action, const Hotkey& hotkey);

    HotkeyMap m_registeredHotkeys;
    std::map<HotkeyAction, HotKeys::Ref> m_hotkeyRefs;
};

}  // namespace dovra
