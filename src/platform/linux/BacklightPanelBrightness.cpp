/*
 * Drives the panel backlight found under the sysfs backlight class. Each call ranks the device
 * directories afresh and scales a 0-1 level to the chosen device's max_brightness. It then either
 * reads the device's brightness file or hands the new value to Requests. Requests passes values to
 * the session setter one at a time and keeps only the newest value waiting behind the one in
 * flight. It writes the brightness file instead when the setter cannot send or reports an error.
 * Requests is held by shared pointer, and setter callbacks carry only a weak pointer, so they do
 * nothing once the adapter is destroyed.
 */
#include "platform/linux/BacklightPanelBrightness.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Log.h"

namespace dovra {

namespace {

// A stuck session manager holds back the levels set after it, not the caller;
// after this long the file is tried instead.
constexpr int kLogindTimeoutMs = 5000;

// Empty both when the file cannot be opened and when it holds only whitespace; callers parse the
// result with toLongLong, which fails on empty text, so a missing file reads as unparsable.
QString readTrimmed(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.readAll()).trimmed();
}

// Lower is preferred; absent means never drive this device.
std::optional<int> rank(const QString& deviceDir) {
    // Resulting ranks: firmware 0, platform 1, raw on an enabled connector 2, raw whose connector
    // state cannot be read 3; a missing or unknown type yields no rank.
    const QString type = readTrimmed(deviceDir + QStringLiteral("/type"));
    if (type == QLatin1String("firmware")) return 0;
    if (type == QLatin1String("platform")) return 1;
    if (type != QLatin1String("raw")) return std::nullopt;
    // A raw device sits under its DRM connector when the driver registered it there.
    const QString enabled = readTrimmed(deviceDir + QStringLiteral("/device/enabled"));
    // No readable device/enabled file means the connector state is unknown, so it ranks below a
    // known-enabled one; any other value, such as disabled, excludes the device.
    if (enabled.isEmpty()) return 3;
    if (enabled == QLatin1String("enabled")) return 2;
    return std::nullopt;
}

// Empty when written, else why not.
std::optional<QString> writeValue(const QString& path, uint32_t value) {
    QFile file(path);
    // Unbuffered, so that the kernel's refusal shows up in write() rather than being lost at close.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    const QByteArray text = QByteArray::number(value);
    // A short write counts as failure just like an error; the value goes out as decimal text, e.g.
    // 128 as the three bytes "128".
    if (file.write(text) != text.size())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

// A raw backlight at 0 is off: the screen goes black and nothing on it can be
// used to turn it up again. Firmware and platform devices keep 0 lit.
uint32_t lowestLitValue(const QString& type, uint32_t maximum) {
    if (type != QLatin1String("raw")) return 0;
    // Rounds 1 % of maximum up: maximum 255 gives (255 + 99) / 100 = 3, maximum 50 gives 1. The
    // 64-bit sum cannot overflow near UINT32_MAX, and the max with 1 guarantees at least 1.
    return std::max<uint32_t>(1, uint32_t((uint64_t(maximum) + 99) / 100));
}

}  // namespace

// The session requests, shared with the answers still on their way, which may
// arrive after the adapter is gone.
struct BacklightPanelBrightness::Requests : std::enable_shared_from_this<Requests> {
    struct Request {
        QString device;
        QString brightnessFile;
        uint32_t value = 0;
    };

    explicit Requests(SessionSetter setter) : sessionSetter(std::move(setter)) {}

    // True when written or handed to the session manager.
    bool submit(Request request) {
        // With no setter the value goes straight to the file, with no session error to report.
        if (!sessionSetter) return writeOrLog(request, {});
        // Only the newest waiting level is kept: a level set while one is in flight replaces any
        // earlier waiting one, so a burst sends only the first and the last.
        if (inFlight) {
            pending = std::move(request);
            return true;
        }
        return start(std::move(request));
    }

    bool start(Request request) {
        inFlight = true;
        // The callback holds only a weak pointer, so an answer arriving after the adapter and its
        // Requests are destroyed is dropped.
        const std::weak_ptr<Requests> weak = weak_from_this();
        const bool sent = sessionSetter(request.device, request.value,
                                        [weak, request](const std::optional<QString>& error) {
                                            if (const auto self = weak.lock()) self->answered(request, error);
                                        });
        // If the setter answered synchronously, answered() has already run and cleared inFlight
        // before this returns true.
        if (sent) return true;
        // Not sent: nothing is in flight, and the file write is tried with the reason kept for the
        // log line.
        inFlight = false;
        return writeOrLog(request, QStringLiteral("no system bus"));
    }

    void answered(const Request& request, const std::optional<QString>& error) {
        // A refused level is retried through the file; a success needs nothing more.
        if (error) writeOrLog(request, *error);
        inFlight = false;
        // The waiting level is sent only after this answer, which keeps levels reaching the
        // session manager in the order they were set.
        if (pending) {
            Request next = std::move(*pending);
            pending.reset();
            start(std::move(next));
        }
    }

    bool writeOrLog(const Request& request, const QString& sessionError) {
        const auto fileError = writeValue(request.brightnessFile, request.value);
        if (!fileError) return true;
        // Both reasons share one line when the session manager failed first, e.g. "Panel
        // brightness failed: no system bus; cannot open …".
        logLine(QStringLiteral("Panel brightness failed: ") +
                (sessionError.isEmpty() ? *fileError : sessionError + QStringLiteral("; ") + *fileError));
        return false;
    }

    const SessionSetter sessionSetter;
    bool inFlight = false;
    std::optional<Request> pending;
};

BacklightPanelBrightness::BacklightPanelBrightness(QString sysfsRoot, SessionSetter sessionSetter)
    : backlightRoot_(sysfsRoot + QStringLiteral("/class/backlight")),
      requests_(std::make_shared<Requests>(std::move(sessionSetter))) {}

BacklightPanelBrightness::~BacklightPanelBrightness() = default;

BacklightPanelBrightness::SessionSetter BacklightPanelBrightness::logindSetter() {
    return [](const QString& device, uint32_t value, SessionDone done) {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) return false;
        // The session path ending in auto addresses the caller's own session; the arguments are
        // subsystem, device name and the raw value.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/auto"),
            QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("SetBrightness"));
        call << QStringLiteral("backlight") << device << value;
        // The watcher deletes itself after finished fires, and done is called once, from the event
        // loop, with either no error or the D-Bus error's message and name.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kLogindTimeoutMs));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [done = std::move(done)](QDBusPendingCallWatcher* finished) {
                             finished->deleteLater();
                             const QDBusPendingReply<> reply = *finished;
                             if (reply.isError())
                                 done(QStringLiteral("logind SetBrightness: %1 (%2)")
                                          .arg(reply.error().message(), reply.error().name()));
                             else
                                 done(std::nullopt);
                         });
        return true;
    };
}

std::optional<QString> BacklightPanelBrightness::chosenDevice() const {
    std::optional<QString> best;
    int bestRank = 0;
    // Sorted by name and compared with a strict less-than, so among equal ranks the first name
    // stays, and a firmware device beats every raw one whatever their names.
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
    // Any entry counts here, without the ranking chosenDevice applies.
    return !QDir(backlightRoot_).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty();
}

bool BacklightPanelBrightness::setBrightness(DisplayId, double level) {
    const auto device = chosenDevice();
    if (!device) return false;
    const QString dir = backlightRoot_ + QLatin1Char('/') + *device;

    bool ok = false;
    // max_brightness must parse, be positive and fit uint32_t, else nothing is set.
    const qint64 maximum = readTrimmed(dir + QStringLiteral("/max_brightness")).toLongLong(&ok);
    if (!ok || maximum <= 0 || maximum > UINT32_MAX) return false;
    // NaN would pass straight through std::clamp, so it is mapped to 0 first.
    const double clamped = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
    const uint32_t lowest = lowestLitValue(readTrimmed(dir + QStringLiteral("/type")), uint32_t(maximum));
    // E.g. level 0.5 with maximum 255 rounds 127.5 to 128; level 0 with that maximum gives 3 on a
    // raw device and 0 on other types.
    const auto value = std::max(lowest, uint32_t(std::llround(clamped * double(maximum))));

    // The device name is what the session manager takes; the file path is kept for the fallback.
    return requests_->submit({*device, dir + QStringLiteral("/brightness"), value});
}

std::optional<double> BacklightPanelBrightness::brightness(DisplayId) {
    const auto device = chosenDevice();
    if (!device) return std::nullopt;
    const QString dir = backlightRoot_ + QLatin1Char('/') + *device;
    bool maximumOk = false, valueOk = false;
    const qint64 maximum = readTrimmed(dir + QStringLiteral("/max_brightness")).toLongLong(&maximumOk);
    const qint64 value = readTrimmed(dir + QStringLiteral("/brightness")).toLongLong(&valueOk);
    if (!maximumOk || !valueOk || maximum <= 0 || value < 0) return std::nullopt;
    // Capped at 1 when brightness reads above max_brightness; a failed read of either file gives
    // no value.
    return std::min(1.0, double(value) / double(maximum));
}

}  // namespace dovra
