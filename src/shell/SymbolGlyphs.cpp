/*
 * Maps the views' symbol names to ligature text of the Material Icons font through one fixed
 * table. The table is a function-local static, built on its first use. Both lookups read it: glyph
 * falls back to the neutral glyph for any name the table lacks, and knownNames lists its keys.
 */
#include "shell/SymbolGlyphs.h"

#include <QHash>

namespace dovra {

namespace {

// Several names share one ligature (sun.max and sun.max.fill both give wb_sunny, keyboard and
// command both give keyboard), so the table cannot be read backwards from ligature to name.
const QHash<QString, QString>& table() {
    static const QHash<QString, QString> t{
        {QStringLiteral("display"), QStringLiteral("desktop_windows")},
        {QStringLiteral("display.2"), QStringLiteral("devices")},
        {QStringLiteral("display.trianglebadge.exclamationmark"), QStringLiteral("desktop_access_disabled")},
        // Filled discs: the font's brightness_* suns are rings.
        {QStringLiteral("sun.min.fill"), QStringLiteral("light_mode")},
        {QStringLiteral("sun.max.fill"), QStringLiteral("wb_sunny")},
        {QStringLiteral("sun.max"), QStringLiteral("wb_sunny")},
        {QStringLiteral("moon.fill"), QStringLiteral("brightness_3")},
        {QStringLiteral("gearshape.fill"), QStringLiteral("settings")},
        {QStringLiteral("sparkles"), QStringLiteral("flare")},
        {QStringLiteral("sparkle"), QStringLiteral("flare")},
        {QStringLiteral("plus"), QStringLiteral("add")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("checkmark.square.fill"), QStringLiteral("check_box")},
        {QStringLiteral("square"), QStringLiteral("check_box_outline_blank")},
        {QStringLiteral("xmark"), QStringLiteral("close")},
        {QStringLiteral("chevron.down"), QStringLiteral("expand_more")},
        {QStringLiteral("clock"), QStringLiteral("schedule")},
        {QStringLiteral("power"), QStringLiteral("power_settings_new")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("refresh")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("settings_backup_restore")},
        {QStringLiteral("info.circle"), QStringLiteral("info")},
        {QStringLiteral("ladybug"), QStringLiteral("bug_report")},
        {QStringLiteral("slider.horizontal.below.rectangle"), QStringLiteral("tune")},
        {QStringLiteral("square.on.square"), QStringLiteral("filter_none")},
        {QStringLiteral("wrench.and.screwdriver"), QStringLiteral("build")},
        {QStringLiteral("keyboard"), QStringLiteral("keyboard")},
        {QStringLiteral("command"), QStringLiteral("keyboard")},
        {QStringLiteral("hand.raised"), QStringLiteral("pan_tool")},
        {QStringLiteral("exclamationmark.bubble"), QStringLiteral("feedback")},
        {QStringLiteral("link"), QStringLiteral("link")},
        {QStringLiteral("trash"), QStringLiteral("delete")},
        {QStringLiteral("power.circle"), QStringLiteral("power")},
    };
    return t;
}

}  // namespace

// Lookup is exact and case-sensitive, and a miss returns neutralGlyph() rather than an empty
// string: "moon.fill" gives brightness_3, while "moon", which is not in the table, gives
// radio_button_unchecked.
QString SymbolGlyphs::glyph(const QString& symbolName) { return table().value(symbolName, neutralGlyph()); }

// QHash returns its keys in an unspecified order, so a caller comparing lists has to sort them
// first.
QStringList SymbolGlyphs::knownNames() { return table().keys(); }

}  // namespace dovra
