/*
 * Tests display discovery and naming against a fake platform: vendor names from EDID manufacturer
 * ids, built-in names from the machine model, model names from registry entries, the fields of a
 * made display, the listing order and its cap, failed lists, persistent keys, and how
 * reconfiguration callbacks become notifications and a debounced refresh. Each fixture test fills
 * its own FakePlatform before it first calls DisplayManager::shared(). The manager's first refresh
 * runs only once the event loop is drained. The vendor tests need no fixture because vendorName is
 * called as a static.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <numeric>
#include <thread>

#include "core/Debouncer.h"
#include "display/DisplayManager.h"
#include "fakes/FakePlatform.h"
#include "model/SettingsManager.h"
#include "support/EventLoop.h"

using namespace dovra;
using Virtual = test::FakeDisplayServices::VirtualDisplay;
using Connect = DisplayRegistry::DisplayConnect;

namespace {

// The EDID manufacturer id of three capital letters: five bits each, A = 1.
uint32_t manufacturerId(const char (&letters)[4]) {
    // Each letter takes five bits, so three letters fill the low 15 bits and anything above them
    // stays zero.
    uint32_t id = 0;
    // For "DEL": D = 4, E = 5, L = 12, so the result is 4<<10 | 5<<5 | 12 = 0x10AC, the value
    // kDell holds.
    for (int i = 0; i < 3; ++i) id = (id << 5) | uint32_t(letters[i] - 'A' + 1);
    return id;
}

constexpr uint32_t kDell = 0x10AC;

// Letters the table does not know, such as IVM, BOE or ZZZ, fall back to the generic name
// "Display".
TEST(VendorTable, NamesByManufacturerLetters) {
    struct Case {
        const char letters[4];
        const char* name;
    };
    const Case cases[] = {
        {"ACI", "ASUS"},    {"VSC", "ViewSonic"}, {"APP", "Apple"},   {"ACR", "Acer"},
        {"DEL", "Dell"},    {"BNQ", "BenQ"},      {"GSM", "LG"},      {"HPN", "HP"},
        {"AOC", "AOC"},     {"MSI", "MSI"},       {"SAM", "Samsung"}, {"LEN", "Lenovo"},
        {"PHL", "Philips"}, {"IVM", "Display"},   {"BOE", "Display"}, {"ZZZ", "Display"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayManager::vendorName(manufacturerId(c.letters)), c.name) << c.letters;
    // No three letters can give id 0 because each letter maps to at least 1, so id 0 is checked on
    // its own.
    EXPECT_EQ(DisplayManager::vendorName(0), "Display");
}

TEST(VendorTable, NamesOfRealEdids) {
    struct Case {
        const char* file;
        const char* name;
    };
    const Case cases[] = {
        {"dell-e2219hn.bin", "Dell"},
        {"lg-ultra-hd.bin", "LG"},
        {"samsung-c49rg9x.bin", "Samsung"},
        {"benq-gl2580.bin", "BenQ"},
        {"aoc-24g2w1g4.bin", "AOC"},
        {"serial-zero-hp-e24-g4.bin", "HP"},
        {"other-vendor-iiyama-pl2792q.bin", "Display"},
        {"panel-boe-hb133wx1-402.bin", "Display"},
    };
    for (const auto& c : cases) {
        QFile file(QStringLiteral(DOVRA_FIXTURES_DIR "/edid/") + c.file);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.file;
        const QByteArray edid = file.readAll();
        // An EDID base block is 128 bytes; a shorter fixture fails here before bytes 8 and 9 are
        // read.
        ASSERT_GE(edid.size(), 128);
        // Bytes 8-9 hold the manufacturer id, big-endian.
        const uint32_t vendor = (uint8_t(edid[8]) << 8) | uint8_t(edid[9]);
        EXPECT_EQ(DisplayManager::vendorName(vendor), c.name) << c.file;
    }
}

class DisplayManagerTest : public ::testing::Test {
protected:
    // This only fetches the shared instance: the first call creates it, and it lists nothing until
    // events are drained.
    DisplayManager& manager() { return DisplayManager::shared(); }

    // Creates the manager and lets its first refresh run.
    DisplayManager& started() {
        DisplayManager& m = manager();
        test::drainEvents();
        return m;
    }

    std::vector<DisplayId> listedIds() {
        std::vector<DisplayId> ids;
        for (const auto& d : manager().displays()) ids.push_back(d.id);
        return ids;
    }

    void setCustomName(DisplayId id, const QString& name) {
        // Custom names are stored under the display id written in decimal, not under its
        // persistent key.
        SettingsManager::shared().saveCustomName(name, QString::number(id));
    }

    // An external monitor named `name` by the registry.
    void addNamed(DisplayId id, const QString& name, bool builtin = false) {
        // The product number 1000 + id gives each display its own product, which the registry
        // entry on the next line matches, so `name` becomes its model name; the serial is 0.
        platform.displayServices->displays.push_back({id, kDell, 1000 + id, 0, builtin});
        platform.displayRegistry->connects.push_back({kDell, 1000 + id, {{"en_US", name}}});
    }

    test::FakePlatform platform;
};

TEST_F(DisplayManagerTest, BuiltInNameFromTheMachineModel) {
    struct Case {
        std::optional<QString> model;
        const char* name;
    };
    // Matching is case-sensitive, "iMac" after other text still counts, and an embedded NUL before
    // "MacBookPro" does not give the Retina name.
    const Case cases[] = {
        {"MacBookPro18,3", "Built-in Retina Display"},
        {"MacBookAir10,1", "Built-in Retina Display"},
        {"iMac21,1", "Built-in Retina Display"},
        {"Vendor iMacX", "Built-in Retina Display"},
        {"macbookpro", "Built-in Display"},
        {"ThinkPad X1 Carbon Gen 11", "Built-in Display"},
        {"", "Built-in Display"},
        {std::nullopt, "Built-in Display"},
        {QString::fromUtf16(u"Mac\0MacBookPro", 14), "Built-in Display"},
    };
    for (const auto& c : cases) {
        platform.displayRegistry->model = c.model;
        // value_or only labels the failure message; the model itself can be absent.
        EXPECT_EQ(manager().builtInDisplayName(), c.name) << c.model.value_or("(none)").toStdString();
    }
}

TEST_F(DisplayManagerTest, ModelNameRules) {
    struct Case {
        const char* what;
        Virtual display;
        std::vector<Connect> connects;
        const char* modelName;
    };
    const Virtual external{7, kDell, 41234, 0, false};
    // A registry entry counts only if both its vendor and product match and it holds a non-empty
    // name; the first such entry's first language wins, and with none the name is vendor,
    // "Display" and the product number.
    const Case cases[] = {
        {"product name from the registry", external, {{kDell, 41234, {{"en_US", "E2219HN"}}}}, "E2219HN"},
        {"first language entry wins",
         external,
         {{kDell, 41234, {{"de_DE", "Bildschirm"}, {"en_US", "Monitor"}}}},
         "Bildschirm"},
        {"empty name and entries without numbers are skipped",
         external,
         {{std::nullopt, 41234, {{"en_US", "NoVendor"}}},
          {kDell, std::nullopt, {{"en_US", "NoProduct"}}},
          {kDell, 41234, {{"en_US", ""}}},
          {kDell, 41234, {}},
          {kDell, 999, {{"en_US", "OtherModel"}}},
          {kDell, 41234, {{"en_US", "Later"}}}},
         "Later"},
        {"no product name: vendor and model number", external, {}, "Dell Display 41234"},
        {"unknown vendor without product name", {7, 0x26CD, 41234, 0, false}, {}, "Display Display 41234"},
        {"built-in panels ignore product names",
         {7, kDell, 41234, 0, true},
         {{kDell, 41234, {{"en_US", "E2219HN"}}}},
         "Built-in Display"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform.displayServices->displays = {c.display};
        platform.displayRegistry->connects = c.connects;
        EXPECT_EQ(manager().makeDisplay(7).modelName, c.modelName);
    }
}

TEST_F(DisplayManagerTest, MakeDisplayFields) {
    platform.displayServices->displays = {
        {3, kDell, 41234, 0, false}, {4, kDell, 41234, 16843009, false}, {5, 0x0610, 0xA050, 77, true}};
    setCustomName(4, "Desk");
    // The connector is added with serial 0, so it matches display 3 but not display 4, which has
    // the same vendor and product.
    platform.framebufferI2C->add("card0-DP-1", {{kDell, 41234, 0}});  // display 3's, with a bus that opens

    const Display noSerial = manager().makeDisplay(3);
    EXPECT_EQ(noSerial.id, 3u);
    EXPECT_EQ(noSerial.vendorName, "Dell");
    EXPECT_FALSE(noSerial.serialNumber);
    // With serial 0 the persistent key ends in the display id (3) rather than a serial; display 4
    // would end in 16843009.
    EXPECT_EQ(noSerial.persistentId(), "Dell-Dell Display 41234-3");
    EXPECT_TRUE(noSerial.supportsDDC);
    EXPECT_FALSE(noSerial.isBuiltIn);
    EXPECT_FALSE(noSerial.customName);

    const Display named = manager().makeDisplay(4);
    EXPECT_EQ(named.serialNumber, "16843009");
    EXPECT_EQ(named.customName, "Desk");
    EXPECT_FALSE(named.supportsDDC) << "no connector of its own: dimmed in software";

    const Display panel = manager().makeDisplay(5);
    EXPECT_TRUE(panel.isBuiltIn);
    EXPECT_FALSE(panel.supportsDDC);
    // Vendor 0x0610 is named "Apple" here, which the manufacturer-letter table also gives for
    // "APP".
    EXPECT_EQ(panel.vendorName, "Apple");
}

TEST_F(DisplayManagerTest, FirstRefreshRunsAfterCreation) {
    addNamed(1, "Only");
    DisplayManager& m = manager();
    // Right after creation the list is still empty: the refresh is queued, not run in the
    // constructor.
    EXPECT_TRUE(m.displays().empty());
    int changes = 0;
    QObject::connect(&m, &DisplayManager::displaysChanged, [&] { ++changes; });
    test::drainEvents();
    EXPECT_EQ(listedIds(), std::vector<DisplayId>{1});
    EXPECT_EQ(changes, 1);
    // The single queued refresh asks the platform for its list exactly once and emits
    // displaysChanged exactly once.
    EXPECT_EQ(platform.displayServices->listCalls, 1);
}

TEST_F(DisplayManagerTest, OrderBuiltInFirstThenByNameInCodePoints) {
    addNamed(1, "beta");
    addNamed(2, "AAA Monitor");
    addNamed(3, "Built-in Retina Display", true);  // name ignored: built-in
    addNamed(4, "alpha");
    addNamed(5, "Alpha");
    // U+FF21 sorts before U+1F600 by code point, though not by UTF-16 unit.
    addNamed(6, QString::fromUtf8("\xF0\x9F\x98\x80"));
    addNamed(7, QString::fromUtf8("\xEF\xBC\xA1"));
    platform.displayRegistry->model = "MacBookPro18,3";
    started();
    // Built-in comes first whatever its registry name; the rest sort by code point, so "AAA
    // Monitor" < "Alpha" < "alpha" < "beta". In UTF-16 units U+1F600 starts with a surrogate below
    // U+FF21 and would sort first.
    EXPECT_EQ(listedIds(), (std::vector<DisplayId>{3, 2, 5, 4, 1, 7, 6}));
}

TEST_F(DisplayManagerTest, EqualNamesAfterNormalisationKeepPlatformOrder) {
    addNamed(9, QString::fromUtf8("Caf\xC3\xA9"));   // precomposed é
    addNamed(2, QString::fromUtf8("Cafe\xCC\x81"));  // e + combining acute
    addNamed(5, QString::fromUtf8("Caf\xC3\xA9"));
    addNamed(1, "Zed");
    addNamed(3, "Cafe");
    started();
    // 9, 2 and 5 compare equal once normalised and keep the platform's order, so the sort is
    // stable; "Cafe" sorts before them as a shorter prefix.
    EXPECT_EQ(listedIds(), (std::vector<DisplayId>{3, 9, 2, 5, 1}));
}

TEST_F(DisplayManagerTest, CustomNamesTakePartInTheOrder) {
    addNamed(1, "Alpha");
    addNamed(2, "Zeta");
    started();
    EXPECT_EQ(listedIds(), (std::vector<DisplayId>{1, 2}));

    setCustomName(2, "Aardvark");
    test::await(manager().refreshDisplays());
    // A stored custom name takes the place of the model name in the sort on the next refresh.
    EXPECT_EQ(listedIds(), (std::vector<DisplayId>{2, 1}));
    EXPECT_EQ(manager().displays().front().customName, "Aardvark");
}

TEST_F(DisplayManagerTest, ListsAtMostSixteenDisplays) {
    for (DisplayId id = 1; id <= 17; ++id)
        platform.displayServices->displays.push_back({id, kDell, 500, 0, false});
    started();
    auto ids = listedIds();
    std::sort(ids.begin(), ids.end());
    std::vector<DisplayId> expected(16);
    std::iota(expected.begin(), expected.end(), 1u);
    // Seventeen displays are offered and ids 1 to 16 are listed, so the one offered last is
    // dropped. The ids are sorted first because every display has the same name.
    EXPECT_EQ(ids, expected);
}

TEST_F(DisplayManagerTest, FailedListKeepsThePreviousListAndPrintsOneLine) {
    addNamed(1, "One");
    addNamed(2, "Two");
    started();
    int changes = 0;
    QObject::connect(&manager(), &DisplayManager::displaysChanged, [&] { ++changes; });

    platform.displayServices->error = QStringLiteral("1001");
    testing::internal::CaptureStdout();
    test::await(manager().refreshDisplays());
    // The platform error text is printed after a fixed prefix, on one line.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to get display list: 1001\n");
    EXPECT_EQ(listedIds(), (std::vector<DisplayId>{1, 2}));
    // The old list stays and displaysChanged is not emitted.
    EXPECT_EQ(changes, 0);
}

TEST_F(DisplayManagerTest, ConnectedDisplayIdsArePersistentKeys) {
    platform.displayServices->displays = {{1, kDell, 41234, 55, false}, {2, 0x26CD, 7, 0, false}};
    started();
    EXPECT_EQ(manager().connectedDisplayIds(),
              (QSet<QString>{"Dell-Dell Display 41234-55", "Display-Display Display 7-2"}));
}

TEST_F(DisplayManagerTest, EveryCallbackPostsOnTheMainLoop) {
    started();
    std::vector<QVariantMap> posted;
    std::vector<bool> onMainThread;
    platform.context().notificationCenter().addObserver(
        notifications::displaysDidChange, nullptr, [&](const Notification& n) {
            posted.push_back(n.userInfo);
            onMainThread.push_back(QThread::currentThread() == qApp->thread());
        });

    platform.displayServices->reconfigure(5, 0x1);  // the begin-configuration call counts too
    // The fake calls the callback synchronously, so an empty list here shows the notification is
    // queued, not posted in place.
    EXPECT_TRUE(posted.empty()) << "posted inside the callback";
    std::thread worker([&] { platform.displayServices->reconfigure(6, 0xFFFFFFFFu); });
    worker.join();
    test::drainEvents();

    ASSERT_EQ(posted.size(), 2u);
    // Both values arrive as uint, and the flags keep all 32 bits (0xFFFFFFFF in the second post).
    EXPECT_EQ(posted[0], (QVariantMap{{"displayId", QVariant::fromValue<uint>(5)},
                                      {"flags", QVariant::fromValue<uint>(1)}}));
    EXPECT_EQ(posted[1].value("displayId").typeId(), QMetaType::UInt);
    EXPECT_EQ(posted[1].value("flags").toUInt(), 0xFFFFFFFFu);
    // The worker-thread callback is still delivered on the application's main thread.
    EXPECT_EQ(onMainThread, (std::vector<bool>{true, true}));
}

TEST_F(DisplayManagerTest, CallbackAfterTheManagerIsGoneDoesNothing) {
    test::FakePlatform local;
    int posted = 0;
    local.context().notificationCenter().addObserver(notifications::displaysDidChange, nullptr,
                                                     [&](const Notification&) { ++posted; });
    auto* m = new DisplayManager;
    delete m;
    local.displayServices->reconfigure(1, 0);
    test::drainEvents();
    // After the manager is deleted, a callback posts no notification.
    EXPECT_EQ(posted, 0);
}

TEST_F(DisplayManagerTest, BurstOfCallbacksRefreshesOnce500msAfterTheLast) {
    addNamed(1, "One");
    started();
    const int before = platform.displayServices->listCalls;
    int posted = 0;
    platform.context().notificationCenter().addObserver(notifications::displaysDidChange, nullptr,
                                                        [&](const Notification&) { ++posted; });

    // The reconfiguration adds a monitor; the list follows only after the debounce.
    addNamed(2, "Two");
    QElapsedTimer sinceLast;
    for (int i = 0; i < 3; ++i) {
        platform.displayServices->reconfigure(2, 0);
        sinceLast.start();
        // Each callback posts right away, but each one restarts the wait, so the refresh follows
        // only the last.
        test::runFor(60);
    }
    EXPECT_EQ(posted, 3);
    // By here about 310 ms have passed since the last callback, short of 500 ms, so no list call
    // may have happened yet.
    test::runFor(250);
    EXPECT_EQ(platform.displayServices->listCalls, before) << "refreshed before the burst settled";
    EXPECT_EQ(listedIds(), std::vector<DisplayId>{1});

    ASSERT_TRUE(test::runUntil([&] { return platform.displayServices->listCalls > before; }, 3000));
    // Coarse timers may fire up to 5% early.
    EXPECT_GE(sinceLast.elapsed(), 470);
    test::runFor(600);
    // After another 600 ms the platform list has been asked for exactly once in all, and the added
    // display appears.
    EXPECT_EQ(platform.displayServices->listCalls, before + 1);
    EXPECT_EQ(listedIds(), (std::vector<DisplayId>{1, 2}));
}

TEST_F(DisplayManagerTest, DebouncedRefreshCanBeFlushed) {
    addNamed(1, "One");
    started();
    const int before = platform.displayServices->listCalls;
    for (int i = 0; i < 3; ++i) platform.displayServices->reconfigure(1, 0);
    test::drainEvents();
    EXPECT_TRUE(manager().refreshDebouncer().isPending());
    // flush runs the pending refresh at once: the three callbacks collapse into one list call, and
    // nothing stays pending.
    manager().refreshDebouncer().flush();
    test::drainEvents();
    EXPECT_EQ(platform.displayServices->listCalls, before + 1);
    EXPECT_FALSE(manager().refreshDebouncer().isPending());
}

}  // namespace
