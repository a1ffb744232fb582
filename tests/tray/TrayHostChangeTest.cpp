#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tray/FakeStatusNotifierWatcher.h"
#include "tray/TraySession.h"

using namespace dovra::test;

namespace {

// The icon's way through trays of either kind coming and going, on a private
// X server and session bus, with the real binary.
class TrayHostChangeTest : public ::testing::Test {
protected:
    // An X server and a session bus, with no tray of either kind yet.
    static bool startDesktop(TraySession& desktop) { return desktop.startX() && desktop.startSessionBus(); }

    std::unique_ptr<FakeStatusNotifierWatcher> startWatcher() {
        auto watcher = std::make_unique<FakeStatusNotifierWatcher>(session.busAddress());
        EXPECT_TRUE(watcher->isValid());
        return watcher;
    }
    // The service of the item that registered with `watcher`, empty when none did.
    QString waitForItem(const FakeStatusNotifierWatcher& watcher) {
        TraySession::waitFor([&] { return !watcher.items().isEmpty(); });
        return watcher.items().isEmpty() ? QString() : watcher.items().constLast();
    }
    bool waitForDockedIcon(bool docked) {
        if (docked) return session.waitForSteadyTrayIcon();
        return TraySession::waitFor([&] { return !session.trayIcon().has_value(); });
    }
    bool waitForPopover(bool shown) {
        return TraySession::waitFor([&] { return session.popover().has_value() == shown; });
    }
    QDBusMessage callItem(FakeStatusNotifierWatcher& watcher, const QString& item, const QString& path,
                          const QString& interface, const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(item, path, interface, method);
        call.setArguments(arguments);
        return watcher.connection().call(call, QDBus::Block, 5000);
    }
    QVariant itemProperty(FakeStatusNotifierWatcher& watcher, const QString& item, const QString& name) {
        const QDBusMessage reply =
            callItem(watcher, item, QStringLiteral("/StatusNotifierItem"),
                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                     {QStringLiteral("org.kde.StatusNotifierItem"), name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        return reply.arguments().constFirst().value<QDBusVariant>().variant();
    }
    bool activate(FakeStatusNotifierWatcher& watcher, const QString& item) {
        return callItem(watcher, item, QStringLiteral("/StatusNotifierItem"),
                        QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"), {600, 500})
                   .type() == QDBusMessage::ReplyMessage;
    }
    // The properties of each entry of the item's exported menu, submenus'
    // entries after their parent, as a host reads them just before showing the menu.
    QList<QVariantMap> menuEntries(FakeStatusNotifierWatcher& watcher, const QString& item) {
        const QString path =
            itemProperty(watcher, item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        const QString menu = QStringLiteral("com.canonical.dbusmenu");
        callItem(watcher, item, path, menu, QStringLiteral("AboutToShow"), {0});
        const QDBusMessage layout =
            callItem(watcher, item, path, menu, QStringLiteral("GetLayout"), {0, -1, QStringList()});
        QList<QVariantMap> entries;
        if (layout.type() == QDBusMessage::ReplyMessage && layout.arguments().size() >= 2)
            readEntry(layout.arguments().at(1).value<QDBusArgument>(), entries);
        return entries;
    }
    static void readEntry(const QDBusArgument& entry, QList<QVariantMap>& entries) {
        int id = 0;
        QVariantMap properties;
        entry.beginStructure();
        entry >> id >> properties;
        if (id != 0) entries << properties;
        entry.beginArray();
        while (!entry.atEnd()) {
            QDBusVariant child;
            entry >> child;
            readEntry(child.variant().value<QDBusArgument>(), entries);
        }
        entry.endArray();
        entry.endStructure();
    }
    // The toggle state (0 or 1) of each labelled entry of the exported menu.
    QMap<QString, int> menuToggles(FakeStatusNotifierWatcher& watcher, const QString& item) {
        QMap<QString, int> toggles;
        for (const QVariantMap& entry : menuEntries(watcher, item))
            if (entry.contains(QStringLiteral("toggle-state")))
                toggles[entry.value(QStringLiteral("label")).toString()] =
                    entry.value(QStringLiteral("toggle-state")).toInt();
        return toggles;
    }
    // The labelled entries as a host shows them, each its label, then the
    // shortcut's keys in brackets where it has one, separated by " | ".
    std::string menuLabels(FakeStatusNotifierWatcher& watcher, const QString& item) {
        QStringList labels;
        for (const QVariantMap& entry : menuEntries(watcher, item)) {
            if (!entry.contains(QStringLiteral("label"))) continue;
            QString shown = entry.value(QStringLiteral("label")).toString();
            QList<QStringList> shortcut;
            if (entry.contains(QStringLiteral("shortcut")))
                entry.value(QStringLiteral("shortcut")).value<QDBusArgument>() >> shortcut;
            for (const QStringList& keys : shortcut)
                shown += QStringLiteral(" [") + keys.join(QLatin1Char('+')) + QLatin1Char(']');
            labels << shown;
        }
        return labels.join(QStringLiteral(" | ")).toStdString();
    }
    bool clickIcon() {
        const QPoint at = session.trayIcon()->geometry.center();
        return session.xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                QStringLiteral("click"), QStringLiteral("1")});
    }

    TraySession session;
};

TEST_F(TrayHostChangeTest, TheIconMovesFromAStatusNotifierHostToAnXEmbedTrayAndBack) {
    ASSERT_TRUE(startDesktop(session)) << "these tests need Xvfb and dbus-daemon";
    auto watcher = startWatcher();
    ASSERT_TRUE(session.startDovra());
    const QString first = waitForItem(*watcher);
    ASSERT_FALSE(first.isEmpty()) << session.dovraOutput().toStdString();
    EXPECT_EQ(itemProperty(*watcher, first, QStringLiteral("Title")).toString(), QStringLiteral("Dovra"));

    // The panel is replaced by a tray that takes only XEmbed icons.
    watcher.reset();
    ASSERT_TRUE(session.startTrayer());
    ASSERT_TRUE(waitForDockedIcon(true)) << session.dovraOutput().toStdString();
    ASSERT_TRUE(clickIcon());
    EXPECT_TRUE(waitForPopover(true)) << "the popover opens from the new icon";
    ASSERT_TRUE(clickIcon());
    EXPECT_TRUE(waitForPopover(false));

    // And back to a host that takes only StatusNotifierItems.
    session.stopTrayer();
    watcher = startWatcher();
    const QString second = waitForItem(*watcher);
    ASSERT_FALSE(second.isEmpty()) << session.dovraOutput().toStdString();
    EXPECT_FALSE(session.trayIcon());
    ASSERT_TRUE(session.xdotool({QStringLiteral("key"), QStringLiteral("super+alt+n")}));
    EXPECT_TRUE(TraySession::waitFor([&] {
        return menuToggles(*watcher, second).value(QStringLiteral("Night Shift"), -1) == 1;
    })) << "the exported menu's check marks follow the state";
    EXPECT_EQ(menuToggles(*watcher, second).value(QStringLiteral("Quick Dim"), -1), 0);
    ASSERT_TRUE(activate(*watcher, second));
    EXPECT_TRUE(waitForPopover(true)) << session.dovraOutput().toStdString();
    EXPECT_EQ(session.terminateDovra(), 0);
}

// Started before any StatusNotifierWatcher, as an autostart that wins the race
// at login: with no tray at all, or with an XEmbed tray that is replaced.
TEST_F(TrayHostChangeTest, StartedBeforeAnyWatcherItRegistersWhenOneAppears) {
    for (const bool xembedFirst : {false, true}) {
        SCOPED_TRACE(xembedFirst);
        TraySession run;
        ASSERT_TRUE(startDesktop(run));
        if (xembedFirst) {
            ASSERT_TRUE(run.startTrayer());
        }
        ASSERT_TRUE(run.startDovra());
        if (xembedFirst) {
            ASSERT_TRUE(TraySession::waitFor([&] { return run.trayIcon().has_value(); }));
            run.stopTrayer();
        } else {
            ASSERT_TRUE(TraySession::waitFor(
                [&] { return run.dovraOutput().contains(QStringLiteral("No system tray found")); }));
        }

        FakeStatusNotifierWatcher watcher(run.busAddress());
        ASSERT_TRUE(watcher.isValid());
        ASSERT_TRUE(TraySession::waitFor([&] { return !watcher.items().isEmpty(); }))
            << run.dovraOutput().toStdString();
        EXPECT_EQ(watcher.items().size(), 1);
        EXPECT_FALSE(run.trayIcon());
        ASSERT_TRUE(activate(watcher, watcher.items().first()));
        EXPECT_TRUE(TraySession::waitFor([&] { return run.popover().has_value(); }))
            << run.dovraOutput().toStdString();
        EXPECT_EQ(run.terminateDovra(), 0);
    }
}

// A host draws the exported menu itself: a plain label, and the chord in the
// entry's shortcut, which the host shows its own way. Dovra draws the menu itself
// when a right click closes the popover; that leaves the exported one as it was.
TEST_F(TrayHostChangeTest, TheExportedMenuHasPlainLabelsAndTheChordsAsShortcuts) {
    ASSERT_TRUE(startDesktop(session)) << "these tests need Xvfb and dbus-daemon";
    auto watcher = startWatcher();
    ASSERT_TRUE(session.startDovra());
    const QString item = waitForItem(*watcher);
    ASSERT_FALSE(item.isEmpty()) << session.dovraOutput().toStdString();
    const std::string expected =
        "Profiles | Work | Quick Dim [Super+Alt+D] | Night Shift [Super+Alt+N] | Settings... [Control+,] | "
        "Quit Dovra [Control+Q]";
    EXPECT_EQ(menuLabels(*watcher, item), expected);

    const auto ownMenuShown = [&] { return session.menu().has_value(); };
    ASSERT_TRUE(activate(*watcher, item));
    ASSERT_TRUE(waitForPopover(true)) << session.dovraOutput().toStdString();
    ASSERT_EQ(
        callItem(*watcher, item, QStringLiteral("/StatusNotifierItem"),
                 QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ContextMenu"), {600, 500})
            .type(),
        QDBusMessage::ReplyMessage);
    ASSERT_TRUE(TraySession::waitFor(ownMenuShown)) << session.dovraOutput().toStdString();
    ASSERT_TRUE(session.xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    ASSERT_TRUE(TraySession::waitFor([&] { return !ownMenuShown(); }));
    EXPECT_EQ(menuLabels(*watcher, item), expected);
    EXPECT_EQ(session.terminateDovra(), 0);
}

constexpr QSize kSettingsSize(560, 480);

// What dovra stored by the time it quit on SIGTERM.
QJsonObject storedAtQuit(TraySession& run) {
    if (run.terminateDovra() != 0) return {};
    QFile preferences(run.configDir() + QStringLiteral("/dovra/preferences.json"));
    if (!preferences.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(preferences.readAll()).object();
}

// The open menu holds the keyboard, so the X server never hands a chord to the
// global shortcut; the menu's Quick Dim and Night Shift items take theirs, and
// Settings and Quit take the menu's own Ctrl+, and Ctrl+Q.
TEST_F(TrayHostChangeTest, TheOpenMenuTakesTheChordsOfItsItems) {
    const struct {
        const char* chord;
        std::function<bool(TraySession&)> done;
    } cases[] = {
        {"super+alt+d",
         [](TraySession& run) {
             const QJsonObject levels = storedAtQuit(run)
                                            .value(QStringLiteral("perDisplayBrightness"))
                                            .toObject()
                                            .value(QStringLiteral("dict"))
                                            .toObject();
             return !levels.isEmpty() && levels.begin()->toInt() == 20;  // the Quick Dim level
         }},
        {"super+alt+n",
         [](TraySession& run) {
             return storedAtQuit(run).value(QStringLiteral("nightShiftEnabled")).toBool();
         }},
        {"ctrl+comma",
         [](TraySession& run) {
             const bool shown = TraySession::waitFor([&] {
                 for (const XWindowInfo& w : run.dovraWindows())
                     if (w.topLevel && w.viewable && w.geometry.size() == kSettingsSize) return true;
                 return false;
             });
             return run.terminateDovra() == 0 && shown;
         }},
        {"ctrl+q", [](TraySession& run) { return run.waitForDovraExit() && run.dovra().exitCode() == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chord);
        TraySession run;
        ASSERT_TRUE(run.startX()) << "these tests need Xvfb";
        ASSERT_TRUE(run.startTrayer());
        ASSERT_TRUE(run.startDovra());
        ASSERT_TRUE(run.waitForSteadyTrayIcon());
        const auto menuShown = [&] { return run.menu().has_value(); };
        const QPoint at = run.trayIcon()->geometry.center();
        ASSERT_TRUE(run.xdotool({QStringLiteral("mousemove"), QString::number(at.x()),
                                 QString::number(at.y()), QStringLiteral("click"), QStringLiteral("3")}));
        ASSERT_TRUE(TraySession::waitFor(menuShown)) << run.dovraOutput().toStdString();
        ASSERT_TRUE(run.xdotool({QStringLiteral("key"), QString::fromLatin1(c.chord)}));
        EXPECT_TRUE(TraySession::waitFor([&] { return !menuShown(); }))
            << "the menu closes as after a choice";
        EXPECT_TRUE(c.done(run)) << run.dovraOutput().toStdString();
    }
}

}  // namespace
