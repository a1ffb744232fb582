#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fakes/FakePlatform.h"
#include "support/EventLoop.h"
#include "support/ViewHost.h"

using namespace dovra;
using namespace dovra::test;

namespace {

class FocusRingTest : public ::testing::Test {
protected:
    FakePlatform platform;
};

// A ring shows on the focused control from the first key press, also when no
// control had the focus before it, and goes with the next mouse press,
// wherever it lands; the control keeps the focus.
TEST_F(FocusRingTest, RingsShowFromTheFirstKeyPressUntilTheNextMousePress) {
    ViewHost host(R"(
import QtQuick
import Dovra
FocusScope {
    width: 120; height: 40
    Rectangle { objectName: "first"; width: 40; height: 20; activeFocusOnTab: true; FocusRing {} }
    Rectangle { objectName: "second"; x: 60; width: 40; height: 20; activeFocusOnTab: true; FocusRing {} }
})");
    QQuickItem* first = host.one(QStringLiteral("first"));
    QQuickItem* second = host.one(QStringLiteral("second"));
    ASSERT_TRUE(first && second);
    const auto ringOf = [](QQuickItem* item) {
        return ViewHost::within(item, QStringLiteral("focusRing")).front();
    };
    host.root()->forceActiveFocus();

    host.key(Qt::Key_Shift);
    host.key(Qt::Key_Tab);
    ASSERT_EQ(host.window().activeFocusItem(), first);
    EXPECT_TRUE(ringOf(first)->isVisible()) << "the first Tab shows its ring";
    EXPECT_FALSE(ringOf(second)->isVisible());

    // A press on nothing, past both controls.
    host.mouse(QEvent::MouseButtonPress, {110, 35}, Qt::LeftButton);
    host.mouse(QEvent::MouseButtonRelease, {110, 35}, Qt::NoButton);
    EXPECT_EQ(host.window().activeFocusItem(), first);
    EXPECT_FALSE(ringOf(first)->isVisible()) << "the mouse is in use again";
    host.key(Qt::Key_Shift);
    EXPECT_FALSE(ringOf(first)->isVisible()) << "a modifier alone moves no focus";
    host.key(Qt::Key_Tab);
    EXPECT_TRUE(ringOf(second)->isVisible());
}

// One of the ring's two lines contrasts (3:1 or more) with every colour of
// either palette, the fills and backgrounds a ring can sit on or next to.
TEST_F(FocusRingTest, TheRingStandsOutOnEveryPaletteColour) {
    ViewHost host(R"(
import QtQuick
import Dovra
Item {
    width: 60; height: 40
    readonly property var colours: [
        SettingsPalette.settingsBackground, SettingsPalette.settingsCardFill, SettingsPalette.settingsBorder,
        SettingsPalette.settingsDivider, SettingsPalette.settingsIconTileFill, SettingsPalette.accentTeal,
        SettingsPalette.systemOrange, SettingsPalette.systemYellow, SettingsPalette.systemRed,
        PopoverPalette.popoverBackground, PopoverPalette.cardBackground, PopoverPalette.accentTealDark,
        PopoverPalette.accentOrange, PopoverPalette.statusGreen, PopoverPalette.trackBackground,
        PopoverPalette.secondaryText, "white", "black"]
    Item { x: 10; y: 10; width: 40; height: 20; FocusRing { objectName: "ring"; focused: true } }
})");
    QQuickItem* ring = host.one(QStringLiteral("ring"));
    ASSERT_TRUE(ring);
    std::vector<QColor> lines;
    for (QQuickItem* line : ring->childItems())
        lines.push_back(line->property("border").value<QObject*>()->property("color").value<QColor>());
    ASSERT_EQ(lines.size(), 2u);
    // Relative luminance and contrast ratio as the web's accessibility guidelines define them.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const auto contrast = [&](const QColor& line, const QColor& background) {
        // A line drawn with some transparency shows blended over the background.
        const double a = line.alphaF();
        const QColor shown = QColor::fromRgbF(float(line.redF() * a + background.redF() * (1 - a)),
                                              float(line.greenF() * a + background.greenF() * (1 - a)),
                                              float(line.blueF() * a + background.blueF() * (1 - a)));
        const double l1 = luminance(shown), l2 = luminance(background);
        return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
    };
    for (const QVariant& value : host.root()->property("colours").toList()) {
        const QColor background = value.value<QColor>();
        double best = 0;
        for (const QColor& line : lines) best = std::max(best, contrast(line, background));
        EXPECT_GE(best, 3.0) << background.name().toStdString();
    }
}

}  // namespace
