/*
 * Binds each hotkey action to a key, registers those bindings with the platform's hotkey port, and
 * runs the bound action when a press arrives. Bindings come from stored settings, or from the
 * defaults when nothing is stored. The constructor must load the bindings before registering them.
 * It installs the press handler before that registration. A press carries an id derived from the
 * action. The id is mapped back to the action, which then runs as a coroutine: posting the
 * open-popover notification, stepping brightness, toggling quick dim or night shift, or cycling
 * profiles. Resetting releases every registration, restores the defaults, registers them again and
 * saves them.
 */
#include "automation/HotkeyManager.h"

#include <QPointer>

#include <limits>
#include <vector>

#include "automation/ProfileManager.h"
#include "core/Async.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "display/BrightnessController.h"
#include "model/SettingsManager.h"
#include "nightshift/ColorTemperatureController.h"
#include "platform/AppContext.h"

namespace dovra {

namespace {
// Looked up from the current context's platform on each call, not cached.
HotKeys& hotKeysPort() { return *AppContext::current().platform().hotKeys; }
}  // namespace

HotkeyManager::HotkeyManager() {
    loadHotkeys();
    // The QPointer goes null when the manager is destroyed, so a late press makes the handler
    // return false instead of touching a dead object.
    QPointer<HotkeyManager> weak(this);
    // A failed installation only means presses never arrive; nothing to report.
    hotKeysPort().installHandler([weak](std::optional<HotKeys::HotKeyID> hotKeyId) {
        return weak && weak->handleHotkeyEvent(hotKeyId);
    });
    registerAllHotkeys();
}

HotkeyManager::~HotkeyManager() = default;

HotkeyManager& HotkeyManager::shared() { return AppContext::current().instance<HotkeyManager>(); }

// Only changes the in-memory map; it neither registers the key with the port nor saves it.
void HotkeyManager::setBinding(HotkeyAction action, const Hotkey& hotkey) {
    m_registeredHotkeys[action] = hotkey;
    emit registeredHotkeysChanged();
}

void HotkeyManager::loadHotkeys() {
    if (std::optional<HotkeyMap> stored = SettingsManager::shared().loadHotkeys()) {
        // Taken unchanged: actions missing from a stored map stay unbound.
        m_registeredHotkeys = std::move(*stored);
        emit registeredHotkeysChanged();
        return;
    }
    // The defaults are used, not stored: only a reset writes the bindings.
    addDefaultBindings();
}

void HotkeyManager::addDefaultBindings() {
    const HotkeyMap defaults = hotkeys::defaultHotkeys();
    // Walks every action in allActions order; an action with no default entry gets no binding.
    for (HotkeyAction action : hotkeys::allActions()) {
        const auto it = defaults.find(action);
        if (it != defaults.end()) setBinding(action, it->second);
    }
}

void HotkeyManager::registerAllHotkeys() {
    HotKeys& port = hotKeysPort();
    for (const auto& [action, hotkey] : m_registeredHotkeys) {
        // A hand-edited key code the port cannot take stays bound but unregistered.
        if (hotkey.keyCode < 0 || hotkey.keyCode > qint64(std::numeric_limits<uint32_t>::max())) {
            qCDebug(lcHotkeys) << "key code out of range, not registered:" << hotkey.keyCode;
            continue;
        }
        // The id encodes the action, so handleHotkey can recover it with actionForHotkeyId.
        const HotKeys::HotKeyID hotKeyId{hotkeys::kHotkeySignature, uint32_t(hotkeys::hotkeyId(action))};
        const std::optional<HotKeys::Ref> ref =
            port.registerHotKey(uint32_t(hotkey.keyCode), hotkey.carbonModifiers(), hotKeyId);
        // A refused registration stores no ref, so unregisterAllHotkeys never tries to release it.
        if (ref) m_hotkeyRefs[action] = *ref;
    }
    emit hotkeyRefsChanged();
}

void HotkeyManager::unregisterAllHotkeys() {
    HotKeys& port = hotKeysPort();
    for (const auto& [action, ref] : m_hotkeyRefs) port.unregisterHotKey(ref);
    m_hotkeyRefs.clear();
}

void HotkeyManager::resetToDefaults() {
    // Old refs are released before the defaults are registered, so the port does not hold the same
    // actions twice.
    unregisterAllHotkeys();
    m_registeredHotkeys.clear();
    emit registeredHotkeysChanged();
    addDefaultBindings();
    registerAllHotkeys();
    SettingsManager::shared().saveHotkeys(m_registeredHotkeys);
}

bool HotkeyManager::handleHotkeyEvent(std::optional<HotKeys::HotKeyID> hotKeyId) {
    if (!hotKeyId) return false;
    // The signature is not compared: only our own registrations reach this handler.
    const uint32_t id = hotKeyId->id;
    // The work is deferred so the handler returns at once; returning true tells the port the press
    // was handled.
    spawnIfAlive(this, [this, id]() -> QCoro::Task<> {
        handleHotkey(id);
        co_return;
    });
    return true;
}

void HotkeyManager::handleHotkey(uint32_t id) {
    const std::optional<HotkeyAction> action = hotkeys::actionForHotkeyId(id);
    // Ids that map to no action are dropped silently.
    if (!action) return;
    const HotkeyAction chosen = *action;
    spawnIfAlive(this, [this, chosen] { return perform(chosen); });
}

QCoro::Task<> HotkeyManager::perform(HotkeyAction action) {
    switch (action) {
        case HotkeyAction::openDovra:
            AppContext::current().notificationCenter().post(notifications::openDovraPopover);
            break;
        case HotkeyAction::toggleQuickDim: co_await BrightnessController::shared().toggleQuickDim(); break;
        case HotkeyAction::brightnessUp:
            co_await BrightnessController::shared().adjustBrightness(kBrightnessStep);
            break;
        case HotkeyAction::brightnessDown:
            co_await BrightnessController::shared().adjustBrightness(-kBrightnessStep);
            break;
        case HotkeyAction::toggleNightShift: co_await ColorTemperatureController::shared().toggle(); break;
        case HotkeyAction::nextProfile: co_await activateNextProfile(); break;
    }
}

QCoro::Task<> HotkeyManager::activateNextProfile() {
    ProfileManager& manager = ProfileManager::shared();
    const std::vector<Profile>& profiles = manager.profiles();
    if (profiles.empty()) co_return;

    // With three profiles and the active one at index 2, the target is (2 + 1) % 3 = 0. With no
    // active profile, or one not in the list, the first profile is applied.
    size_t target = 0;
    if (const std::optional<Profile>& active = manager.activeProfile()) {
        for (size_t i = 0; i < profiles.size(); ++i) {
            if (profiles[i].id == active->id) {
                target = (i + 1) % profiles.size();
                break;
            }
        }
    }
    co_await manager.applyProfile(profiles[target]);
}

}  // namespace dovra
