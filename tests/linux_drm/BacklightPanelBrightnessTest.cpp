/*
 * Tests BacklightPanelBrightness over fake sysfs trees that addDevice builds under a FixtureTree
 * root. The tests cover which backlight device is chosen by type and connector state, how a level
 * in 0..1 is scaled to the device's maximum and written, when a write is refused, and how the
 * current level is read back. They also cover how the session setter and the brightness file share
 * a write. Each test passes its own setter lambda, which records the device and raw value, returns
 * false for "no bus", and answers through done at once or later. The last test calls the real
 * logind setter and skips without a system bus.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "FixtureTree.h"
#include "support/EventLoop.h"
#include "platform/linux/BacklightPanelBrightness.h"

using namespace dovra;

namespace {

// How a device's `device` link resolves. None points at a plain GPU folder with no `enabled` file;
// Enabled and Disabled point at a DRM connector whose `enabled` file says so.
enum class Connector { None, Enabled, Disabled };

// One backlight to create. Connector and maximum default to none and 255, so most cases give only
// a name and a type.
struct Device {
    const char* name;
    const char* type;
    Connector connector = Connector::None;
    const char* maxBrightness = "255";
};

// <root>/class/backlight/<name> with its `device` link to a DRM connector when there is one.
void addDevice(const test::FixtureTree& sys, const Device& d) {
    const QString dir = QStringLiteral("class/backlight/") + QLatin1String(d.name);
    sys.write(dir + "/type", QByteArray(d.type) + "\n");
    sys.write(dir + "/max_brightness", QByteArray(d.maxBrightness) + "\n");
    // Every device starts at 7, so a test can tell whether anything was written.
    sys.write(dir + "/brightness", "7\n");
    if (d.connector == Connector::None) {
        // A device whose parent is the GPU itself: no `enabled` to read.
        sys.mkdir(QStringLiteral("devices/pci0000:00/%1").arg(QLatin1String(d.name)));
        sys.symlink(dir + "/device",
                    QStringLiteral("../../../devices/pci0000:00/%1").arg(QLatin1String(d.name)));
        return;
    }
    // The connector folder is named after the device, so each device in one tree gets its own
    // connector.
    const QString connector = QStringLiteral("devices/card0/card0-eDP-%1").arg(QLatin1String(d.name));
    sys.write(connector + "/enabled", d.connector == Connector::Enabled ? "enabled\n" : "disabled\n");
    // Three levels up from class/backlight/<name> reaches the root.
    sys.symlink(dir + "/device", QStringLiteral("../../../") + connector);
}

// The cases fix a ranking. Firmware comes before platform, and platform before raw. Among raw
// devices, one on an enabled connector comes before one of unknown connector, and one on a
// disabled connector is never chosen. A type outside these three is never chosen. Within one rank,
// the smaller name wins.
TEST(BacklightPanelBrightness, ChoosesDeviceByType) {
    const struct {
        const char* what;
        std::vector<Device> devices;
        std::optional<QString> chosen;
    } cases[] = {
        {"firmware before raw",
         {{"intel_backlight", "raw", Connector::Enabled}, {"acpi_video0", "firmware"}},
         QStringLiteral("acpi_video0")},
        {"platform only", {{"thinkpad_screen", "platform"}}, QStringLiteral("thinkpad_screen")},
        {"none", {}, std::nullopt},
        {"platform before raw",
         {{"a_raw", "raw", Connector::Enabled}, {"z_platform", "platform"}},
         QStringLiteral("z_platform")},
        {"firmware before platform",
         {{"a_platform", "platform"}, {"z_firmware", "firmware"}},
         QStringLiteral("z_firmware")},
        {"raw on an enabled connector before raw of unknown connector",
         {{"a_unknown", "raw"}, {"b_enabled", "raw", Connector::Enabled}},
         QStringLiteral("b_enabled")},
        {"raw of unknown connector rather than a disabled one",
         {{"a_disabled", "raw", Connector::Disabled}, {"b_unknown", "raw"}},
         QStringLiteral("b_unknown")},
        {"a disabled panel is never driven", {{"nvidia_0", "raw", Connector::Disabled}}, std::nullopt},
        {"unknown type is not a panel", {{"odd", "keyboard"}}, std::nullopt},
        {"same type: first name", {{"b_fw", "firmware"}, {"a_fw", "firmware"}}, QStringLiteral("a_fw")},
    };
    for (const auto& c : cases) {
        test::FixtureTree sys;
        for (const auto& d : c.devices) addDevice(sys, d);
        BacklightPanelBrightness panel(sys.root(), {});
        EXPECT_EQ(panel.chosenDevice(), c.chosen) << c.what;
        // isAvailable follows whether any backlight folder exists, not whether one is chosen. The
        // disabled-panel and keyboard cases are available yet choose nothing, and every unchosen
        // case refuses setBrightness.
        EXPECT_EQ(panel.isAvailable(), !c.devices.empty()) << c.what;
        if (!c.chosen) {
            EXPECT_FALSE(panel.setBrightness(1, 0.5)) << c.what;
        }
    }
}

TEST(BacklightPanelBrightness, WritesLevelScaledToMaximum) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* type;
        const char* maxBrightness;
        double level;
        const char* written;
    } cases[] = {
        {"firmware", "255", 0.0, "0"},
        {"firmware", "255", 1.0, "255"},
        {"firmware", "255", 0.5, "128"},  // 127.5 rounds up
        {"firmware", "255", 1.7, "255"},
        {"firmware", "255", -0.2, "0"},
        {"firmware", "255", nan, "0"},
        {"firmware", "100", 0.333, "33"},
        {"firmware", "937", 0.5, "469"},
        {"firmware", "1", 0.49, "0"},
        {"platform", "96000", 0.25, "24000"},
        {"platform", "15", 0.0, "0"},
        // A raw backlight at 0 is dark: it keeps at least 1 and at least 1 % of its maximum.
        {"raw", "255", 0.0, "3"},
        {"raw", "255", nan, "3"},
        {"raw", "255", 0.01, "3"},
        {"raw", "255", 0.02, "5"},
        {"raw", "100", 0.0, "1"},
        {"raw", "7", 0.0, "1"},
        {"raw", "1", 0.0, "1"},
        {"raw", "96000", 0.0, "960"},
        {"raw", "96000", 0.5, "48000"},
        {"raw", "937", 0.0, "10"},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.type) + " " + c.maxBrightness + " " + std::to_string(c.level);
        test::FixtureTree sys;
        // Connector::None, so the choice never depends on an enabled file.
        addDevice(sys, {"backlight0", c.type, Connector::None, c.maxBrightness});
        BacklightPanelBrightness panel(sys.root(), {});
        EXPECT_TRUE(panel.setBrightness(1, c.level)) << what;
        // The written file holds the bare number with no trailing newline.
        EXPECT_EQ(sys.read(QStringLiteral("class/backlight/backlight0/brightness")), QByteArray(c.written))
            << what;
    }
}

// A maximum that is zero, negative, non-numeric or empty makes setBrightness return false before
// the session setter is ever called. The file keeps the 7 that addDevice wrote.
TEST(BacklightPanelBrightness, UnusableMaximumRefusesWithoutWriting) {
    for (const char* maxBrightness : {"0", "-5", "garbage", ""}) {
        test::FixtureTree sys;
        addDevice(sys, {"acpi_video0", "firmware", Connector::None, maxBrightness});
        int sessionCalls = 0;
        BacklightPanelBrightness panel(sys.root(), [&](const QString&, uint32_t, auto done) {
            ++sessionCalls;
            done(std::nullopt);
            return true;
        });
        EXPECT_FALSE(panel.setBrightness(1, 0.5)) << maxBrightness;
        EXPECT_EQ(sessionCalls, 0);
        EXPECT_EQ(sys.read(QStringLiteral("class/backlight/acpi_video0/brightness")), QByteArray("7\n"));
    }
}

// The level a panel without a recorded one starts from.
TEST(BacklightPanelBrightness, ReadsTheLevelOfTheChosenDevice) {
    // The level is brightness / max, clamped to 1: 51 / 255 = 0.2. A negative, unreadable or empty
    // brightness, or a maximum that is 0 or unreadable, gives nullopt.
    const struct {
        const char* maxBrightness;
        const char* brightness;
        std::optional<double> level;
    } cases[] = {
        {"255", "51\n", 0.2},        {"96000", "96000", 1.0},          {"255", "0", 0.0},
        {"255", "300", 1.0},  // above the maximum: full, not more
        {"255", "-3", std::nullopt}, {"255", "garbage", std::nullopt}, {"255", "", std::nullopt},
        {"0", "7", std::nullopt},    {"garbage", "7", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.maxBrightness) + " / " + c.brightness;
        test::FixtureTree sys;
        addDevice(sys, {"acpi_video0", "firmware", Connector::None, c.maxBrightness});
        // Overwrites the 7 from addDevice. Some values keep a trailing newline and some don't, so
        // both forms get read.
        sys.write(QStringLiteral("class/backlight/acpi_video0/brightness"), c.brightness);
        BacklightPanelBrightness panel(sys.root(), {});
        EXPECT_EQ(panel.brightness(1), c.level) << what;
    }
    test::FixtureTree none;
    // A tree with no backlight device gives no level.
    EXPECT_EQ(BacklightPanelBrightness(none.root(), {}).brightness(1), std::nullopt) << "no device";
}

// A raw 0.5 on a maximum of 102 sends 51, above the raw floor of 2. A setter returning false means
// nothing was sent. done with nullopt means the session set the level; done with a message means
// it refused. The file is written only when the session cannot set the level, so "session sets it"
// leaves the 7.
TEST(BacklightPanelBrightness, SessionFirstThenFile) {
    const struct {
        const char* what;
        bool sent;  // false: no system bus
        bool sessionAccepts;
        bool fileWritable;
        bool expected;  // what setBrightness returns
        const char* fileAfter;
        const char* logged;
    } cases[] = {
        {"session sets it", true, true, true, true, "7\n", ""},
        {"session refuses, file written", true, false, true, true, "51", ""},
        {"no bus, file written", false, false, true, true, "51", ""},
        // Handed to the session manager is all the caller learns; the refusal is logged.
        {"both refuse", true, false, false, true, nullptr, "Panel brightness failed: refused; cannot open "},
        {"no bus, file refuses", false, false, false, false, nullptr,
         "Panel brightness failed: no system bus; cannot open "},
    };
    for (const auto& c : cases) {
        test::FixtureTree sys;
        addDevice(sys, {"amdgpu_bl0", "raw", Connector::None, "102"});
        const QString file = QStringLiteral("class/backlight/amdgpu_bl0/brightness");
        if (!c.fileWritable) {
            QFile::remove(sys.path(file));
            sys.mkdir(file);  // a directory cannot be opened for writing, even by root
        }
        std::vector<std::pair<QString, uint32_t>> calls;
        BacklightPanelBrightness panel(sys.root(), [&](const QString& device, uint32_t value, auto done) {
            calls.emplace_back(device, value);
            if (!c.sent) return false;
            done(c.sessionAccepts ? std::nullopt : std::optional<QString>(QStringLiteral("refused")));
            return true;
        });
        // Stdout is captured to check the single log line that a double failure writes.
        testing::internal::CaptureStdout();
        EXPECT_EQ(panel.setBrightness(1, 0.5), c.expected) << c.what;
        const std::string out = testing::internal::GetCapturedStdout();
        // rfind at position 0 checks that the output starts with the expected text. An empty
        // expectation matches any output, so the newline count next then requires that nothing was
        // logged.
        EXPECT_EQ(out.rfind(c.logged, 0), 0u) << c.what << ": " << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), *c.logged ? 1 : 0) << c.what << ": " << out;
        // The setter is tried exactly once per setBrightness, whatever the outcome, with the
        // device's folder name and the raw value.
        ASSERT_EQ(calls.size(), 1u) << c.what;
        EXPECT_EQ(calls[0].first, QStringLiteral("amdgpu_bl0"));
        EXPECT_EQ(calls[0].second, 51u);
        // nullptr marks the cases where the file was made a folder, which has no content to
        // compare.
        if (c.fileAfter) {
            EXPECT_EQ(sys.read(file), QByteArray(c.fileAfter)) << c.what;
        }
    }
}

// The session manager answers later: every call returns at once, one request
// is in flight, and the latest level set meanwhile follows it.
TEST(BacklightPanelBrightness, SessionAnswersLaterAndLevelsKeepTheirOrder) {
    test::FixtureTree sys;
    addDevice(sys, {"acpi_video0", "firmware", Connector::None, "100"});
    const QString file = QStringLiteral("class/backlight/acpi_video0/brightness");
    struct Call {
        uint32_t value;
        BacklightPanelBrightness::SessionDone done;
    };
    std::vector<Call> calls;
    // The setter keeps every done callback without answering, so the test decides when each
    // request finishes.
    BacklightPanelBrightness panel(sys.root(), [&](const QString&, uint32_t value, auto done) {
        calls.push_back({value, std::move(done)});
        return true;
    });

    // 0.50 of 100 goes out as 50. The next two calls return true but wait, since a request is in
    // flight.
    EXPECT_TRUE(panel.setBrightness(1, 0.50));
    EXPECT_TRUE(panel.setBrightness(1, 0.45));
    EXPECT_TRUE(panel.setBrightness(1, 0.40));
    ASSERT_EQ(calls.size(), 1u) << "one request at a time";
    EXPECT_EQ(calls[0].value, 50u);

    // The first is refused: its level goes to the file before the next request leaves.
    calls[0].done(QStringLiteral("refused"));
    EXPECT_EQ(sys.read(file), QByteArray("50"));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].value, 40u) << "only the latest waiting level is sent";

    // Accepted with nothing waiting, so no new request goes out.
    calls[1].done(std::nullopt);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_TRUE(panel.setBrightness(1, 0.30));
    ASSERT_EQ(calls.size(), 3u) << "nothing in flight: sent at once";
    EXPECT_EQ(calls[2].value, 30u);

    // An answer that arrives after the adapter is gone is dropped.
    BacklightPanelBrightness::SessionDone late;
    {
        // This adapter's done callback is kept past the adapter's lifetime.
        BacklightPanelBrightness gone(sys.root(), [&](const QString&, uint32_t, auto done) {
            late = std::move(done);
            return true;
        });
        EXPECT_TRUE(gone.setBrightness(1, 0.2));
    }
    // Calling it after the adapter is gone must not write that adapter's 20 (0.2 of 100), so the
    // file still holds the earlier 50.
    late(QStringLiteral("refused"));
    EXPECT_EQ(sys.read(file), QByteArray("50"));
}

// The real session call with a device no machine has: refused (no bus, no logind, no session or no device).
TEST(BacklightPanelBrightness, LogindRefusesUnknownDevice) {
    // The outer optional stays empty until an answer comes. The inner one is empty for success and
    // holds a message for a refusal.
    std::optional<std::optional<QString>> answer;
    const bool sent = BacklightPanelBrightness::logindSetter()(
        QStringLiteral("dovra-test-no-such-backlight"), 0,
        [&](const std::optional<QString>& error) { answer = error; });
    // false from the setter means nothing was sent.
    if (!sent) GTEST_SKIP() << "no system bus";
    // Waits until the callback has run or the 10000 limit passes.
    ASSERT_TRUE(test::runUntil([&] { return answer.has_value(); }, 10000));
    EXPECT_TRUE(answer->has_value()) << "refused";
}

}  // namespace
