#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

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

}  // namespace

TEST(SymbolGlyphs, EveryKnownNameAndTheNeutralGlyphDrawOneIconGlyph) {
    if (!QFontDatabase::families().contains(SymbolGlyphs::fontFamily()))
        GTEST_SKIP() << "the Material Icons font is not installed";
    for (const QString& name : SymbolGlyphs::knownNames())
        EXPECT_EQ(glyphCount(SymbolGlyphs::glyph(name)), 1) << name.toStdString();
    EXPECT_EQ(glyphCount(SymbolGlyphs::neutralGlyph()), 1);
}

TEST(SymbolGlyphs, AnUnknownNameGetsTheNeutralGlyph) {
    EXPECT_EQ(SymbolGlyphs::glyph(QStringLiteral("no.such.symbol")), SymbolGlyphs::neutralGlyph());
    EXPECT_EQ(SymbolGlyphs::glyph(QString()), SymbolGlyphs::neutralGlyph());
}
