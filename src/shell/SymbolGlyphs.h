#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace dovra {

// The one table from the views' symbol names to glyphs of the "Material Icons"
// font. The font draws a glyph for the ligature text returned here; a name the
// table does not know gets a neutral glyph, never a missing-glyph box.
class SymbolGlyphs : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Symbols)
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
public:
    using QObject::QObject;

    static QString fontFamily() { return QStringLiteral("Material Icons"); }
    // The ligature for a symbol name ("sun.max.fill" -> "wb_sunny").
    Q_INVOKABLE static QString glyph(const QString& symbolName);
    // Every name the table knows, for tests.
    static QStringList knownNames();
    static QString neutralGlyph() { return QStringLiteral("radio_button_unchecked"); }
};

}  // namespace dovra
