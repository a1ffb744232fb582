/*
 * Checks the popover's text helpers, which take plain values: the badge naming a display's control
 * path, the name shown on a card, the integer readouts, the version label and the connection
 * status.
 */
#include <gtest/gtest.h>

#include "model/Display.h"
#include "shell/PopoverTexts.h"

using namespace dovra;

namespace {

// Builds a display with a fixed id, vendor and model; only the built-in flag, DDC/CI support and
// the optional custom name change between cases.
Display display(bool builtIn, bool ddc, std::optional<QString> customName = std::nullopt) {
    Display d;
    d.id = 7;
    d.vendorName = QStringLiteral("Dell");
    d.modelName = QStringLiteral("U2720Q");
    d.isBuiltIn = builtIn;
    d.supportsDDC = ddc;
    d.customName = std::move(customName);
    return d;
}

TEST(PopoverTexts, BadgeNamesTheControlPath) {
    EXPECT_EQ(PopoverTexts::badge(display(true, true)), "System");  // built in wins over DDC/CI
    EXPECT_EQ(PopoverTexts::badge(display(true, false)), "System");
    EXPECT_EQ(PopoverTexts::badge(display(false, true)), "DDC/CI");
    EXPECT_EQ(PopoverTexts::badge(display(false, false)), "Software");
}

TEST(PopoverTexts, DisplayNamePrefersTheCustomNameVerbatim) {
    EXPECT_EQ(PopoverTexts::displayName(display(false, true)), "U2720Q");
    EXPECT_EQ(PopoverTexts::displayName(display(false, true, QStringLiteral(" Desk <b>left</b> "))),
              " Desk <b>left</b> ");
    // A custom name that is present but empty still wins over the model name.
    EXPECT_EQ(PopoverTexts::displayName(display(false, true, QString())), "");
}

TEST(PopoverTexts, ReadoutsShowTheIntegerPart) {
    const struct {
        double value;
        const char* level;
        const char* kelvin;
    } cases[] = {
        {75, "75%", "75K"},    {54.7, "54%", "54K"},       {0, "0%", "0K"},
        {100, "100%", "100K"}, {4321.8, "4321%", "4321K"}, {6500, "6500%", "6500K"},
    };
    // Both readouts drop the fraction instead of rounding (54.7 gives 54), and each one formats
    // any number it gets, whatever its range.
    for (const auto& c : cases) {
        EXPECT_EQ(PopoverTexts::levelReadout(c.value), c.level);
        EXPECT_EQ(PopoverTexts::kelvinReadout(c.value), c.kelvin);
    }
}

TEST(PopoverTexts, VersionFallsBackToOnePointZero) {
    EXPECT_EQ(PopoverTexts::appVersionString(QStringLiteral("0.1.0")), "v0.1.0");
    // A missing, empty or non-text version falls back to v1.0.
    EXPECT_EQ(PopoverTexts::appVersionString(QVariant()), "v1.0");
    EXPECT_EQ(PopoverTexts::appVersionString(QString()), "v1.0");
    EXPECT_EQ(PopoverTexts::appVersionString(42), "v1.0");  // not a text
}

TEST(PopoverTexts, ConnectionStatus) {
    EXPECT_EQ(PopoverTexts::connectionStatus(true), "Connected");
    EXPECT_EQ(PopoverTexts::connectionStatus(false), "No Displays");
}

}  // namespace
