/*
 * Renders the status icon at four sizes and checks each image by sampling its pixels. The check
 * counts nearly white opaque pixels for the body and dark ones for the outline, and keeps the
 * bounding box of every non-transparent pixel. The test also checks that the icon built from those
 * renders offers at least four sizes.
 */
#include <QImage>

#include <gtest/gtest.h>

#include "shell/StatusIcon.h"

using namespace dovra;

namespace {

struct Coverage {
    int light = 0;  // nearly white, opaque
    int dark = 0;   // the outline
    QRect drawn;    // bounding box of everything not transparent
};

Coverage measure(const QImage& image) {
    Coverage c;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.alpha() == 0) continue;
            c.drawn |= QRect(x, y, 1, 1);
            // The two thresholds do not overlap, so a pixel counts as body or as outline but never
            // both; half-transparent edge pixels enlarge only the box.
            if (p.alpha() > 200 && p.lightness() > 220) ++c.light;
            if (p.alpha() > 120 && p.lightness() < 60) ++c.dark;
        }
    return c;
}

}  // namespace

TEST(StatusIcon, WhiteSymbolWithADarkOutlineFillsTheSquare) {
    for (int size : {16, 22, 32, 64}) {
        const QImage image = StatusIcon::render(size);
        ASSERT_EQ(image.size(), QSize(size, size));
        const Coverage c = measure(image);
        // A single glyph, not the ligature's name spelt out in letters.
        EXPECT_GE(c.drawn.width(), size * 3 / 4) << size;
        EXPECT_GE(c.drawn.height(), size / 2) << size;
        EXPECT_GT(c.light, size) << "white body, size " << size;
        EXPECT_GT(c.dark, size) << "dark outline, size " << size;
        EXPECT_TRUE(QRect(0, 0, size, size).contains(c.drawn));
    }
    EXPECT_GE(StatusIcon::icon().availableSizes().size(), 4);
}
