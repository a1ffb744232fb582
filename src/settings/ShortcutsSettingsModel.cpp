/*
 * Presents HotkeyManager's state to the Shortcuts tab. Both of the manager's change signals are
 * forwarded as rowsChanged, and each property read recomputes its list from the manager, so
 * nothing is cached here.
 */
#include "settings/ShortcutsSettingsModel.h"

#include <QVariantMap>

#include "automation/HotkeyManager.h"
#include "platform/AppContext.h"
#include "settings/SettingsFormat.h"

namespace dovra {

// The session's command is read once here; setKeyboardSettingsCommand replaces it later.
ShortcutsSettingsModel::ShortcutsSettingsModel(QObject* parent)
    : QObject(parent), m_keyboardSettings(KeyboardSettingsCommand::forSession()) {
    connect(&HotkeyManager::shared(), &HotkeyManager::registeredHotkeysChanged, this,
            &ShortcutsSettingsModel::rowsChanged);
    connect(&HotkeyManager::shared(), &HotkeyManager::hotkeyRefsChanged, this,
            &ShortcutsSettingsModel::rowsChanged);
}

QVariantList ShortcutsSettingsModel::rows() const {
    const auto& bindings = HotkeyManager::shared().registeredHotkeys();
    QVariantList list;
    // Every action gets a row whether it is bound or not; an unbound action has empty keys.
    for (auto action : hotkeys::allActions()) {
        QVariantMap row;
        row[QStringLiteral("title")] = hotkeys::rawValue(action);
        const auto it = bindings.find(action);
        row[QStringLiteral("keys")] =
            it == bindings.end() ? QString() : SettingsFormat::hotkeyText(it->second);
        list.append(row);
    }
    return list;
}

QStringList ShortcutsSettingsModel::unregisteredTitles() const {
    const HotkeyManager& manager = HotkeyManager::shared();
    QStringList titles;
    for (auto action : hotkeys::allActions())
        if (manager.registeredHotkeys().count(action) && !manager.hotkeyRefs().count(action))
            titles << hotkeys::rawValue(action);
    return titles;
}

void ShortcutsSettingsModel::resetToDefaults() { HotkeyManager::shared().resetToDefaults(); }

void ShortcutsSettingsModel::openKeyboardSettings() {
    // Without a command for the session's desktop, or without a workspace, the call does nothing.
    if (!m_keyboardSettings) return;
    if (Workspace* workspace = AppContext::current().platform().workspace.get())
        workspace->startProgram(m_keyboardSettings->program, m_keyboardSettings->arguments);
}

}  // namespace dovra
