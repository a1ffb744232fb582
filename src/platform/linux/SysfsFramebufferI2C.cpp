/*
 * Lists the DRM connector directories under sysfs as framebuffers, maps each connector to i2c
 * adapter numbers, and writes DDC/CI messages to /dev/i2c-N through the replaceable Io calls.
 * framebuffers(), i2cBusCount(), send() and canOpenBus() all re-read sysfs, so a bus index is
 * turned into an adapter afresh on every call. send() goes through transfer(). transfer() fetches
 * the adapter's BusState from busState() under busesMutex_, holds that state's own mutex across
 * the spacing wait and the write, and then stamps lastMessage. carriesDDC() and
 * reportOpenFailure() serve both transfer() and canOpenBus(), and their once-only log lines rest
 * on atomic exchange flags.
 */
#include "platform/linux/SysfsFramebufferI2C.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/Log.h"
#include "platform/linux/Edid.h"

namespace dovra {

namespace {

const QRegularExpression& connectorPattern() {
    // The pattern is compiled once, on first use. It accepts "card0-DP-2" but rejects "card0" and
    // any name holding a '/'.
    static const QRegularExpression pattern(QStringLiteral("^card[0-9]+-[^/]+$"));
    return pattern;
}

// The adapter number of an "i2c-N" name, or -1.
int adapterNumber(const QString& name) {
    // The result is -1 for anything other than "i2c-" followed only by digits. For example,
    // "i2c-7" gives 7, while "i2c-" and "i2c-7a" give -1.
    static const QRegularExpression pattern(QStringLiteral("^i2c-([0-9]+)$"));
    const auto match = pattern.match(name);
    if (!match.hasMatch()) return -1;
    bool ok = false;
    // When the digits overflow an int, toInt fails and the function returns -1 rather than a
    // wrapped number.
    const int number = match.captured(1).toInt(&ok);
    return ok ? number : -1;
}

// Only ASCII digits form numbers: they sit together between '/' and ':', so a
// number compares with any other character as its first digit does, whichever
// digits it has. Other scripts' digits are ordinary characters; taken as numbers
// they would make the order cyclic ("3" in Arabic-Indic < "10" < ":" < it).
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A run of digits without its leading zeros (one zero kept for "0").
QStringView digitsValue(QStringView run) {
    qsizetype first = 0;
    while (first + 1 < run.size() && run[first] == u'0') ++first;
    return run.mid(first);
}

}  // namespace

// Runs of ASCII digits compare by value, so that DP-2 comes before DP-10; names
// equal but for leading zeros fall back to plain text order. A strict total
// order for any text: the two names compare as sequences of characters and
// numbers, and numbers as a block between '/' and ':'.
bool SysfsFramebufferI2C::connectorNameLess(const QString& a, const QString& b) {
    // The two indices advance separately, because a digit run can have a different length in each
    // name.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            qsizetype endA = i, endB = j;
            while (endA < a.size() && isAsciiDigit(a[endA])) ++endA;
            while (endB < b.size() && isAsciiDigit(b[endB])) ++endB;
            const QStringView valueA = digitsValue(QStringView(a).mid(i, endA - i));
            const QStringView valueB = digitsValue(QStringView(b).mid(j, endB - j));
            // Once leading zeros are gone, a longer run is a larger number. For "DP-2" against
            // "DP-10", the sizes are 1 and 2, so DP-2 comes first.
            if (valueA.size() != valueB.size()) return valueA.size() < valueB.size();
            // Runs of the same length compare by character, which for ASCII digits is the same as
            // numeric order.
            if (valueA != valueB) return valueA < valueB;
            i = endA;
            j = endB;
        } else {
            // Non-digits compare as UTF-16 code units. A digit against a non-digit also lands
            // here, which gives numbers their block between '/' and ':'.
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // Here one name is used up. The one with less left over is a prefix of the other and comes
    // first.
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    // Names equal except for leading zeros fall back to plain text, so "DP-02" comes before "DP-2"
    // and the order stays strict.
    return a < b;
}

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QString readStatus(const QString& connectorDir) {
    // The text is trimmed, so "connected\n" matches. A missing status file gives an empty string,
    // which is neither "connected" nor "disconnected".
    return QString::fromLatin1(readFile(connectorDir + QStringLiteral("/status"))).trimmed();
}

}  // namespace

void SysfsFramebufferI2C::reportOpenFailure(const QString& path, int error) {
    if (error == EACCES || error == EPERM) {
        // exchange returns the earlier value, so only the first refusal, on any device, prints the
        // hint; later ones return silently.
        if (permissionReported_.exchange(true)) return;
        // The rule alone is enough: the i2c group exists only where i2c-tools is installed.
        logLine(QStringLiteral("DDC/CI: no permission to open %1. Install the udev rule 60-dovra-i2c.rules "
                               "(packaging/) into /etc/udev/rules.d/ (sudo scripts/install does it), load the "
                               "i2c-dev module (sudo modprobe i2c-dev), then log in again.")
                    .arg(path));
    } else if (error == ENOENT || error == ENXIO || error == ENODEV) {
        if (missingReported_.exchange(true)) return;
        logLine(QStringLiteral("DDC/CI: %1 does not exist. Load the i2c-dev module (sudo modprobe i2c-dev; "
                               "packaging/modules-load-dovra.conf loads it at boot).")
                    .arg(path));
    } else {
        // Other errors are logged on every failure, not just once.
        qCWarning(lcDdc) << "cannot open" << path << std::strerror(error);
    }
}

SysfsFramebufferI2C::Io SysfsFramebufferI2C::Io::system() {
    Io io;
    // O_CLOEXEC keeps the descriptor out of any child process that execs.
    io.open = [](const QByteArray& path) { return ::open(path.constData(), O_RDWR | O_CLOEXEC); };
    io.ioctl = [](int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); };
    io.close = [](int fd) { ::close(fd); };
    io.now = [] { return SteadyClock::now(); };
    io.sleepFor = [](SteadyClock::duration d) { std::this_thread::sleep_for(d); };
    return io;
}

SysfsFramebufferI2C::SysfsFramebufferI2C(QString sysfsRoot, QString devRoot, Io io)
    : drmRoot_(sysfsRoot + QStringLiteral("/class/drm")), devRoot_(std::move(devRoot)), io_(std::move(io)) {}

QString SysfsFramebufferI2C::connectorPath(const QString& connectorName) const {
    // The pattern forbids '/', so the name stays one entry inside drmRoot_. A name that fails the
    // pattern, or that is not a directory, gives an empty path, which adapterNumbers() turns into
    // nullopt.
    if (!connectorPattern().match(connectorName).hasMatch()) return {};
    const QString path = drmRoot_ + QLatin1Char('/') + connectorName;
    return QFileInfo(path).isDir() ? path : QString();
}

std::optional<std::vector<FramebufferI2C::Framebuffer>> SysfsFramebufferI2C::framebuffers() {
    QDir dir(drmRoot_);
    // A missing or unreadable drm directory gives nullopt, which differs from an empty list.
    if (!dir.exists() || !dir.isReadable()) return std::nullopt;
    QStringList names;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (connectorPattern().match(name).hasMatch()) names.append(name);
    std::sort(names.begin(), names.end(), connectorNameLess);

    std::vector<Framebuffer> out;
    for (const QString& name : names) {
        const QString path = drmRoot_ + QLatin1Char('/') + name;
        Framebuffer framebuffer{name, {}};
        const QByteArray edidBytes = readFile(path + QStringLiteral("/edid"));
        // The display carries the EDID's vendor, product and serial numbers, along with the raw
        // bytes.
        if (const auto edid = Edid::parse(edidBytes))
            framebuffer.displays.push_back(
                {edid->vendorNumber, edid->productCode, edid->serialNumber, edidBytes});
        else if (readStatus(path) == QLatin1String("connected"))
            framebuffer.displays.push_back({0, 0, 0, edidBytes});
        // Every matching connector is listed, even one with no display.
        out.push_back(std::move(framebuffer));
    }
    return out;
}

std::optional<std::vector<int>> SysfsFramebufferI2C::adapterNumbers(const QString& connectorName) const {
    const QString path = connectorPath(connectorName);
    if (path.isEmpty()) return std::nullopt;
    std::vector<int> adapters;
    // An empty list, not nullopt: the connector exists but offers no bus. An "unknown" or missing
    // status goes on to the search.
    if (readStatus(path) == QLatin1String("disconnected")) return adapters;

    std::error_code error;
    // The error_code overload does not throw. Only the last component of the target is parsed, so
    // any target ending in i2c-N gives N.
    const auto target = std::filesystem::read_symlink((path + QStringLiteral("/ddc")).toStdString(), error);
    if (!error) {
        const int number = adapterNumber(QString::fromStdString(target.filename().string()));
        if (number >= 0) adapters.push_back(number);
    }

    std::vector<int> children;
    for (const QString& name :
         QDir(path).entryList({QStringLiteral("i2c-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const int number = adapterNumber(name);
        if (number >= 0) children.push_back(number);
    }
    // The ddc adapter stays bus 0, and the children follow in ascending order without repeats. For
    // example, ddc → i2c-5 with children i2c-7 and i2c-5 gives [5, 7].
    std::sort(children.begin(), children.end());
    for (int number : children)
        if (std::find(adapters.begin(), adapters.end(), number) == adapters.end()) adapters.push_back(number);
    return adapters;
}

std::optional<uint32_t> SysfsFramebufferI2C::i2cBusCount(const Framebuffer& framebuffer) {
    const auto adapters = adapterNumbers(framebuffer.name);
    if (!adapters) return std::nullopt;
    // The count holds only for this reading; a later send() may resolve bus indices differently.
    return uint32_t(adapters->size());
}

bool SysfsFramebufferI2C::send(const Framebuffer& framebuffer, uint32_t bus, uint8_t address,
                               std::span<const uint8_t> bytes, const std::atomic_bool* abandon) {
    const auto adapters = adapterNumbers(framebuffer.name);
    // A missing connector or an out-of-range bus fails without touching any device.
    if (!adapters || bus >= adapters->size()) return false;
    // The address is shifted right by one for I2C_RDWR, so an address of 0x6E goes out as 0x37.
    return transfer((*adapters)[bus], uint8_t(address >> 1), bytes, abandon);
}

bool SysfsFramebufferI2C::canOpenBus(const Framebuffer& framebuffer, uint32_t bus) {
    const auto adapters = adapterNumbers(framebuffer.name);
    if (!adapters || bus >= adapters->size()) return false;
    const int adapter = (*adapters)[bus];
    const QString path = devicePath(adapter);
    // No bus lock: opening and asking for the functions put nothing on the wire.
    const int fd = io_.open(QFile::encodeName(path));
    if (fd < 0) {
        // errno is read straight after the failing open, before any other call can change it.
        reportOpenFailure(path, errno);
        return false;
    }
    const bool usable = carriesDDC(fd, adapter, path);
    // The descriptor is closed whatever the answer was.
    io_.close(fd);
    return usable;
}

std::shared_ptr<SysfsFramebufferI2C::BusState> SysfsFramebufferI2C::busState(int adapter) {
    QMutexLocker lock(&busesMutex_);
    // The entry is made on first use and never removed. The shared_ptr lets the caller lock the
    // state's mutex after busesMutex_ is released, and each adapter has its own mutex, so
    // different adapters do not block one another.
    auto& state = buses_[adapter];
    if (!state) state = std::make_shared<BusState>();
    return state;
}

QString SysfsFramebufferI2C::devicePath(int adapter) const {
    return devRoot_ + QStringLiteral("/i2c-") + QString::number(adapter);
}

bool SysfsFramebufferI2C::carriesDDC(int fd, int adapter, const QString& path) {
    // DDC/CI needs plain I2C messages; an SMBus-only adapter (memory-module
    // EEPROMs, sensors) refuses them through write() as well as I2C_RDWR.
    unsigned long functions = 0;
    // I2C_FUNCS fills a bitmask of what the adapter supports.
    if (io_.ioctl(fd, I2C_FUNCS, &functions) < 0) {
        qCDebug(lcDdc) << "I2C_FUNCS on" << path << "failed:" << std::strerror(errno);
        return false;
    }
    if (functions & I2C_FUNC_I2C) return true;
    // The flag is kept per adapter, so each SMBus-only adapter is reported once.
    if (!busState(adapter)->smbusOnlyReported.exchange(true))
        logLine(QStringLiteral("DDC/CI: %1 is an SMBus-only adapter and cannot carry DDC/CI.").arg(path));
    return false;
}

bool SysfsFramebufferI2C::transfer(int adapter, uint8_t slave, std::span<const uint8_t> bytes,
                                   const std::atomic_bool* abandon) {
    // One I2C message carries at most 65535 bytes (i2c_msg.len).
    if (bytes.size() > 0xFFFF) return false;
    const auto state = busState(adapter);
    // The lock is held until return, so two threads on one adapter take turns, and each one waits
    // out the spacing from the other's message.
    QMutexLocker lock(&state->mutex);

    const QString path = devicePath(adapter);
    const int fd = io_.open(QFile::encodeName(path));
    if (fd < 0) {
        reportOpenFailure(path, errno);
        return false;
    }
    if (!carriesDDC(fd, adapter, path)) {
        io_.close(fd);
        return false;
    }

    // The adapter's first message does not wait.
    if (state->lastMessage) {
        // Suppose kMessageSpacing were 50 ms and the last message ended 20 ms ago: remaining is 30
        // ms and the thread sleeps for that long. A negative remainder means no sleep.
        const auto remaining = *state->lastMessage + kMessageSpacing - io_.now();
        if (remaining > SteadyClock::duration::zero()) io_.sleepFor(remaining);
    }
    // The wait may have outlasted the caller's interest (a quit came meanwhile).
    if (abandon && *abandon) {
        io_.close(fd);
        return false;
    }

    // i2c_msg.buf is a non-const pointer, so the bytes are copied into a mutable buffer.
    std::vector<uint8_t> buffer(bytes.begin(), bytes.end());
    i2c_msg message{};
    message.addr = slave;
    // A flags value of 0 makes this a write message.
    message.flags = 0;
    message.len = uint16_t(buffer.size());
    message.buf = buffer.data();
    i2c_rdwr_ioctl_data request{&message, 1};

    const bool ok = io_.ioctl(fd, I2C_RDWR, &request) >= 0;
    if (!ok) qCDebug(lcDdc) << "I2C_RDWR on" << path << "failed:" << std::strerror(errno);
    // The time is stamped after failures too, so a failed write still spaces out the next one.
    state->lastMessage = io_.now();
    io_.close(fd);
    return ok;
}

}  // namespace dovra
