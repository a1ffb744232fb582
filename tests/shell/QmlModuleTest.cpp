/*
 * Builds an inline QML document that imports the app's Dovra module, and checks that its view
 * type, glyph lookup and palette colour resolve.
 */
#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include "shell/SymbolGlyphs.h"

// The views' module loads with its C++ types, as the app and the view tests use it.
TEST(QmlModule, TheViewsModuleLoadsWithItsCppTypes) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Dovra
        PopoverContentView {
            property string sun: Symbols.glyph("sun.max.fill")
            property color teal: PopoverPalette.accentTeal
        }
    )",
                      QUrl::fromLocalFile(QStringLiteral("/QmlModuleTest.qml")));
    // create() returns null when the document fails to load, and errorString then gives the
    // reason.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    // The glyph seen from QML must equal the C++ table's glyph for the same symbol name.
    EXPECT_EQ(root->property("sun").toString(), dovra::SymbolGlyphs::glyph(QStringLiteral("sun.max.fill")));
    EXPECT_EQ(root->property("teal").value<QColor>(), QColor::fromRgbF(0, 0.78f, 0.73f));
    EXPECT_EQ(qobject_cast<QQuickItem*>(root.get())->implicitWidth(), 320);
}
