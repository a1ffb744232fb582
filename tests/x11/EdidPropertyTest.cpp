/*
 * Runs against the shared test X server, where a RandrServerControl sets or removes the EDID
 * property and the CRTC of its single output. Two separate RandrDisplayServices connections are
 * made: one is read directly, and the other is owned by an EdidDisplayRegistry. The cases cover
 * the numbers and names parsed from fixture EDIDs, missing or damaged EDIDs, an output without a
 * CRTC, and EDIDs longer than two blocks. TearDown removes the property and turns the CRTC back
 * on, so the next test starts from a plain output.
 */
#include <gtest/gtest.h>

#include "platform/linux/EdidDisplayRegistry.h"
#include "platform/linux/RandrDisplayServices.h"
#include "support/Xvfb.h"
#include "x11/RandrServerControl.h"

using namespace dovra;

namespace {

class EdidPropertyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without an output the property changes have nothing to act on, so setup stops here.
        ASSERT_NE(server.output(), XCB_NONE);
        QString error;
        services = RandrDisplayServices::create(&error, test::xvfbDisplay());
        ASSERT_TRUE(services) << error.toStdString();
        auto registryOutputs = RandrDisplayServices::create(&error, test::xvfbDisplay());
        ASSERT_TRUE(registryOutputs) << error.toStdString();
        // The registry takes ownership of its own connection, apart from the one the test reads
        // directly.
        registry = std::make_unique<EdidDisplayRegistry>(std::move(registryOutputs));
    }
    void TearDown() override {
        server.deleteProperty("EDID");
        server.setCrtcEnabled(true);
    }

    test::RandrServerControl server;
    std::unique_ptr<RandrDisplayServices> services;
    std::unique_ptr<EdidDisplayRegistry> registry;
};

TEST_F(EdidPropertyTest, NumbersAndNameComeFromTheOutputsEdid) {
    const struct {
        const char* file;
        uint32_t vendor;
        uint32_t product;
        uint32_t serial;
        const char* name;  // null: no name descriptor
    } cases[] = {
        {"dell-e2219hn.bin", 0x10AC, 8201, 16843009, "E2219HN"},
        {"lg-ultra-hd.bin", 0x1E6D, 23305, 92278, "LG Ultra HD"},
        {"samsung-c49rg9x.bin", 0x4C2D, 3994, 810899284, "C49RG9x"},
        {"panel-boe-hb133wx1-402.bin", 0x09E5, 1503, 0, nullptr},
        {"serial-zero-hp-e24-g4.bin", 0x220E, 13960, 0, "HP E24 G4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray edid = test::fixtureEdid(c.file);
        ASSERT_FALSE(edid.isEmpty());
        ASSERT_TRUE(server.setEdid(edid));
        // The raw bytes must come back unchanged before any parsed number is compared.
        EXPECT_EQ(services->edid(server.output()), edid);
        EXPECT_EQ(services->vendorNumber(server.output()), c.vendor);
        EXPECT_EQ(services->modelNumber(server.output()), c.product);
        EXPECT_EQ(services->serialNumber(server.output()), c.serial);

        // One connected output gives exactly one registry entry. When the EDID has a name, it is
        // filed under the "en" locale.
        const auto connects = registry->displayConnects();
        ASSERT_EQ(connects.size(), 1u);
        EXPECT_EQ(connects[0].vendorId, c.vendor);
        EXPECT_EQ(connects[0].productId, c.product);
        if (c.name) {
            ASSERT_EQ(connects[0].productNames.size(), 1u);
            EXPECT_EQ(connects[0].productNames[0].first, QStringLiteral("en"));
            EXPECT_EQ(connects[0].productNames[0].second, QString::fromLatin1(c.name));
        } else {
            EXPECT_TRUE(connects[0].productNames.empty());
        }
    }
}

TEST_F(EdidPropertyTest, AMissingOrBrokenEdidGivesNoNumbersAndNoEntry) {
    QByteArray badHeader = test::fixtureEdid("dell-e2219hn.bin");
    // The standard EDID header starts with 0x00, so 0x01 breaks the header.
    badHeader[0] = 0x01;
    const struct {
        const char* what;
        std::optional<QByteArray> edid;  // absent: no property at all
    } cases[] = {
        {"no property", std::nullopt},
        {"truncated base block", test::fixtureEdid("dell-e2219hn.bin").left(100)},
        {"wrong header", badHeader},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed at the start of every case, so "no property" truly has none and each later case
        // sets its bytes on a bare output.
        server.deleteProperty("EDID");
        if (c.edid) {
            ASSERT_TRUE(server.setEdid(*c.edid));
        }
        EXPECT_EQ(services->vendorNumber(server.output()), 0u);
        EXPECT_EQ(services->modelNumber(server.output()), 0u);
        EXPECT_EQ(services->serialNumber(server.output()), 0u);
        // An EDID that does not parse gives no registry entry at all, rather than an entry with
        // zero numbers.
        EXPECT_TRUE(registry->displayConnects().empty());
    }
}

// The registry describes connected displays, whether or not a CRTC drives them.
TEST_F(EdidPropertyTest, RegistryListsAConnectedOutputWithoutCrtc) {
    ASSERT_TRUE(server.setEdid(test::fixtureEdid("aoc-24g2w1g4.bin")));
    // With the CRTC off the output stays connected, so the registry still lists it while the
    // active display list is empty.
    ASSERT_TRUE(server.setCrtcEnabled(false));
    const auto connects = registry->displayConnects();
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].vendorId, 0x05E3u);
    EXPECT_TRUE(services->activeDisplayList(16).ids.empty());
}

}  // namespace

namespace {

// Outputs are tied to DRM connectors by the whole EDID, so extension blocks
// beyond the first two must come back too; and by the output's name.
TEST_F(EdidPropertyTest, TheWholeEdidAndTheOutputNameAreRead) {
    // Doubling the two-block fixture gives 512 bytes, as the assert below checks. Byte 300 lies in
    // the third block, 44 bytes past 256.
    QByteArray fourBlocks = test::fixtureEdid("dell-e2219hn.bin");
    fourBlocks += fourBlocks;
    fourBlocks[300] = 0x5A;  // the third block differs from the first
    ASSERT_EQ(fourBlocks.size(), 512);
    QByteArray eightBlocks = fourBlocks + fourBlocks;
    // Byte 1000 lies in the eighth block (896 to 1023), so a read that stopped early would differ
    // there.
    eightBlocks[1000] = 0x33;
    for (const QByteArray& edid : {fourBlocks, eightBlocks}) {
        ASSERT_TRUE(server.setEdid(edid));
        EXPECT_EQ(services->edid(server.output()), edid) << edid.size() << " bytes";
    }

    const auto outputs = services->outputs();
    ASSERT_TRUE(outputs.has_value());
    // The name looked up by id must match the name in the output list.
    for (const auto& output : *outputs) EXPECT_EQ(services->outputName(output.id), output.name);
    EXPECT_FALSE(services->outputName(server.output()).isEmpty());
    // An id with no output gives an empty name.
    EXPECT_TRUE(services->outputName(0x7FFFFF).isEmpty()) << "no such output";
}

}  // namespace
