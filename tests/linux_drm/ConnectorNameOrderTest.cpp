/*
 * Checks the ordering SysfsFramebufferI2C::connectorNameLess gives connector names. Runs of ASCII
 * digits compare by numeric value, equal values fall back to the plain text, and digits from other
 * scripts compare as ordinary characters. The first test walks a table of pairs with their
 * expected results. The second takes a mixed sample and checks every pair and triple: the relation
 * must be irreflexive, exactly one direction must hold for distinct strings, and it must be
 * transitive.
 */
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "platform/linux/SysfsFramebufferI2C.h"

using namespace dovra;

namespace {

bool less(const QString& a, const QString& b) { return SysfsFramebufferI2C::connectorNameLess(a, b); }

// U+0663 ARABIC-INDIC DIGIT THREE, U+FF13 FULLWIDTH DIGIT THREE, U+0967 DEVANAGARI DIGIT ONE.
const QString kArabicThree = QString(QChar(0x0663));
const QString kFullwidthThree = QString(QChar(0xFF13));
const QString kDevanagariOne = QString(QChar(0x0967));

// Rows come in swapped pairs so that both directions are pinned. For example, DP-2 precedes DP-10
// because 2 < 10 by value, although text order alone would put '1' before '2'. Arabic-Indic three
// counts as a character, so it sorts after DP-10.
TEST(ConnectorNameOrderTest, NumbersByValueOtherDigitsAsCharacters) {
    const struct {
        QString a, b;
        bool less;
    } cases[] = {
        {"card0-DP-2", "card0-DP-10", true},
        {"card0-DP-10", "card0-DP-2", false},
        {"card0-DP-1", "card0-HDMI-A-1", true},
        {"card1-DP-1", "card0-DP-2", false},
        {"card0-DP-1", "card0-DP-1", false},
        {"card0-DP-01", "card0-DP-1", true},  // equal values: plain text decides
        {"card0-DP-1", "card0-DP-01", false},
        {"card0-DP-1", "card0-DP-1-1", true},
        {"card0-eDP-1", "card0-DP-1", false},
        // Other scripts' digits are characters, above every ASCII number.
        {"DP-" + kArabicThree, "DP-10", false},
        {"DP-10", "DP-" + kArabicThree, true},
        {"DP-:", "DP-" + kArabicThree, true},
        {"DP-" + kFullwidthThree, "DP-" + kArabicThree, false},
        {"DP-" + kDevanagariOne + "0", "DP-" + kDevanagariOne + "1", true},
        {"", "a", true},
        {"a", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.a + " < " + c.b).toStdString());
        EXPECT_EQ(less(c.a, c.b), c.less);
    }
}

// The triple that made the old order cyclic: Arabic-Indic 3 < 10 (both
// numbers, shorter first) < ":" (by character) < Arabic-Indic 3 (by character).
TEST(ConnectorNameOrderTest, IsAStrictTotalOrderOverMixedText) {
    // Each string sits where value order and character order disagree: leading zeros, '/' and ':'
    // on either side of the ASCII digits, non-ASCII digits, a surrogate pair, and numbers of 23
    // and 24 digits that exceed any 64-bit integer.
    const QStringList sample{"",
                             "0",
                             "00",
                             "1",
                             "01",
                             "9",
                             "10",
                             "010",
                             "/",
                             ":",
                             "a",
                             "a1",
                             "a01",
                             "a1b",
                             "a10",
                             "a9z",
                             "card0-DP-2",
                             "card0-DP-10",
                             "card0-DP-02",
                             "card0-HDMI-A-1",
                             kArabicThree,
                             "1" + kArabicThree,
                             kArabicThree + "1",
                             kFullwidthThree,
                             kDevanagariOne,
                             kDevanagariOne + "0",
                             "99999999999999999999999",
                             "100000000000000000000000",
                             QString(QChar(0xD83D)) + QChar(0xDE00)};
    // 29 strings make 29³ = 24,389 transitivity checks.
    for (const QString& a : sample) {
        EXPECT_FALSE(less(a, a)) << a.toStdString();
        for (const QString& b : sample) {
            if (a != b) {
                // Besides ruling out a<b and b<a together, this forbids ties between different
                // texts, so "1" and "01" must still be ordered.
                EXPECT_NE(less(a, b), less(b, a)) << a.toStdString() << " / " << b.toStdString();
            }
            for (const QString& c : sample) {
                // A cycle a<b<c<a surfaces here as less(a, c) being false for some triple.
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c))
                        << a.toStdString() << " < " << b.toStdString() << " < " << c.toStdString();
                }
            }
        }
    }
}

}  // namespace
