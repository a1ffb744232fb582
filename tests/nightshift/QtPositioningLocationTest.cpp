/*
 * Tests the Qt Positioning location backend through injected pieces: a factory for the position
 * source, an optional probe that says whether the location service is reachable, and a zone table
 * directory. ScriptedSource lets a test emit fixes and errors by hand and records each requested
 * timeout. Recorder collects what the delegate receives. Authorization changes and probe answers
 * are expected to arrive from the event loop, never during the call. Other tests run the D-Bus
 * probe against a private dbus-daemon, and the last test checks that SunriseSunsetService falls
 * back to the time zone when there is no source.
 */
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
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
    // Each timeout is recorded, so a test can check both how many requests were made and with
    // which timeout.
    void requestUpdate(int timeout) override { requests.push_back(timeout); }

    void fix(double latitude, double longitude) {
        emit positionUpdated(
            QGeoPositionInfo(QGeoCoordinate(latitude, longitude), QDateTime::currentDateTimeUtc()));
    }
    // The error is stored before the signal is emitted, so a receiver that reads error() sees the
    // same value the signal carries.
    void fail(Error e) {
        m_error = e;
        emit errorOccurred(e);
    }

    std::vector<int> requests;

private:
    Error m_error = NoError;
};

struct Recorder final : Location::Delegate {
    // Records the status as it is when each callback happens.
    void didChangeAuthorization(Location& l) override { statuses.push_back(l.authorizationStatus()); }
    // Keeps only the latest batch of fixes.
    void didUpdateLocations(Location&, const std::vector<Location::Fix>& f) override { fixes = f; }
    void didFailWithError(Location&, const QString& d) override { errors.push_back(d); }
    std::vector<Status> statuses;
    std::vector<Location::Fix> fixes;
    QStringList errors;
};

TEST(QtPositioningLocation, WithoutAnySourceItReportsAuthorisedThenAnError) {
    // A factory that returns nullptr stands for a system with no position source.
    QtPositioningLocation location([](QObject*) { return nullptr; });
    Recorder recorder;
    location.setDelegate(&recorder);
    EXPECT_EQ(location.authorizationStatus(), Status::notDetermined);

    location.requestWhenInUseAuthorization();
    EXPECT_TRUE(recorder.statuses.empty());  // delivered from the loop
    drainEvents();
    // Even without a source, authorization is granted, so the failure is reported through the
    // error path instead.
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
        // The factory keeps what it creates; the probe counts its calls and answers through the
        // loop, as a real bus would.
        QtPositioningLocation location(
            [&](QObject* parent) { return source = new ScriptedSource(parent); },
            [&](const QGeoPositionInfoSource&, QObject* context, QtPositioningLocation::ProbeDone done) {
                ++probes;
                QMetaObject::invokeMethod(
                    context, [=] { done(reachable); }, Qt::QueuedConnection);
            });
        Recorder recorder;
        location.setDelegate(&recorder);
        location.requestLocation();
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(probes, 1);
        EXPECT_TRUE(source->requests.empty()) << "nothing is asked before the probe answers";
        drainEvents();
        if (reachable) {
            // Reachable: one request with kRequestTimeoutMs.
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

TEST(QtPositioningLocation, AProbeAnsweringAfterTheLocationIsGoneCallsNothing) {
    QtPositioningLocation::ProbeDone pending;
    // QPointer clears itself once the probe context is destroyed.
    QPointer<QObject> probeContext;
    {
        QtPositioningLocation location(
            [&](QObject* parent) { return new ScriptedSource(parent); },
            [&](const QGeoPositionInfoSource&, QObject* context, QtPositioningLocation::ProbeDone done) {
                probeContext = context;
                QMetaObject::invokeMethod(
                    context, [=] { done(true); }, Qt::QueuedConnection);
            });
        location.requestLocation();
        ASSERT_TRUE(probeContext);
    }
    drainEvents();  // the queued answer went with its context; nothing to crash on
    // The context died with the location before the loop delivered the queued answer.
    EXPECT_FALSE(probeContext);
}

// A private bus stands in for the system bus: GeoClue is reachable when it owns
// its name or when a service file lets the bus start it.
class PrivateBus {
public:
    // If dbus-daemon is missing or a file cannot be written, the constructor returns without an
    // address, so isRunning is false and the tests skip.
    explicit PrivateBus(bool activatable) {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (exe.isEmpty() || !m_dir.isValid()) return;
        const QString services = m_dir.filePath(QStringLiteral("services"));
        QDir().mkpath(services);
        if (activatable) {
            // Only the listing in the service directory matters to the probe; the command it names
            // exits at once.
            QFile file(services + QStringLiteral("/org.freedesktop.GeoClue2.service"));
            if (!file.open(QIODevice::WriteOnly)) return;
            file.write("[D-BUS Service]\nName=org.freedesktop.GeoClue2\nExec=/bin/false\n");
        }
        QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)) return;
        // The session bus's own policy; without its catch-all rule the bus refuses the client.
        config.write(
            QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                           "<auth>EXTERNAL</auth><servicedir>%2</servicedir><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>")
                .arg(m_dir.path(), services)
                .toUtf8());
        config.close();
        // --print-address=1 writes the bus address to stdout, where it is read as the first line
        // once the daemon is ready.
        m_daemon.start(exe, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                             QStringLiteral("--print-address=1")});
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    // Named connections are dropped first. A stopped daemon is resumed before terminate, because
    // SIGTERM to a stopped process is not acted on until it continues.
    ~PrivateBus() {
        for (const QString& name : m_connections) QDBusConnection::disconnectFromBus(name);
        if (m_daemon.state() == QProcess::NotRunning) return;
        ::kill(pid_t(m_daemon.processId()), SIGCONT);
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }
    bool isRunning() const { return !m_address.isEmpty(); }
    QDBusConnection connect(const QString& name) {
        // Each name is recorded so that the destructor can disconnect it.
        m_connections << name;
        return QDBusConnection::connectToBus(m_address, name);
    }
    // Stops and resumes the daemon, as a bus that does not answer for a while.
    void pause(bool paused) { ::kill(pid_t(m_daemon.processId()), paused ? SIGSTOP : SIGCONT); }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

// The answer of probeService, once the loop has delivered it.
std::optional<bool> probe(const QDBusConnection& bus, const QString& service) {
    // The context lives only for this call, so a late answer after return would be dropped rather
    // than write to `answer`.
    QObject context;
    std::optional<bool> answer;
    QtPositioningLocation::probeService(bus, service, &context, [&](bool reachable) { answer = reachable; });
    EXPECT_FALSE(answer) << "answered from the loop, never before returning";
    // If no answer comes, runUntil gives up and nullopt is returned, which then fails the caller's
    // comparison.
    runUntil([&] { return answer.has_value(); });
    return answer;
}

TEST(QtPositioningLocation, GeoClueIsReachableWhenRunningOrActivatable) {
    const QString geoClue = QString::fromLatin1(QtPositioningLocation::kGeoClueService);
    // Each pass gets its own bus. An unowned name is reachable only if it is activatable; once a
    // connection owns the name, it is reachable either way.
    for (const bool activatable : {false, true}) {
        SCOPED_TRACE(activatable);
        PrivateBus bus(activatable);
        if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not available";
        QDBusConnection client = bus.connect(QStringLiteral("probe"));
        ASSERT_TRUE(client.isConnected());
        EXPECT_EQ(probe(client, geoClue), activatable);
        QDBusConnection owner = bus.connect(QStringLiteral("geoclue"));
        ASSERT_TRUE(owner.registerService(geoClue));
        EXPECT_EQ(probe(client, geoClue), true);
    }
    // A connection under a name that was never connected is not connected, so the probe must
    // answer false.
    EXPECT_EQ(probe(QDBusConnection(QStringLiteral("none")), geoClue), false);
}

// The probe runs while the bus daemon is stopped: the loop goes on handling
// events, and the answer comes once the bus answers again.
TEST(QtPositioningLocation, AStalledBusDoesNotHoldUpTheLoop) {
    PrivateBus bus(true);
    if (!bus.isRunning()) GTEST_SKIP() << "dbus-daemon is not available";
    QDBusConnection client = bus.connect(QStringLiteral("stalled"));
    ASSERT_TRUE(client.isConnected());
    // SIGSTOP freezes the daemon, so the probe's call cannot be answered until SIGCONT.
    bus.pause(true);
    QObject context;
    std::optional<bool> answer;
    QtPositioningLocation::probeService(client, QString::fromLatin1(QtPositioningLocation::kGeoClueService),
                                        &context, [&](bool reachable) { answer = reachable; });
    bool loopRan = false;
    // If probeService blocked the thread waiting for the bus, this queued call could not run
    // before the answer.
    QMetaObject::invokeMethod(
        &context, [&] { loopRan = true; }, Qt::QueuedConnection);
    drainEvents();
    EXPECT_TRUE(loopRan);
    EXPECT_FALSE(answer) << "the bus has not answered yet";
    bus.pause(false);
    ASSERT_TRUE(runUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer) << "activatable";
}

TEST(QtPositioningLocation, TimeZoneCoordinatesComeFromTheZoneTables) {
    // No probe is given; the third argument points at the fixture zone tables.
    QtPositioningLocation location([](QObject*) { return nullptr; }, {},
                                   QStringLiteral(DOVRA_FIXTURES_DIR "/zoneinfo"));
    const auto helsinki = location.timeZoneCoordinates("Europe/Helsinki");
    ASSERT_TRUE(helsinki);
    EXPECT_NEAR(helsinki->latitude, 60.1667, 1e-3);
    // UTC has no coordinates in the zone tables.
    EXPECT_FALSE(location.timeZoneCoordinates("UTC"));
}

TEST(QtPositioningLocation, DeliversOneFixPerRequestAndDescribesErrors) {
    ScriptedSource* source = nullptr;
    QtPositioningLocation location([&](QObject* parent) { return source = new ScriptedSource(parent); });
    Recorder recorder;
    location.setDelegate(&recorder);
    // A desired accuracy of 1000 is expected to select the non-satellite methods.
    location.setDesiredAccuracy(1000);
    location.requestLocation();
    ASSERT_NE(source, nullptr);
    drainEvents();
    EXPECT_EQ(source->requests, std::vector<int>{QtPositioningLocation::kRequestTimeoutMs});
    EXPECT_EQ(source->preferredPositioningMethods(), QGeoPositionInfoSource::NonSatellitePositioningMethods);

    source->fix(52.5, 13.4);
    // The fix reaches the delegate while the signal is still being emitted, without a loop turn.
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
    // NoError is emitted but must not be reported to the delegate.
    source->fail(QGeoPositionInfoSource::NoError);
    EXPECT_TRUE(recorder.errors.empty());

    location.requestLocation();
    drainEvents();
    // Both requests went to the one source created at the first request.
    EXPECT_EQ(source->requests.size(), 2u);  // the source is created once
}

TEST(QtPositioningLocation, WithoutASourceTheServiceFallsBackToTheTimeZone) {
    Platform p;
    // The location is the only piece set on this Platform, and the clock is set to UTC+02.
    p.location = std::make_unique<QtPositioningLocation>([](QObject*) { return nullptr; });
    auto clock = std::make_unique<FakeClock>();
    clock->setTimeZone(QTimeZone(2 * 3600));
    clock->set(QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone(2 * 3600)));
    AppContext context(std::move(p), std::move(clock));

    auto& service = SunriseSunsetService::shared();
    testing::internal::CaptureStdout();
    // The request finds no source, the error is reported, and the service falls back to the zone
    // offset.
    service.locationManager().requestWhenInUseAuthorization();
    drainEvents();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        printed,
        "Location manager error: No position source available; sunrise and sunset are taken from the time "
        "zone UTC+02 instead\n");
    EXPECT_EQ(service.locationStatus(), Status::authorizedAlways);
    ASSERT_TRUE(service.lastLocation());
    // UTC+02 is two hours east, and at 15° per hour that gives longitude 30°.
    EXPECT_EQ(service.lastLocation()->longitude, 30.0);
    EXPECT_TRUE(service.sunrise());
    EXPECT_TRUE(service.sunset());
}

}  // namespace
