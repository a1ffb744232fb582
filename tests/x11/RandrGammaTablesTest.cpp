#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/GammaRamp.h"
#include "platform/linux/RandrGammaTables.h"
#include "support/EventLoop.h"
#include "support/Xvfb.h"
#include "x11/RandrServerControl.h"

using namespace dovra;

namespace {

GammaTable ramp(float red, float green, float blue) {
    GammaTable table;
    for (int i = 0; i < GammaTable::kSize; ++i) {
        const float x = float(i) / 255.0f;
        table.red[size_t(i)] = x * red;
        table.green[size_t(i)] = x * green;
        table.blue[size_t(i)] = x * blue;
    }
    return table;
}

class RandrGammaTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server.output(), XCB_NONE);
        QString error;
        gamma = RandrGammaTables::create(&error, test::xvfbDisplay());
        ASSERT_TRUE(gamma) << error.toStdString();
        // A fresh Xvfb reports an all-black ramp; give it the ramp a real server has.
        ASSERT_TRUE(gamma->write(server.output(), ramp(1, 1, 1)));
        ASSERT_TRUE(gamma->read(server.output(), original, originalRamp));
    }
    void TearDown() override {
        server.setCrtcEnabled(true);
        if (gamma) gamma->write(server.output(), original);
    }

    test::RandrServerControl server;
    std::unique_ptr<RandrGammaTables> gamma;
    GammaTable original;
    RawGammaRamp originalRamp;
    RawGammaRamp raw;  // what a read gives besides the table
};

TEST_F(RandrGammaTablesTest, AWrittenTableReadsBackWithin16BitRounding) {
    GammaTable written = ramp(0.9f, 0.613f, 0.3001f);
    written.green[7] = 0.5f;  // 32767.5 rounds up
    ASSERT_TRUE(gamma->write(server.output(), written));

    GammaTable back;
    ASSERT_TRUE(gamma->read(server.output(), back, raw));
    for (int i = 0; i < GammaTable::kSize; ++i) {
        SCOPED_TRACE(i);
        const size_t k = size_t(i);
        EXPECT_NEAR(back.red[k], written.red[k], 1.0 / 65535);
        EXPECT_NEAR(back.green[k], written.green[k], 1.0 / 65535);
        EXPECT_NEAR(back.blue[k], written.blue[k], 1.0 / 65535);
    }
    // The server holds the scaled and rounded levels.
    const auto red = server.gammaRed();
    ASSERT_EQ(red.size(), 256u);
    EXPECT_EQ(red[255], uint16_t(std::lround(double(0.9f) * 65535)));
    EXPECT_EQ(red[0], 0);
    GammaTable again;
    ASSERT_TRUE(gamma->read(server.output(), again, raw));
    EXPECT_FLOAT_EQ(again.green[7], 32768.0f / 65535.0f);
}

TEST_F(RandrGammaTablesTest, WritingTheOriginalBackRestoresItExactly) {
    ASSERT_TRUE(gamma->write(server.output(), ramp(1.0f, 0.65f, 0.34f)));
    GammaTable tinted;
    ASSERT_TRUE(gamma->read(server.output(), tinted, raw));
    EXPECT_NE(tinted, original);

    ASSERT_TRUE(gamma->write(server.output(), original));
    GammaTable back;
    ASSERT_TRUE(gamma->read(server.output(), back, raw));
    EXPECT_EQ(back, original);
}

TEST_F(RandrGammaTablesTest, OutOfRangeValuesAreClamped) {
    GammaTable table = ramp(1, 1, 1);
    table.red[10] = -0.25f;
    table.red[20] = 1.75f;
    table.green[30] = std::numeric_limits<float>::quiet_NaN();
    table.blue[40] = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(gamma->write(server.output(), table));
    GammaTable back;
    ASSERT_TRUE(gamma->read(server.output(), back, raw));
    EXPECT_EQ(back.red[10], 0.0f);
    EXPECT_EQ(back.red[20], 1.0f);
    EXPECT_EQ(back.green[30], 0.0f);
    EXPECT_EQ(back.blue[40], 1.0f);
    EXPECT_NEAR(back.red[11], 11.0f / 255.0f, 1.0 / 65535);
}

TEST_F(RandrGammaTablesTest, UnknownIdsAreRefused) {
    for (DisplayId id : {DisplayId(0), DisplayId(server.crtc()), DisplayId(0x1fffffff)}) {
        SCOPED_TRACE(id);
        GammaTable table;
        EXPECT_FALSE(gamma->read(id, table, raw));
        EXPECT_FALSE(gamma->write(id, ramp(1, 1, 1)));
    }
}

// Xvfb and drivers without gamma support report all zeros while the picture is
// normal; the adapter reports it as it is and the gamma service judges it.
TEST_F(RandrGammaTablesTest, AnAllBlackRampReadsAsItIs) {
    ASSERT_TRUE(gamma->write(server.output(), ramp(0, 0, 0)));
    GammaTable table;
    ASSERT_TRUE(gamma->read(server.output(), table, raw));
    EXPECT_EQ(raw, (RawGammaRamp{std::vector<uint16_t>(256), std::vector<uint16_t>(256),
                                 std::vector<uint16_t>(256)}));
    EXPECT_FALSE(GammaRamp::isPlausibleOriginal(raw));
}

// What the adapter knows about the output's CRTC must not outlive a
// reconfiguration, whether the main loop or the adapter reads the events first.
TEST_F(RandrGammaTablesTest, FollowsTheOutputLosingAndRegainingItsCrtc) {
    for (const bool mainLoopFirst : {true, false}) {
        SCOPED_TRACE(mainLoopFirst ? "main loop reads the events" : "adapter reads the events");
        // The adapter now knows the output's CRTC.
        ASSERT_TRUE(gamma->write(server.output(), ramp(0.5f, 0.5f, 0.5f)));

        ASSERT_TRUE(server.setCrtcEnabled(false));
        if (mainLoopFirst) test::drainEvents();
        GammaTable table;
        EXPECT_FALSE(gamma->write(server.output(), ramp(0.8f, 0.8f, 0.8f)));
        EXPECT_FALSE(gamma->read(server.output(), table, raw));
        EXPECT_EQ(gamma->rampSize(server.output()), 0u);
        // The refused write did not reach the CRTC the output had.
        EXPECT_EQ(server.gammaRed()[255], uint16_t(std::lround(0.5 * 65535)));

        ASSERT_TRUE(server.setCrtcEnabled(true));
        if (mainLoopFirst) test::drainEvents();
        ASSERT_TRUE(gamma->write(server.output(), ramp(0.25f, 0.5f, 0.75f)));
        ASSERT_TRUE(gamma->read(server.output(), table, raw));
        EXPECT_NEAR(table.blue[255], 0.75f, 1.0 / 65535);
    }
}

TEST_F(RandrGammaTablesTest, ARawRampGoesBackAsItWasRead) {
    EXPECT_EQ(gamma->rampSize(server.output()), 256u);
    ASSERT_EQ(originalRamp.size(), 256u);
    // Levels that no 256-entry float table maps to exactly.
    RawGammaRamp calibrated = originalRamp;
    for (size_t i = 0; i < calibrated.size(); ++i) {
        calibrated.red[i] = uint16_t(i * 255 + 3);
        calibrated.green[i] = uint16_t(65535 - i * 200);
        calibrated.blue[i] = uint16_t((i * 7919) % 65536);
    }
    ASSERT_TRUE(gamma->writeRamp(server.output(), calibrated));
    GammaTable table;
    ASSERT_TRUE(gamma->read(server.output(), table, raw));
    EXPECT_EQ(raw, calibrated);
    EXPECT_EQ(server.gammaRed(), calibrated.red);

    // A ramp of another length is fitted to the CRTC's, ends kept.
    const RawGammaRamp longer = GammaRamp::identity(1024);
    ASSERT_TRUE(gamma->writeRamp(server.output(), longer));
    ASSERT_TRUE(gamma->read(server.output(), table, raw));
    EXPECT_EQ(raw, GammaRamp::identity(256));
}

}  // namespace
