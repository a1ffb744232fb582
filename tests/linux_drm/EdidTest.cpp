/*
 * Checks Edid::parse and Edid::manufacturerLetters. Real monitor dumps from the fixture directory
 * must parse to the identity fields listed in kEdidCases. Hand-built 128-byte blocks from
 * blockWithDescriptor and nameDescriptor then probe header and length rejection, name trimming,
 * and which descriptor slots are searched. A table of vendor numbers checks the three-letter
 * decoding.
 */
#include <cctype>

#include <gtest/gtest.h>

#include "FixtureTree.h"
#include "platform/linux/Edid.h"

using namespace dovra;

namespace {

struct EdidCase {
    const char* file;
    const char* letters;
    uint32_t vendor;
    uint32_t product;
    uint32_t serial;
    const char* name;  // nullptr: no monitor-name descriptor
};

// The BOE and HP rows carry serial 0, and the BOE panel has no name descriptor, so these rows
// cover a zero serial and an absent name.
const EdidCase kEdidCases[] = {
    {"dell-e2219hn.bin", "DEL", 0x10AC, 8201, 16843009, "E2219HN"},
    {"lg-ultra-hd.bin", "GSM", 0x1E6D, 23305, 92278, "LG Ultra HD"},
    {"samsung-c49rg9x.bin", "SAM", 0x4C2D, 3994, 810899284, "C49RG9x"},
    {"benq-gl2580.bin", "BNQ", 0x09D1, 30949, 21573, "BenQ GL2580"},
    {"aoc-24g2w1g4.bin", "AOC", 0x05E3, 9218, 14550, "24G2W1G4"},
    {"panel-boe-hb133wx1-402.bin", "BOE", 0x09E5, 1503, 0, nullptr},
    {"serial-zero-hp-e24-g4.bin", "HPN", 0x220E, 13960, 0, "HP E24 G4"},
    {"other-vendor-iiyama-pl2792q.bin", "IVM", 0x26CD, 26160, 4303, "PL2792Q"},
};

class EdidFixtureTest : public ::testing::TestWithParam<EdidCase> {};

TEST_P(EdidFixtureTest, ParsesIdentityFields) {
    const EdidCase& c = GetParam();
    // A missing fixture reads as empty, so this assert tells a missing file apart from a parse
    // failure.
    const QByteArray bytes = test::readEdidFixture(c.file);
    ASSERT_FALSE(bytes.isEmpty()) << c.file;
    const auto edid = Edid::parse(bytes);
    ASSERT_TRUE(edid.has_value());
    EXPECT_EQ(edid->vendorNumber, c.vendor);
    EXPECT_EQ(Edid::manufacturerLetters(edid->vendorNumber), QLatin1String(c.letters));
    EXPECT_EQ(edid->productCode, c.product);
    EXPECT_EQ(edid->serialNumber, c.serial);
    // In the else branch the streamed message is built only if the expectation fails, which is
    // exactly when monitorName holds a value to print.
    if (c.name)
        EXPECT_EQ(edid->monitorName, std::optional<QString>(QString::fromLatin1(c.name)));
    else
        EXPECT_FALSE(edid->monitorName.has_value()) << edid->monitorName->toStdString();
}

// gtest parameter names allow only letters, digits and underscores, so every other character
// becomes '_': "dell-e2219hn.bin" gives "dell_e2219hn_bin".
INSTANTIATE_TEST_SUITE_P(RealMonitors, EdidFixtureTest, ::testing::ValuesIn(kEdidCases),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             // The cast to uint8_t keeps bytes above 0x7F from reaching
                             // std::isalnum as negative values, for which it is not defined.
                             for (char& ch : name)
                                 if (!std::isalnum(uint8_t(ch))) ch = '_';
                             return name;
                         });

TEST(EdidParse, RejectsTruncatedOrForeignBytes) {
    const QByteArray dell = test::readEdidFixture("dell-e2219hn.bin");
    ASSERT_GE(dell.size(), 128);
    QByteArray badHeader = dell;
    badHeader[7] = char(0xFF);
    QByteArray shiftedHeader = dell;
    // Prepending one zero byte and chopping the last byte keeps the length but moves the header to
    // offset 1.
    shiftedHeader.prepend('\0');
    shiftedHeader.chop(1);

    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"header only", dell.left(8)},
        {"one byte short of a base block", dell.left(127)},
        {"last header byte wrong", badHeader},
        {"header not at the start", shiftedHeader},
        {"all zero", QByteArray(256, '\0')},
    };
    for (const auto& c : cases) EXPECT_FALSE(Edid::parse(c.bytes).has_value()) << c.what;

    // Cutting the 256-byte Dell dump to 128 bytes drops its extension block; the base block alone
    // must still parse.
    EXPECT_TRUE(Edid::parse(dell.left(128)).has_value()) << "base block alone is enough";
}

// Builds a base block with `descriptor` in the first descriptor slot.
QByteArray blockWithDescriptor(const QByteArray& descriptor) {
    // Offset 54 is the first of four 18-byte descriptor slots at 54, 72, 90 and 108; everything
    // else in the block stays zero.
    QByteArray block(128, '\0');
    const char header[] = {0, char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), char(0xFF), 0};
    block.replace(0, 8, QByteArray(header, 8));
    block.replace(54, descriptor.size(), descriptor);
    return block;
}

// Lays out an 18-byte name descriptor: bytes 0 to 2 zero, tag 0xFC at byte 3, byte 4 zero, then at
// most 13 text bytes padded with spaces. For "Panel\n", 5 + 6 = 11 bytes get 7 spaces.
QByteArray nameDescriptor(const QByteArray& text) {
    QByteArray d(5, '\0');
    d[3] = char(0xFC);
    d.append(text.left(13));
    d.append(QByteArray(18 - d.size(), ' '));
    return d;
}

// The expected names show the trimming: a newline ends the text, trailing spaces go, inner spaces
// stay, and text that trims to nothing gives no name rather than an empty one.
TEST(EdidParse, MonitorNameDescriptorEdges) {
    QByteArray timingLookingLikeName = nameDescriptor("FAKE\n");
    timingLookingLikeName[0] = 0x01;  // non-zero pixel clock: a detailed timing, not a name

    const struct {
        const char* what;
        QByteArray descriptor;
        std::optional<QString> expected;
    } cases[] = {
        {"terminated and padded", nameDescriptor("Panel\n"), QStringLiteral("Panel")},
        {"full 13 characters without terminator", nameDescriptor("ABCDEFGHIJKLM"),
         QStringLiteral("ABCDEFGHIJKLM")},
        {"trailing spaces before terminator", nameDescriptor("Name   \n"), QStringLiteral("Name")},
        {"inner spaces kept", nameDescriptor("A B\n"), QStringLiteral("A B")},
        {"blank name", nameDescriptor("\n"), std::nullopt},
        {"only spaces", nameDescriptor("    "), std::nullopt},
        {"detailed timing with 0xFC at byte 3", timingLookingLikeName, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto edid = Edid::parse(blockWithDescriptor(c.descriptor));
        ASSERT_TRUE(edid.has_value()) << c.what;
        EXPECT_EQ(edid->monitorName, c.expected) << c.what;
    }
}

// The first slot is all zero, so its byte 3 is not the name tag. The middle slots are zero too, so
// the name sits only in the last slot at 108.
TEST(EdidParse, NameInLastDescriptorSlotIsFound) {
    QByteArray block = blockWithDescriptor(QByteArray(18, '\0'));
    block.replace(108, 18, nameDescriptor("Last\n"));
    const auto edid = Edid::parse(block);
    ASSERT_TRUE(edid.has_value());
    EXPECT_EQ(edid->monitorName, QStringLiteral("Last"));
}

TEST(EdidManufacturerLetters, DecodesFiveBitLetters) {
    const struct {
        uint32_t vendor;
        const char* letters;
    } cases[] = {
        {0x10AC, "DEL"},          {0x0421, "AAA"},  // 1,1,1
        {0x6B5A, "ZZZ"},                            // 26,26,26
        {0x0000, "???"},                            // zero is not a letter
        {0x7FFF, "???"},                            // 31 is not a letter
        {0x8000 | 0x10AC, "DEL"},                   // the reserved top bit is ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(Edid::manufacturerLetters(c.vendor), QLatin1String(c.letters)) << std::hex << c.vendor;
}

}  // namespace
