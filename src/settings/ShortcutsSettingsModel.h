#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "settings/KeyboardSettingsCommand.h"

namespace dovra {

// The Shortcuts tab: the six actions in order with their key combinations,
// which of them could not be registered, the reset to the defaults, and the
// desktop's keyboard-shortcut settings.
class ShortcutsSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // One map per action, in action order: title, and keys ("Alt+Super+M";
    // empty when the action is not bound).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    // Titles of the bound actions whose keys could not be taken from the X
    // server (another program holds them), in action order.
    Q_PROPERTY(QStringList unregisteredTitles READ unregisteredTitles NOTIFY rowsChanged)
    Q_PROPERTY(bool canOpenKeyboardSettings READ canOpenKeyboardSettings NOTIFY keyboardSettingsChanged)
public:
    explicit ShortcutsSettingsModel(QObject* parent = nullptr);

    QVariantList rows() const;
    QStringList unregisteredTitles() const;
    bool canOpenKeyboardSettings() const { return m_keyboardSettings.has_value(); }

    Q_INVOKABLE void resetToDefaults();
    Q_INVOKABLE void openKeyboardSettings();

    // Tests and screenshots choose the desktop instead of the session's.
    void setKeyboardSettingsCommand(std::optional<KeyboardSettingsCommand> command) {
        m_keyboardSettings = std::move(command);
        emit keyboardSettingsChanged();
    }

signals:
    void rowsChanged();
    void keyboardSettingsChanged();

private:
    std::optional<KeyboardSettingsCommand> m_keyboardSettings;
};

}  // namespace dovra
