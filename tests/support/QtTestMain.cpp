#include <gtest/gtest.h>

#ifdef DOVRA_GUI_TEST
#include <QApplication>
#include <QtQml/qqmlextensionplugin.h>
Q_IMPORT_QML_PLUGIN(DovraPlugin)
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

// Every test runs inside a Qt application so that timers, queued calls and
// coroutines have a main loop; view tests get a widgets application with the
// app's QML module.
int main(int argc, char** argv) {
#ifdef DOVRA_GUI_TEST
    // Offscreen and software-rendered unless a test run asks for a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
#endif
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
