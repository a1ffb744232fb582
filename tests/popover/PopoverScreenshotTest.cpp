#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include "automation/ProfileManager.h"
#include "model/SettingsManager.h"
#include "nightshift/ColorTemperatureController.h"
#include "popover/PopoverFixture.h"
#include "shell/PopoverTexts.h"
#include "support/ViewHost.h"

using namespace dovra;
using test::ViewHost;

namespace {

// Renders the popover in its main states to PNGs for review. Runs only when
// DOVRA_SCREENSHOT_DIR names the folder to write to (scripts/screenshots sets
// it, once per scale factor); otherwise every case is skipped.
class PopoverScreenshots : public test::PopoverFixture {
protected:
    void SetUp() override {
        m_dir = qEnvironmentVariable("DOVRA_SCREENSHOT_DIR");
        if (m_dir.isEmpty()) GTEST_SKIP() << "DOVRA_SCREENSHOT_DIR is not set";
        QDir().mkpath(m_dir);
    }

    // A panel, a DDC/CI monitor and a monitor that is dimmed in software.
    void threeKinds() {
        addDisplays(3);
        platform.displayRegistry->connects.push_back(
            {kLg, 30471, {{QStringLiteral("en_US"), QStringLiteral("LG HDR 4K")}}});
        listDisplays();
        test::await(BrightnessController::shared().setBrightness(listed(kPanelId), 80));
        test::await(BrightnessController::shared().setBrightness(listed(kDellId), 55));
        test::await(BrightnessController::shared().setBrightness(listed(kLgId), 30));
    }

    std::unique_ptr<ViewHost> show() {
        auto host = std::make_unique<ViewHost>("import Dovra\nPopoverContentView {}\n");
        settle();
        return host;
    }

    // Shows the third display as one without DDC/CI (the display list never
    // reports such a display on this platform).
    void showSoftwareDisplay(ViewHost& host) {
        QVariantList list;
        for (const dovra::Display& listedDisplay : DisplayManager::shared().displays()) {
            dovra::Display display = listedDisplay;
            if (display.id == kLgId) display.supportsDDC = false;
            list.append(QVariantMap{{QStringLiteral("display"), QVariant::fromValue(display)},
                                    {QStringLiteral("badge"), PopoverTexts::badge(display)},
                                    {QStringLiteral("showsDivider"), display.id != kLgId}});
        }
        host.one(QStringLiteral("displayRepeater"))->setProperty("model", list);
        test::drainEvents();
    }

    void scrollTo(ViewHost& host, const QString& objectName) {
        QQuickItem* middle = host.one(QStringLiteral("middle"));
        QQuickItem* target = host.one(objectName);
        const double contentHeight = middle->property("contentHeight").toDouble();
        const double y = target->mapToItem(middle->property("contentItem").value<QQuickItem*>(), {0, 0}).y();
        middle->setProperty("contentY",
                            std::clamp(y - 8, 0.0, std::max(0.0, contentHeight - middle->height())));
        test::drainEvents();
    }

    void save(ViewHost& host, const QString& name) {
        // Let animations (the switch's spring) come to rest first.
        test::runFor(600);
        const QImage image = host.window().grabWindow();
        const double scale = host.window().effectiveDevicePixelRatio();
        EXPECT_EQ(image.width(), qRound(320 * scale));
        EXPECT_EQ(image.height(), qRound(420 * scale));
        const QString path = QStringLiteral("%1/popover-%2@%3x.png").arg(m_dir, name).arg(scale);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }

    QString m_dir;
};

TEST_F(PopoverScreenshots, NoDisplays) {
    listDisplays();
    auto host = show();
    save(*host, QStringLiteral("no-displays"));
}

TEST_F(PopoverScreenshots, ThreeDisplaysOfTheThreeKinds) {
    threeKinds();
    auto host = show();
    showSoftwareDisplay(*host);
    save(*host, QStringLiteral("three-displays"));
}

TEST_F(PopoverScreenshots, QuickDimOn) {
    threeKinds();
    test::await(BrightnessController::shared().toggleQuickDim());
    auto host = show();
    showSoftwareDisplay(*host);
    save(*host, QStringLiteral("quick-dim"));
}

TEST_F(PopoverScreenshots, NightShiftOffAndOn) {
    addDisplays(1);
    listDisplays();
    auto host = show();
    scrollTo(*host, QStringLiteral("nightShiftSection"));
    save(*host, QStringLiteral("night-shift-off"));
    test::await(ColorTemperatureController::shared().enable());
    test::await(ColorTemperatureController::shared().setGlobalTemperature(4200));
    // On a schedule: the card names its mode.
    NightShiftSchedule schedule = ColorTemperatureController::shared().schedule();
    schedule.mode = NightShiftSchedule::ScheduleMode::sunsetToSunrise;
    ColorTemperatureController::shared().setSchedule(schedule);
    save(*host, QStringLiteral("night-shift-on"));
}

TEST_F(PopoverScreenshots, ProfilesWithOneActive) {
    addDisplays(2);
    listDisplays();
    auto& manager = ProfileManager::shared();
    for (const char* name : {"Evening", "Gaming", "Reading"})
        test::await(manager.createProfile(QString::fromUtf8(name)));
    test::await(manager.applyProfile(manager.profiles()[1]));
    auto host = show();
    scrollTo(*host, QStringLiteral("profilesSection"));
    save(*host, QStringLiteral("profiles"));
}

// Long names cut short, and a row of six profiles that overflows: the fades
// at its ends and the active pill with the keyboard's focus ring.
TEST_F(PopoverScreenshots, LongNamesAndSixProfiles) {
    addDisplays(2);
    SettingsManager::shared().saveCustomName(
        QStringLiteral("Studio monitor on the left arm, calibrated for print work"), QString::number(kDellId));
    listDisplays();
    auto& manager = ProfileManager::shared();
    for (const char* name : {"Evening", "Late night film with the lights off", "Reading"})
        test::await(manager.createProfile(QString::fromUtf8(name)));
    test::await(manager.applyProfile(manager.profiles()[4]));
    auto host = show();
    save(*host, QStringLiteral("long-names"));
    scrollTo(*host, QStringLiteral("profilesSection"));
    save(*host, QStringLiteral("six-profiles"));
    // Tab onto the active (teal) pill: the keyboard's ring.
    host->all(QStringLiteral("profilePill"))[3]->forceActiveFocus();
    host->key(Qt::Key_Tab);
    test::drainEvents();
    save(*host, QStringLiteral("six-profiles-focused"));
}

TEST_F(PopoverScreenshots, NewProfileDialog) {
    addDisplays(2);
    listDisplays();
    auto host = show();
    scrollTo(*host, QStringLiteral("profilesSection"));
    host->click(host->one(QStringLiteral("addProfileButton")));
    test::drainEvents();
    save(*host, QStringLiteral("new-profile"));
    host->one(QStringLiteral("profileNameField"))->setProperty("text", QStringLiteral("Evening"));
    save(*host, QStringLiteral("new-profile-typed"));
}

// The keyboard's ring on the first Tab (teal Quick Dim), and back on the add
// button once the New Profile dialog it opened is closed.
TEST_F(PopoverScreenshots, FocusRings) {
    threeKinds();
    test::await(BrightnessController::shared().toggleQuickDim());
    auto host = show();
    host->root()->forceActiveFocus();
    host->key(Qt::Key_Tab);
    save(*host, QStringLiteral("focus-quick-dim"));
    QQuickItem* add = host->one(QStringLiteral("addProfileButton"));
    add->forceActiveFocus();
    host->key(Qt::Key_Space);
    host->key(Qt::Key_Escape);
    test::drainEvents();
    EXPECT_EQ(host->window().activeFocusItem(), add);
    save(*host, QStringLiteral("focus-after-new-profile"));
}

}  // namespace
