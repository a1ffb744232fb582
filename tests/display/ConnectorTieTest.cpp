/*
 * Checks how ConnectorTie picks the DRM connector for a display output. namesConnector compares an
 * output name with a connector name. find first matches the display's whole EDID byte for byte
 * against every display attached to each framebuffer, and uses the output name only when several
 * connectors hold that EDID. Each result carries an outcome, an index into the framebuffer list
 * when tied, the contending connector names when ambiguous, and a refusal text that the tests
 * expect to be empty exactly when tied. EDIDs come from fixture files, and the connector helper
 * wraps them in framebuffers.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "display/ConnectorTie.h"

using namespace dovra;
using Outcome = ConnectorTie::Outcome;
using Framebuffer = FramebufferI2C::Framebuffer;

namespace {

// Returns an empty array when the file cannot be opened, so tests assert non-emptiness before
// relying on a fixture.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(DOVRA_FIXTURES_DIR "/edid/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Adds one attached display per EDID, in the given order, with all three numeric fields zero, so
// only the EDID bytes can tell these displays apart.
Framebuffer connector(const char* name, std::vector<QByteArray> edids) {
    Framebuffer fb{QString::fromLatin1(name), {}};
    for (auto& edid : edids) fb.displays.push_back({0, 0, 0, std::move(edid)});
    return fb;
}

// The cases require the connector to end in the output name after a card prefix, with numbers
// compared whole: DP-1 does not name card0-DP-10, and HDMI-N names HDMI-A-N but not HDMI-B-N.
TEST(ConnectorTie, OutputNamesAgainstDrmConnectorNames) {
    const struct {
        const char* output;
        const char* connector;
        bool names;
    } cases[] = {
        {"DP-1", "card0-DP-1", true},
        {"DP-1", "card1-DP-1", true},
        {"DP-1", "card0-DP-10", false},
        {"DP-10", "card0-DP-1", false},
        {"eDP-1", "card0-eDP-1", true},
        {"HDMI-1", "card0-HDMI-A-1", true},  // modesetting's name for HDMI type A
        {"HDMI-A-1", "card0-HDMI-A-1", true},
        {"HDMI-1", "card0-HDMI-B-1", false},
        {"HDMI-2", "card0-HDMI-A-1", false},
        {"DVI-D-1", "card0-DVI-D-1", true},
        {"DP1", "card0-DP-1", false},     // another X driver's naming: no tie by name
        {"DP-1-1", "card1-DP-1", false},  // an output of a second GPU in modesetting
        {"", "card0-DP-1", false},
        {"card0-DP-1", "card0-DP-1", false},
    };
    // The streamed pair identifies the failing row, since the loop runs all cases in one test.
    for (const auto& c : cases)
        EXPECT_EQ(ConnectorTie::namesConnector(QLatin1String(c.output), QLatin1String(c.connector)), c.names)
            << c.output << " / " << c.connector;
}

TEST(ConnectorTie, TiesByWholeEdidThenByName) {
    const QByteArray dell = fixture("dell-e2219hn.bin");
    const QByteArray aoc = fixture("aoc-24g2w1g4.bin");
    // Asserting here stops the test if a fixture is missing, rather than letting every case
    // compare empty EDIDs.
    ASSERT_FALSE(dell.isEmpty());
    ASSERT_FALSE(aoc.isEmpty());
    // The same base block with another extension block: a different EDID.
    QByteArray dellOtherExtension = dell;
    // Byte 200 lies past the 128-byte base block, so flipping its lowest bit leaves the base block
    // intact and changes only the extension.
    dellOtherExtension[200] = char(dellOtherExtension[200] ^ 0x01);
    const QByteArray dellBaseOnly = dell.left(128);

    // The first two connectors hold the same EDID, so only the output name can separate them; the
    // third holds another.
    const std::vector<Framebuffer> twoDells = {
        connector("card0-DP-1", {dell}), connector("card0-DP-2", {dell}), connector("card0-HDMI-A-1", {aoc})};
    // {{}} is a list with one empty EDID: a single display whose EDID could not be read.
    const std::vector<Framebuffer> twoUnreadable = {connector("card0-DP-1", {{}}),
                                                    connector("card0-DP-2", {{}})};

    const struct {
        const char* what;
        QByteArray edid;
        const char* output;
        std::vector<Framebuffer> framebuffers;
        Outcome outcome;
        // Set only for a tie, and then it indexes framebuffers.
        std::optional<size_t> index;
        // Filled only for an ambiguous outcome, with the connector names in list order.
        QStringList contenders;
    } cases[] = {
        {"one connector holds the EDID", aoc, "HDMI-1", twoDells, Outcome::tied, 2, {}},
        {"the EDID ties even when the name does not", aoc, "DisplayPort-7", twoDells, Outcome::tied, 2, {}},
        {"identical EDIDs: the first by name", dell, "DP-1", twoDells, Outcome::tied, 0, {}},
        {"identical EDIDs: the second by name", dell, "DP-2", twoDells, Outcome::tied, 1, {}},
        {"identical EDIDs and a name that picks neither",
         dell,
         "DP-3",
         twoDells,
         Outcome::ambiguous,
         std::nullopt,
         {"card0-DP-1", "card0-DP-2"}},
        {"identical EDIDs and no name",
         dell,
         "",
         twoDells,
         Outcome::ambiguous,
         std::nullopt,
         {"card0-DP-1", "card0-DP-2"}},
        {"identical EDIDs on two cards named alike",
         dell,
         "DP-1",
         {connector("card0-DP-1", {dell}), connector("card1-DP-1", {dell})},
         Outcome::ambiguous,
         std::nullopt,
         {"card0-DP-1", "card1-DP-1"}},
        {"an unreadable EDID ties to no unreadable connector",
         {},
         "DP-1",
         twoUnreadable,
         Outcome::noEdid,
         std::nullopt,
         {}},
        {"a readable EDID ties to no unreadable connector, whatever its name",
         dell,
         "DP-1",
         twoUnreadable,
         Outcome::noConnector,
         std::nullopt,
         {}},
        {"only the base block is not the whole EDID",
         dellBaseOnly,
         "DP-1",
         twoDells,
         Outcome::noConnector,
         std::nullopt,
         {}},
        {"another extension block is another EDID",
         dellOtherExtension,
         "DP-1",
         twoDells,
         Outcome::noConnector,
         std::nullopt,
         {}},
        {"a connector with several displays",
         aoc,
         "DP-5",
         {connector("card0-DP-5", {dell, aoc})},
         Outcome::tied,
         0,
         {}},
        {"no connectors", dell, "DP-1", {}, Outcome::noConnector, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ConnectorTie tie = ConnectorTie::find(c.edid, QLatin1String(c.output), c.framebuffers);
        EXPECT_EQ(tie.outcome(), c.outcome);
        EXPECT_EQ(tie.index(), c.index);
        EXPECT_EQ(tie.contenders(), c.contenders);
        // Every case expects a refusal text unless the outcome is tied.
        EXPECT_EQ(tie.explanation(QStringLiteral("DP-1")).isEmpty(), c.outcome == Outcome::tied);
    }
}

TEST(ConnectorTie, ExplanationsSayWhyAndWhatHappensInstead) {
    const QByteArray dell = fixture("dell-e2219hn.bin");
    const std::vector<Framebuffer> twoDells = {connector("card0-DP-1", {dell}),
                                               connector("card0-DP-2", {dell})};
    // The name inside the text comes from the argument to explanation, not from the output name
    // passed to find, which is empty here.
    EXPECT_EQ(ConnectorTie::find({}, {}, twoDells).explanation(QStringLiteral("HDMI-1")),
              "DDC/CI: not writing to display HDMI-1: its EDID cannot be read, so its connector is unknown; "
              "dimming it in software instead.");
    EXPECT_EQ(
        ConnectorTie::find(fixture("aoc-24g2w1g4.bin"), {}, twoDells).explanation(QStringLiteral("DP-3")),
        "DDC/CI: not writing to display DP-3: no DRM connector holds its EDID; dimming it in software "
        "instead.");
    // By the name cases above, DP-1-1 names neither card0-DP-1 nor card0-DP-2, so both stay
    // contenders and are listed comma-separated.
    EXPECT_EQ(
        ConnectorTie::find(dell, QStringLiteral("DP-1-1"), twoDells).explanation(QStringLiteral("DP-1-1")),
        "DDC/CI: not writing to display DP-1-1: the connectors card0-DP-1, card0-DP-2 hold the same EDID "
        "and its output name does not tell them apart; dimming it in software instead.");
}

}  // namespace
