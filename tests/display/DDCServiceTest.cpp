/*
 * Tests DDCService across several paths: the byte framing of a VCP write, its error kinds and
 * texts, the search for the framebuffer a display's write goes through, and the walk over that
 * framebuffer's I2C buses. They also cover the built-in panel brightness call. Each test sets up a
 * FakePlatform before creating its DDCService and configures only the platform, with displays,
 * framebuffers and their attached displays, bus counts, per-bus acceptance and the panel's
 * behaviour. Results are read back from the platform's records of sent frames and panel calls, and
 * from the errors thrown, so a test's order is: configure the platform, call the service, inspect
 * the records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "display/DDCService.h"
#include "fakes/FakePlatform.h"

using namespace dovra;
using Attached = FramebufferI2C::AttachedDisplay;
using Kind = DDCService::DDCError::Kind;
using Bytes = std::vector<uint8_t>;

namespace {

// These numbers only need to differ from one another: a display and a framebuffer display agree
// only when vendor, product and serial all match.
constexpr uint32_t kDell = 0x10AC;
constexpr uint32_t kLG = 0x1E6D;
constexpr uint32_t kModel = 41234;
// The external monitor's display id; the built-in panel tests put the panel at id 1.
constexpr DisplayId kMonitor = 2;

// Each case gives the full expected frame, so any change in byte order, length or checksum fails.
// The last case uses a value above 255 so the high byte is non-zero.
TEST(DDCFrame, SetVCPFeatureFramesByteForByte) {
    struct Case {
        DDCService::VCPCode code;
        uint16_t value;
        Bytes expected;
    };
    const Case cases[] = {
        {DDCService::VCPCode::brightness, 50, {0x51, 0x84, 0x03, 0x10, 0x00, 0x32, 0x9A}},
        {DDCService::VCPCode::contrast, 75, {0x51, 0x84, 0x03, 0x12, 0x00, 0x4B, 0xE1}},
        {DDCService::VCPCode::brightness, 0, {0x51, 0x84, 0x03, 0x10, 0x00, 0x00, 0xA8}},
        {DDCService::VCPCode::brightness, 100, {0x51, 0x84, 0x03, 0x10, 0x00, 0x64, 0xCC}},
        // The high byte goes first and takes part in the checksum.
        {DDCService::VCPCode::brightness, 0x1234, {0x51, 0x84, 0x03, 0x10, 0x12, 0x34, 0x8E}},
    };
    for (const auto& c : cases) {
        // buildFrame is called on the class, so framing needs no platform or service state.
        const auto frame = DDCService::buildFrame(c.code, c.value);
        EXPECT_EQ(Bytes(frame.begin(), frame.end()), c.expected) << "value " << c.value;
    }
}

// caseName gives the enumerator's spelling, while errorDescription and what() give the readable
// text.
TEST(DDCError, CaseNamesAndTexts) {
    const DDCService::DDCError notFound(Kind::framebufferNotFound);
    const DDCService::DDCError failed(Kind::communicationFailed);
    EXPECT_EQ(notFound.caseName(), "framebufferNotFound");
    EXPECT_EQ(notFound.errorDescription(), "Framebuffer not found");
    EXPECT_EQ(failed.caseName(), "communicationFailed");
    EXPECT_EQ(failed.errorDescription(), "DDC communication failed");
    EXPECT_STREQ(failed.what(), "DDC communication failed");
}

// platform is declared before ddc, so it is constructed first and destroyed last.
class DDCServiceTest : public ::testing::Test {
protected:
    // Replaces the whole display list with this single external monitor, whose output name is
    // DP-1.
    void setMonitor(uint32_t vendor, uint32_t model, uint32_t serial) {
        platform.displayServices->displays = {{kMonitor, vendor, model, serial, false, {}, "DP-1"}};
    }

    // Writes brightness 50 to the monitor; the error kind when it throws.
    std::optional<Kind> write() {
        try {
            ddc.writeVCP(kMonitor, DDCService::VCPCode::brightness, 50);
            return std::nullopt;
        } catch (const DDCService::DDCError& e) {
            return e.kind();
        }
    }

    test::FakePlatform platform;
    DDCService ddc;
};

// Which framebuffer a write for the monitor goes through. The fakes give a
// display and a framebuffer with the same numbers the same EDID.
TEST(DDCSearch, FramebufferSearchRules) {
    // busCount defaults to one bus, and nullopt means the bus count cannot be read.
    struct Fb {
        QString name;
        std::vector<Attached> displays;
        std::optional<uint32_t> busCount = 1;
    };
    struct Case {
        const char* what;
        Attached monitor;  // its numbers as the display services report them
        std::vector<Fb> framebuffers;
        std::optional<QString> expected;  // none: the write fails with communicationFailed
    };
    const Attached dell{kDell, kModel, 900, {}};
    const Attached other{kLG, 777, 1, {}};
    const Attached unreadable{0, 0, 0, {}};
    // The monitor's output is named DP-2 below, so card0-DP-2 wins among identical EDIDs. With
    // only DP-1 and DP-3 on offer, no name picks one, and the write fails.
    const Case cases[] = {
        {"the framebuffer that holds its EDID",
         dell,
         {{"card0-DP-1", {other}}, {"card0-DP-3", {dell}}},
         "card0-DP-3"},
        {"a monitor without serial",
         {kDell, kModel, 0, {}},
         {{"card0-DP-1", {dell}}, {"card0-DP-3", {{kDell, kModel, 0, {}}}}},
         "card0-DP-3"},
        {"two monitors sharing one EDID: the connector name decides",
         dell,
         {{"card0-DP-1", {dell}}, {"card0-DP-2", {dell}}, {"card0-DP-3", {dell}}},
         "card0-DP-2"},
        {"two monitors sharing one EDID, neither named like the output",
         dell,
         {{"card0-DP-1", {dell}}, {"card0-DP-3", {dell}}},
         std::nullopt},
        {"same model, other serial: another monitor",
         dell,
         {{"card0-DP-2", {{kDell, kModel, 100, {}}}}},
         std::nullopt},
        {"the monitor among several displays of one framebuffer",
         dell,
         {{"card0-DP-1", {other, dell}}},
         "card0-DP-1"},
        {"an unreadable EDID ties to no unreadable framebuffer",
         unreadable,
         {{"card0-DP-2", {unreadable}}, {"card0-DP-3", {unreadable}}},
         std::nullopt},
        {"a framebuffer of unknown display is no fall-back",
         dell,
         {{"card0-DP-1", {other}}, {"card0-DP-2", {unreadable}}},
         std::nullopt},
        {"the matching framebuffer has no bus", dell, {{"card0-DP-2", {dell}, 0}}, std::nullopt},
        {"the bus count of the match cannot be read",
         dell,
         {{"card0-DP-2", {dell}, std::nullopt}, {"card0-DP-3", {}, 1}},
         std::nullopt},
        {"no framebuffers at all", dell, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh platform and service per case keep sent frames and any once-only logging state
        // from carrying over between cases.
        test::FakePlatform fresh;
        DDCService service;
        fresh.displayServices->displays = {
            {kMonitor, c.monitor.vendorId, c.monitor.productId, c.monitor.serialNumber, false, {}, "DP-2"}};
        for (const auto& fb : c.framebuffers) fresh.framebufferI2C->add(fb.name, fb.displays, fb.busCount);

        std::optional<Kind> error;
        // Captures and discards the refusal messages that failing cases print, keeping them out of
        // the test output.
        testing::internal::CaptureStdout();
        try {
            service.writeVCP(kMonitor, DDCService::VCPCode::brightness, 50);
        } catch (const DDCService::DDCError& e) {
            error = e.kind();
        }
        testing::internal::GetCapturedStdout();
        const auto sent = fresh.framebufferI2C->sentFrames();
        // A found framebuffer must receive exactly one frame. Any failed search, even with no
        // framebuffers at all, must throw communicationFailed and send nothing.
        if (c.expected) {
            EXPECT_FALSE(error);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].framebuffer, *c.expected);
        } else {
            EXPECT_EQ(error, Kind::communicationFailed);
            EXPECT_TRUE(sent.empty());
        }
    }
}

// Display kMonitor has an unreadable EDID, and kMonitor + 1 shares its EDID with two connectors,
// neither named DP-3. Both writes therefore fail on every round, yet across three rounds each
// message must print once, in first-failure order.
TEST_F(DDCServiceTest, RefusedWriteIsLoggedOncePerDisplay) {
    const Attached dell{kDell, kModel, 900, {}};
    platform.displayServices->displays = {{kMonitor, 0, 0, 0, false, {}, "HDMI-1"},
                                          {kMonitor + 1, kDell, kModel, 900, false, {}, "DP-3"}};
    platform.framebufferI2C->add("card0-DP-1", {dell});
    platform.framebufferI2C->add("card0-DP-2", {dell});
    const auto writeTo = [&](DisplayId id) {
        try {
            ddc.writeVCP(id, DDCService::VCPCode::brightness, 50);
            return true;
        } catch (const DDCService::DDCError& e) {
            EXPECT_EQ(e.kind(), Kind::communicationFailed);
            return false;
        }
    };
    const QString unreadable = QStringLiteral(
        "DDC/CI: not writing to display HDMI-1: its EDID cannot be read, so its connector is unknown; "
        "dimming it in software instead.\n");
    const QString ambiguous = QStringLiteral(
        "DDC/CI: not writing to display DP-3: the connectors card0-DP-1, card0-DP-2 hold the same EDID "
        "and its output name does not tell them apart; dimming it in software instead.\n");

    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(writeTo(kMonitor));
        EXPECT_FALSE(writeTo(kMonitor + 1));
    }
    EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStdout()), unreadable + ambiguous);
    EXPECT_TRUE(platform.framebufferI2C->sentFrames().empty());

    // Tied again after a rename, then lost again: the loss is news.
    platform.displayServices->displays[1].name = QStringLiteral("DP-2");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(writeTo(kMonitor + 1));
    platform.displayServices->displays[1].name = QStringLiteral("DP-3");
    EXPECT_FALSE(writeTo(kMonitor + 1));
    EXPECT_FALSE(writeTo(kMonitor + 1));
    // One ambiguous line only: after the successful write the first failure logs again and the
    // second stays silent.
    EXPECT_EQ(QString::fromStdString(testing::internal::GetCapturedStdout()), ambiguous);
}

// A matching framebuffer exists, but with the list unavailable the search reports that. The write
// then fails as framebufferNotFound rather than communicationFailed, and sends nothing.
TEST_F(DDCServiceTest, UnavailableFramebufferListIsFramebufferNotFound) {
    setMonitor(kDell, kModel, 900);
    platform.framebufferI2C->add("fb0", {{kDell, kModel, 900}});
    platform.framebufferI2C->listUnavailable = true;

    EXPECT_FALSE(ddc.findFramebuffer(kMonitor).listAvailable);
    EXPECT_EQ(write(), Kind::framebufferNotFound);
    EXPECT_TRUE(platform.framebufferI2C->sentFrames().empty());
}

// Here the list is readable but holds no match, so listAvailable is true and no framebuffer is
// chosen.
TEST_F(DDCServiceTest, FindFramebufferSeparatesNoListFromNoCandidate) {
    setMonitor(kDell, kModel, 900);
    platform.framebufferI2C->add("fb0", {{kLG, 1, 1}});
    const auto search = ddc.findFramebuffer(kMonitor);
    EXPECT_TRUE(search.listAvailable);
    EXPECT_FALSE(search.framebuffer);
}

// Buses are tried in order from 0, and the walk stops at the first one that accepts. When all
// three refuse, each is tried once and the write throws communicationFailed. Every attempt carries
// the same frame to the same address.
TEST_F(DDCServiceTest, BusWalkStopsAtTheFirstBusThatAccepts) {
    struct Case {
        std::vector<bool> accepts;
        std::vector<uint32_t> busesTried;
        bool succeeds;
    };
    const Case cases[] = {
        {{true, true, true}, {0}, true},
        {{false, false, true}, {0, 1, 2}, true},
        {{false, true, false}, {0, 1}, true},
        {{false, false, false}, {0, 1, 2}, false},
    };
    setMonitor(kDell, kModel, 900);
    for (const auto& c : cases) {
        // The fixture's platform persists across cases, so earlier scripts and sent frames are
        // cleared before fb0 is added with three buses and this case's acceptance list.
        platform.framebufferI2C->scripts.clear();
        platform.framebufferI2C->sent.clear();
        platform.framebufferI2C->add("fb0", {{kDell, kModel, 900}}, 3, c.accepts);

        const auto error = write();
        EXPECT_EQ(!error, c.succeeds);
        if (error) {
            EXPECT_EQ(*error, Kind::communicationFailed);
        }
        std::vector<uint32_t> buses;
        for (const auto& s : platform.framebufferI2C->sentFrames()) {
            buses.push_back(s.bus);
            EXPECT_EQ(s.address, 0x6E);
            EXPECT_EQ(s.bytes, (Bytes{0x51, 0x84, 0x03, 0x10, 0x00, 0x32, 0x9A}));
        }
        EXPECT_EQ(buses, c.busesTried);
    }
}

// The level is clamped to the range 0 to 1 before it reaches the panel, with NaN sent as 0 and
// infinity as 1. Each call is recorded as a pair of display id and level.
TEST_F(DDCServiceTest, BuiltInLevelIsClampedAndSentToTheMainPanel) {
    struct Case {
        float level;
        double sent;
    };
    const Case cases[] = {
        {0.5f, 0.5},
        {1.7f, 1.0},
        {-0.2f, 0.0},
        {std::numeric_limits<float>::quiet_NaN(), 0.0},
        {std::numeric_limits<float>::infinity(), 1.0},
    };
    platform.displayServices->displays = {{1, 0x0610, 1, 0, true}, {kMonitor, kDell, kModel, 9, false}};
    for (const auto& c : cases) {
        platform.panelBrightness->calls.clear();
        EXPECT_TRUE(ddc.setBuiltInBrightness(c.level));
        ASSERT_EQ(platform.panelBrightness->calls.size(), 1u);
        EXPECT_EQ(platform.panelBrightness->calls[0].first, 1u);
        EXPECT_EQ(platform.panelBrightness->calls[0].second, c.sent) << "level " << c.level;
    }
}

// Only the last case reaches the panel: a panel call needs the built-in display to be the main one
// and a backlight to be available. A refused level still returns false after the one call.
TEST_F(DDCServiceTest, BuiltInCallFailsWithoutAPanelToDrive) {
    struct Case {
        const char* what;
        bool available;
        bool accepts;
        DisplayId mainId;
        bool called;
    };
    const Case cases[] = {
        {"an external monitor is the main display", true, true, kMonitor, false},
        {"no backlight at all", false, true, 1, false},
        {"the backlight refuses the level", true, false, 1, true},
    };
    platform.displayServices->displays = {{1, 0x0610, 1, 0, true}, {kMonitor, kDell, kModel, 9, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform.panelBrightness->calls.clear();
        platform.panelBrightness->available = c.available;
        platform.panelBrightness->accepts = c.accepts;
        platform.displayServices->mainId = c.mainId;
        EXPECT_FALSE(ddc.setBuiltInBrightness(0.5f));
        EXPECT_EQ(platform.panelBrightness->calls.size(), c.called ? 1u : 0u);
    }
}

// With no displays configured, the call fails before reaching the panel.
TEST_F(DDCServiceTest, BuiltInCallFailsWithNoDisplayAtAll) {
    EXPECT_FALSE(ddc.setBuiltInBrightness(0.5f));
    EXPECT_TRUE(platform.panelBrightness->calls.empty());
}

}  // namespace
