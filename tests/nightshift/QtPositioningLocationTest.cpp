#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include "fakes/FakePlatform.h"
#include "nightshift/SunriseSunsetService.h"
#include "platform/linux/QtPositioningLocation.h"
#include "support/EventLoop.h"

using namespace dovra;
using namespace dovra::test;

namespace {

using Status = Location::AuthorizationStatus;

// A position source the test drives by hand.
class ScriptedSource final : public QGeoPositionInfoSource {
public:
    explicit ScriptedSource(QObject* parent) : QGeoPositionInfoSource(parent) {}
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return AllPositioningMethods; }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return m_error; }
    void startUpdates() override {}
    void stopUpdates() override {}
    void requestUpdate(int timeout) override { requests.push_back(timeout); }

    void fix(double latitude, double longitude) {
        emit positionUpdated(
            QGeoPositionInfo(QGeoCoordinate(latitude, longitude), QDateTime::currentDateTimeUtc()));
    }
    void fail(Error e) {
        m_error = e;
        emit errorOccurred(e);
    }

    std::vector<int> requests;

private:
    Error m_error = NoError;
};

struct Recorder final : Location::Delegate {
    void didChangeAuthorization(Location& l) override { statuses.push_back(l.authorizationStatus()); }
    void didUpdateLocations(Location&, const std::vector<Location::Fix>& f) override { fixes = f; }
    void didFailWithError(Location&, const QString& d) override { errors.push_back(d); }
    std::vector<Status> statuses;
    std::vector<Location::Fix> fixes;
    QStringList errors;
};

TEST(QtPositioningLocation, WithoutAnySourceItReportsAuthorisedThenAnError) {
    QtPositioningLocation location([](QObject*) { return nullptr; });
    Recorder recorder;
    location.setDelegate(&recorder);
    EXPECT_EQ(location.authorizationStatus(), Status::notDetermined);

    location.requestWhenInUseAuthorization();
    EXPECT_TRUE(recorder.statuses.empty());  // delivered from the loop
    drainEvents();
    EXPECT_EQ(recorder.statuses, std::vector<Status>{Status::authorizedAlways});

    location.requestLocation();
    drainEvents();
    EXPECT_EQ(recorder.errors, QStringList{QStringLiteral("No position source available")});
    EXPECT_TRUE(recorder.fixes.empty());
}

TEST(QtPositioningLocation, AnUnreachableServiceFailsAtOnceAndAReachableOneGetsTheTimeOut) {
    for (const bool reachable : {false, true}) {
        SCOPED_TRACE(reachable);
        ScriptedSource* source = nullptr;
        int probes = 0;
        QtPositioningLocation location([&](QObject* parent) { return source = new ScriptedSource(parent); },
                                       [&](const QGeoPositionInfoSource&) {
                                           ++probes;
                                           return reachable;
                                       });
        Recorder recorder;
        location.setDelegate(&recorder);
        location.requestLocation();
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(probes, 1);
        drainEvents();
        if (reachable) {
            EXPECT_EQ(source->requests, std::vector<int>{QtPositioningLocation::kRequestTimeoutMs});
            EXPECT_TRUE(recorder.errors.empty());
        } else {
            EXPECT_TRUE(source->requests.empty());
            EXPECT_EQ(recorder.errors, QStringList{QStringLiteral("Location service not available")});
        }
        // Asked again at every request: the service may have been started since.
        location.requestLocation();
        EXPECT_EQ(probes, 2);
    }
}

// A private bus stands in for the system bus: GeoClue is reachable when it owns
// its name or when a service file lets the bus start it.
TEST(QtPositioningLocation, GeoClueIsReachableWhenRunningOrActivatable) {
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (exe.isEmpty()) GTEST_SKIP() << "dbus-daemon is not available";
    const QString geoClue = QString::fromLatin1(QtPositioningLocation::kGeoClueService);

    for (const bool activatable : {false, true}) {
        SCOPED_TRACE(activatable);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString services = dir.filePath(QStringLiteral("services"));
        ASSERT_TRUE(QDir().mkpath(services));
        if (activatable) {
            QFile file(services + QStringLiteral("/org.freedesktop.GeoClue2.service"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[D-BUS Service]\nName=org.freedesktop.GeoClue2\nExec=/bin/false\n");
        }
        QFile config(dir.filePath(QStringLiteral("bus.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // The session bus's own policy; without its catch-all rule the bus refuses the client.
        config.write(
            QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                           "<auth>EXTERNAL</auth><servicedir>%2</servicedir><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>")
                .arg(dir.path(), services)
                .toUtf8());
        config.close();

        QProcess daemon;
        daemon.start(exe, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForStarted(5000) && daemon.waitForReadyRead(5000));
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        {
            QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("probe"));
            ASSERT_TRUE(bus.isConnected());
            EXPECT_EQ(QtPositioningLocation::isServiceReachable(bus, geoClue), activatable);
            QDBusConnection owner = QDBusConnection::connectToBus(address, QStringLiteral("geoclue"));
            ASSERT_TRUE(owner.registerService(geoClue));
            EXPECT_TRUE(QtPositioningLocation::isServiceReachable(bus, geoClue));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
        QDBusConnection::disconnectFromBus(QStringLiteral("geoclue"));
        daemon.terminate();
        daemon.waitForFinished(3000);
    }
    EXPECT_FALSE(QtPositioningLocation::isServiceReachable(QDBusConnection(QStringLiteral("none")), geoClue));
}

TEST(QtPositioningLocation, TimeZoneCoordinatesComeFromTheZoneTables) {
    QtPositioningLocation location([](QObject*) { return nullptr; }, {},
                                   QStringLiteral(DOVRA_FIXTURES_DIR "/zoneinfo"));
    const auto helsinki = location.timeZoneCoordinates("Europe/Helsinki");
    ASSERT_TRUE(helsinki);
    EXPECT_NEAR(helsinki->latitude, 60.1667, 1e-3);
    EXPECT_FALSE(location.timeZoneCoordinates("UTC"));
}

TEST(QtPositioningLocation, DeliversOneFixPerRequestAndDescribesErrors) {
    ScriptedSource* source = nullptr;
    QtPositioningLocation location([&](QObject* parent) { return source = new ScriptedSource(parent); });
    Recorder recorder;
    location.setDelegate(&recorder);
    location.setDesiredAccuracy(1000);
    location.requestLocation();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->requests, std::vector<int>{QtPositioningLocation::kRequestTimeoutMs});
    EXPECT_EQ(source->preferredPositioningMethods(), QGeoPositionInfoSource::NonSatellitePositioningMethods);

    source->fix(52.5, 13.4);
    ASSERT_EQ(recorder.fixes.size(), 1u);
    EXPECT_EQ(recorder.fixes[0].latitude, 52.5);
    EXPECT_EQ(recorder.fixes[0].longitude, 13.4);

    const std::pair<QGeoPositionInfoSource::Error, const char*> errors[] = {
        {QGeoPositionInfoSource::AccessError, "Location access denied"},
        {QGeoPositionInfoSource::ClosedError, "Location service closed"},
        {QGeoPositionInfoSource::UpdateTimeoutError, "Location request timed out"},
        {QGeoPositionInfoSource::UnknownSourceError, "Unknown location error"},
    };
    for (const auto& [error, text] : errors) {
        recorder.errors.clear();
        source->fail(error);
        EXPECT_EQ(recorder.errors, QStringList{QString::fromLatin1(text)});
    }
    recorder.errors.clear();
    source->fail(QGeoPositionInfoSource::NoError);
    EXPECT_TRUE(recorder.errors.empty());

    location.requestLocation();
    EXPECT_EQ(source->requests.size(), 2u);  // the source is created once
}

TEST(QtPositioningLocation, WithoutASourceTheServiceFallsBackToTheTimeZone) {
    Platform p;
    p.location = std::make_unique<QtPositioningLocation>([](QObject*) { return nullptr; });
    auto clock = std::make_unique<FakeClock>();
    clock->setTimeZone(QTimeZone(2 * 3600));
    clock->set(QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone(2 * 3600)));
    AppContext context(std::move(p), std::move(clock));

    auto& service = SunriseSunsetService::shared();
    testing::internal::CaptureStdout();
    service.locationManager().requestWhenInUseAuthorization();
    drainEvents();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Location manager error: No position source available\n");
    EXPECT_EQ(service.locationStatus(), Status::authorizedAlways);
    ASSERT_TRUE(service.lastLocation());
    EXPECT_EQ(service.lastLocation()->longitude, 30.0);
    EXPECT_TRUE(service.sunrise());
    EXPECT_TRUE(service.sunset());
}

}  // namespace
