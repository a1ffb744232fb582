#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace dovra {

// The desktop's own keyboard-shortcut settings, chosen by XDG_CURRENT_DESKTOP:
// KDE (systemsettings kcm_keys), GNOME (gnome-control-center keyboard) and
// Xfce (xfce4-keyboard-settings). Other desktops have none we know of.
struct KeyboardSettingsCommand {
    QString program;
    QStringList arguments;

    // `currentDesktop` is the colon-separated list of XDG_CURRENT_DESKTOP.
    static std::optional<KeyboardSettingsCommand> forDesktop(const QString& currentDesktop);
    // For this session, and only when the program is installed.
    static std::optional<KeyboardSettingsCommand> forSession();

    bool operator==(const KeyboardSettingsCommand&) const = default;
};

}  // namespace dovra
