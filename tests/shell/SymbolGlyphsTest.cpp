#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <vector>

#include "shell/SymbolGlyphs.h"

using namespace dovra;

namespace {

// Number of glyphs the text shapes into with the icon font; a ligature the
// font knows is exactly one.
int glyphCount(const QString& text) {
    QFont font(SymbolGlyphs::fontFamily());
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int n = 0;
    for (const QGlyphRun& run : layout.glyphRuns()) n += run.glyphIndexes().size();
    return n;
}

// Pixels of a glyph drawn `size` pixels high that are clear yet cut off from
// the image's edge: the hole of a ring, which a filled symbol does not have.
int enclosedClearPixels(const QString& glyph, int size) {
    QImage image(size + 16, size + 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QFont font(SymbolGlyphs::fontFamily());
    font.setPixelSize(size);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, glyph);
    painter.end();
    const auto clear = [&](QPoint p) { return qAlpha(image.pixel(p)) < 128; };
    std::vector<bool> reached(size_t(image.width() * image.height()), false);
    const auto index = [&](QPoint p) { return size_t(p.y() * image.width() + p.x()); };
    std::vector<QPoint> todo{{0, 0}};
    reached[0] = true;
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
            const QPoint q = p + step;
            if (!image.rect().contains(q) || reached[index(q)] || !clear(q)) continue;
            reached[index(q)] = true;
            todo.push_back(q);
        }
    }
    int enclosed = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) enclosed += clear({x, y}) && !reached[index({x, y})];
    return enclosed;
}

}  // namespace

TEST(SymbolGlyphs, EveryKnownNameAndTheNeutralGlyphDrawOneIconGlyph) {
    if (!QFontDatabase::families().contains(SymbolGlyphs::fontFamily()))
        GTEST_SKIP() << "the Material Icons font is not installed";
    for (const QString& name : SymbolGlyphs::knownNames())
        EXPECT_EQ(glyphCount(SymbolGlyphs::glyph(name)), 1) << name.toStdString();
    EXPECT_EQ(glyphCount(SymbolGlyphs::neutralGlyph()), 1);
}

// The suns are filled discs at the sizes the cards (12) and the indicator
// (48) draw them, and the low one differs from the high one.
TEST(SymbolGlyphs, TheSunsAreFilled) {
    if (!QFontDatabase::families().contains(SymbolGlyphs::fontFamily()))
        GTEST_SKIP() << "the Material Icons font is not installed";
    for (const char* name : {"sun.min.fill", "sun.max.fill"})
        for (int size : {12, 48})
            EXPECT_EQ(enclosedClearPixels(SymbolGlyphs::glyph(QString::fromLatin1(name)), size), 0)
                << name << " at " << size;
    EXPECT_NE(SymbolGlyphs::glyph(QStringLiteral("sun.min.fill")),
              SymbolGlyphs::glyph(QStringLiteral("sun.max.fill")));
}

TEST(SymbolGlyphs, AnUnknownNameGetsTheNeutralGlyph) {
    EXPECT_EQ(SymbolGlyphs::glyph(QStringLiteral("no.such.symbol")), SymbolGlyphs::neutralGlyph());
    EXPECT_EQ(SymbolGlyphs::glyph(QString()), SymbolGlyphs::neutralGlyph());
}
