/*
 * Writes, removes and checks an XDG autostart desktop entry that starts the program at login. The
 * entry's path comes from the configured directory or the XDG default, and its Exec line is built
 * from the chosen executable through quoteExecArgument's layered escaping. registerItem creates
 * the folder and replaces the file atomically; unregisterItem counts a missing file as success.
 */
#include "platform/linux/XdgAutostartLoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "BuildConfig.h"

namespace dovra {

XdgAutostartLoginItem::XdgAutostartLoginItem(QString autostartDirectory, QString executable)
    : m_directory(std::move(autostartDirectory)), m_executable(std::move(executable)) {}

QString XdgAutostartLoginItem::defaultAutostartDirectory() {
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty or relative XDG_CONFIG_HOME such as "config" is ignored, giving
    // ~/.config/autostart.
    const QString base =
        QDir::isAbsolutePath(configHome) ? configHome : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString XdgAutostartLoginItem::entryPath() const {
    const QString dir = m_directory.isEmpty() ? defaultAutostartDirectory() : m_directory;
    return dir + QLatin1Char('/') + kFileName;
}

QString XdgAutostartLoginItem::executable() const {
    if (!m_executable.isEmpty()) return m_executable;
    const QFileInfo installed(QStringLiteral(DOVRA_INSTALLED_BINARY));
    // The installed binary is used only when it exists and can be run; otherwise the entry points
    // at the running executable.
    if (installed.isFile() && installed.isExecutable()) return installed.absoluteFilePath();
    return QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
}

QString XdgAutostartLoginItem::quoteExecArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is quoted so that it survives as "" rather than vanishing from the Exec
    // line.
    bool needsQuotes = argument.isEmpty();
    for (QChar c : argument)
        if (reserved.contains(c)) needsQuotes = true;

    // Field codes start with '%': a literal one is doubled.
    QString arg = argument;
    // Doubling comes before quoting, so "50%" becomes 50%% whether or not it is quoted.
    arg.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (needsQuotes) {
        QString quoted;
        for (QChar c : arg) {
            // Inside double quotes these four characters take a backslash.
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        arg = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // The Exec value is itself a string value: escape backslashes and control characters.
    QString value;
    // A second layer of escaping for the string value: a$b is quoted as "a\$b" above, and here its
    // backslash doubles, giving "a\\$b".
    for (QChar c : arg) {
        if (c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

QByteArray XdgAutostartLoginItem::entryText(const QString& executable) {
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=Dovra\n");
    text += QStringLiteral("Comment=Brightness, contrast and colour of your displays\n");
    text += QStringLiteral("Exec=") + quoteExecArgument(executable) + QLatin1Char('\n');
    text += QStringLiteral("Icon=dovra\n");
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

std::optional<QString> XdgAutostartLoginItem::registerItem() {
    const QString path = entryPath();
    const QString dir = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(dir)) return QStringLiteral("cannot create the folder %1").arg(dir);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    // The result of write is not checked here; a failed write makes commit fail, and the earlier
    // entry stays in place.
    file.write(entryText(executable()));
    if (!file.commit()) return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

std::optional<QString> XdgAutostartLoginItem::unregisterItem() {
    QFile file(entryPath());
    // A missing entry counts as already removed.
    if (!file.exists()) return std::nullopt;
    if (!file.remove())
        return QStringLiteral("cannot remove %1: %2").arg(file.fileName(), file.errorString());
    return std::nullopt;
}

// Only the file's existence is checked, not its contents.
bool XdgAutostartLoginItem::isRegistered() { return QFileInfo::exists(entryPath()); }

}  // namespace dovra
