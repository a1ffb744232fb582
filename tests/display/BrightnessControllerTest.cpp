#include <QDeadlineTimer>
#include <QSemaphore>
#include <QtNumeric>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>

#include "display/BrightnessController.h"
#include "display/DDCService.h"
#include "display/DisplayManager.h"
#include "display/GammaBrightnessService.h"
#include "core/Async.h"
#include "core/Debouncer.h"
#include "fakes/FakePlatform.h"
#include "model/SettingsManager.h"
#include "platform/linux/FilePreferences.h"
#include "support/EventLoop.h"

using namespace dovra;

namespace {

constexpr DisplayId kPanelId = 1;
constexpr DisplayId kMonitorId = 2;
constexpr uint32_t kDell = 0x10AC;
constexpr uint32_t kModel = 41234;
constexpr uint32_t kSerial = 777;

// The persistent keys the display manager gives the two displays.
const QString kPanelKey = QStringLiteral("Apple-Built-in Display-1");
const QString kMonitorKey = QStringLiteral("Dell-Dell Display 41234-777");

struct Announced {
    QString displayId;
    int brightness;
    bool operator==(const Announced&) const = default;
};

void PrintTo(const Announced& a, std::ostream* os) {
    *os << a.displayId.toStdString() << "=" << a.brightness;
}

class BrightnessControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform.displayServices->displays = {{kPanelId, 0x0610, 0xA050, 0, true},
                                              {kMonitorId, kDell, kModel, kSerial, false}};
        platform.framebufferI2C->add("card0-DP-1", {{kDell, kModel, kSerial}});
        platform.context().notificationCenter().addObserver(
            notifications::brightnessDidChange, nullptr, [this](const Notification& n) {
                announced.push_back(
                    {n.userInfo.value("displayId").toString(), n.userInfo.value("brightness").toInt()});
                EXPECT_EQ(n.userInfo.value("brightness").typeId(), QMetaType::Int);
            });
    }

    void TearDown() override {
        // Nothing may still be running on the DDC/CI worker when the context goes.
        test::drainEvents();
        if (auto* c = platform.context().find<BrightnessController>()) c->ddcQueue().waitForDone();
        test::drainEvents();
    }

    // Lists the displays, then creates the controller and lets the launch
    // re-apply of the stored levels finish; what it sent is forgotten.
    BrightnessController& controller() {
        DisplayManager::shared();
        test::drainEvents();
        BrightnessController& bc = BrightnessController::shared();
        test::drainEvents();
        bc.ddcQueue().waitForDone();
        test::drainEvents();
        QMutexLocker lock(&platform.framebufferI2C->mutex);
        platform.framebufferI2C->sent.clear();
        return bc;
    }

    const Display& listed(DisplayId id) {
        for (const auto& d : DisplayManager::shared().displays())
            if (d.id == id) return d;
        ADD_FAILURE() << "display " << id << " not listed";
        static Display none;
        return none;
    }

    std::vector<uint16_t> monitorValues(uint8_t code = 0x10) {
        std::vector<uint16_t> values;
        for (const auto& s : platform.framebufferI2C->sentFrames())
            if (s.bytes.size() == 7 && s.bytes[3] == code)
                values.push_back(uint16_t(s.bytes[4] << 8 | s.bytes[5]));
        return values;
    }

    qint64 stored(const QString& key) {
        return SettingsManager::shared().loadPerDisplayBrightness().value(key, -1);
    }

    void storeLevels(const LevelMap& levels) {
        for (auto it = levels.begin(); it != levels.end(); ++it)
            SettingsManager::shared().saveBrightness(it.value(), it.key());
    }

    test::FakePlatform platform;
    std::vector<Announced> announced;
};

TEST_F(BrightnessControllerTest, LevelsAreClampedThenRecordedStoredAnnouncedAndSent) {
    struct Case {
        qint64 value;
        int level;
    };
    const Case cases[] = {{-10, 0},
                          {0, 0},
                          {1, 1},
                          {50, 50},
                          {100, 100},
                          {150, 100},
                          {std::numeric_limits<qint64>::min(), 0},
                          {std::numeric_limits<qint64>::max(), 100}};
    BrightnessController& bc = controller();
    const Display monitor = listed(kMonitorId);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        announced.clear();
        platform.framebufferI2C->sent.clear();
        test::await(bc.setBrightness(monitor, c.value));
        EXPECT_EQ(bc.displayBrightness().value(kMonitorKey), c.level);
        EXPECT_EQ(stored(kMonitorKey), c.level);
        EXPECT_EQ(announced, (std::vector<Announced>{{kMonitorKey, c.level}}));
        EXPECT_EQ(monitorValues(), std::vector<uint16_t>{uint16_t(c.level)});
    }
    EXPECT_TRUE(platform.gammaTables->writes.empty());
}

TEST_F(BrightnessControllerTest, LevelIsPublishedBeforeTheDeviceIsWritten) {
    BrightnessController& bc = controller();
    std::vector<qint64> seenOnWorker;
    platform.framebufferI2C->onSend = [&] {
        seenOnWorker.push_back(bc.displayBrightness().value(kMonitorKey));
    };
    int published = 0;
    QObject::connect(&bc, &BrightnessController::displayBrightnessChanged, [&] { ++published; });
    test::await(bc.setBrightness(listed(kMonitorId), 40));
    EXPECT_EQ(seenOnWorker, std::vector<qint64>{40});
    EXPECT_EQ(published, 1);
    test::await(bc.setBrightness(listed(kMonitorId), 40));
    EXPECT_EQ(published, 1) << "no change, no signal";
}

TEST_F(BrightnessControllerTest, BuiltInPanelGoesThroughThePanelCall) {
    BrightnessController& bc = controller();
    test::await(bc.setBrightness(listed(kPanelId), 35));
    ASSERT_EQ(platform.panelBrightness->calls.size(), 1u);
    EXPECT_EQ(platform.panelBrightness->calls[0].first, kPanelId);
    EXPECT_DOUBLE_EQ(platform.panelBrightness->calls[0].second, double(35.0f / 100.0f));
    EXPECT_EQ(announced, (std::vector<Announced>{{kPanelKey, 35}}));
    EXPECT_TRUE(platform.framebufferI2C->sentFrames().empty());
    EXPECT_TRUE(platform.gammaTables->writes.empty());
}

TEST_F(BrightnessControllerTest, BuiltInPanelWithAnExternalMainDisplayOnlyRecords) {
    platform.displayServices->mainId = kMonitorId;
    BrightnessController& bc = controller();
    test::await(bc.setBrightness(listed(kPanelId), 35));
    EXPECT_TRUE(platform.panelBrightness->calls.empty());
    EXPECT_TRUE(platform.gammaTables->writes.empty()) << "no fall-back for the panel";
    EXPECT_EQ(bc.displayBrightness().value(kPanelKey), 35);
    EXPECT_EQ(stored(kPanelKey), 35);
    EXPECT_EQ(announced, (std::vector<Announced>{{kPanelKey, 35}}));
}

TEST_F(BrightnessControllerTest, FailedDDCWriteDimsByGammaAndAnnouncesOnce) {
    struct Case {
        const char* what;
        std::function<void(test::FakeFramebufferI2C&)> breakIt;
        const char* line;
    };
    const Case cases[] = {
        {"bus refuses", [](auto& fb) { fb.scripts[0].busAccepts = {false}; },
         "DDC brightness failed: communicationFailed\n"},
        {"no framebuffer list", [](auto& fb) { fb.listUnavailable = true; },
         "DDC brightness failed: framebufferNotFound\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakePlatform local;
        local.displayServices->displays = platform.displayServices->displays;
        local.framebufferI2C->add("card0-DP-1", {{kDell, kModel, kSerial}});
        int announcements = 0;
        local.context().notificationCenter().addObserver(notifications::brightnessDidChange, nullptr,
                                                         [&](const Notification&) { ++announcements; });
        DisplayManager::shared();
        test::drainEvents();
        // Listed while it could be reached.
        c.breakIt(*local.framebufferI2C);
        BrightnessController& bc = BrightnessController::shared();

        testing::internal::CaptureStdout();
        test::await(bc.setBrightness(listed(kMonitorId), 40));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);

        ASSERT_EQ(local.gammaTables->writes.size(), 1u);
        EXPECT_EQ(local.gammaTables->writes[0].first, kMonitorId);
        EXPECT_EQ(local.gammaTables->writes[0].second.red[255], 0.4f);
        EXPECT_EQ(announcements, 1);
        EXPECT_EQ(SettingsManager::shared().loadPerDisplayBrightness().value(kMonitorKey), 40);
        bc.ddcQueue().waitForDone();
        test::drainEvents();
    }
}

// A monitor in standby refuses DDC/CI; once it takes a level again the
// software dimming of the fall-back must go, tint included.
TEST_F(BrightnessControllerTest, SuccessfulDDCWriteTakesTheFallBackDimmingOff) {
    struct Case {
        const char* what;
        std::optional<qint64> tintKelvin;  // Night Shift's last tint of the monitor
    };
    const Case cases[] = {{"untinted", std::nullopt}, {"tinted", 2700}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakePlatform local;
        local.displayServices->displays = platform.displayServices->displays;
        local.framebufferI2C->add("card0-DP-1", {{kDell, kModel, kSerial}});
        const GammaTable original = GammaBrightnessService::defaultGammaTable();
        local.gammaTables->tables[kMonitorId] = original;
        DisplayManager::shared();
        test::drainEvents();
        BrightnessController& bc = BrightnessController::shared();
        GammaBrightnessService& gamma = bc.gammaService();
        if (c.tintKelvin) gamma.applyColorTemperature(kMonitorId, *c.tintKelvin, 100);
        GammaTable undimmed = original;
        if (c.tintKelvin) undimmed = local.gammaTables->writes.back().second;

        testing::internal::CaptureStdout();
        local.framebufferI2C->scripts[0].busAccepts = {false};
        test::await(bc.setBrightness(listed(kMonitorId), 30));
        EXPECT_EQ(local.gammaTables->tables[kMonitorId],
                  GammaBrightnessService::composeTable(original, 30, c.tintKelvin))
            << "dimmed by the fall-back, the tint kept";

        local.framebufferI2C->scripts[0].busAccepts = {};
        test::await(bc.setBrightness(listed(kMonitorId), 90));
        EXPECT_EQ(local.gammaTables->tables[kMonitorId], undimmed);

        // Nothing more to take off: a further success writes no table.
        const size_t writes = local.gammaTables->writes.size();
        test::await(bc.setBrightness(listed(kMonitorId), 80));
        EXPECT_EQ(local.gammaTables->writes.size(), writes);
        testing::internal::GetCapturedStdout();
        bc.ddcQueue().waitForDone();
        test::drainEvents();
    }
}

TEST_F(BrightnessControllerTest, UnmatchedMonitorIsNotWrittenThroughAnotherMonitorsFramebuffer) {
    // The only framebuffer drives an identified monitor that is not this one.
    platform.framebufferI2C->scripts.clear();
    platform.framebufferI2C->add("card0-HDMI-A-1", {{0x1E6D, 5, 6}});
    testing::internal::CaptureStdout();
    BrightnessController& bc = controller();
    EXPECT_FALSE(listed(kMonitorId).supportsDDC);
    for (const qint64 level : {30, 35, 40}) test::await(bc.setBrightness(listed(kMonitorId), level));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "DDC/CI: not writing to display " + std::to_string(kMonitorId) +
                  ": no DRM connector holds its EDID; dimming it in software instead.\n")
        << "why, once; no failing attempt on every step";
    EXPECT_TRUE(platform.framebufferI2C->sentFrames().empty());
    ASSERT_EQ(platform.gammaTables->writes.size(), 3u);
    EXPECT_EQ(platform.gammaTables->writes[2].first, kMonitorId);
    EXPECT_EQ(platform.gammaTables->writes[2].second.red[255], 0.4f);
}

TEST_F(BrightnessControllerTest, DisplayWithoutDDCIsDimmedByGamma) {
    BrightnessController& bc = controller();
    Display noDDC = listed(kMonitorId);
    noDDC.supportsDDC = false;
    test::await(bc.setBrightness(noDDC, 60));
    EXPECT_TRUE(platform.framebufferI2C->sentFrames().empty());
    ASSERT_EQ(platform.gammaTables->writes.size(), 1u);
    EXPECT_EQ(platform.gammaTables->writes[0].second.green[255], 0.6f);
    EXPECT_EQ(announced.size(), 1u);
}

TEST_F(BrightnessControllerTest, ContrastOnlyForExternalMonitors) {
    BrightnessController& bc = controller();
    const int writesBefore = platform.preferences->writes;
    int published = 0;
    QObject::connect(&bc, &BrightnessController::displayContrastChanged, [&] { ++published; });

    test::await(bc.setContrast(listed(kPanelId), 50));
    EXPECT_TRUE(bc.displayContrast().isEmpty());
    EXPECT_EQ(platform.preferences->writes, writesBefore);
    EXPECT_TRUE(platform.panelBrightness->calls.empty());

    test::await(bc.setContrast(listed(kMonitorId), 175));
    EXPECT_EQ(bc.displayContrast().value(kMonitorKey), 100);
    EXPECT_EQ(SettingsManager::shared().loadPerDisplayContrast().value(kMonitorKey), 100);
    EXPECT_EQ(monitorValues(0x12), std::vector<uint16_t>{100});
    EXPECT_EQ(published, 1);
    EXPECT_TRUE(announced.empty()) << "contrast is not announced";
}

TEST_F(BrightnessControllerTest, FailedContrastWriteIsStoredWithoutFallBack) {
    platform.framebufferI2C->scripts[0].busAccepts = {false};
    BrightnessController& bc = controller();
    testing::internal::CaptureStdout();
    test::await(bc.setContrast(listed(kMonitorId), 75));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failed to set contrast via DDC: communicationFailed\n");
    EXPECT_EQ(SettingsManager::shared().loadPerDisplayContrast().value(kMonitorKey), 75);
    EXPECT_TRUE(platform.gammaTables->writes.empty());
}

TEST_F(BrightnessControllerTest, SteppingFromTheRecordedLevel) {
    struct Case {
        std::optional<qint64> level;
        qint64 step;
        int expected;
    };
    const Case cases[] = {
        {std::nullopt, 5, 80},
        {3, -5, 0},
        {98, 5, 100},
        {std::numeric_limits<qint64>::max(), 5, 100},
        {std::numeric_limits<qint64>::min(), -5, 0},
        {150, -5, 95},  // a stored level out of range is sent in range at launch
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        test::FakePlatform local;
        local.displayServices->displays = {platform.displayServices->displays[1]};
        local.framebufferI2C->add("card0-DP-1", {{kDell, kModel, kSerial}});
        if (c.level) SettingsManager::shared().saveBrightness(*c.level, kMonitorKey);
        std::vector<int> levels;
        local.context().notificationCenter().addObserver(
            notifications::brightnessDidChange, nullptr,
            [&](const Notification& n) { levels.push_back(n.userInfo.value("brightness").toInt()); });
        DisplayManager::shared();
        test::drainEvents();
        BrightnessController& bc = BrightnessController::shared();
        test::await(bc.adjustBrightness(c.step));
        EXPECT_EQ(levels, std::vector<int>{c.expected});
        EXPECT_EQ(bc.displayBrightness().value(kMonitorKey), c.expected);
        bc.ddcQueue().waitForDone();
        test::drainEvents();
    }
}

TEST_F(BrightnessControllerTest, SteppingWritesEveryDisplayInListOrder) {
    storeLevels({{kMonitorKey, 40}});
    BrightnessController& bc = controller();
    test::await(bc.adjustBrightness(-5));
    EXPECT_EQ(announced, (std::vector<Announced>{{kPanelKey, 70}, {kMonitorKey, 35}}));
}

TEST_F(BrightnessControllerTest, QuickDimSetsTheTargetAndRestoresSavedLevels) {
    storeLevels({{kMonitorKey, 60}});
    BrightnessController& bc = controller();
    int flagChanges = 0;
    QObject::connect(&bc, &BrightnessController::quickDimEnabledChanged, [&] { ++flagChanges; });

    test::await(bc.toggleQuickDim());
    EXPECT_TRUE(bc.quickDimEnabled());
    EXPECT_EQ(announced, (std::vector<Announced>{{kPanelKey, 20}, {kMonitorKey, 20}}));

    announced.clear();
    test::await(bc.toggleQuickDim());
    EXPECT_FALSE(bc.quickDimEnabled());
    EXPECT_EQ(announced, (std::vector<Announced>{{kPanelKey, 75}, {kMonitorKey, 60}}));
    EXPECT_EQ(flagChanges, 2);
    EXPECT_EQ(monitorValues(), (std::vector<uint16_t>{20, 60}));
}

TEST_F(BrightnessControllerTest, QuickDimTargetIsReadFromThePreference) {
    platform.preferences->setInteger(keys::quickDimPercentage, 35);
    BrightnessController& bc = controller();
    test::await(bc.toggleQuickDim());
    EXPECT_EQ(bc.displayBrightness().value(kMonitorKey), 35);
    EXPECT_EQ(bc.displayBrightness().value(kPanelKey), 35);
}

TEST_F(BrightnessControllerTest, DisplayConnectedDuringQuickDimIsNeitherDimmedNorRestored) {
    const DisplayId lateId = 3;
    const QString lateKey = QStringLiteral("LG-LG Display 9-3");
    platform.displayServices->displays.pop_back();  // only the panel at first
    BrightnessController& bc = controller();
    test::await(bc.toggleQuickDim());

    platform.displayServices->displays.push_back({lateId, 0x1E6D, 9, 0, false});
    platform.framebufferI2C->add("card0-DP-2", {{0x1E6D, 9, 0}});
    test::await(DisplayManager::shared().refreshDisplays());
    EXPECT_FALSE(bc.displayBrightness().contains(lateKey)) << "dimmed on connection";

    announced.clear();
    test::await(bc.toggleQuickDim());
    EXPECT_EQ(announced, (std::vector<Announced>{{kPanelKey, 75}}));
    EXPECT_FALSE(bc.quickDimEnabled());
}

TEST_F(BrightnessControllerTest, ABurstOfReconfigurationsResendsEveryStoredLevelOnceAfterTheRefresh) {
    storeLevels({{kMonitorKey, 45}, {kPanelKey, 65}, {QStringLiteral("Gone-Gone-9"), 10}});
    BrightnessController& bc = controller();
    EXPECT_TRUE(announced.empty()) << "nothing is sent at creation";
    EXPECT_EQ(bc.displayBrightness().value(kMonitorKey), 45);

    for (int i = 0; i < 3; ++i) platform.displayServices->reconfigure(kMonitorId, 0);
    test::drainEvents();
    EXPECT_TRUE(announced.empty()) << "nothing is sent before the list is refreshed";
    DisplayManager::shared().refreshDebouncer().flush();
    ASSERT_TRUE(test::runUntil([&] { return announced.size() >= 2; }));
    bc.ddcQueue().waitForDone();
    test::drainEvents();

    EXPECT_EQ(announced, (std::vector<Announced>{{kPanelKey, 65}, {kMonitorKey, 45}}));
    EXPECT_EQ(monitorValues(), (std::vector<uint16_t>{45}));
    EXPECT_EQ(platform.panelBrightness->calls.size(), 1u);
}

TEST_F(BrightnessControllerTest, AMonitorReplacedOnTheSamePortGetsItsOwnStoredLevel) {
    constexpr uint32_t kLG = 0x1E6D, kLGModel = 0x5B09, kLGSerial = 4242;
    const QString lgKey = QStringLiteral("LG-LG Display 23305-4242");
    platform.framebufferI2C->add("card0-HDMI-A-1", {{kLG, kLGModel, kLGSerial}});
    storeLevels({{kMonitorKey, 65}, {lgKey, 90}});
    BrightnessController& bc = controller();

    // The Dell leaves the port and an LG takes its place under the same display id.
    platform.displayServices->displays[1] = {kMonitorId, kLG, kLGModel, kLGSerial, false};
    platform.displayServices->reconfigure(kMonitorId, 0);
    test::drainEvents();
    DisplayManager::shared().refreshDebouncer().flush();
    ASSERT_TRUE(test::runUntil([&] { return !announced.empty(); }));
    bc.ddcQueue().waitForDone();
    test::drainEvents();

    ASSERT_EQ(listed(kMonitorId).persistentId(), lgKey);
    EXPECT_EQ(monitorValues(), (std::vector<uint16_t>{90}));
    EXPECT_EQ(std::count(announced.begin(), announced.end(), Announced{lgKey, 90}), 1);
    EXPECT_EQ(std::count(announced.begin(), announced.end(), Announced{kMonitorKey, 65}), 0);

    // The next step starts from what the monitor really has.
    announced.clear();
    test::await(bc.adjustBrightness(-5));
    EXPECT_EQ(monitorValues().back(), 85);
}

TEST_F(BrightnessControllerTest, QuitDropsQueuedDDCWritesSoTheStoredLevelIsTheLastOneSent) {
    storeLevels({{kMonitorKey, 30}});
    BrightnessController& bc = controller();
    const Display monitor = listed(kMonitorId);
    // The first frame goes out; the next one waits for the bus until the quit,
    // whatever the machine's load, while the rest stay queued.
    std::atomic<int> frames{0};
    platform.framebufferI2C->waitForBus = [&frames](const std::atomic_bool* abandon) {
        if (frames++ == 0) return;
        const QDeadlineTimer deadline(2'000);
        while (abandon && !*abandon && !deadline.hasExpired()) QThread::msleep(1);
    };

    // Twenty quick steps down from 30, as from a held shortcut; none awaited.
    for (int i = 0; i < 20; ++i)
        spawn([&bc, monitor, i]() { return bc.setBrightness(monitor, 30 - (i + 1) * 5); });
    ASSERT_TRUE(test::runUntil([&] { return !monitorValues().empty(); }));
    const size_t sentBeforeQuit = monitorValues().size();
    bc.dropPendingDDCWrites();
    const auto sentAtQuit = monitorValues();
    EXPECT_LE(sentAtQuit.size(), sentBeforeQuit + 1) << "only the write on the wire may finish";
    EXPECT_LT(sentAtQuit.size(), 20u);

    bc.ddcQueue().waitForDone();
    test::drainEvents();
    EXPECT_EQ(monitorValues(), sentAtQuit) << "nothing is sent after the quit";
    EXPECT_EQ(stored(kMonitorKey), sentAtQuit.back());
}

TEST_F(BrightnessControllerTest, TintsAreScaledByTheLevelOnlyWhereGammaCarriesTheBrightness) {
    platform.displayServices->displays.push_back({3, 0x1E6D, 1, 5, false});  // no bus: software only
    platform.displayServices->displays.push_back({4, 0x1E6D, 2, 6, false});  // a bus that refuses writes
    platform.framebufferI2C->add("card0-DP-2", {{0x1E6D, 2, 6}}, 1, {false});
    storeLevels({{kMonitorKey, 50}, {kPanelKey, 40}});
    BrightnessController& bc = controller();
    const Display panel = listed(kPanelId), monitor = listed(kMonitorId), software = listed(3),
                  refusing = listed(4);
    EXPECT_EQ(bc.gammaLevel(panel), 100);
    EXPECT_EQ(bc.gammaLevel(monitor), 100) << "the monitor dims its own backlight";
    EXPECT_EQ(bc.gammaLevel(software), 100) << "the screen as it is when none is recorded";
    EXPECT_EQ(bc.gammaLevel(refusing), 100) << "nothing dimmed it by gamma yet";

    testing::internal::CaptureStdout();
    test::await(bc.setBrightness(software, 30));
    test::await(bc.setBrightness(monitor, 50));
    test::await(bc.setBrightness(refusing, 20));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(bc.gammaLevel(software), 30);
    EXPECT_EQ(bc.gammaLevel(monitor), 100);
    EXPECT_EQ(bc.gammaLevel(refusing), 20) << "dimmed by the fall-back";
}

TEST_F(BrightnessControllerTest, DisplaysWithoutStoredLevelAreNotReapplied) {
    BrightnessController& bc = controller();
    platform.displayServices->reconfigure(kMonitorId, 0);
    test::drainEvents();
    bc.ddcQueue().waitForDone();
    test::drainEvents();
    EXPECT_TRUE(announced.empty());
    EXPECT_TRUE(platform.framebufferI2C->sentFrames().empty());
}

TEST_F(BrightnessControllerTest, CreationLoadsTheMapsAndTheSharedServices) {
    SettingsManager::shared().saveContrast(55, kMonitorKey);
    storeLevels({{kMonitorKey, 45}});
    BrightnessController& bc = BrightnessController::shared();
    EXPECT_EQ(bc.displayContrast().value(kMonitorKey), 55);
    EXPECT_EQ(bc.displayBrightnessMap().value(kMonitorKey).toLongLong(), 45);
    EXPECT_EQ(&bc.ddcService(), &DDCService::shared());
    EXPECT_EQ(&bc.gammaService(), &GammaBrightnessService::shared());
    EXPECT_FALSE(bc.quickDimEnabled());
    EXPECT_EQ(bc.ddcQueue().label(), "com.dovra.ddc");
    EXPECT_TRUE(platform.panelBrightness->calls.empty());
}

TEST_F(BrightnessControllerTest, CapturesOriginalGammaOfListedDisplays) {
    platform.gammaTables->tables[kPanelId] = GammaBrightnessService::defaultGammaTable();
    platform.gammaTables->tables[kMonitorId] = GammaBrightnessService::defaultGammaTable();
    BrightnessController& bc = BrightnessController::shared();
    bc.captureOriginalGammaForAllDisplays();  // the list is still empty at launch
    EXPECT_TRUE(bc.gammaService().originalGammaTables().empty());

    test::drainEvents();
    bc.captureOriginalGammaForAllDisplays();
    EXPECT_EQ(bc.gammaService().originalGammaTables().size(), 2u);
    EXPECT_TRUE(platform.gammaTables->writes.empty());
}

TEST_F(BrightnessControllerTest, QuickDimTargetIsClampedToTheOfferedLevels) {
    struct Case {
        QVariant stored;
        int level;
    };
    const Case cases[] = {
        {QVariant(qint64(20)), 20}, {QVariant(qint64(5)), 5},   {QVariant(qint64(50)), 50},
        {QVariant(qint64(4)), 5},   {QVariant(qint64(51)), 50}, {QVariant(qint64(-30)), 5},
        {QVariant(qint64(0)), 5},   {QVariant(1e308), 50},      {QVariant(-1e308), 5},
        {QVariant(35.9), 35},       {QVariant(qQNaN()), 20},    {QVariant(QStringLiteral("x")), 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        test::FakePlatform local;
        local.displayServices->displays = {platform.displayServices->displays[0]};
        local.preferences->setValue(keys::quickDimPercentage, c.stored);
        DisplayManager::shared();
        test::drainEvents();
        BrightnessController& bc = BrightnessController::shared();
        test::await(bc.toggleQuickDim());
        EXPECT_EQ(bc.displayBrightness().value(kPanelKey), c.level);
    }
}

// Quick Dim on at quit is still on after the restart, and turning it off
// brings back the levels from before the dim, not the dimmed ones.
TEST(QuickDimAcrossARestart, TheStateAndTheLevelsToRestoreAreKept) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const auto run = [&](const std::function<void(BrightnessController&)>& body) {
        test::FakePlatform platform;
        platform.context().platform().preferences = std::make_unique<FilePreferences>(home.path());
        platform.displayServices->displays = {{kPanelId, 0x0610, 0xA050, 0, true},
                                              {kMonitorId, kDell, kModel, kSerial, false}};
        platform.framebufferI2C->add("card0-DP-1", {{kDell, kModel, kSerial}});
        DisplayManager::shared();
        test::drainEvents();
        BrightnessController& bc = BrightnessController::shared();
        body(bc);
        bc.ddcQueue().waitForDone();
        test::drainEvents();
    };

    run([](BrightnessController& bc) {
        test::await(bc.setBrightness(DisplayManager::shared().displays()[1], 60));
        test::await(bc.toggleQuickDim());
        EXPECT_TRUE(bc.quickDimEnabled());
    });
    run([](BrightnessController& bc) {
        EXPECT_TRUE(bc.quickDimEnabled()) << "shown on after the restart";
        EXPECT_EQ(bc.displayBrightness().value(kMonitorKey), 20);
        test::await(bc.toggleQuickDim());
        EXPECT_FALSE(bc.quickDimEnabled());
        EXPECT_EQ(bc.displayBrightness().value(kMonitorKey), 60);
        EXPECT_EQ(bc.displayBrightness().value(kPanelKey), 75);
    });
    run([](BrightnessController& bc) {
        EXPECT_FALSE(bc.quickDimEnabled());
        EXPECT_TRUE(bc.brightnessBeforeQuickDim().isEmpty());
        EXPECT_EQ(bc.displayBrightness().value(kMonitorKey), 60);
    });
    // Kept under keys of their own; nothing is left to restore.
    const FilePreferences stored(home.path());
    EXPECT_TRUE(stored.hasEntry(keys::quickDimEnabled));
    EXPECT_FALSE(stored.hasEntry(keys::brightnessBeforeQuickDim));
}

// The restore at quit leaves the ramps undimmed: a level that gamma carries is
// shown again at launch. Monitors get theirs again (only a write tells whether
// one refuses DDC/CI); the panel keeps its own.
TEST_F(BrightnessControllerTest, StoredGammaLevelsAreShownAgainOnceTheDisplaysAreKnown) {
    constexpr DisplayId kSoftwareId = 3, kUnstoredId = 4;
    platform.displayServices->displays.push_back({kSoftwareId, 0x1E6D, 1, 5, false});
    platform.displayServices->displays.push_back({kUnstoredId, 0x1E6D, 2, 6, false});
    for (DisplayId id : {kPanelId, kMonitorId, kSoftwareId, kUnstoredId})
        platform.gammaTables->tables[id] = GammaBrightnessService::defaultGammaTable();
    storeLevels({{kPanelKey, 40}, {kMonitorKey, 50}, {QStringLiteral("LG-LG Display 1-5"), 30}});

    BrightnessController& bc = BrightnessController::shared();  // before the first refresh, as at launch
    EXPECT_TRUE(platform.gammaTables->writes.empty());
    test::drainEvents();
    bc.ddcQueue().waitForDone();
    test::drainEvents();

    ASSERT_EQ(platform.gammaTables->writes.size(), 1u);
    EXPECT_EQ(platform.gammaTables->writes[0].first, kSoftwareId);
    EXPECT_EQ(
        platform.gammaTables->writes[0].second,
        GammaBrightnessService::composeTable(GammaBrightnessService::defaultGammaTable(), 30, std::nullopt));
    EXPECT_TRUE(announced.empty()) << "nothing changed, so nothing is announced";
    EXPECT_EQ(monitorValues(), std::vector<uint16_t>{50});
    EXPECT_TRUE(platform.panelBrightness->calls.empty());
    EXPECT_EQ(bc.displayBrightness().value(kMonitorKey), 50);
}

// Which displays are written over DDC/CI is known when the list is made: only a
// monitor tied to a bus that opens and speaks plain I2C.
TEST_F(BrightnessControllerTest, OnlyMonitorsWithAUsableBusAreListedAsDDC) {
    struct Case {
        const char* what;
        std::function<void(test::FakeFramebufferI2C&)> setUp;
        bool supportsDDC;
    };
    const Case cases[] = {
        {"its bus opens", [](auto&) {}, true},
        {"its bus cannot be opened", [](auto& fb) { fb.scripts[0].busOpens = {false}; }, false},
        {"the second of two buses opens",
         [](auto& fb) {
             fb.scripts[0].busCount = 2;
             fb.scripts[0].busOpens = {false, true};
         },
         true},
        {"no bus", [](auto& fb) { fb.scripts[0].busCount = 0; }, false},
        {"bus count unreadable", [](auto& fb) { fb.scripts[0].busCount = std::nullopt; }, false},
        {"no framebuffer list", [](auto& fb) { fb.listUnavailable = true; }, false},
        {"its connector drives another monitor",
         [](auto& fb) {
             fb.scripts[0].framebuffer.displays = {{0x1E6D, 5, 6}};
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakePlatform local;
        local.displayServices->displays = platform.displayServices->displays;
        local.framebufferI2C->add("card0-DP-1", {{kDell, kModel, kSerial}});
        c.setUp(*local.framebufferI2C);
        testing::internal::CaptureStdout();
        DisplayManager::shared();
        test::drainEvents();
        BrightnessController& bc = BrightnessController::shared();
        EXPECT_FALSE(listed(kPanelId).supportsDDC);
        EXPECT_EQ(listed(kMonitorId).supportsDDC, c.supportsDDC);

        // A step goes straight to its path: no failing attempt, no failure line.
        test::await(bc.adjustBrightness(-5));
        bc.ddcQueue().waitForDone();
        test::drainEvents();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("DDC brightness failed"), std::string::npos) << out;
        EXPECT_EQ(local.framebufferI2C->sentFrames().size(), c.supportsDDC ? 1u : 0u);
        EXPECT_EQ(local.gammaTables->writes.size(), c.supportsDDC ? 0u : 1u);
    }
}

TEST_F(BrightnessControllerTest, ALaterRefreshPicksUpAccessGrantedMeanwhile) {
    const GammaTable original = GammaBrightnessService::defaultGammaTable();
    platform.gammaTables->tables[kMonitorId] = original;
    platform.framebufferI2C->scripts[0].busOpens = {false};
    BrightnessController& bc = controller();
    ASSERT_FALSE(listed(kMonitorId).supportsDDC);
    test::await(bc.setBrightness(listed(kMonitorId), 40));
    EXPECT_TRUE(platform.framebufferI2C->sentFrames().empty());
    EXPECT_NE(platform.gammaTables->tables[kMonitorId], original);

    platform.framebufferI2C->scripts[0].busOpens = {true};  // the udev rule is in place now
    test::await(DisplayManager::shared().refreshDisplays());
    ASSERT_TRUE(listed(kMonitorId).supportsDDC);
    test::await(bc.setBrightness(listed(kMonitorId), 45));
    EXPECT_EQ(monitorValues(), std::vector<uint16_t>{45});
    EXPECT_EQ(platform.gammaTables->tables[kMonitorId], original) << "the monitor dims itself now, not twice";
}

// Quitting while a step waits for the bus (50 ms after the previous frame):
// that step must not go out after the quit either.
TEST_F(BrightnessControllerTest, QuitStopsAStepThatIsWaitingForTheBus) {
    storeLevels({{kMonitorKey, 100}});
    BrightnessController& bc = controller();
    QSemaphore waiting;
    std::atomic<int> waits{0};
    platform.framebufferI2C->waitForBus = [&](const std::atomic_bool* abandon) {
        if (++waits != 2) return;
        // The second frame waits its turn; the quit comes meanwhile.
        waiting.release();
        for (int i = 0; i < 5000 && !(abandon && *abandon); ++i) QThread::msleep(1);
    };

    for (int i = 0; i < 20; ++i) spawn([&bc]() { return bc.adjustBrightness(-5); });
    test::drainEvents();  // every step has queued its frame
    ASSERT_TRUE(waiting.tryAcquire(1, 5000)) << "no second frame ever waited";
    const size_t sentBeforeQuit = monitorValues().size();
    bc.dropPendingDDCWrites();
    bc.ddcQueue().waitForDone();
    test::drainEvents();

    EXPECT_EQ(sentBeforeQuit, 1u);
    EXPECT_EQ(monitorValues(), std::vector<uint16_t>{95}) << "the waiting frame did not go out";
    EXPECT_EQ(stored(kMonitorKey), 95) << "what is stored is what the monitor got";
}

}  // namespace
