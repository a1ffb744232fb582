#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "platform/FramebufferI2C.h"

namespace dovra {

// The DRM connectors under <sysfs>/class/drm as framebuffers, written through
// /dev/i2c-N (i2c-dev).
//
// - Each connector directory cardN-<connector> is one framebuffer, named after
//   the directory, listed in natural order (card0-DP-2 before card0-DP-10).
// - Displays: the connector's `edid` when it parses gives one display with its
//   whole EDID and its numbers. Without a parsable EDID, a connector whose
//   `status` says "connected" gives one display with zero numbers (there is a
//   monitor, its numbers are unknown) and whatever the `edid` file held; any
//   other connector gives no display.
// - Buses: the adapter behind the `ddc` link, then the connector's own i2c-N
//   children (DisplayPort AUX), de-duplicated. A connector whose `status` is
//   "disconnected" has no buses: nothing can answer on them, and the
//   first-with-a-bus fall-back must not land on an empty port.
// - Every call reads sysfs afresh; nothing is cached between calls.
//
// - send() writes one I2C_RDWR message; an adapter without plain I2C
//   (I2C_FUNC_I2C: SMBus-only) cannot carry DDC/CI and refuses every send.
//
// Thread-safe. send() blocks (bus spacing and I/O): call it off the main
// thread. canOpenBus() takes no bus lock and returns at once.
class SysfsFramebufferI2C final : public FramebufferI2C {
public:
    using SteadyClock = std::chrono::steady_clock;

    // The system calls send() makes; tests replace them. Failing calls return
    // -1 and set errno, as the real ones do.
    struct Io {
        std::function<int(const QByteArray& path)> open;  // read-write; a file descriptor
        std::function<int(int fd, unsigned long request, void* arg)> ioctl;
        std::function<void(int fd)> close;
        std::function<SteadyClock::time_point()> now;
        std::function<void(SteadyClock::duration)> sleepFor;

        static Io system();
    };

    explicit SysfsFramebufferI2C(QString sysfsRoot = QStringLiteral("/sys"),
                                 QString devRoot = QStringLiteral("/dev"), Io io = Io::system());

    std::optional<std::vector<Framebuffer>> framebuffers() override;
    std::optional<uint32_t> i2cBusCount(const Framebuffer& framebuffer) override;
    bool send(const Framebuffer& framebuffer, uint32_t bus, uint8_t address, std::span<const uint8_t> bytes,
              const std::atomic_bool* abandon = nullptr) override;
    // Opens the device and asks for its functions; an open refused for want of
    // permission prints the one line on how to grant access.
    bool canOpenBus(const Framebuffer& framebuffer, uint32_t bus) override;

    // The order of connector names: numbers by value (card0-DP-2 before
    // card0-DP-10), the rest by character. A strict total order for any text.
    static bool connectorNameLess(const QString& a, const QString& b);

    // The i2c adapter numbers of a connector, in bus order (bus 0 first).
    // Absent when the connector does not exist.
    std::optional<std::vector<int>> adapterNumbers(const QString& connectorName) const;

private:
    struct BusState {
        QMutex mutex;  // held for a whole transaction, spacing included
        std::optional<SteadyClock::time_point> lastMessage;
        std::atomic_bool smbusOnlyReported{false};
    };

    QString connectorPath(const QString& connectorName) const;
    std::shared_ptr<BusState> busState(int adapter);
    bool transfer(int adapter, uint8_t slave, std::span<const uint8_t> bytes,
                  const std::atomic_bool* abandon);
    QString devicePath(int adapter) const;
    // Plain I2C, as I2C_FUNCS tells; an SMBus-only adapter is reported once.
    bool carriesDDC(int fd, int adapter, const QString& path);
    // One line on how to grant access, or that the device node is missing; each once.
    void reportOpenFailure(const QString& path, int error);

    const QString drmRoot_;
    const QString devRoot_;
    const Io io_;
    QMutex busesMutex_;
    std::map<int, std::shared_ptr<BusState>> buses_;
    std::atomic_bool permissionReported_{false};
    std::atomic_bool missingReported_{false};
};

}  // namespace dovra
