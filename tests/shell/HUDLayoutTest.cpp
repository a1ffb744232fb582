/*
 * Table-driven tests for the pure geometry and naming helpers behind the brightness HUD and the
 * tray popover: symbol choice, fill width, display naming and window placement. No window or event
 * loop is involved; each expected point is worked out from the available rectangle and the window
 * size.
 */
#include <gtest/gtest.h>

#include "shell/HUDLayout.h"
#include "shell/PopoverPlacement.h"

using namespace dovra;

namespace {

// The vendor is always "Dell", so the naming keys read vendor-model-serial.
Display makeDisplay(DisplayId id, const QString& model, std::optional<QString> serial,
                    std::optional<QString> customName = std::nullopt) {
    Display d;
    d.id = id;
    d.vendorName = QStringLiteral("Dell");
    d.modelName = model;
    d.serialNumber = std::move(serial);
    d.customName = std::move(customName);
    return d;
}

}  // namespace

// Levels below 50 use the small sun and levels of 50 or more use the large one.
TEST(HUDLayout, SunSymbolChangesAtFifty) {
    const std::pair<int, const char*> cases[] = {
        {0, "sun.min.fill"}, {49, "sun.min.fill"}, {50, "sun.max.fill"}, {100, "sun.max.fill"}};
    for (const auto& [level, symbol] : cases) EXPECT_EQ(HUDLayout::symbolName(level), symbol) << level;
}

// Fill is brightness / 100 of the 152 px track, clamped to the track: 1 gives 1.52, 75 gives 114,
// -5 gives 0 and 130 gives 152.
TEST(HUDLayout, FillIsThatShareOfTheTrackAndStaysInside) {
    const struct {
        int brightness;
        qreal expected;
    } cases[] = {{0, 0}, {1, 1.52}, {50, 76}, {75, 114}, {100, 152}, {-5, 0}, {130, 152}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(HUDLayout::fillWidth(c.brightness, HUDLayout::kBarWidth), c.expected)
            << c.brightness;
    EXPECT_EQ(HUDLayout::kBarWidth, 152);
}

TEST(HUDLayout, NameIsTheFirstMatchingDisplaysCustomOrModelName) {
    const std::vector<Display> displays = {
        makeDisplay(1, QStringLiteral("U2720Q"), QStringLiteral("77")),
        makeDisplay(2, QStringLiteral("P2419H"), std::nullopt, QStringLiteral("Desk")),
        // Same key as the first: the first in list order names it.
        makeDisplay(3, QStringLiteral("U2720Q"), QStringLiteral("77"), QStringLiteral("Twin")),
    };
    // The second display has no serial, so its key ends in its id 2, and its custom name wins over
    // the model name. A key that differs by one character, an empty key or an empty list gives
    // "Display".
    const struct {
        const char* key;
        const char* name;
    } cases[] = {
        {"Dell-U2720Q-77", "U2720Q"},
        {"Dell-P2419H-2", "Desk"},
        {"Dell-U2720Q-7", "Display"},  // exact text only
        {"", "Display"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HUDLayout::displayName(displays, QString::fromUtf8(c.key)), c.name) << c.key;
    EXPECT_EQ(HUDLayout::displayName({}, QStringLiteral("Dell-U2720Q-77")), "Display");
}

// The origin is centred horizontally and sits 100 px above the bottom of the available area: 1280
// wide gives (1280 - 200) / 2 = 540, and 1024 - 144 - 100 = 780.
TEST(HUDLayout, SitsAtTheBottomCentreOfTheAvailableArea) {
    const struct {
        QRect available;
        QSize size;
        QPoint expected;
    } cases[] = {
        {{0, 0, 1280, 1024}, {200, 144}, {540, 780}},
        {{0, 32, 1920, 1048}, {200, 144}, {860, 836}},   // panel on top
        {{1280, 0, 800, 600}, {200, 140}, {1580, 360}},  // second screen to the right
    };
    for (const auto& c : cases)
        EXPECT_EQ(HUDLayout::origin(c.available, c.size), c.expected) << c.available.x();
}

// Under an icon at x 600 and 24 wide, the centre is 612 and x = 612 - 160 = 452; y is the icon's
// bottom row 23 plus 1 plus a 4 px gap, which is 28. Above a bottom-panel icon, y = 1000 - 420 - 4
// = 576. Near a screen edge, x is clamped into [left, right - 320], so 960 on a 1280-wide screen.
TEST(PopoverPlacement, OpensUnderOrAboveTheIconOrAtThePointerAndStaysOnScreen) {
    const QSize popover(320, 420);
    const QRect screen(0, 0, 1280, 1024);
    const QPoint farPointer(5000, 5000);
    const struct {
        const char* what;
        QRect icon;
        QPoint pointer;
        QRect available;
        QPoint expected;
    } cases[] = {
        {"centred under an icon of a top panel", {600, 0, 24, 24}, farPointer, screen, {452, 28}},
        {"above an icon of a bottom panel", {600, 1000, 24, 24}, farPointer, screen, {452, 576}},
        {"pushed left at the right edge", {1260, 0, 20, 24}, farPointer, screen, {960, 28}},
        {"pushed right at the left edge", {2, 0, 20, 24}, farPointer, screen, {0, 28}},
        {"at the pointer when the icon is unknown", {}, {400, 300}, screen, {241, 305}},
        {"an empty icon rectangle is unknown", {600, 0, 0, 0}, {400, 700}, screen, {241, 276}},
        {"pointer in a corner", {}, {1279, 1023}, screen, {960, 599}},
        {"inside a panel-reduced area", {}, {10, 5}, {0, 40, 1280, 984}, {0, 40}},
        {"on a second screen", {2500, 0, 22, 22}, farPointer, {1280, 0, 1280, 1024}, {2240, 26}},
        {"a screen smaller than the popover", {}, {100, 100}, {0, 0, 300, 400}, {0, 0}},
    };
    for (const auto& c : cases) {
        // With no usable icon rectangle, the pointer stands in: below it at 300 + 5 = 305, or
        // above it at 700 - 420 - 4 = 276 when there is no room below.
        const QPoint origin = PopoverPlacement::origin(c.icon, c.pointer, popover, c.available);
        EXPECT_EQ(origin, c.expected) << c.what;
        // Containment holds only when the popover fits; on a 300 x 400 area it is pinned to the
        // area's top-left.
        if (c.available.width() >= popover.width() && c.available.height() >= popover.height()) {
            EXPECT_TRUE(c.available.contains(QRect(origin, popover))) << c.what;
        }
    }
}
