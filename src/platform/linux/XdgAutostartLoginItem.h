#pragma once

#include <QString>

#include "platform/LoginItem.h"

namespace dovra {

// Starting at login through an XDG autostart entry, dovra.desktop in
// $XDG_CONFIG_HOME/autostart (~/.config/autostart when that is not an absolute
// path). The entry is replaced atomically; unregistering removes it.
class XdgAutostartLoginItem final : public LoginItem {
public:
    static inline const QString kFileName = QStringLiteral("dovra.desktop");

    // Empty arguments mean the defaults: the autostart folder above, and the
    // installed binary when it exists, else the running executable.
    explicit XdgAutostartLoginItem(QString autostartDirectory = QString(), QString executable = QString());

    std::optional<QString> registerItem() override;
    std::optional<QString> unregisterItem() override;
    bool isRegistered() override;

    QString entryPath() const;
    QString executable() const;
    // The entry's whole text for `executable`.
    static QByteArray entryText(const QString& executable);
    // One argument of an Exec line: quoted when it holds a reserved character,
    // with the desktop-entry escapes for quoted arguments and string values.
    static QString quoteExecArgument(const QString& argument);
    static QString defaultAutostartDirectory();

private:
    QString m_directory;
    QString m_executable;
};

}  // namespace dovra
