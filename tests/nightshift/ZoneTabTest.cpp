/*
 * Tests ZoneTab, which gives coordinates for a time-zone name from the tz database tables. It
 * checks the ISO 6709 coordinate parsing, lookups in a fixture directory holding both tables with
 * some malformed lines, and link resolution in temporary directories. An empty directory must
 * yield no coordinates, and the host's database is read when it is installed.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "platform/linux/ZoneTab.h"

using namespace dovra;

namespace {

// Fixture directory built from a compile-time definition.
const QString kFixture = QStringLiteral(DOVRA_FIXTURES_DIR "/zoneinfo");

struct CoordinateCase {
    const char* text;
    std::optional<Location::Fix> expected;
};

// Accepts a sign, two latitude digits and three longitude digits per unit, as ±DDMM±DDDMM or
// ±DDMMSS±DDDMMSS. For example, "+6010+02458" gives 60 + 10/60 = 60.1667 and 24 + 58/60 = 24.9667.
// Rows with out-of-range values, 60 minutes, missing or short parts, mixed precision or stray
// letters give no fix.
TEST(ZoneTab, ParsesIso6709DegreesMinutesAndSeconds) {
    const CoordinateCase cases[] = {
        {"+6010+02458", Location::Fix{60 + 10 / 60.0, 24 + 58 / 60.0}},
        {"-3327-07040", Location::Fix{-(33 + 27 / 60.0), -(70 + 40 / 60.0)}},
        {"+404251-0740023", Location::Fix{40 + 42 / 60.0 + 51 / 3600.0, -(74 + 0 / 60.0 + 23 / 3600.0)}},
        {"+0000+00000", Location::Fix{0, 0}},
        {"-9000+18000", Location::Fix{-90, 180}},
        {"+9100+00000", std::nullopt},    // beyond the pole
        {"+5000+18100", std::nullopt},    // beyond the date line
        {"+5060+01000", std::nullopt},    // 60 minutes
        {"+5230", std::nullopt},          // no longitude
        {"5230+01322", std::nullopt},     // no sign
        {"+5230+0132", std::nullopt},     // short longitude
        {"+523000+01322", std::nullopt},  // mixed precision
        {"+52a0+01322", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto fix = ZoneTab::parseCoordinates(QByteArrayView(text));
        ASSERT_EQ(fix.has_value(), expected.has_value());
        if (!expected) continue;
        // EXPECT_DOUBLE_EQ allows only a few ULPs, so the parser must add degrees, minutes and
        // seconds the way the expected values do.
        EXPECT_DOUBLE_EQ(fix->latitude, expected->latitude);
        EXPECT_DOUBLE_EQ(fix->longitude, expected->longitude);
    }
}

TEST(ZoneTab, LooksUpZone1970ThenZoneTabAndSkipsBadLines) {
    ZoneTab tab(kFixture);
    const auto helsinki = tab.coordinates("Europe/Helsinki");
    ASSERT_TRUE(helsinki);
    // Matches the "+6010+02458" entry parsed above.
    EXPECT_NEAR(helsinki->latitude, 60.1667, 1e-3);
    EXPECT_NEAR(helsinki->longitude, 24.9667, 1e-3);
    // Only in the older table.
    const auto stockholm = tab.coordinates("Europe/Stockholm");
    ASSERT_TRUE(stockholm);
    EXPECT_NEAR(stockholm->latitude, 59.3333, 1e-3);
    // Malformed lines in the fixture are skipped, and names without an entry, including the empty
    // one, give nothing.
    for (const char* missing : {"Broken/Latitude", "Broken/NoLongitude", "Etc/UTC", "UTC+02:00", ""})
        EXPECT_FALSE(tab.coordinates(missing)) << missing;
}

TEST(ZoneTab, ALinkResolvesToTheZoneItNamesButNothingOutsideTheDatabase) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir root(dir.path());
    // Only zone1970.tab is copied, so US/Eastern can only be found through the zone its link
    // names.
    ASSERT_TRUE(QFile::copy(kFixture + QStringLiteral("/zone1970.tab"),
                            root.filePath(QStringLiteral("zone1970.tab"))));
    ASSERT_TRUE(root.mkpath(QStringLiteral("America")) && root.mkpath(QStringLiteral("US")));
    // An empty file is enough as the link's target inside the database root.
    QFile zone(root.filePath(QStringLiteral("America/New_York")));
    ASSERT_TRUE(zone.open(QIODevice::WriteOnly));
    zone.close();
    ASSERT_TRUE(
        QFile::link(QStringLiteral("../America/New_York"), root.filePath(QStringLiteral("US/Eastern"))));
    // A second link points outside the root, and it must give no coordinates.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), root.filePath(QStringLiteral("US/Outside"))));

    ZoneTab tab(dir.path());
    const auto eastern = tab.coordinates("US/Eastern");
    ASSERT_TRUE(eastern);
    EXPECT_NEAR(eastern->longitude, -74.0064, 1e-3);
    EXPECT_FALSE(tab.coordinates("US/Outside"));
    // A relative name that climbs out of the zone tree is refused as well.
    EXPECT_FALSE(tab.coordinates("../zone1970.tab"));
}

TEST(ZoneTab, WithoutTablesNoZoneHasCoordinates) {
    QTemporaryDir dir;
    ZoneTab tab(dir.path());
    EXPECT_FALSE(tab.coordinates("Europe/Helsinki"));
}

TEST(ZoneTab, TheSystemDatabaseKnowsHelsinki) {
    // Skipped on hosts without tzdata, since it reads the system directory that the default
    // constructor uses.
    if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/zone1970.tab"))) GTEST_SKIP() << "no tzdata";
    ZoneTab tab;
    const auto helsinki = tab.coordinates("Europe/Helsinki");
    ASSERT_TRUE(helsinki);
    EXPECT_NEAR(helsinki->latitude, 60.17, 0.01);
    EXPECT_NEAR(helsinki->longitude, 24.97, 0.01);
}

}  // namespace
