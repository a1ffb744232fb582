#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "display/GammaBrightnessService.h"
#include "fakes/FakePlatform.h"
#include "platform/GammaRamp.h"

using namespace dovra;
using GammaTable = GammaBrightnessService::GammaTable;

namespace {

constexpr DisplayId kDisplay = 4;

// A table whose channels differ, so that a swapped channel shows.
GammaTable distinctTable() {
    GammaTable t;
    for (int i = 0; i < GammaTable::kSize; ++i) {
        t.red[i] = float(i) / 255.0f;
        t.green[i] = float(i) / 510.0f;
        t.blue[i] = 1.0f - float(i) / 255.0f;
    }
    return t;
}

// A table whose channels differ and that can be a display's original.
GammaTable readableTable() {
    GammaTable t;
    for (int i = 0; i < GammaTable::kSize; ++i) {
        const float x = float(i) / 255.0f;
        t.red[i] = x;
        t.green[i] = x / 2.0f;
        t.blue[i] = 0.2f + 0.8f * x * x;
    }
    return t;
}

GammaTable scaled(const GammaTable& base, float fr, float fg, float fb, float s) {
    GammaTable t;
    for (int i = 0; i < GammaTable::kSize; ++i) {
        t.red[i] = (base.red[i] * fr) * s;
        t.green[i] = (base.green[i] * fg) * s;
        t.blue[i] = (base.blue[i] * fb) * s;
    }
    return t;
}

GammaTable dimmed(const GammaTable& base, float s) { return scaled(base, 1, 1, 1, s); }

GammaTable tinted(const GammaTable& base, int kelvin, float s) {
    const auto f = GammaBrightnessService::kelvinToRGB(kelvin);
    return scaled(base, f[0], f[1], f[2], s);
}

class GammaBrightnessServiceTest : public ::testing::Test {
protected:
    void SetUp() override { platform.gammaTables->tables[kDisplay] = original; }

    const GammaTable& lastWrite() const { return platform.gammaTables->writes.back().second; }

    test::FakePlatform platform;
    GammaBrightnessService gamma;
    GammaTable original = readableTable();
};

TEST_F(GammaBrightnessServiceTest, DimmingScalesTheOriginalByTheClampedLevel) {
    struct Case {
        qint64 level;
        float factor;
    };
    const Case cases[] = {{50, 0.5f}, {100, 1.0f}, {0, 0.0f}, {-5, 0.0f}, {120, 1.0f}, {33, 0.33f}};
    for (const auto& c : cases) {
        gamma.setGammaBrightness(kDisplay, c.level);
        EXPECT_EQ(platform.gammaTables->tables[kDisplay], dimmed(original, c.factor)) << "level " << c.level;
    }
    EXPECT_EQ(platform.gammaTables->writes.back().first, kDisplay);
    // Level 0 blacks the display out.
    gamma.setGammaBrightness(kDisplay, 0);
    EXPECT_EQ(lastWrite(), GammaTable{});
}

TEST_F(GammaBrightnessServiceTest, TintMultipliesFactorThenLevel) {
    gamma.applyColorTemperature(kDisplay, 2700, 50);
    EXPECT_EQ(lastWrite(), tinted(original, 2700, 0.5f));
    // Out-of-range levels are clamped here as well.
    gamma.applyColorTemperature(kDisplay, 2700, 130);
    EXPECT_EQ(lastWrite(), tinted(original, 2700, 1.0f));
}

// Original x level x tint, by hand at three entries of each channel, with the
// published factors of 2700 K (1, 0.653804, 0.342767) and 4000 K (1, 0.807122, 0.651299).
TEST(GammaComposition, OriginalTimesLevelTimesTint) {
    const GammaTable identity = GammaBrightnessService::defaultGammaTable();
    const GammaTable channels = distinctTable();
    GammaTable lifted = identity;  // a calibration that never reaches black
    for (int i = 0; i < GammaTable::kSize; ++i)
        lifted.red[i] = lifted.green[i] = lifted.blue[i] = 0.1f + 0.9f * identity.red[i];
    struct Case {
        const char* what;
        const GammaTable& original;
        qint64 level;
        std::optional<qint64> kelvin;
        std::array<float, 3> at255;  // red, green, blue of entry 255
        std::array<float, 3> at0;
    };
    const Case cases[] = {
        {"untouched", identity, 100, std::nullopt, {1, 1, 1}, {0, 0, 0}},
        {"dimmed only", identity, 70, std::nullopt, {0.7f, 0.7f, 0.7f}, {0, 0, 0}},
        {"tinted only", identity, 100, 2700, {1, 0.653804f, 0.342767f}, {0, 0, 0}},
        {"dimmed and tinted", identity, 70, 2700, {0.7f, 0.457663f, 0.239937f}, {0, 0, 0}},
        {"per-channel original",
         channels,
         50,
         4000,
         {0.5f, 0.5f * 0.5f * 0.807122f, 0},
         {0, 0, 0.5f * 0.651299f}},
        {"lifted original", lifted, 50, 4000, {0.5f, 0.403561f, 0.325650f}, {0.05f, 0.040356f, 0.032565f}},
        {"level 0 is black, tint or not", lifted, 0, 2700, {0, 0, 0}, {0, 0, 0}},
        {"below 0 acts as 0", identity, -5, std::nullopt, {0, 0, 0}, {0, 0, 0}},
        {"above 100 acts as 100", identity, 120, 4000, {1, 0.807122f, 0.651299f}, {0, 0, 0}},
        {"6600 K is no tint at all", channels, 100, 6600, {1, 0.5f, 0}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GammaTable out = GammaBrightnessService::composeTable(c.original, c.level, c.kelvin);
        const std::array<float, 3> at255{out.red[255], out.green[255], out.blue[255]};
        const std::array<float, 3> at0{out.red[0], out.green[0], out.blue[0]};
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(at255[ch], c.at255[ch], 2e-6f) << "channel " << ch;
            EXPECT_NEAR(at0[ch], c.at0[ch], 2e-6f) << "channel " << ch;
        }
        // Every entry follows the same rule, multiplied in the same order.
        const auto f =
            c.kelvin ? GammaBrightnessService::kelvinToRGB(*c.kelvin) : std::array<float, 3>{1, 1, 1};
        const float s = float(std::clamp<qint64>(c.level, 0, 100)) / 100.0f;
        EXPECT_EQ(out, scaled(c.original, f[0], f[1], f[2], s));
    }
}

// Whichever comes last, the ramp shows both the level and the tint.
TEST_F(GammaBrightnessServiceTest, DimmingKeepsTheTintAndNothingCompounds) {
    gamma.applyColorTemperature(kDisplay, 2700, 100);
    gamma.setGammaBrightness(kDisplay, 50);
    EXPECT_EQ(lastWrite(), tinted(original, 2700, 0.5f)) << "dimming keeps the tint";
    EXPECT_EQ(gamma.tint(kDisplay), 2700);

    gamma.applyColorTemperature(kDisplay, 4000, 50);
    EXPECT_EQ(lastWrite(), tinted(original, 4000, 0.5f)) << "a second tint starts from the original";

    gamma.applyColorTemperature(kDisplay, std::nullopt, 50);
    EXPECT_EQ(lastWrite(), dimmed(original, 0.5f)) << "the tint goes, the level stays";
    EXPECT_EQ(gamma.tint(kDisplay), std::nullopt);
    gamma.setGammaBrightness(kDisplay, 80);
    EXPECT_EQ(lastWrite(), dimmed(original, 0.8f));

    // Neither dimmed nor tinted: the ramp as read goes back, not a copy of it.
    const size_t tableWrites = platform.gammaTables->writes.size();
    gamma.setGammaBrightness(kDisplay, 100);
    EXPECT_EQ(platform.gammaTables->writes.size(), tableWrites);
    ASSERT_EQ(platform.gammaTables->rampWrites.size(), 1u);
    EXPECT_EQ(platform.gammaTables->rampWrites[0].second, gamma.originalRamps().at(kDisplay));
    EXPECT_EQ(platform.gammaTables->tables[kDisplay], original);
}

TEST_F(GammaBrightnessServiceTest, OriginalIsRecordedOnceBeforeTheFirstWrite) {
    gamma.setGammaBrightness(kDisplay, 50);
    ASSERT_EQ(gamma.originalGammaTables().count(kDisplay), 1u);
    EXPECT_EQ(gamma.originalGammaTables().at(kDisplay), original);

    // What is on the display now (the dimmed table) must not become the base.
    gamma.captureOriginalGamma(kDisplay);
    gamma.setGammaBrightness(kDisplay, 100);
    EXPECT_EQ(platform.gammaTables->tables[kDisplay], original);
    EXPECT_EQ(platform.gammaTables->reads, 1);
}

TEST_F(GammaBrightnessServiceTest, UnreadableTableIsReadAgainUntilTheFirstWrite) {
    platform.gammaTables->unreadable.insert(kDisplay);
    gamma.captureOriginalGamma(kDisplay);
    EXPECT_TRUE(gamma.originalGammaTables().empty());

    platform.gammaTables->unreadable.clear();
    gamma.setGammaBrightness(kDisplay, 50);
    EXPECT_EQ(gamma.originalGammaTables().at(kDisplay), original);
    EXPECT_EQ(lastWrite(), dimmed(original, 0.5f));
}

// A display written while its table could not be read shows our own output
// from then on; reading that later as its original would keep it dimmed for good.
TEST_F(GammaBrightnessServiceTest, ADisplayWrittenWithoutAnOriginalKeepsTheIdentityAsOriginal) {
    const GammaTable identity = GammaBrightnessService::defaultGammaTable();
    platform.gammaTables->unreadable.insert(kDisplay);
    gamma.setGammaBrightness(kDisplay, 70);
    EXPECT_EQ(lastWrite(), dimmed(identity, 0.7f));
    EXPECT_EQ(gamma.originalGammaTables().at(kDisplay), identity);

    // The table becomes readable and shows what was written.
    platform.gammaTables->unreadable.clear();
    platform.gammaTables->tables[kDisplay] = lastWrite();
    gamma.applyColorTemperature(kDisplay, 2700, 70);
    EXPECT_EQ(lastWrite(), tinted(identity, 2700, 0.7f)) << "tinted at 0.7, not 0.7 x 0.7";

    gamma.restoreAllOriginalGamma();
    EXPECT_EQ(platform.gammaTables->tables[kDisplay], identity);
    ASSERT_EQ(platform.gammaTables->rampWrites.size(), 1u);
    EXPECT_EQ(platform.gammaTables->rampWrites[0].second, GammaRamp::identity(256));
}

// Right after `xrandr --off` (a transition tick, a key) no CRTC drives the
// output: there is no ramp to read, so nothing is recorded or sent, and the
// real ramp is read at the first write once a CRTC drives it again.
TEST_F(GammaBrightnessServiceTest, ADisplayWithoutACrtcIsRecordedOnlyOnceItHasOne) {
    platform.gammaTables->withoutCrtc.insert(kDisplay);
    gamma.setGammaBrightness(kDisplay, 50);
    gamma.applyColorTemperature(kDisplay, 2700, 50);
    EXPECT_TRUE(gamma.originalGammaTables().empty());
    EXPECT_TRUE(platform.gammaTables->writes.empty());
    EXPECT_TRUE(platform.gammaTables->rampWrites.empty());

    platform.gammaTables->withoutCrtc.clear();
    gamma.setGammaBrightness(kDisplay, 50);
    EXPECT_EQ(gamma.originalGammaTables().at(kDisplay), original);
    EXPECT_EQ(lastWrite(), tinted(original, 2700, 0.5f)) << "the tint waited for the CRTC";
    gamma.restoreAllOriginalGamma();
    EXPECT_EQ(platform.gammaTables->tables[kDisplay], original);
}

// What the screen reports becomes the original only when it can be one (the
// rule kept ramps follow too); anything else gives way to the linear ramp of
// the same length, said in one line, and that is what quitting writes back.
TEST(GammaReadOriginal, AnImplausibleRampReadIsReplacedByTheLinearRamp) {
    const auto ramp = [](size_t size, auto level) {
        RawGammaRamp r;
        for (size_t i = 0; i < size; ++i) {
            const double x = double(i) / double(size - 1);
            r.red.push_back(uint16_t(std::lround(level(x, 0))));
            r.green.push_back(uint16_t(std::lround(level(x, 1))));
            r.blue.push_back(uint16_t(std::lround(level(x, 2))));
        }
        return r;
    };
    struct Case {
        const char* what;
        RawGammaRamp onScreen;
        bool taken;
    };
    const Case cases[] = {
        {"a calibration", ramp(1024, [](double x, int c) { return std::pow(x, 0.8 + 0.3 * c) * 64000; }),
         true},
        {"garbage", ramp(1024, [](double x, int c) { return std::fmod(x * 7919.0 * (c + 1), 1.0) * 65535; }),
         false},
        {"flat white", ramp(256, [](double, int) { return 65535.0; }), false},
        {"all zero", ramp(256, [](double, int) { return 0.0; }), false},
        {"inverted", ramp(256, [](double x, int) { return (1 - x) * 65535; }), false},
        {"nearly black", ramp(256, [](double x, int) { return x * 4000; }), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakePlatform platform;
        platform.gammaTables->ramps[kDisplay] = c.onScreen;
        GammaBrightnessService gamma;
        ::testing::internal::CaptureStdout();
        gamma.setGammaBrightness(kDisplay, 50);
        gamma.applyColorTemperature(kDisplay, 3000, 60);
        const std::string out = ::testing::internal::GetCapturedStdout();

        const RawGammaRamp expected = c.taken ? c.onScreen : GammaRamp::identity(c.onScreen.size());
        EXPECT_EQ(gamma.originalRamps().at(kDisplay), expected);
        const GammaTable base =
            c.taken ? GammaRamp::toTable(c.onScreen) : GammaBrightnessService::defaultGammaTable();
        EXPECT_EQ(platform.gammaTables->writes.back().second, tinted(base, 3000, 0.6f));
        size_t lines = 0;
        for (size_t at = out.find("no plausible original"); at != std::string::npos;
             at = out.find("no plausible original", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.taken ? 0u : 1u) << out;

        gamma.restoreAllOriginalGamma();
        EXPECT_EQ(platform.gammaTables->ramps[kDisplay], expected);
    }
}

TEST_F(GammaBrightnessServiceTest, RestoreWritesEveryRecordedOriginalAndKeepsThem) {
    const DisplayId other = 9;
    GammaTable otherTable = readableTable();
    for (float& v : otherTable.red) v /= 4.0f;
    platform.gammaTables->tables[other] = otherTable;
    gamma.setGammaBrightness(kDisplay, 10);
    gamma.applyColorTemperature(other, 3000, 40);
    // A display recorded once and then gone is restored too.
    platform.gammaTables->tables.erase(other);

    platform.gammaTables->writes.clear();
    gamma.restoreAllOriginalGamma();
    const auto& restored = platform.gammaTables->rampWrites;
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored[0], std::make_pair(kDisplay, gamma.originalRamps().at(kDisplay)));
    EXPECT_EQ(restored[1], std::make_pair(other, gamma.originalRamps().at(other)));
    EXPECT_EQ(platform.gammaTables->tables[kDisplay], original);
    EXPECT_EQ(platform.gammaTables->tables[other], otherTable);
    EXPECT_TRUE(platform.gammaTables->writes.empty());
    EXPECT_EQ(gamma.originalGammaTables().size(), 2u);
}

// A calibrated ramp of 1024 levels cannot survive a round trip through 256
// values; the restore writes back exactly what was read.
TEST_F(GammaBrightnessServiceTest, RestoreWritesBackARampOfAnyLengthExactly) {
    RawGammaRamp calibrated;
    for (size_t i = 0; i < 1024; ++i) {
        const double x = double(i) / 1023.0;
        calibrated.red.push_back(uint16_t(std::lround(std::pow(x, 0.8) * 65535)));
        calibrated.green.push_back(uint16_t(std::lround(std::pow(x, 1.1) * 60000)));
        calibrated.blue.push_back(uint16_t(std::lround(std::pow(x, 1.3) * 65535)));
    }
    calibrated.red[1] = 440;  // a bump no resampling keeps, still rising
    platform.gammaTables->ramps[kDisplay] = calibrated;

    gamma.setGammaBrightness(kDisplay, 40);
    gamma.applyColorTemperature(kDisplay, 3400, 80);
    ASSERT_NE(platform.gammaTables->ramps[kDisplay], calibrated);
    gamma.restoreAllOriginalGamma();
    EXPECT_EQ(platform.gammaTables->ramps[kDisplay], calibrated);
}

TEST_F(GammaBrightnessServiceTest, RefusedWriteChangesNothingRecorded) {
    platform.gammaTables->refused.insert(kDisplay);
    gamma.setGammaBrightness(kDisplay, 20);
    gamma.setGammaBrightness(kDisplay, 60);
    EXPECT_EQ(gamma.originalGammaTables().at(kDisplay), original);
    EXPECT_EQ(lastWrite(), dimmed(original, 0.6f));
}

TEST(GammaIdentity, EntryIIsIOver255) {
    const GammaTable t = GammaBrightnessService::defaultGammaTable();
    EXPECT_EQ(t.red[0], 0.0f);
    EXPECT_EQ(t.green[255], 1.0f);
    EXPECT_EQ(t.blue[51], 0.2f);
    EXPECT_EQ(t.red, t.green);
    EXPECT_EQ(t.red, t.blue);
}

TEST(KelvinToRGB, SampleFactors) {
    struct Case {
        qint64 kelvin;
        double red, green, blue;
    };
    const Case cases[] = {
        {1000, 1.0, 0.266355, 0.0},
        {2000, 1.0, 0.536739, 0.054526},
        {2700, 1.0, 0.653804, 0.342767},
        {4000, 1.0, 0.807122, 0.651299},
        {6500, 1.0, 0.996510, 0.980556},
        {6600, 1.0, 1.0, 1.0},
        {10000, 0.790997, 0.855179, 1.0},
        {40000, 0.594801, 0.727566, 1.0},
        // Clamped to 1000-40000 K.
        {500, 1.0, 0.266355, 0.0},
        {-7, 1.0, 0.266355, 0.0},
        {50000, 0.594801, 0.727566, 1.0},
        // Blue is 0 at 1900 K and below; red drops only above 6600 K.
        {1900, 1.0, 0.516730, 0.0},
        {6700, 0.997714, 0.975482, 1.0},
    };
    for (const auto& c : cases) {
        const auto f = GammaBrightnessService::kelvinToRGB(c.kelvin);
        EXPECT_NEAR(f[0], c.red, 1e-6) << c.kelvin << " K";
        EXPECT_NEAR(f[1], c.green, 1e-6) << c.kelvin << " K";
        EXPECT_NEAR(f[2], c.blue, 1e-6) << c.kelvin << " K";
    }
}

TEST(KelvinToRGB, NeutralOnlyFrom6600K) {
    const auto at6600 = GammaBrightnessService::kelvinToRGB(6600);
    EXPECT_EQ(at6600, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    const auto at6500 = GammaBrightnessService::kelvinToRGB(6500);
    EXPECT_LT(at6500[1], 1.0f);
    EXPECT_LT(at6500[2], 1.0f);
}

}  // namespace
