/*
 * Checks that a dialog, popover or menu opened from the keyboard gives the active focus back to
 * its opener, with that control's one focus ring visible. The fixture puts three fake displays on
 * the platform and registers name entries for two of them, then waits for the shared
 * DisplayManager to refresh, so the displays view has rows to rename. Each table case builds its
 * own ViewHost from a QML snippet and focuses the opener. It then types the opening keys, checks
 * that the focus left, types the closing keys and compares the window's active focus item with the
 * expected control.
 */
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "display/DisplayManager.h"
#include "fakes/FakePlatform.h"
#include "support/EventLoop.h"
#include "support/ViewHost.h"

using namespace dovra;
using namespace dovra::test;

namespace {

// A key press; with `text`, one that types it.
struct Key {
    int key;
    // Left empty for keys that type nothing, such as Tab, Escape or Return.
    QString text = {};
};

// Sends each key as a press and then a release straight to the host's window. Pending events are
// drained after every key, so the focus changes and popups a key causes settle before the next key
// arrives.
void press(ViewHost& host, const std::vector<Key>& keys) {
    for (const Key& k : keys) {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, k.key, Qt::NoModifier, k.text);
            QCoreApplication::sendEvent(&host.window(), &event);
        }
        drainEvents();
    }
}

// The Rename button in the row that shows `name`.
QQuickItem* renameButtonOf(ViewHost& host, const QString& name) {
    // The first row whose name property matches wins, and the first renameDisplayButton inside it
    // is returned.
    for (QQuickItem* row : host.all(QStringLiteral("displayListRow")))
        if (row->property("name").toString() == name)
            return ViewHost::within(row, QStringLiteral("renameDisplayButton")).front();
    // Null when no row shows the name; the test's ASSERT on the opener or the expected item then
    // stops the case.
    return nullptr;
}

class FocusReturnTest : public ::testing::Test {
protected:
    // Three displays, only the first with its last field set. The name entries match the number
    // pairs of the second and third displays, which is how their rows get names to search for.
    FocusReturnTest() {
        auto& services = *platform.displayServices;
        services.displays = {
            {1, 0x0DAE, 0x1510, 0, true}, {2, 0x10AC, 0xA0C4, 0, false}, {3, 0x4C2D, 0x0E21, 0, false}};
        platform.displayRegistry->connects = {
            {0x10AC, 0xA0C4, {{QStringLiteral("en_US"), QStringLiteral("DELL U2720Q")}}},
            {0x4C2D, 0x0E21, {{QStringLiteral("en_US"), QStringLiteral("LS27A600U")}}},
        };
        // Waits for the refresh to finish, so the views built later already list the displays.
        await(DisplayManager::shared().refreshDisplays());
    }

    FakePlatform platform;
};

// A dialog or menu opened from the keyboard gives the focus back to the
// control that opened it, with its ring, however it closes: the keyboard goes
// on from there, not from the window's first control.
TEST_F(FocusReturnTest, ClosingADialogGivesTheFocusBackToItsOpener) {
    const QByteArray popover = "import Dovra\nPopoverContentView {}\n";
    // Wraps a settings view, 520 wide, in a 560 by 480 Item. The type name is spliced in as text,
    // so settings("NightShiftSettingsView") ends in "NightShiftSettingsView { width: 520 } }".
    const auto settings = [](const char* view) {
        return "import QtQuick\nimport Dovra\nItem { width: 560; height: 480\n" + QByteArray(view) +
               " { width: 520 } }\n";
    };
    const Key space{Qt::Key_Space, QStringLiteral(" ")};
    const Key tab{Qt::Key_Tab}, escape{Qt::Key_Escape}, ret{Qt::Key_Return};
    const Key z{Qt::Key_Z, QStringLiteral("Z")};
    // Openers are looked up only when called, after each case's ViewHost has built its view.
    const auto renameButton = [](const char* name) {
        return [name](ViewHost& host) { return renameButtonOf(host, QString::fromLatin1(name)); };
    };
    const auto named = [](const char* objectName) {
        return [objectName](ViewHost& host) { return host.all(QString::fromLatin1(objectName)).front(); };
    };
    // how labels the case in failure output; open and close are the key sequences typed before and
    // after the check that the dialog took the focus.
    const struct {
        const char* how;
        QByteArray view;
        std::function<QQuickItem*(ViewHost&)> opener;
        std::vector<Key> open, close;
        // Where the focus goes; the opener when not given.
        std::function<QQuickItem*(ViewHost&)> returnsTo = {};
    } cases[] = {
        {"new profile, Escape", popover, named("addProfileButton"), {space}, {escape}},
        {"new profile, Return creates", popover, named("addProfileButton"), {space}, {z, ret}},
        {"new profile, Create", popover, named("addProfileButton"), {space}, {z, tab, tab, space}},
        {"rename, Escape", settings("DisplaysSettingsView"), renameButton("DELL U2720Q"), {space}, {escape}},
        {"rename, Cancel",
         settings("DisplaysSettingsView"),
         renameButton("DELL U2720Q"),
         {space},
         {tab, space}},
        // The new name moves the display to the end of the list; the focus goes with it.
        {"rename, Return saves",
         settings("DisplaysSettingsView"),
         renameButton("DELL U2720Q"),
         {space},
         {z, ret},
         renameButton("Z")},
        {"night shift mode, Return",
         settings("NightShiftSettingsView"),
         named("modeMenuButton"),
         {space},
         {Key{Qt::Key_Down}, ret}},
        {"add trigger, Escape", settings("ProfilesSettingsView"), named("addTriggerButton"), {ret}, {escape}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // A fresh host for every case, so no focus or popup state carries over from the case
        // before.
        ViewHost host(c.view);
        // Lets the view finish loading before the opener is searched for.
        drainEvents();
        // A QPointer reads null if the opener item is destroyed while the dialog is open, so
        // opener.data() below cannot hand back a freed item.
        QPointer<QQuickItem> opener = c.opener(host);
        ASSERT_TRUE(opener);
        // A Tab reason, as a keyboard user would give the focus.
        opener->forceActiveFocus(Qt::TabFocusReason);
        // The dialog must take the focus away from this item once it opens.
        QQuickItem* focusedBefore = host.window().activeFocusItem();
        press(host, c.open);
        ASSERT_NE(host.window().activeFocusItem(), focusedBefore) << "the dialog has the keyboard";
        press(host, c.close);
        // In the rename-and-save case the button is looked up again after closing, because the
        // renamed row has moved. Every other case expects the opener itself.
        QQuickItem* expected = c.returnsTo ? c.returnsTo(host) : opener.data();
        ASSERT_TRUE(expected);
        EXPECT_EQ(host.window().activeFocusItem(), expected);
        // The expected control must hold exactly one ring, and that ring must be showing.
        const auto rings = ViewHost::within(expected, QStringLiteral("focusRing"));
        ASSERT_EQ(rings.size(), 1u);
        EXPECT_TRUE(rings.front()->isVisible());
    }
}

}  // namespace
