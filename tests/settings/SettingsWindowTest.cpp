#include <QAccessible>
#include <QGuiApplication>
#include <QQuickWindow>

#include "settings/SettingsWindow.h"
#include "SettingsTestSupport.h"

using namespace dovra;
using namespace dovra::test;

namespace {

QQuickItem* tabView(QQuickItem* settingsView) {
    return settingsView->property("currentTabView").value<QQuickItem*>();
}

}  // namespace

TEST_F(SettingsViewTest, EachSelectionBuildsANewViewOfThatTab) {
    QQuickItem* view = load(QStringLiteral("SettingsView {}"));
    ASSERT_TRUE(view);
    const char* names[] = {"generalSettingsView",  "displaysSettingsView",  "nightShiftSettingsView",
                           "profilesSettingsView", "shortcutsSettingsView", "advancedSettingsView"};
    ASSERT_TRUE(tabView(view));
    EXPECT_EQ(tabView(view)->objectName(), "generalSettingsView");
    for (int tab = 0; tab < 6; ++tab) {
        view->setProperty("selectedTab", tab);
        drainEvents();
        ASSERT_TRUE(tabView(view)) << tab;
        EXPECT_EQ(tabView(view)->objectName(), names[tab]);
    }

    // The same tab again keeps its view; leaving and coming back builds a new one.
    view->setProperty("selectedTab", 1);
    drainEvents();
    QPointer<QQuickItem> displays = tabView(view);
    view->setProperty("selectedTab", 1);
    drainEvents();
    EXPECT_EQ(tabView(view), displays.data());
    view->setProperty("selectedTab", 0);
    view->setProperty("selectedTab", 1);
    drainEvents();
    EXPECT_NE(tabView(view), displays.data());
}

TEST_F(SettingsViewTest, ClickingATabButtonSelectsIt) {
    QQuickItem* view = load(QStringLiteral("SettingsView {}"));
    ASSERT_TRUE(view);
    auto* button = find("tabButton_4");
    ASSERT_TRUE(button);
    click(button);
    drainEvents();
    EXPECT_EQ(view->property("selectedTab").toInt(), 4);
    EXPECT_EQ(tabView(view)->objectName(), "shortcutsSettingsView");
}

TEST_F(SettingsViewTest, TheTabButtonsTakeFourHundredTwentyPoints) {
    QQuickItem* view = load(QStringLiteral("SettingsView {}"));
    ASSERT_TRUE(view);
    auto* first = find("tabButton_0");
    auto* last = find("tabButton_5");
    ASSERT_TRUE(first && last);
    EXPECT_EQ(first->mapToScene({0, 0}).x(), 20);
    EXPECT_EQ(last->mapToScene({last->width(), 0}).x() - 20, 420);
}

TEST(SettingsWindow, OneWindowRaisedOnLaterRequestsAndClosingKeepsTheAppRunning) {
    FakePlatform platform;
    QGuiApplication::setQuitOnLastWindowClosed(false);
    showSettingsWindow();
    QPointer<QQuickWindow> first = settingsWindow();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title(), "Dovra Settings");
    EXPECT_EQ(first->size(), QSize(560, 480));
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->transientParent(), nullptr);

    showSettingsWindow();
    EXPECT_EQ(settingsWindow(), first.data());

    int quits = 0;
    QObject guard;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &guard, [&] { ++quits; });
    first->close();
    drainEvents();
    EXPECT_FALSE(first);
    EXPECT_EQ(quits, 0);

    showSettingsWindow();
    ASSERT_TRUE(settingsWindow());
    settingsWindow()->close();
    drainEvents();
    EXPECT_FALSE(settingsWindow());
}

TEST_F(SettingsViewTest, EveryControlOfEveryTabHasAnAccessibleName) {
    connectThreeDisplays();
    QQuickItem* view = load(QStringLiteral("SettingsView {}"));
    ASSERT_TRUE(view);
    const QSet<QAccessible::Role> controls = {
        QAccessible::Button,   QAccessible::CheckBox, QAccessible::Slider,     QAccessible::EditableText,
        QAccessible::ComboBox, QAccessible::PageTab,  QAccessible::ButtonMenu, QAccessible::Link};
    for (int tab = 0; tab < 6; ++tab) {
        view->setProperty("selectedTab", tab);
        drainEvents();
        int checked = 0;
        std::function<void(QQuickItem*)> check = [&](QQuickItem* item) {
            QAccessibleInterface* a =
                item->isVisible() ? QAccessible::queryAccessibleInterface(item) : nullptr;
            if (a && controls.contains(a->role())) {
                ++checked;
                EXPECT_FALSE(a->text(QAccessible::Name).isEmpty())
                    << "tab " << tab << ": " << item->metaObject()->className() << " "
                    << item->objectName().toStdString();
            }
            for (QQuickItem* child : item->childItems()) check(child);
        };
        check(window->contentItem());
        // The six tab buttons at least were looked at.
        EXPECT_GE(checked, 7) << "tab " << tab;
    }
}
