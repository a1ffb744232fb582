#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

#include "FixtureTree.h"
#include "platform/linux/SysfsFramebufferI2C.h"

using namespace dovra;
using namespace std::chrono_literals;
using Framebuffer = FramebufferI2C::Framebuffer;
using SteadyClock = SysfsFramebufferI2C::SteadyClock;

namespace {

const std::vector<uint8_t> kFrame = {0x51, 0x84, 0x03, 0x10, 0x00, 0x32, 0x9A};

// A /sys/class/drm as a GPU with five connectors shows it.
void buildDrmTree(const test::FixtureTree& sys) {
    const QString drm = QStringLiteral("class/drm/");
    sys.mkdir(drm + "card0");  // the card itself
    sys.mkdir(drm + "renderD128");
    sys.write(drm + "version", "drm 1.1.0 20060810\n");

    // DisplayPort: buses are its AUX adapter child; drm_dp_aux0 is not an i2c adapter.
    sys.write(drm + "card0-DP-1/edid", test::readEdidFixture("dell-e2219hn.bin"));
    sys.write(drm + "card0-DP-1/status", "connected\n");
    sys.mkdir(drm + "card0-DP-1/i2c-7");
    sys.mkdir(drm + "card0-DP-1/drm_dp_aux0");

    // ddc link and AUX children, one of them the same adapter as the link.
    sys.write(drm + "card0-DP-2/status", "connected\n");
    sys.write(drm + "card0-DP-2/edid", "");
    sys.symlink(drm + "card0-DP-2/ddc", "../../../devices/pci0000:00/0000:00:02.0/i2c-5");
    sys.mkdir(drm + "card0-DP-2/i2c-6");
    sys.mkdir(drm + "card0-DP-2/i2c-5");

    // Connected, no edid file at all; children in numeric, not name, order.
    sys.write(drm + "card0-DP-10/status", "connected\n");
    sys.mkdir(drm + "card0-DP-10/i2c-12");
    sys.mkdir(drm + "card0-DP-10/i2c-9");

    // HDMI: the bus is behind the ddc link.
    sys.write(drm + "card0-HDMI-A-1/edid", test::readEdidFixture("aoc-24g2w1g4.bin"));
    sys.write(drm + "card0-HDMI-A-1/status", "connected\n");
    sys.symlink(drm + "card0-HDMI-A-1/ddc", "../../../i2c-3");

    // Nothing plugged in: empty edid, a ddc link that leads nowhere useful.
    sys.write(drm + "card0-HDMI-A-2/edid", "");
    sys.write(drm + "card0-HDMI-A-2/status", "disconnected\n");
    sys.symlink(drm + "card0-HDMI-A-2/ddc", "../../../i2c-4");

    // Garbage where the EDID should be, on a second card.
    sys.write(drm + "card1-VGA-1/edid", "not an edid");
    sys.write(drm + "card1-VGA-1/status", "connected\n");
    sys.symlink(drm + "card1-VGA-1/ddc", "../../../i2c-20");
}

// Scripted system calls: records what send() does and fails where told.
struct FakeIo {
    struct Message {
        int fd;
        uint16_t addr;
        uint16_t flags;
        std::vector<uint8_t> bytes;
    };

    std::mutex mutex;
    std::map<QByteArray, int> openErrno;  // path -> errno of a refused open
    int rdwrErrno = 0;
    int slaveErrno = 0;
    std::optional<long> writeResult;  // default: everything written
    int nextFd = 100;

    std::vector<QByteArray> opened;
    std::vector<int> closed;
    std::vector<Message> rdwr;
    std::vector<int> rdwrMessageCounts;
    std::vector<uintptr_t> slaves;
    std::vector<std::vector<uint8_t>> writes;
    SteadyClock::time_point now{};
    std::vector<SteadyClock::duration> sleeps;
    std::map<int, int> openPerFd;
    int inFlight = 0;
    int maxInFlight = 0;
    bool realDelay = false;  // let other threads run inside a transaction

    void advance(SteadyClock::duration d) {
        std::lock_guard lock(mutex);
        now += d;
    }

    SysfsFramebufferI2C::Io io() {
        SysfsFramebufferI2C::Io io;
        io.open = [this](const QByteArray& path) {
            std::lock_guard lock(mutex);
            if (auto it = openErrno.find(path); it != openErrno.end()) {
                errno = it->second;
                return -1;
            }
            opened.push_back(path);
            maxInFlight = std::max(maxInFlight, ++inFlight);
            return nextFd++;
        };
        io.ioctl = [this](int fd, unsigned long request, void* arg) {
            if (realDelay) std::this_thread::sleep_for(200us);
            std::lock_guard lock(mutex);
            if (request == I2C_RDWR) {
                const auto* data = static_cast<i2c_rdwr_ioctl_data*>(arg);
                rdwrMessageCounts.push_back(int(data->nmsgs));
                for (uint32_t i = 0; i < data->nmsgs; ++i) {
                    const i2c_msg& m = data->msgs[i];
                    rdwr.push_back({fd, m.addr, m.flags, {m.buf, m.buf + m.len}});
                }
                if (rdwrErrno) {
                    errno = rdwrErrno;
                    return -1;
                }
                return int(data->nmsgs);
            }
            if (request == I2C_SLAVE) {
                slaves.push_back(reinterpret_cast<uintptr_t>(arg));
                if (slaveErrno) {
                    errno = slaveErrno;
                    return -1;
                }
                return 0;
            }
            errno = ENOTTY;
            return -1;
        };
        io.write = [this](int, const uint8_t* data, size_t size) {
            std::lock_guard lock(mutex);
            writes.emplace_back(data, data + size);
            return writeResult.value_or(long(size));
        };
        io.close = [this](int fd) {
            std::lock_guard lock(mutex);
            closed.push_back(fd);
            --inFlight;
        };
        io.now = [this] {
            std::lock_guard lock(mutex);
            return now;
        };
        io.sleepFor = [this](SteadyClock::duration d) {
            std::lock_guard lock(mutex);
            sleeps.push_back(d);
            now += d;
        };
        return io;
    }
};

class SysfsFramebufferI2CTest : public ::testing::Test {
protected:
    SysfsFramebufferI2CTest() { buildDrmTree(sys); }

    SysfsFramebufferI2C adapter() { return SysfsFramebufferI2C(sys.root(), dev.root(), io.io()); }
    QByteArray devPath(int adapterNumber) const {
        return QFile::encodeName(dev.path(QStringLiteral("i2c-%1").arg(adapterNumber)));
    }

    test::FixtureTree sys;
    test::FixtureTree dev;
    FakeIo io;
};

Framebuffer named(const char* name) { return {QString::fromLatin1(name), {}}; }

TEST_F(SysfsFramebufferI2CTest, ListsConnectorsWithTheirDisplays) {
    auto fbi2c = adapter();
    const auto list = fbi2c.framebuffers();
    ASSERT_TRUE(list.has_value());

    struct Expected {
        const char* name;
        std::vector<FramebufferI2C::AttachedDisplay> displays;
    };
    const std::vector<Expected> expected = {
        {"card0-DP-1", {{0x10AC, 8201, 16843009}}},
        {"card0-DP-2", {{0, 0, 0}}},   // connected, empty edid: a monitor of unknown numbers
        {"card0-DP-10", {{0, 0, 0}}},  // connected, no edid file
        {"card0-HDMI-A-1", {{0x05E3, 9218, 14550}}},
        {"card0-HDMI-A-2", {}},        // disconnected
        {"card1-VGA-1", {{0, 0, 0}}},  // unparsable edid
    };
    ASSERT_EQ(list->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Framebuffer& fb = (*list)[i];
        EXPECT_EQ(fb.name, QLatin1String(expected[i].name)) << i;
        ASSERT_EQ(fb.displays.size(), expected[i].displays.size()) << expected[i].name;
        for (size_t d = 0; d < fb.displays.size(); ++d) {
            EXPECT_EQ(fb.displays[d].vendorId, expected[i].displays[d].vendorId) << expected[i].name;
            EXPECT_EQ(fb.displays[d].productId, expected[i].displays[d].productId) << expected[i].name;
            EXPECT_EQ(fb.displays[d].serialNumber, expected[i].displays[d].serialNumber) << expected[i].name;
        }
    }
}

TEST_F(SysfsFramebufferI2CTest, NoDrmDirectoryMeansNoList) {
    test::FixtureTree empty;
    SysfsFramebufferI2C fbi2c(empty.root(), dev.root(), io.io());
    EXPECT_FALSE(fbi2c.framebuffers().has_value());
}

TEST_F(SysfsFramebufferI2CTest, BusesInOrderWithoutDuplicates) {
    const struct {
        const char* connector;
        std::optional<std::vector<int>> adapters;
    } cases[] = {
        {"card0-DP-1", std::vector<int>{7}},
        {"card0-DP-2", std::vector<int>{5, 6}},  // ddc link first, its twin child dropped
        {"card0-DP-10", std::vector<int>{9, 12}},
        {"card0-HDMI-A-1", std::vector<int>{3}},
        {"card0-HDMI-A-2", std::vector<int>{}},  // disconnected: nothing can answer
        {"card1-VGA-1", std::vector<int>{20}},
        {"card0-DP-3", std::nullopt},  // no such connector
        {"card0", std::nullopt},       // the card is not a connector
        {"card0-DP-1/../card0-HDMI-A-1", std::nullopt},
        {"", std::nullopt},
    };
    auto fbi2c = adapter();
    for (const auto& c : cases) {
        const Framebuffer fb = named(c.connector);
        EXPECT_EQ(fbi2c.adapterNumbers(fb.name), c.adapters) << c.connector;
        const auto count = fbi2c.i2cBusCount(fb);
        if (c.adapters)
            EXPECT_EQ(count, std::optional<uint32_t>(uint32_t(c.adapters->size()))) << c.connector;
        else
            EXPECT_FALSE(count.has_value()) << c.connector;
    }
}

TEST_F(SysfsFramebufferI2CTest, SendsOneRdwrMessageToTheSevenBitAddress) {
    auto fbi2c = adapter();
    EXPECT_TRUE(fbi2c.send(named("card0-DP-2"), 1, 0x6E, kFrame));

    ASSERT_EQ(io.opened, std::vector<QByteArray>{devPath(6)});
    ASSERT_EQ(io.rdwrMessageCounts, std::vector<int>{1});
    ASSERT_EQ(io.rdwr.size(), 1u);
    EXPECT_EQ(io.rdwr[0].addr, 0x37);
    EXPECT_EQ(io.rdwr[0].flags, 0);  // a write
    EXPECT_EQ(io.rdwr[0].bytes, kFrame);
    EXPECT_TRUE(io.slaves.empty());
    EXPECT_TRUE(io.writes.empty());
    EXPECT_EQ(io.closed, std::vector<int>{io.rdwr[0].fd});
}

TEST_F(SysfsFramebufferI2CTest, RefusedSendsOpenNothing) {
    const struct {
        const char* connector;
        uint32_t bus;
    } cases[] = {
        {"card0-DP-1", 1},      // one bus only
        {"card0-HDMI-A-2", 0},  // disconnected
        {"card0-DP-3", 0},      // unknown
    };
    auto fbi2c = adapter();
    for (const auto& c : cases)
        EXPECT_FALSE(fbi2c.send(named(c.connector), c.bus, 0x6E, kFrame)) << c.connector;
    EXPECT_TRUE(io.opened.empty());
}

TEST_F(SysfsFramebufferI2CTest, FallsBackToPlainWriteOnlyWhenRdwrIsUnsupported) {
    const struct {
        const char* what;
        int rdwrErrno;
        int slaveErrno;
        std::optional<long> writeResult;
        bool expectFallback;
        bool expected;
    } cases[] = {
        {"EINVAL", EINVAL, 0, std::nullopt, true, true},
        {"ENOTTY", ENOTTY, 0, std::nullopt, true, true},
        {"EOPNOTSUPP", EOPNOTSUPP, 0, std::nullopt, true, true},
        {"no acknowledge is a real failure", EREMOTEIO, 0, std::nullopt, false, false},
        {"timeout is a real failure", ETIMEDOUT, 0, std::nullopt, false, false},
        {"slave address refused", ENOTTY, EBUSY, std::nullopt, true, false},
        {"short write", ENOTTY, 0, 3L, true, false},
        {"write error", ENOTTY, 0, -1L, true, false},
    };
    for (const auto& c : cases) {
        FakeIo fake;
        fake.rdwrErrno = c.rdwrErrno;
        fake.slaveErrno = c.slaveErrno;
        fake.writeResult = c.writeResult;
        SysfsFramebufferI2C fbi2c(sys.root(), dev.root(), fake.io());

        EXPECT_EQ(fbi2c.send(named("card0-HDMI-A-1"), 0, 0x6E, kFrame), c.expected) << c.what;
        EXPECT_EQ(fake.rdwr.size(), 1u) << c.what;
        if (c.expectFallback) {
            EXPECT_EQ(fake.slaves, std::vector<uintptr_t>{0x37}) << c.what;
            if (!c.slaveErrno) {
                EXPECT_EQ(fake.writes, std::vector<std::vector<uint8_t>>{kFrame}) << c.what;
            }
        } else {
            EXPECT_TRUE(fake.slaves.empty()) << c.what;
            EXPECT_TRUE(fake.writes.empty()) << c.what;
        }
        EXPECT_EQ(fake.closed.size(), 1u) << c.what << ": the device is closed on every path";
    }
}

TEST_F(SysfsFramebufferI2CTest, KeepsFiftyMillisecondsBetweenMessagesOnOneBus) {
    auto fbi2c = adapter();
    const Framebuffer dp1 = named("card0-DP-1");       // i2c-7
    const Framebuffer hdmi = named("card0-HDMI-A-1");  // i2c-3

    EXPECT_TRUE(fbi2c.send(dp1, 0, 0x6E, kFrame));
    EXPECT_TRUE(fbi2c.send(hdmi, 0, 0x6E, kFrame));  // another bus: no wait
    EXPECT_TRUE(io.sleeps.empty());

    io.advance(20ms);
    EXPECT_TRUE(fbi2c.send(dp1, 0, 0x6E, kFrame));  // 30 ms short
    ASSERT_EQ(io.sleeps.size(), 1u);
    EXPECT_EQ(io.sleeps[0], SteadyClock::duration(30ms));

    io.advance(50ms);
    EXPECT_TRUE(fbi2c.send(dp1, 0, 0x6E, kFrame));  // exactly due
    io.advance(400ms);
    EXPECT_TRUE(fbi2c.send(dp1, 0, 0x6E, kFrame));
    EXPECT_EQ(io.sleeps.size(), 1u);

    // A failed transaction still occupied the bus.
    io.rdwrErrno = EREMOTEIO;
    EXPECT_FALSE(fbi2c.send(hdmi, 0, 0x6E, kFrame));
    io.rdwrErrno = 0;
    EXPECT_TRUE(fbi2c.send(hdmi, 0, 0x6E, kFrame));
    ASSERT_EQ(io.sleeps.size(), 2u);
    EXPECT_EQ(io.sleeps[1], SteadyClock::duration(50ms));
}

TEST_F(SysfsFramebufferI2CTest, ConcurrentSendsOnOneBusNeverOverlap) {
    io.realDelay = true;
    auto fbi2c = adapter();
    constexpr int kThreads = 4, kSendsEach = 5;
    std::vector<std::thread> threads;
    std::atomic<int> accepted{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kSendsEach; ++i)
                if (fbi2c.send(named("card0-DP-1"), 0, 0x6E, kFrame)) ++accepted;
        });
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(accepted, kThreads * kSendsEach);
    EXPECT_EQ(io.maxInFlight, 1);
    // The fake clock only moves while sleeping: every message after the first waited the full spacing.
    ASSERT_EQ(io.sleeps.size(), size_t(kThreads * kSendsEach - 1));
    for (auto d : io.sleeps) EXPECT_EQ(d, SteadyClock::duration(50ms));
}

TEST_F(SysfsFramebufferI2CTest, PermissionProblemIsExplainedOnce) {
    io.openErrno[devPath(7)] = EACCES;
    io.openErrno[devPath(3)] = EPERM;
    auto fbi2c = adapter();

    testing::internal::CaptureStdout();
    EXPECT_FALSE(fbi2c.send(named("card0-DP-1"), 0, 0x6E, kFrame));
    EXPECT_FALSE(fbi2c.send(named("card0-HDMI-A-1"), 0, 0x6E, kFrame));
    EXPECT_FALSE(fbi2c.send(named("card0-DP-1"), 0, 0x6E, kFrame));
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());

    EXPECT_EQ(out.count(QLatin1Char('\n')), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("no permission to open"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("60-dovra-i2c.rules")));
    EXPECT_TRUE(out.contains(QLatin1String("i2c group")));
    EXPECT_TRUE(out.contains(QLatin1String("modprobe i2c-dev")));
    EXPECT_TRUE(io.rdwr.empty());
    EXPECT_TRUE(io.sleeps.empty()) << "a bus never opened is not held up";
}

// The real system calls against a dev root without i2c adapters.
TEST_F(SysfsFramebufferI2CTest, RealDeviceNodesThatAreNotAdapters) {
    SysfsFramebufferI2C fbi2c(sys.root(), dev.root());
    // i2c-7 missing; i2c-3 a regular file, which refuses both ioctls.
    dev.write(QStringLiteral("i2c-3"), "");

    testing::internal::CaptureStdout();
    EXPECT_FALSE(fbi2c.send(named("card0-DP-1"), 0, 0x6E, kFrame));
    EXPECT_FALSE(fbi2c.send(named("card0-DP-1"), 0, 0x6E, kFrame));
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_LE(out.count(QLatin1Char('\n')), 1) << out.toStdString();

    EXPECT_FALSE(fbi2c.send(named("card0-HDMI-A-1"), 0, 0x6E, kFrame));
    EXPECT_EQ(dev.read(QStringLiteral("i2c-3")), QByteArray()) << "nothing written to a plain file";
}

}  // namespace
