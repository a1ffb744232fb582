/*
 * Decides whether the desktop allows animations. Under KDE it parses kdeglobals afresh on every
 * query. Elsewhere it caches the GNOME enable-animations value that the desktop portal returns and
 * later announces. The constructor picks the source once from the desktop list. askPortal runs
 * only for sessions that are not KDE, and it subscribes to SettingChanged before it sends the
 * asynchronous Read. Both the Read reply and each change notice overwrite m_gnomeEnabled only when
 * they carry a bool, so otherwise the default true stands.
 */
#include "shell/DesktopAnimations.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/ShellLog.h"

namespace dovra {

namespace {

// Size cap handed to readSmallRegularFile; a larger kdeglobals reads as empty, and animations then
// count as on.
constexpr qint64 kMaxKdeglobalsBytes = 256 * 1024;
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGnomeGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kGnomeKey = QStringLiteral("enable-animations");

// The portal wraps a value in one variant or, in older versions, two.
QVariant unwrap(QVariant value) {
    while (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    return value;
}

// "Key[$i]" and "Key" name the same entry.
QByteArray entryName(const QByteArray& key) {
    // For "AnimationDurationFactor[$i]" the bracket is found at 23 and only the left part is kept.
    // A key without a bracket is kept whole; both are trimmed of the spaces before "=".
    const int bracket = key.indexOf('[');
    return (bracket < 0 ? key : key.left(bracket)).trimmed();
}

}  // namespace

// The desktop value is a colon-separated list, so "KDE" anywhere in it, as in "foo:KDE", selects
// kdeglobals. The match is exact and case-sensitive.
DesktopAnimations::DesktopAnimations(const QString& desktop, QString kdeglobals, QObject* parent)
    : QObject(parent),
      m_kde(desktop.split(QLatin1Char(':')).contains(QStringLiteral("KDE"))),
      m_kdeglobals(std::move(kdeglobals)) {
    // Under KDE the portal is never asked, so m_gnomeEnabled stays true and is never read.
    if (!m_kde) askPortal();
}

DesktopAnimations* DesktopAnimations::forSession(QObject* parent) {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty or relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return new DesktopAnimations(qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                                 config + QStringLiteral("/kdeglobals"), parent);
}

bool DesktopAnimations::enabled() {
    if (m_kde)
        return kdeAnimationsEnabled(readSmallRegularFile(m_kdeglobals, kMaxKdeglobalsBytes)).value_or(true);
    return m_gnomeEnabled;
}

std::optional<bool> DesktopAnimations::kdeAnimationsEnabled(const QByteArray& kdeglobals) {
    std::optional<bool> found;
    bool inKdeGroup = false;
    for (const QByteArray& rawLine : kdeglobals.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            // A header switches the group for every following line. "[KDE][$i]" counts as the KDE
            // group, while "[KDE Action]" or any other group does not.
            inKdeGroup = line == "[KDE]" || line.startsWith("[KDE][$");
            continue;
        }
        const int equals = line.indexOf('=');
        // Lines outside [KDE], lines without "=", and lines naming another key are skipped. This
        // includes a commented "#AnimationDurationFactor=0", whose name keeps the "#".
        if (!inKdeGroup || equals < 0 || entryName(line.left(equals)) != "AnimationDurationFactor") continue;
        bool ok = false;
        // A factor of 0 or below, e.g. "AnimationDurationFactor=0", gives false; 0.5 gives true.
        const double factor = line.mid(equals + 1).trimmed().toDouble(&ok);
        // The last entry wins, as in any ini file; a value that is not a number says nothing.
        if (ok) found = factor > 0;
    }
    return found;
}

QByteArray DesktopAnimations::readSmallRegularFile(const QString& path, qint64 maxBytes) {
    // O_NONBLOCK keeps open from hanging on a FIFO with no writer; the fstat type check below then
    // rejects anything not a regular file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray contents;
    struct stat info = {};
    // A file of exactly maxBytes is read; one byte more returns empty.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes) {
        contents.resize(qsizetype(info.st_size));
        qsizetype got = 0;
        // read may return fewer bytes than asked, so the loop continues until the fstat size is
        // filled. A file that shrank meanwhile, or a read error, keeps only the bytes that
        // arrived.
        while (got < contents.size()) {
            const ssize_t n = ::read(fd, contents.data() + got, size_t(contents.size() - got));
            if (n <= 0) break;
            got += n;
        }
        contents.truncate(got);
    }
    ::close(fd);
    return contents;
}

void DesktopAnimations::askPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, m_gnomeEnabled keeps its true default for good.
    if (!bus.isConnected()) return;
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    read << kGnomeGroup << kGnomeKey;
    // A desktop without a running portal has no such setting to honour.
    read.setAutoStartService(false);
    // The watcher is parented to this object; the lambda deletes it once the reply has arrived.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // An error reply, such as an unknown key, leaves the cached value as it was.
        if (reply.isError()) return;
        const QVariant value = unwrap(reply.argumentAt(0));
        if (value.userType() == QMetaType::Bool) m_gnomeEnabled = value.toBool();
        qCDebug(lcShell) << "desktop animations:" << m_gnomeEnabled;
    });
}

void DesktopAnimations::onSettingChanged(const QString& group, const QString& key,
                                         const QDBusVariant& value) {
    // The portal announces every changed setting; only the one key that askPortal reads matters
    // here.
    if (group != kGnomeGroup || key != kGnomeKey) return;
    const QVariant changed = unwrap(value.variant());
    if (changed.userType() == QMetaType::Bool) m_gnomeEnabled = changed.toBool();
}

}  // namespace dovra
