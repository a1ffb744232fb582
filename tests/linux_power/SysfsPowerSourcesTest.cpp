/*
 * Builds fake power-supply trees in a temporary directory and checks the descriptions
 * SysfsPowerSources gives for them. Each description is reduced to its "Type" and "Power Source
 * State" pair before comparing. The table-driven cases write every Supply as a subdirectory
 * holding one file per attribute, then compare summarise(sources()) with the expected list in
 * order. Further tests cover a missing root, supply directories reached through symbolic links,
 * and reading the tree again on each call. A last test checks that an object built with false as
 * its second argument refuses a change callback.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/linux/SysfsPowerSources.h"

using namespace dovra;

namespace {

using Attributes = std::map<std::string, std::string>;

// One supply directory. dir is its path under the root and may contain slashes, as in
// "devices/BAT0". Each attribute becomes a file named by its key.
struct Supply {
    std::string dir;
    Attributes attributes;
};

// "Type" and "Power Source State" of one description; an empty state means the key is absent.
struct Expected {
    std::string type;
    std::string state;
    // The defaulted equality lets EXPECT_EQ compare whole vectors of Expected element by element,
    // so the order of descriptions counts as well as their content.
    bool operator==(const Expected&) const = default;
};

// gtest finds this PrintTo by argument-dependent lookup and uses it to show a failing entry as
// {InternalBattery, AC Power} instead of raw bytes.
void PrintTo(const Expected& e, std::ostream* os) { *os << "{" << e.type << ", " << e.state << "}"; }

struct Case {
    const char* name;
    std::vector<Supply> supplies;
    std::vector<Expected> expected;
};

// Printing just the name keeps the failure messages of the parameterised test short.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Mains adapter attribute sets that differ only in "online".
const Attributes kMainsOffline{{"type", "Mains"}, {"online", "0"}};
const Attributes kMainsOnline{{"type", "Mains"}, {"online", "1"}};

// Attributes of a present battery. The cases pass scope "Device" to model a peripheral's battery,
// which the expectations show is never listed and never decides the machine's state.
Attributes battery(const std::string& status, const std::string& scope = "System") {
    return {{"type", "Battery"}, {"scope", scope}, {"status", status}, {"present", "1"}};
}

// Each case gives the directories to create and the descriptions expected, in order. The state
// behaves as one machine-wide value: an online Mains or USB supply gives "AC Power" even while a
// battery discharges. "Not charging" alone also reads as AC. With mains offline, one discharging
// battery puts both internal batteries on "Battery Power". Absent bays, typeless supplies and a
// lone Mains add no entry.
const Case kCases[] = {
    {"LaptopOnBattery",
     {{"AC", kMainsOffline}, {"BAT0", battery("Discharging")}},
     {{"InternalBattery", "Battery Power"}}},
    {"LaptopChargingOnMains",
     {{"AC", kMainsOnline}, {"BAT0", battery("Charging")}},
     {{"InternalBattery", "AC Power"}}},
    {"LaptopFullOnMains",
     {{"AC", kMainsOnline}, {"BAT0", battery("Full")}},
     {{"InternalBattery", "AC Power"}}},
    {"LaptopNotChargingWithoutMainsDir",
     {{"BAT0", battery("Not charging")}},
     {{"InternalBattery", "AC Power"}}},
    {"BatteryWithoutScopeIsInternal",
     {{"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}},
     {{"InternalBattery", "Battery Power"}}},
    {"DesktopWithUpsOnBattery",
     {{"ups0", {{"type", "UPS"}, {"status", "Discharging"}}}},
     {{"UPS", "Battery Power"}}},
    {"DesktopWithUpsOnMains", {{"ups0", {{"type", "UPS"}, {"status", "Charging"}}}}, {{"UPS", "AC Power"}}},
    {"WirelessMouseIsNotAnInternalBattery", {{"hid-mouse-battery", battery("Discharging", "Device")}}, {}},
    {"DischargingMouseDoesNotPutTheLaptopOnBattery",
     {{"AC", kMainsOnline},
      {"BAT0", battery("Charging")},
      {"hid-mouse-battery", battery("Discharging", "Device")}},
     {{"InternalBattery", "AC Power"}}},
    // One battery idles while the other one feeds the machine.
    {"SecondBatteryDischarging",
     {{"AC", kMainsOffline}, {"BAT0", battery("Not charging")}, {"BAT1", battery("Discharging")}},
     {{"InternalBattery", "Battery Power"}, {"InternalBattery", "Battery Power"}}},
    // A charger too weak for the load: still on external power.
    {"DischargingWhileMainsOnline",
     {{"AC", kMainsOnline}, {"BAT0", battery("Discharging")}},
     {{"InternalBattery", "AC Power"}}},
    {"DischargingWhileUsbChargerOnline",
     {{"BAT0", battery("Discharging")}, {"ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "1"}}}},
     {{"InternalBattery", "AC Power"}}},
    {"BatteryWithoutStatusHasNoState",
     {{"BAT0", {{"type", "Battery"}, {"scope", "System"}}}},
     {{"InternalBattery", ""}}},
    {"EmptyBatteryBayIsSkipped",
     {{"BAT0", battery("Discharging")},
      {"BAT1", {{"type", "Battery"}, {"present", "0"}, {"status", "Unknown"}}}},
     {{"InternalBattery", "Battery Power"}}},
    {"SupplyWithoutTypeIsSkipped", {{"odd", {{"status", "Discharging"}}}}, {}},
    {"MainsAloneIsNotListed", {{"AC", kMainsOnline}}, {}},
    {"EmptyRoot", {}, {}},
};

// gtest runs DescribesTheSupplies once for each entry of kCases.
class SysfsPowerSourcesCases : public ::testing::TestWithParam<Case> {};

// Creates the directory and any missing parents, then writes one file per attribute with a
// trailing newline. It returns false at the first directory or file that cannot be made, so the
// caller's ASSERT_TRUE stops the test there.
bool writeSupply(const QString& root, const Supply& supply) {
    const QString dir = root + QLatin1Char('/') + QString::fromStdString(supply.dir);
    if (!QDir().mkpath(dir)) return false;
    for (const auto& [name, value] : supply.attributes) {
        // The QFile is destroyed at the end of each iteration, which closes and flushes it before
        // the next attribute is written.
        QFile f(dir + QLatin1Char('/') + QString::fromStdString(name));
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(QByteArray::fromStdString(value + "\n"));
    }
    return true;
}

// A key missing from a description reads as an invalid QVariant and becomes an empty string. That
// is how Expected marks an absent state, as in BatteryWithoutStatusHasNoState.
std::vector<Expected> summarise(const std::vector<QVariantMap>& descriptions) {
    std::vector<Expected> out;
    for (const QVariantMap& d : descriptions)
        out.push_back({d.value(QStringLiteral("Type")).toString().toStdString(),
                       d.value(QStringLiteral("Power Source State")).toString().toStdString()});
    return out;
}

}  // namespace

// A fresh temporary directory per case keeps the trees apart. sources() must succeed and give
// exactly the expected descriptions, in order.
TEST_P(SysfsPowerSourcesCases, DescribesTheSupplies) {
    const Case& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Supply& s : c.supplies) ASSERT_TRUE(writeSupply(dir.path(), s));

    // Built with false as the second argument, the same setting the notification test below shows
    // refusing change callbacks.
    SysfsPowerSources power(dir.path(), false);
    const auto sources = power.sources();
    ASSERT_TRUE(sources.has_value());
    EXPECT_EQ(summarise(*sources), c.expected);
}

// The generator turns each case name into the test name, so every name in kCases must be unique
// and contain only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Trees, SysfsPowerSourcesCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A root that does not exist gives an empty optional, not the empty list that the EmptyRoot case
// expects from an empty directory.
TEST(SysfsPowerSources, MissingRootIsUnavailable) {
    QTemporaryDir dir;
    SysfsPowerSources power(dir.path() + QStringLiteral("/no-such-dir"), false);
    EXPECT_FALSE(power.sources().has_value());
}

// The kernel lists each supply as a symbolic link to its device directory.
TEST(SysfsPowerSources, FollowsLinkedSupplyDirectories) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The real directory lives under devices/, and class/BAT0 is only a link to it, so the root
    // handed to SysfsPowerSources contains nothing but the link.
    ASSERT_TRUE(writeSupply(dir.path(), {"devices/BAT0", battery("Discharging")}));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/class")));
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/devices/BAT0"),
                            dir.path() + QStringLiteral("/class/BAT0")));

    SysfsPowerSources power(dir.path() + QStringLiteral("/class"), false);
    const auto sources = power.sources();
    ASSERT_TRUE(sources.has_value());
    EXPECT_EQ(summarise(*sources), (std::vector<Expected>{{"InternalBattery", "Battery Power"}}));
}

// Two calls on one object with BAT0's status changed in between. The second result changes only if
// nothing from the first read is kept.
TEST(SysfsPowerSources, ReadsTheTreeAnewOnEveryCall) {
    QTemporaryDir dir;
    ASSERT_TRUE(writeSupply(dir.path(), {"BAT0", battery("Discharging")}));
    SysfsPowerSources power(dir.path(), false);
    EXPECT_EQ(summarise(*power.sources()), (std::vector<Expected>{{"InternalBattery", "Battery Power"}}));

    // writeSupply replaces the existing status file, because QIODevice::WriteOnly truncates it.
    ASSERT_TRUE(writeSupply(dir.path(), {"BAT0", battery("Charging")}));
    EXPECT_EQ(summarise(*power.sources()), (std::vector<Expected>{{"InternalBattery", "AC Power"}}));
}

// Besides returning false, setChangeCallback must not invoke the callback even once when it is
// registered.
TEST(SysfsPowerSources, WithoutTheSystemBusThereAreNoChangeNotifications) {
    QTemporaryDir dir;
    SysfsPowerSources power(dir.path(), false);
    bool called = false;
    EXPECT_FALSE(power.setChangeCallback([&] { called = true; }));
    EXPECT_FALSE(called);
}
