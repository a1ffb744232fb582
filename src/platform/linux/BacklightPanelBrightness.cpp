#include "platform/linux/BacklightPanelBrightness.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Log.h"

namespace dovra {

namespace {

// A blocked session manager must not freeze the caller for D-Bus's default 25 s.
constexpr int kLogindTimeoutMs = 1000;

QString readTrimmed(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.readAll()).trimmed();
}

// Lower is preferred; absent means never drive this device.
std::optional<int> rank(const QString& deviceDir) {
    const QString type = readTrimmed(deviceDir + QStringLiteral("/type"));
    if (type == QLatin1String("firmware")) return 0;
    if (type == QLatin1String("platform")) return 1;
    if (type != QLatin1String("raw")) return std::nullopt;
    // A raw device sits under its DRM connector when the driver registered it there.
    const QString enabled = readTrimmed(deviceDir + QStringLiteral("/device/enabled"));
    if (enabled.isEmpty()) return 3;
    if (enabled == QLatin1String("enabled")) return 2;
    return std::nullopt;
}

bool writeValue(const QString& path, uint32_t value) {
    QFile file(path);
    // Unbuffered, so that the kernel's refusal shows up in write() rather than being lost at close.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        qCDebug(lcDisplay) << "cannot open" << path << file.errorString();
        return false;
    }
    const QByteArray text = QByteArray::number(value);
    if (file.write(text) != text.size()) {
        qCDebug(lcDisplay) << "cannot write" << path << file.errorString();
        return false;
    }
    return true;
}

}  // namespace

BacklightPanelBrightness::BacklightPanelBrightness(QString sysfsRoot, SessionSetter sessionSetter)
    : backlightRoot_(sysfsRoot + QStringLiteral("/class/backlight")),
      sessionSetter_(std::move(sessionSetter)) {}

BacklightPanelBrightness::SessionSetter BacklightPanelBrightness::logindSetter() {
    return [](const QString& device, uint32_t value) {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) return false;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/auto"),
            QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("SetBrightness"));
        call << QStringLiteral("backlight") << device << value;
        const QDBusMessage reply = bus.call(call, QDBus::Block, kLogindTimeoutMs);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            qCDebug(lcDisplay) << "logind SetBrightness refused:" << reply.errorName()
                               << reply.errorMessage();
            return false;
        }
        return reply.type() == QDBusMessage::ReplyMessage;
    };
}

std::optional<QString> BacklightPanelBrightness::chosenDevice() const {
    std::optional<QString> best;
    int bestRank = 0;
    QStringList names = QDir(backlightRoot_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const auto r = rank(backlightRoot_ + QLatin1Char('/') + name);
        if (r && (!best || *r < bestRank)) {
            best = name;
            bestRank = *r;
        }
    }
    return best;
}

bool BacklightPanelBrightness::isAvailable() {
    return !QDir(backlightRoot_).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
}

bool BacklightPanelBrightness::setBrightness(DisplayId, double level) {
    const auto device = chosenDevice();
    if (!device) return false;
    const QString dir = backlightRoot_ + QLatin1Char('/') + *device;

    bool ok = false;
    const qint64 maximum = readTrimmed(dir + QStringLiteral("/max_brightness")).toLongLong(&ok);
    if (!ok || maximum <= 0 || maximum > UINT32_MAX) return false;
    const double clamped = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
    const auto value = uint32_t(std::llround(clamped * double(maximum)));

    if (sessionSetter_ && sessionSetter_(*device, value)) return true;
    return writeValue(dir + QStringLiteral("/brightness"), value);
}

}  // namespace dovra
