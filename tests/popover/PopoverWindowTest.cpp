/*
 * Drives a PopoverWindow through present and dismiss on a fixture with one display, finding QML
 * items by object name and draining or running the event loop between steps so bindings and
 * animations can settle. The popover tests check that closing clears a half-typed new-profile
 * dialog, that focus rings wait for a key press in a reopened popover, and that content fades and
 * slides from the icon's side unless animations are off. The DesktopAnimations tests check how
 * kdeglobals text is parsed, and that the file is read afresh at each call only when it is a small
 * regular file.
 */
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

#include "popover/PopoverFixture.h"
#include "shell/DesktopAnimations.h"
#include "shell/PopoverWindow.h"
#include "support/ViewHost.h"

using namespace dovra;
using namespace dovra::test;

namespace {

class PopoverWindowTest : public PopoverFixture {
protected:
    void SetUp() override {
        addDisplays(1);
        listDisplays();
    }
    // Gives nullptr when the name matches no item or several, so an ASSERT_TRUE on the result also
    // catches a duplicated object name.
    QQuickItem* find(const char* objectName) {
        auto found = ViewHost::within(window.contentItem(), QString::fromLatin1(objectName));
        return found.size() == 1 ? found.front() : nullptr;
    }
    // The profiles section hands out its model through its "model" property; null if the section
    // is missing or holds no QObject there.
    QObject* profiles() {
        QQuickItem* section = find("profilesSection");
        return section ? section->property("model").value<QObject*>() : nullptr;
    }

    PopoverWindow window;
};

TEST_F(PopoverWindowTest, ClosingDropsAnOpenNewProfileDialogWithTheTypedName) {
    window.present({0, 0});
    QObject* model = profiles();
    ASSERT_TRUE(model);
    // The model is driven directly, as if the user had opened the dialog and typed a name;
    // drainEvents then lets the field's visibility follow.
    QMetaObject::invokeMethod(model, "openNewProfile");
    model->setProperty("newProfileName", QStringLiteral("Zed"));
    drainEvents();
    QQuickItem* field = find("profileNameField");
    ASSERT_TRUE(field);
    ASSERT_TRUE(field->isVisible());

    window.dismiss();
    drainEvents();
    EXPECT_FALSE(model->property("showingNewProfile").toBool());
    EXPECT_EQ(model->property("newProfileName").toString(), QString());
    // The same field pointer is checked after reopening, so the popover reuses its items rather
    // than building new ones.
    window.present({0, 0});
    drainEvents();
    EXPECT_FALSE(field->isVisible()) << "the next popover opens without it";
    EXPECT_EQ(field->property("text").toString(), QString());
}

// The first Tab in a popover that was just made shows its ring. A ring left
// from earlier keyboard use waits, in a popover opened again (by a click on the
// icon, which the tray host may take), for the next key press.
TEST_F(PopoverWindowTest, FocusRingsShowFromTheFirstTabAndNotOnAClickedOpen) {
    // Press and release are sent straight to the window, in that order, as a real key gives both.
    const auto tab = [&] {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, Qt::Key_Tab, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &event);
        }
    };
    // Takes the first item named focusRing under the given button.
    const auto ringOf = [](QQuickItem* item) {
        return ViewHost::within(item, QStringLiteral("focusRing")).front();
    };
    QQuickItem* quickDim = find("quickDimButton");
    QQuickItem* gear = find("settingsButton");
    ASSERT_TRUE(quickDim && gear);
    window.present({0, 0});
    drainEvents();
    tab();
    // In a freshly made popover the first Tab lands on the quick-dim button and shows its ring at
    // once.
    ASSERT_EQ(window.activeFocusItem(), quickDim);
    EXPECT_TRUE(ringOf(quickDim)->isVisible());

    window.dismiss();
    window.present({0, 0});
    drainEvents();
    // Focus survives dismiss and present, but the ring stays hidden until the next key press, here
    // the Tab that moves to the gear.
    EXPECT_EQ(window.activeFocusItem(), quickDim);
    EXPECT_FALSE(ringOf(quickDim)->isVisible());
    tab();
    ASSERT_EQ(window.activeFocusItem(), gear);
    EXPECT_TRUE(ringOf(gear)->isVisible());
}

TEST_F(PopoverWindowTest, ShowingAndClosingFadeAndSlideTheContentFromTheIconsSide) {
    QQuickItem* content = window.contentView();
    ASSERT_TRUE(content);
    window.setAnimationsAllowed(true);
    const auto settled = [&] { return content->opacity() == 1 && content->y() == 0; };
    const struct {
        bool belowAnchor;
        qreal startY;
    } cases[] = {{true, -PopoverWindow::kSlide}, {false, PopoverWindow::kSlide}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.belowAnchor ? "under the icon" : "above the icon");
        window.present({0, 0}, c.belowAnchor);
        EXPECT_EQ(content->opacity(), 0);
        EXPECT_EQ(content->y(), c.startY);
        // runUntil keeps the event loop going for up to 2000 ms until the condition holds.
        EXPECT_TRUE(runUntil(settled, 2000));

        window.dismiss();
        EXPECT_FALSE(window.isShown()) << "closed at once for its owner";
        EXPECT_TRUE(window.isVisible()) << "while it fades out";
        EXPECT_TRUE(runUntil([&] { return !window.isVisible(); }, 2000));
        EXPECT_TRUE(settled()) << "ready for the next showing";
    }

    // Opened again while fading out, it turns back from where it is.
    window.present({0, 0});
    ASSERT_TRUE(runUntil(settled, 2000));
    window.dismiss();
    // Waits until the fade-out is partly done, so reopening must carry on from the current opacity
    // instead of restarting at 0.
    ASSERT_TRUE(runUntil([&] { return content->opacity() < 0.9; }, 2000));
    const qreal faded = content->opacity();
    window.present({0, 0});
    EXPECT_TRUE(window.isShown());
    EXPECT_NEAR(content->opacity(), faded, 0.2) << "no jump";
    EXPECT_TRUE(runUntil(settled, 2000));
    EXPECT_TRUE(window.isVisible());

    // Without animations both happen at once.
    window.setAnimationsAllowed(false);
    // With animations off, dismiss hides the window at once and present leaves the content settled
    // at once.
    window.dismiss();
    EXPECT_FALSE(window.isVisible());
    window.present({0, 0});
    EXPECT_TRUE(settled());
}

// Only a numeric AnimationDurationFactor in a [KDE] group gives an answer: zero means off, any
// other number on, and the last such line wins; spaces, CRLF and [$i] markers are tolerated, while
// other groups, other keys or non-numbers give nullopt.
TEST(DesktopAnimationsTest, KdeDurationFactorOfZeroTurnsAnimationsOff) {
    const struct {
        const char* kdeglobals;
        std::optional<bool> enabled;
    } cases[] = {
        {"", std::nullopt},
        {"[KDE]\nAnimationDurationFactor=0\n", false},
        {"[KDE]\nAnimationDurationFactor=0.5\n", true},
        {"[KDE]\nAnimationDurationFactor=0.0", false},
        {" [KDE] \n AnimationDurationFactor = 0 \n", false},
        {"[KDE][$i]\nAnimationDurationFactor[$i]=0\n", false},
        {"[General]\nAnimationDurationFactor=0\n", std::nullopt},
        {"[KDE]\nwidgetStyle=Breeze\n[General]\nAnimationDurationFactor=0\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactorX=0\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactor=slow\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactor=0\n[KDE]\nAnimationDurationFactor=1\n", true},
        {"[KDE]\r\nAnimationDurationFactor=0\r\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopAnimations::kdeAnimationsEnabled(QByteArray(c.kdeglobals)), c.enabled)
            << c.kdeglobals;
}

TEST(DesktopAnimationsTest, KdeglobalsIsReadAtEachLookOnlyAsASmallRegularFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kdeglobals"));
    const auto write = [&](const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    // With no file there is no setting, so enabled() falls back to true.
    DesktopAnimations kde(QStringLiteral("KDE"), path);
    EXPECT_TRUE(kde.enabled()) << "no file";
    write("[KDE]\nAnimationDurationFactor=0\n");
    EXPECT_FALSE(kde.enabled());
    write("[KDE]\nAnimationDurationFactor=1\n");
    EXPECT_TRUE(kde.enabled()) << "a change counts at the next look";
    // A file of about 300 KiB is over the read bound and counts as absent, giving true despite the
    // zero factor.
    write("[KDE]\nAnimationDurationFactor=0\n" + QByteArray(300 * 1024, '#'));
    EXPECT_TRUE(kde.enabled()) << "too large to be read";

    QFile::remove(path);
    // The file is replaced by a FIFO with no writer; a plain read open would block there, so
    // enabled() returning at all shows it is not opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_TRUE(kde.enabled()) << "a FIFO is not waited on";
    EXPECT_EQ(DesktopAnimations::readSmallRegularFile(path, 1024), QByteArray());
    EXPECT_EQ(DesktopAnimations::readSmallRegularFile(dir.path(), 1024), QByteArray()) << "a directory";

    const QString other = dir.filePath(QStringLiteral("other"));
    // A colon-separated desktop list that contains KDE still makes kdeglobals count.
    DesktopAnimations plasma(QStringLiteral("ubuntu:KDE"), other);
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[KDE]\nAnimationDurationFactor=0\n");
    file.close();
    EXPECT_FALSE(plasma.enabled()) << "KDE among several desktops";
    EXPECT_EQ(DesktopAnimations::readSmallRegularFile(other, 10), QByteArray()) << "over the bound";
}

}  // namespace
