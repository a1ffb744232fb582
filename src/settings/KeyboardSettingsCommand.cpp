/*
 * Chooses the keyboard-shortcut settings program for a list of desktop names. Entries are checked
 * in order, and the first known desktop wins. forSession reads the list from the environment and
 * returns the command only when its program is found on the search path.
 */
#include "settings/KeyboardSettingsCommand.h"

#include <QStandardPaths>

namespace dovra {

std::optional<KeyboardSettingsCommand> KeyboardSettingsCommand::forDesktop(const QString& currentDesktop) {
    // For "ubuntu:GNOME", "ubuntu" is skipped and GNOME gives gnome-control-center keyboard.
    // SkipEmptyParts drops the empty entries that "::" would produce.
    for (const QString& entry : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Trimming and upper-casing let " kde" and "Kde" match as well.
        const QString desktop = entry.trimmed().toUpper();
        if (desktop == QLatin1String("KDE"))
            return KeyboardSettingsCommand{QStringLiteral("systemsettings"), {QStringLiteral("kcm_keys")}};
        if (desktop == QLatin1String("GNOME"))
            return KeyboardSettingsCommand{QStringLiteral("gnome-control-center"),
                                           {QStringLiteral("keyboard")}};
        if (desktop == QLatin1String("XFCE"))
            return KeyboardSettingsCommand{QStringLiteral("xfce4-keyboard-settings"), {}};
    }
    return std::nullopt;
}

std::optional<KeyboardSettingsCommand> KeyboardSettingsCommand::forSession() {
    auto command = forDesktop(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    if (!command || QStandardPaths::findExecutable(command->program).isEmpty()) return std::nullopt;
    return command;
}

}  // namespace dovra
