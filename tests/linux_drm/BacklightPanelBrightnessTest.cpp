#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FixtureTree.h"
#include "platform/linux/BacklightPanelBrightness.h"

using namespace dovra;

namespace {

enum class Connector { None, Enabled, Disabled };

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
    sys.write(dir + "/brightness", "7\n");
    if (d.connector == Connector::None) {
        // A device whose parent is the GPU itself: no `enabled` to read.
        sys.mkdir(QStringLiteral("devices/pci0000:00/%1").arg(QLatin1String(d.name)));
        sys.symlink(dir + "/device",
                    QStringLiteral("../../../devices/pci0000:00/%1").arg(QLatin1String(d.name)));
        return;
    }
    const QString connector = QStringLiteral("devices/card0/card0-eDP-%1").arg(QLatin1String(d.name));
    sys.write(connector + "/enabled", d.connector == Connector::Enabled ? "enabled\n" : "disabled\n");
    sys.symlink(dir + "/device", QStringLiteral("../../../") + connector);
}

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
        EXPECT_EQ(panel.isAvailable(), !c.devices.empty()) << c.what;
        if (!c.chosen) {
            EXPECT_FALSE(panel.setBrightness(1, 0.5)) << c.what;
        }
    }
}

TEST(BacklightPanelBrightness, WritesLevelScaledToMaximum) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* maxBrightness;
        double level;
        const char* written;
    } cases[] = {
        {"255", 0.0, "0"},   {"255", 1.0, "255"}, {"255", 0.5, "128"},  // 127.5 rounds up
        {"255", 1.7, "255"}, {"255", -0.2, "0"},  {"255", nan, "0"},        {"100", 0.333, "33"},
        {"937", 0.5, "469"}, {"1", 0.49, "0"},    {"96000", 0.25, "24000"},
    };
    for (const auto& c : cases) {
        test::FixtureTree sys;
        addDevice(sys, {"intel_backlight", "raw", Connector::Enabled, c.maxBrightness});
        BacklightPanelBrightness panel(sys.root(), {});
        EXPECT_TRUE(panel.setBrightness(1, c.level)) << c.maxBrightness << " " << c.level;
        EXPECT_EQ(sys.read(QStringLiteral("class/backlight/intel_backlight/brightness")),
                  QByteArray(c.written))
            << c.maxBrightness << " " << c.level;
    }
}

TEST(BacklightPanelBrightness, UnusableMaximumRefusesWithoutWriting) {
    for (const char* maxBrightness : {"0", "-5", "garbage", ""}) {
        test::FixtureTree sys;
        addDevice(sys, {"acpi_video0", "firmware", Connector::None, maxBrightness});
        int sessionCalls = 0;
        BacklightPanelBrightness panel(sys.root(),
                                       [&](const QString&, uint32_t) { return ++sessionCalls, true; });
        EXPECT_FALSE(panel.setBrightness(1, 0.5)) << maxBrightness;
        EXPECT_EQ(sessionCalls, 0);
        EXPECT_EQ(sys.read(QStringLiteral("class/backlight/acpi_video0/brightness")), QByteArray("7\n"));
    }
}

TEST(BacklightPanelBrightness, SessionFirstThenFile) {
    const struct {
        const char* what;
        bool sessionAccepts;
        bool fileWritable;
        bool expected;
        const char* fileAfter;
    } cases[] = {
        {"session sets it", true, true, true, "7\n"},
        {"session refuses, file written", false, true, true, "51"},
        {"both refuse", false, false, false, nullptr},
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
        BacklightPanelBrightness panel(sys.root(), [&](const QString& device, uint32_t value) {
            calls.emplace_back(device, value);
            return c.sessionAccepts;
        });
        EXPECT_EQ(panel.setBrightness(1, 0.5), c.expected) << c.what;
        ASSERT_EQ(calls.size(), 1u) << c.what;
        EXPECT_EQ(calls[0].first, QStringLiteral("amdgpu_bl0"));
        EXPECT_EQ(calls[0].second, 51u);
        if (c.fileAfter) {
            EXPECT_EQ(sys.read(file), QByteArray(c.fileAfter)) << c.what;
        }
    }
}

// The real session call with a device no machine has: refused (no bus, no logind, no session or no device).
TEST(BacklightPanelBrightness, LogindRefusesUnknownDevice) {
    EXPECT_FALSE(BacklightPanelBrightness::logindSetter()(QStringLiteral("dovra-test-no-such-backlight"), 0));
}

}  // namespace
