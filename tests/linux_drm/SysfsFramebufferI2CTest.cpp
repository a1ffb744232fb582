/*
 * Exercises SysfsFramebufferI2C against a fake /sys/class/drm tree and scripted system calls.
 * buildDrmTree lays out connectors on two cards, showing the different ways sysfs exposes a
 * connector's I2C buses. FakeIo hands the adapter open, ioctl, close, clock and sleep functions;
 * they record what they are asked under one mutex, fail on request, and use a clock that moves
 * only through advance or the adapter's own sleeps. The tests cover listing, bus numbering, the
 * single I2C_RDWR write, capability checks, 50 ms spacing per bus, serialization across threads,
 * one-time diagnostics and cancellation. A final group drives DisplayManager and DDCService to
 * check that each display reaches only its own bus.
 */
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

#include "FixtureTree.h"
#include "display/DDCService.h"
#include "display/DisplayManager.h"
#include "fakes/FakePlatform.h"
#include "platform/linux/SysfsFramebufferI2C.h"
#include "support/EventLoop.h"

using namespace dovra;
using namespace std::chrono_literals;
using Framebuffer = FramebufferI2C::Framebuffer;
using SteadyClock = SysfsFramebufferI2C::SteadyClock;

namespace {

// These bytes are handed to send unchanged; the tests only check that they reach I2C_RDWR as
// given, never what they mean.
const std::vector<uint8_t> kFrame = {0x51, 0x84, 0x03, 0x10, 0x00, 0x32, 0x9A};

// A /sys/class/drm as a GPU with five connectors shows it.
void buildDrmTree(const test::FixtureTree& sys) {
    // Non-connector entries (the card directory, a render node, a version file) lie beside the
    // connectors and must not be listed.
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
    // The link targets in this tree are never created, so an adapter number can only come from the
    // target's name. Here it is 5, the same as the i2c-5 child, which must then be dropped as a
    // duplicate.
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
    // The ddc link is present, yet the disconnected status alone must leave this connector with no
    // buses and no display.
    sys.write(drm + "card0-HDMI-A-2/status", "disconnected\n");
    sys.symlink(drm + "card0-HDMI-A-2/ddc", "../../../i2c-4");

    // Garbage where the EDID should be, on a second card.
    sys.write(drm + "card1-VGA-1/edid", "not an edid");
    sys.write(drm + "card1-VGA-1/status", "connected\n");
    sys.symlink(drm + "card1-VGA-1/ddc", "../../../i2c-20");
}

// Scripted system calls: records what send() does and fails where told.
struct FakeIo {
    // One i2c_msg from an I2C_RDWR call, with its buffer copied out and tagged with the descriptor
    // it went to.
    struct Message {
        int fd;
        uint16_t addr;
        uint16_t flags;
        std::vector<uint8_t> bytes;
    };

    // Guards every field, since the lambdas run on whichever thread calls the adapter; tests read
    // fields without it only once no other thread runs.
    std::mutex mutex;
    std::map<QByteArray, int> openErrno;  // path -> errno of a refused open
    // A nonzero value fails I2C_RDWR with this errno, but only after the messages are recorded, so
    // a refused transaction still shows what was tried.
    int rdwrErrno = 0;
    int funcsErrno = 0;
    unsigned long functions = I2C_FUNC_I2C | I2C_FUNC_SMBUS_EMUL;  // what I2C_FUNCS reports
    // Descriptors count up from 100 and never repeat within one FakeIo, so entries in rdwr and
    // closed can be matched to a particular open.
    int nextFd = 100;

    std::vector<QByteArray> opened;
    std::vector<int> closed;
    std::vector<Message> rdwr;
    // Holds one entry per I2C_RDWR call with its message count, while rdwr holds one entry per
    // message.
    std::vector<int> rdwrMessageCounts;
    std::vector<unsigned long> requests;  // every ioctl, in order
    // Starts at the clock's epoch and moves only through advance and sleepFor, never by itself.
    SteadyClock::time_point now{};
    std::vector<SteadyClock::duration> sleeps;
    std::map<int, int> openPerFd;
    // inFlight counts descriptors opened and not yet closed, and maxInFlight keeps the peak. A
    // peak of 1 after concurrent sends means transactions never overlapped.
    int inFlight = 0;
    int maxInFlight = 0;
    bool realDelay = false;  // let other threads run inside a transaction

    void advance(SteadyClock::duration d) {
        std::lock_guard lock(mutex);
        now += d;
    }

    // Each lambda captures this, so the returned Io must not outlive the FakeIo it came from.
    SysfsFramebufferI2C::Io io() {
        SysfsFramebufferI2C::Io io;
        io.open = [this](const QByteArray& path) {
            std::lock_guard lock(mutex);
            // A refused open returns -1 with errno set, as open(2) does, and counts neither in
            // opened nor in inFlight.
            if (auto it = openErrno.find(path); it != openErrno.end()) {
                errno = it->second;
                return -1;
            }
            opened.push_back(path);
            maxInFlight = std::max(maxInFlight, ++inFlight);
            return nextFd++;
        };
        io.ioctl = [this](int fd, unsigned long request, void* arg) {
            // The real delay runs before the lock is taken, leaving other threads free to enter
            // the fake. An adapter that let two transactions overlap would then push maxInFlight
            // above 1.
            if (realDelay) std::this_thread::sleep_for(200us);
            std::lock_guard lock(mutex);
            requests.push_back(request);
            if (request == I2C_FUNCS) {
                if (funcsErrno) {
                    errno = funcsErrno;
                    return -1;
                }
                *static_cast<unsigned long*>(arg) = functions;
                return 0;
            }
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
            // Any other request fails with ENOTTY, as on a device that is not an I2C adapter.
            errno = ENOTTY;
            return -1;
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
            // The fake clock jumps by exactly the requested time, so the wait is over when
            // sleepFor returns; sleeps keeps each request in order.
            now += d;
        };
        return io;
    }
};

// Each test gets a fresh tree from buildDrmTree, a dev root that starts empty, and its own FakeIo.
// With no nodes under dev, only FakeIo's open decides whether a bus opens.
class SysfsFramebufferI2CTest : public ::testing::Test {
protected:
    SysfsFramebufferI2CTest() { buildDrmTree(sys); }

    // Makes a new adapter on each call, all wired to this fixture's FakeIo, so they share its
    // records and clock.
    SysfsFramebufferI2C adapter() { return SysfsFramebufferI2C(sys.root(), dev.root(), io.io()); }
    // Builds the /dev/i2c-N path under the fake dev root, in the encoded byte form that FakeIo's
    // open receives.
    QByteArray devPath(int adapterNumber) const {
        return QFile::encodeName(dev.path(QStringLiteral("i2c-%1").arg(adapterNumber)));
    }

    test::FixtureTree sys;
    test::FixtureTree dev;
    FakeIo io;
};

// A framebuffer carrying only a connector name; its second member stays default.
Framebuffer named(const char* name) { return {QString::fromLatin1(name), {}}; }

// Expects only the six connector directories, ordered by connectorNameLess (DP-10 after DP-2,
// card1 after card0). Each has one display when connected and none when not.
TEST_F(SysfsFramebufferI2CTest, ListsConnectorsWithTheirDisplays) {
    auto fbi2c = adapter();
    const auto list = fbi2c.framebuffers();
    ASSERT_TRUE(list.has_value());

    struct Expected {
        const char* name;
        std::vector<FramebufferI2C::AttachedDisplay> displays;
    };
    const QByteArray dell = test::readEdidFixture("dell-e2219hn.bin");
    const QByteArray aoc = test::readEdidFixture("aoc-24g2w1g4.bin");
    ASSERT_EQ(dell.size(), 256) << "the whole EDID, extension block included";
    const std::vector<Expected> expected = {
        {"card0-DP-1", {{0x10AC, 8201, 16843009, dell}}},
        {"card0-DP-2", {{0, 0, 0, {}}}},   // connected, empty edid: a monitor of unknown numbers
        {"card0-DP-10", {{0, 0, 0, {}}}},  // connected, no edid file
        {"card0-HDMI-A-1", {{0x05E3, 9218, 14550, aoc}}},
        {"card0-HDMI-A-2", {}},                       // disconnected
        {"card1-VGA-1", {{0, 0, 0, "not an edid"}}},  // unparsable edid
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
            EXPECT_EQ(fb.displays[d].edid, expected[i].displays[d].edid) << expected[i].name;
        }
    }
}

// With no class/drm under the root the result is nullopt, not an empty list.
TEST_F(SysfsFramebufferI2CTest, NoDrmDirectoryMeansNoList) {
    test::FixtureTree empty;
    SysfsFramebufferI2C fbi2c(empty.root(), dev.root(), io.io());
    EXPECT_FALSE(fbi2c.framebuffers().has_value());
}

// adapterNumbers lists bus numbers in the order send indexes them, and i2cBusCount must agree with
// its size. Any name that is not an existing connector directory gets nullopt from both, including
// a path through ".." that would lead to a real connector.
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

// Bus index 1 of card0-DP-2 is adapter 6, because its list is [5, 6]. The address 0x6E goes out as
// 0x37 (0x6E >> 1) in a single write message after one I2C_FUNCS query, and the one descriptor
// opened is closed.
TEST_F(SysfsFramebufferI2CTest, SendsOneRdwrMessageToTheSevenBitAddress) {
    auto fbi2c = adapter();
    EXPECT_TRUE(fbi2c.send(named("card0-DP-2"), 1, 0x6E, kFrame));

    ASSERT_EQ(io.opened, std::vector<QByteArray>{devPath(6)});
    ASSERT_EQ(io.rdwrMessageCounts, std::vector<int>{1});
    ASSERT_EQ(io.rdwr.size(), 1u);
    EXPECT_EQ(io.rdwr[0].addr, 0x37);
    EXPECT_EQ(io.rdwr[0].flags, 0);  // a write
    EXPECT_EQ(io.rdwr[0].bytes, kFrame);
    EXPECT_EQ(io.requests, (std::vector<unsigned long>{I2C_FUNCS, I2C_RDWR}));
    EXPECT_EQ(io.closed, std::vector<int>{io.rdwr[0].fd});
}

// Each refusal follows from sysfs alone: DP-1 has one bus, so index 1 is past the end; HDMI-A-2 is
// disconnected with no buses; and DP-3 does not exist. No device is opened.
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

// Only an adapter that reports I2C_FUNC_I2C gets the frame. SMBus emulation alone or a failed
// I2C_FUNCS stops before I2C_RDWR, and a refused or unacknowledged I2C_RDWR makes send fail with
// no further ioctl.
TEST_F(SysfsFramebufferI2CTest, OnlyAPlainI2CMessageCarriesDDC) {
    const struct {
        const char* what;
        unsigned long functions;
        int funcsErrno;
        int rdwrErrno;
        std::vector<unsigned long> requests;
        bool expected;
    } cases[] = {
        {"plain I2C", I2C_FUNC_I2C, 0, 0, {I2C_FUNCS, I2C_RDWR}, true},
        {"SMBus only: nothing is sent", I2C_FUNC_SMBUS_EMUL, 0, 0, {I2C_FUNCS}, false},
        {"not an adapter", 0, ENOTTY, 0, {I2C_FUNCS}, false},
        // No second way: write() needs the same adapter capability as I2C_RDWR.
        {"I2C_RDWR refused", I2C_FUNC_I2C, 0, EINVAL, {I2C_FUNCS, I2C_RDWR}, false},
        {"no acknowledge", I2C_FUNC_I2C, 0, EREMOTEIO, {I2C_FUNCS, I2C_RDWR}, false},
    };
    for (const auto& c : cases) {
        // A fresh FakeIo and adapter for each row keep recorded calls and printed reports from
        // carrying over between rows.
        FakeIo fake;
        fake.functions = c.functions;
        fake.funcsErrno = c.funcsErrno;
        fake.rdwrErrno = c.rdwrErrno;
        SysfsFramebufferI2C fbi2c(sys.root(), dev.root(), fake.io());

        testing::internal::CaptureStdout();
        EXPECT_EQ(fbi2c.send(named("card0-HDMI-A-1"), 0, 0x6E, kFrame), c.expected) << c.what;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(fake.requests, c.requests) << c.what;
        EXPECT_EQ(fake.closed.size(), 1u) << c.what << ": the device is closed on every path";
    }
}

// Three sends on i2c-3 and then one on i2c-7 yield exactly two lines, one per node, so the report
// is given once per node and not once per call.
TEST_F(SysfsFramebufferI2CTest, SMBusOnlyAdapterIsReportedOncePerAdapter) {
    io.functions = I2C_FUNC_SMBUS_EMUL;
    auto fbi2c = adapter();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(fbi2c.send(named("card0-HDMI-A-1"), 0, 0x6E, kFrame));
    EXPECT_FALSE(fbi2c.send(named("card0-DP-1"), 0, 0x6E, kFrame));
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());

    const QString expected = QStringLiteral("DDC/CI: %1 is an SMBus-only adapter and cannot carry DDC/CI.\n");
    EXPECT_EQ(out, expected.arg(QString::fromLocal8Bit(devPath(3))) +
                       expected.arg(QString::fromLocal8Bit(devPath(7))));
    EXPECT_TRUE(io.rdwr.empty());
    EXPECT_TRUE(io.sleeps.empty()) << "no message went out, so no spacing is owed";
}

// Spacing is kept per bus from that bus's previous message. DP-1 goes at t=0, and HDMI also goes
// at t=0 on another bus without waiting. After advancing 20 ms, the next DP-1 send sleeps 50 − 20
// = 30 ms and goes at t=50. Advancing 50 ms reaches t=100, exactly due, so there is no sleep, and
// none 400 ms later either.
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
    // This send comes at the same fake instant as the failed one, so the full 50 ms is owed.
    EXPECT_TRUE(fbi2c.send(hdmi, 0, 0x6E, kFrame));
    ASSERT_EQ(io.sleeps.size(), 2u);
    EXPECT_EQ(io.sleeps[1], SteadyClock::duration(50ms));
}

// Four threads each send five frames to i2c-7, with a real 200 µs delay inside every ioctl. All 20
// must be accepted, and a peak of one open descriptor shows that the adapter let no two
// transactions overlap.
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

// EACCES on i2c-7 and EPERM on i2c-3 still give one line across three failed sends: within one
// adapter the explanation appears once, not once per node or attempt. The line must name a udev
// rules file and modprobe i2c-dev.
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
    EXPECT_FALSE(out.contains(QLatin1String("i2c group"))) << "a group that may not exist";
    EXPECT_TRUE(out.contains(QLatin1String("modprobe i2c-dev")));
    EXPECT_TRUE(io.rdwr.empty());
    EXPECT_TRUE(io.sleeps.empty()) << "a bus never opened is not held up";
}

// Whether a bus can carry DDC/CI is asked at every display refresh: the device
// is opened and asked for its functions, and nothing goes out on the wire.
TEST_F(SysfsFramebufferI2CTest, CanOpenBusAsksTheDeviceAndSendsNothing) {
    // opened is the adapter whose node each of the two calls should open; line is text expected
    // once in the output.
    const struct {
        const char* what;
        const char* connector;
        uint32_t bus;
        int openErrno;
        unsigned long functions;
        bool expected;
        std::optional<int> opened;  // the adapter opened, if any
        const char* line;           // printed, if anything
    } cases[] = {
        {"plain I2C", "card0-HDMI-A-1", 0, 0, I2C_FUNC_I2C, true, 3, nullptr},
        {"the second bus", "card0-DP-2", 1, 0, I2C_FUNC_I2C, true, 6, nullptr},
        {"SMBus only", "card0-HDMI-A-1", 0, 0, I2C_FUNC_SMBUS_EMUL, false, 3, "is an SMBus-only adapter"},
        {"no permission", "card0-HDMI-A-1", 0, EACCES, I2C_FUNC_I2C, false, std::nullopt,
         "no permission to open"},
        {"no device node", "card0-HDMI-A-1", 0, ENOENT, I2C_FUNC_I2C, false, std::nullopt, "does not exist"},
        {"no such bus", "card0-DP-1", 1, 0, I2C_FUNC_I2C, false, std::nullopt, nullptr},
        {"disconnected", "card0-HDMI-A-2", 0, 0, I2C_FUNC_I2C, false, std::nullopt, nullptr},
        {"no such connector", "card0-DP-3", 0, 0, I2C_FUNC_I2C, false, std::nullopt, nullptr},
    };
    // The question is asked twice per row. A node that opens is opened both times, so the answer
    // is not cached, while any explanatory line appears only once.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeIo fake;
        fake.functions = c.functions;
        // Only i2c-3 is ever refused, so the permission and missing-node rows use HDMI-A-1, whose
        // bus it is.
        if (c.openErrno) fake.openErrno[devPath(3)] = c.openErrno;
        SysfsFramebufferI2C fbi2c(sys.root(), dev.root(), fake.io());
        testing::internal::CaptureStdout();
        EXPECT_EQ(fbi2c.canOpenBus(named(c.connector), c.bus), c.expected);
        EXPECT_EQ(fbi2c.canOpenBus(named(c.connector), c.bus), c.expected) << "asked anew";
        const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
        if (c.line) {
            EXPECT_EQ(out.count(QLatin1Char('\n')), 1) << "once: " << out.toStdString();
            EXPECT_TRUE(out.contains(QLatin1String(c.line))) << out.toStdString();
            EXPECT_TRUE(out.contains(QString::fromLocal8Bit(devPath(3))))
                << "names the node: " << out.toStdString();
        } else {
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        }
        if (c.opened)
            EXPECT_EQ(fake.opened, std::vector<QByteArray>(2, devPath(*c.opened)));
        else
            EXPECT_TRUE(fake.opened.empty());
        EXPECT_EQ(fake.closed.size(), fake.opened.size()) << "closed on every path";
        EXPECT_TRUE(fake.rdwr.empty());
        EXPECT_TRUE(fake.sleeps.empty());
    }
}

// A quit that comes while a frame waits for the bus: the frame stays home.
TEST_F(SysfsFramebufferI2CTest, AFrameAbandonedDuringTheWaitForTheBusIsNotSent) {
    std::atomic_bool quit{false};
    SysfsFramebufferI2C::Io waitingIo = io.io();
    // The original sleepFor is copied into the capture before the member is replaced, so the
    // wrapper calls the fake rather than itself. It raises quit when the wait ends. The first send
    // finds the bus free and never sleeps; the second has to wait, then finds quit set and returns
    // false without writing.
    waitingIo.sleepFor = [&quit, sleep = waitingIo.sleepFor](SteadyClock::duration d) {
        sleep(d);
        quit = true;
    };
    SysfsFramebufferI2C fbi2c(sys.root(), dev.root(), waitingIo);
    const Framebuffer dp1 = named("card0-DP-1");
    EXPECT_TRUE(fbi2c.send(dp1, 0, 0x6E, kFrame, &quit));
    EXPECT_FALSE(fbi2c.send(dp1, 0, 0x6E, kFrame, &quit));
    EXPECT_EQ(io.sleeps.size(), 1u) << "it did wait";
    EXPECT_EQ(io.rdwr.size(), 1u) << "only the frame before the quit";
    EXPECT_EQ(io.closed.size(), io.opened.size());
}

// The real system calls against a dev root without i2c adapters.
TEST_F(SysfsFramebufferI2CTest, RealDeviceNodesThatAreNotAdapters) {
    SysfsFramebufferI2C fbi2c(sys.root(), dev.root());
    // i2c-7 missing; i2c-3 a regular file, which refuses both ioctls.
    dev.write(QStringLiteral("i2c-3"), "");

    // Two sends to the missing i2c-7 may print at most one line between them.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(fbi2c.send(named("card0-DP-1"), 0, 0x6E, kFrame));
    EXPECT_FALSE(fbi2c.send(named("card0-DP-1"), 0, 0x6E, kFrame));
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_LE(out.count(QLatin1Char('\n')), 1) << out.toStdString();

    // send must give up on the regular file, and the read below shows that it stayed empty.
    EXPECT_FALSE(fbi2c.send(named("card0-HDMI-A-1"), 0, 0x6E, kFrame));
    EXPECT_EQ(dev.read(QStringLiteral("i2c-3")), QByteArray()) << "nothing written to a plain file";
}

}  // namespace

namespace {

// Two monitors of one model (the same EDID, serial 0x01010101 included) and two
// whose EDIDs cannot be read, written through the DDC/CI service: each write
// must reach its own monitor's bus or none at all.
// A monitor whose bus is there but may not be opened is listed without DDC/CI,
// with one line on how to grant access; the refresh after access is granted
// lists it with DDC/CI.
TEST(DDCThroughSysfs, AMonitorIsListedWithDDCOnceItsBusCanBeOpened) {
    test::FixtureTree sys;
    test::FixtureTree dev;
    const QByteArray dell = test::readEdidFixture("dell-e2219hn.bin");
    sys.write(QStringLiteral("class/drm/card0-DP-1/status"), "connected\n");
    sys.write(QStringLiteral("class/drm/card0-DP-1/edid"), dell);
    sys.mkdir(QStringLiteral("class/drm/card0-DP-1/i2c-7"));
    const QByteArray node = QFile::encodeName(dev.path(QStringLiteral("i2c-7")));

    // The adapter under test is installed in the fake platform, and the fake display services
    // report one display with the Dell EDID under the name DP-1.
    test::FakePlatform platform;
    FakeIo io;
    io.openErrno[node] = EACCES;
    platform.context().platform().framebufferI2C =
        std::make_unique<SysfsFramebufferI2C>(sys.root(), dev.root(), io.io());
    platform.displayServices->displays = {{11, 0, 0, 0, false, dell, "DP-1"}};
    DisplayManager& manager = DisplayManager::shared();

    // Two refreshes run with the node refused: supportsDDC stays false both times, and the
    // permission line is printed once across them.
    testing::internal::CaptureStdout();
    test::await(manager.refreshDisplays());
    ASSERT_EQ(manager.displays().size(), 1u);
    EXPECT_FALSE(manager.displays()[0].supportsDDC);
    test::await(manager.refreshDisplays());
    EXPECT_FALSE(manager.displays()[0].supportsDDC);
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(out.count(QLatin1Char('\n')), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("no permission to open ") + QString::fromLocal8Bit(node)))
        << out.toStdString();

    io.openErrno.clear();  // the udev rule is in place and the user logged in again
    // The same adapter object now opens the node and reports DDC/CI, so the earlier refusals were
    // not kept as a final answer.
    test::await(manager.refreshDisplays());
    EXPECT_TRUE(manager.displays()[0].supportsDDC);
    EXPECT_TRUE(io.rdwr.empty()) << "a refresh sends nothing";
}

// Five connectors own one adapter each; DP-1 and DP-2 hold the same Dell EDID, and both HDMI
// connectors have empty EDIDs. The six reported displays use output names such as HDMI-1, not
// connector names.
TEST(DDCThroughSysfs, EachMonitorGetsItsOwnBusOrNone) {
    test::FixtureTree sys;
    test::FixtureTree dev;
    const QString drm = QStringLiteral("class/drm/");
    const QByteArray dell = test::readEdidFixture("dell-e2219hn.bin");
    const QByteArray aoc = test::readEdidFixture("aoc-24g2w1g4.bin");
    const struct {
        const char* connector;
        QByteArray edid;
        int adapter;
    } connectors[] = {
        {"card0-DP-1", dell, 7},   {"card0-DP-2", dell, 8},   {"card0-DP-3", aoc, 9},
        {"card0-HDMI-A-1", {}, 3}, {"card0-HDMI-A-2", {}, 4},
    };
    for (const auto& c : connectors) {
        const QString dir = drm + QLatin1String(c.connector);
        sys.write(dir + "/status", "connected\n");
        sys.write(dir + "/edid", c.edid);
        sys.mkdir(dir + QStringLiteral("/i2c-%1").arg(c.adapter));
    }

    test::FakePlatform platform;
    FakeIo io;
    platform.context().platform().framebufferI2C =
        std::make_unique<SysfsFramebufferI2C>(sys.root(), dev.root(), io.io());
    platform.displayServices->displays = {
        {11, 0, 0, 0, false, dell, "DP-1"}, {12, 0, 0, 0, false, dell, "DP-2"},
        {13, 0, 0, 0, false, aoc, "DP-3"},  {14, 0, 0, 0, false, {}, "HDMI-1"},
        {15, 0, 0, 0, false, {}, "HDMI-2"}, {16, 0, 0, 0, false, dell, "DP-1-1"},
    };
    // The EDID alone cannot tell displays 11 and 12 apart, yet each must open its own adapter, 7
    // or 8. HDMI-1 and HDMI-2 have no EDID to match, and DP-1-1 shares the Dell EDID with two
    // connectors, so those three writes must open nothing.
    const struct {
        DisplayId display;
        std::optional<int> adapter;  // none: refused, so the caller dims it by gamma
    } cases[] = {
        {12, 8}, {11, 7}, {13, 9}, {14, std::nullopt}, {15, std::nullopt}, {16, std::nullopt},
    };
    DDCService ddc;
    testing::internal::CaptureStdout();
    for (const auto& c : cases) {
        const size_t openedBefore = io.opened.size();
        bool written = true;
        try {
            // A refused write shows up as a DDCError of kind communicationFailed, which the catch
            // turns into written = false.
            ddc.writeVCP(c.display, DDCService::VCPCode::brightness, 50);
        } catch (const DDCService::DDCError& e) {
            EXPECT_EQ(e.kind(), DDCService::DDCError::Kind::communicationFailed);
            written = false;
        }
        EXPECT_EQ(written, c.adapter.has_value()) << "display " << c.display;
        const std::vector<QByteArray> opened(io.opened.begin() + long(openedBefore), io.opened.end());
        if (c.adapter)
            EXPECT_EQ(opened, std::vector<QByteArray>{QFile::encodeName(
                                  dev.path(QStringLiteral("i2c-%1").arg(*c.adapter)))})
                << "display " << c.display;
        else
            EXPECT_TRUE(opened.empty()) << "display " << c.display;
    }
    // Each refused display prints exactly one line naming it, three in all; the DP-1-1 line lists
    // both candidate connectors.
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(out.count(QLatin1Char('\n')), 3) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("display HDMI-1: its EDID cannot be read"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("display HDMI-2: its EDID cannot be read"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("display DP-1-1: the connectors card0-DP-1, card0-DP-2")))
        << out.toStdString();
}

}  // namespace
