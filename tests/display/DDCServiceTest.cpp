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

constexpr uint32_t kDell = 0x10AC;
constexpr uint32_t kLG = 0x1E6D;
constexpr uint32_t kModel = 41234;
constexpr DisplayId kMonitor = 2;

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
        const auto frame = DDCService::buildFrame(c.code, c.value);
        EXPECT_EQ(Bytes(frame.begin(), frame.end()), c.expected) << "value " << c.value;
    }
}

TEST(DDCError, CaseNamesAndTexts) {
    const DDCService::DDCError notFound(Kind::framebufferNotFound);
    const DDCService::DDCError failed(Kind::communicationFailed);
    EXPECT_EQ(notFound.caseName(), "framebufferNotFound");
    EXPECT_EQ(notFound.errorDescription(), "Framebuffer not found");
    EXPECT_EQ(failed.caseName(), "communicationFailed");
    EXPECT_EQ(failed.errorDescription(), "DDC communication failed");
    EXPECT_STREQ(failed.what(), "DDC communication failed");
}

class DDCServiceTest : public ::testing::Test {
protected:
    void setMonitor(uint32_t vendor, uint32_t model, uint32_t serial) {
        platform.displayServices->displays = {{kMonitor, vendor, model, serial, false}};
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

// Which framebuffer a write for the monitor goes through.
TEST(DDCSearch, FramebufferSearchRules) {
    struct Fb {
        QString name;
        std::vector<Attached> displays;
        std::optional<uint32_t> busCount = 1;
    };
    struct Case {
        const char* what;
        uint32_t serial;  // the monitor's serial as the display services report it
        std::vector<Fb> framebuffers;
        std::optional<QString> expected;  // none: the write fails with communicationFailed
    };
    const Attached other{kLG, 777, 1};
    const Case cases[] = {
        {"serial 0 matches whatever serial the child reports",
         0,
         {{"fb0", {other}}, {"fb1", {{kDell, kModel, 5555}}}},
         "fb1"},
        {"serial 0 matches a child without serial", 0, {{"fb0", {{kDell, kModel, 0}}}}, "fb0"},
        {"two monitors of one model: the serial decides",
         900,
         {{"fb0", {{kDell, kModel, 100}}}, {"fb1", {{kDell, kModel, 900}}}, {"fb2", {{kDell, kModel, 300}}}},
         "fb1"},
        {"no exact serial: the last model match wins",
         900,
         {{"fb0", {{kDell, kModel, 100}}}, {"fb1", {{kDell, kModel, 300}}}, {"fb2", {other}}},
         "fb1"},
        {"a model match with another serial beats the fall-back",
         900,
         {{"fb0", {{0, 0, 0}}}, {"fb1", {{kDell, kModel, 100}}}},
         "fb1"},
        {"the exact match is found among several displays of one framebuffer",
         900,
         {{"fb0", {other, {kDell, kModel, 900}}}},
         "fb0"},
        {"fall-back: a framebuffer whose display is unidentified",
         900,
         {{"fb0", {other}}, {"fb1", {{0, 0, 0}}}},
         "fb1"},
        {"fall-back: a vendor without product does not identify a display",
         900,
         {{"fb0", {other}}, {"fb1", {{kDell, 0, 0}}}},
         "fb1"},
        {"fall-back: skips framebuffers without a readable bus",
         900,
         {{"fb0", {{0, 0, 0}}, 0}, {"fb1", {}, std::nullopt}, {"fb2", {}, 2}},
         "fb2"},
        {"fall-back never writes through another identified monitor", 900, {{"fb0", {other}}}, std::nullopt},
        {"a framebuffer driving an identified monitor among unidentified ones is not taken",
         900,
         {{"fb0", {{0, 0, 0}, other}}},
         std::nullopt},
        {"no framebuffer has a bus", 900, {{"fb0", {{0, 0, 0}}, 0}, {"fb1", {}, std::nullopt}}, std::nullopt},
        {"the matching framebuffer has no bus", 900, {{"fb0", {{kDell, kModel, 900}}, 0}}, std::nullopt},
        {"the bus count of the match cannot be read",
         900,
         {{"fb0", {{kDell, kModel, 900}}, std::nullopt}, {"fb1", {}, 1}},
         std::nullopt},
        {"no framebuffers at all", 900, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakePlatform fresh;
        DDCService service;
        fresh.displayServices->displays = {{kMonitor, kDell, kModel, c.serial, false}};
        for (const auto& fb : c.framebuffers) fresh.framebufferI2C->add(fb.name, fb.displays, fb.busCount);

        std::optional<Kind> error;
        try {
            service.writeVCP(kMonitor, DDCService::VCPCode::brightness, 50);
        } catch (const DDCService::DDCError& e) {
            error = e.kind();
        }
        const auto sent = fresh.framebufferI2C->sentFrames();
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

TEST_F(DDCServiceTest, UnavailableFramebufferListIsFramebufferNotFound) {
    setMonitor(kDell, kModel, 900);
    platform.framebufferI2C->add("fb0", {{kDell, kModel, 900}});
    platform.framebufferI2C->listUnavailable = true;

    EXPECT_FALSE(ddc.findFramebuffer(kMonitor).listAvailable);
    EXPECT_EQ(write(), Kind::framebufferNotFound);
    EXPECT_TRUE(platform.framebufferI2C->sentFrames().empty());
}

TEST_F(DDCServiceTest, FindFramebufferSeparatesNoListFromNoCandidate) {
    setMonitor(kDell, kModel, 900);
    platform.framebufferI2C->add("fb0", {{kLG, 1, 1}});
    const auto search = ddc.findFramebuffer(kMonitor);
    EXPECT_TRUE(search.listAvailable);
    EXPECT_FALSE(search.framebuffer);
}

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

TEST_F(DDCServiceTest, BuiltInCallFailsWithNoDisplayAtAll) {
    EXPECT_FALSE(ddc.setBuiltInBrightness(0.5f));
    EXPECT_TRUE(platform.panelBrightness->calls.empty());
}

}  // namespace
