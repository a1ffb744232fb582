#pragma once

#include <QObject>

#include <functional>

#include "platform/Location.h"
#include "platform/linux/ZoneTab.h"

class QDBusConnection;
class QGeoPositionInfoSource;
class QGeoPositionInfo;

namespace dovra {

// Location over Qt Positioning's default source (the geoclue2 plugin where it
// is installed). Asking for authorisation reports "authorised" at once: GeoClue
// refusing or failing shows up later as an error of the request, and with no
// source at all the request fails at once, so the caller's time-zone fall-back
// takes over instead of waiting forever. A GeoClue source whose service is
// neither running nor activatable on the system bus fails as soon as the bus
// says so; the time-out is for a running service that does not answer. The bus
// is asked without waiting: the main loop never stalls on it.
class QtPositioningLocation : public QObject, public Location {
    Q_OBJECT
public:
    using SourceFactory = std::function<QGeoPositionInfoSource*(QObject* parent)>;
    using ProbeDone = std::function<void(bool reachable)>;
    // Finds out whether a request to the source can be answered at all and calls
    // `done` with the answer, from the event loop; nothing is called once
    // `context` is gone.
    using SourceProbe =
        std::function<void(const QGeoPositionInfoSource& source, QObject* context, ProbeDone done)>;

    // The factory defaults to QGeoPositionInfoSource::createDefaultSource, the
    // probe to asking the system bus for GeoClue when the source is GeoClue's,
    // the time-zone tables to the system's.
    explicit QtPositioningLocation(
        SourceFactory factory = {}, SourceProbe probe = {},
        QString zoneInfoDirectory = QString::fromLatin1(ZoneTab::kDefaultDirectory));
    ~QtPositioningLocation() override;

    static constexpr int kRequestTimeoutMs = 30'000;
    static constexpr const char* kGeoClueService = "org.freedesktop.GeoClue2";

    // Calls `done` (from the event loop, never before returning) with whether
    // `service` owns its name on the bus or the bus can start it; a bus that
    // does not answer within kBusQueryTimeoutMs counts as "no".
    static void probeService(const QDBusConnection& bus, const QString& service, QObject* context,
                             ProbeDone done);
    static constexpr int kBusQueryTimeoutMs = 2'000;

    void setDelegate(Delegate* delegate) override { m_delegate = delegate; }
    void setDesiredAccuracy(double meters) override { m_desiredAccuracy = meters; }
    AuthorizationStatus authorizationStatus() override { return m_status; }
    void requestWhenInUseAuthorization() override;
    void requestLocation() override;
    std::optional<Fix> timeZoneCoordinates(const QByteArray& zoneId) override;

private:
    // The source is created on first need, never at start-up.
    QGeoPositionInfoSource* source();
    void deliverFix(const QGeoPositionInfo& info);
    void deliverError(const QString& description);

    SourceFactory m_factory;
    SourceProbe m_probe;
    ZoneTab m_zoneTab;
    Delegate* m_delegate = nullptr;
    double m_desiredAccuracy = 0;
    AuthorizationStatus m_status = AuthorizationStatus::notDetermined;
    QGeoPositionInfoSource* m_source = nullptr;
    bool m_sourceLookedUp = false;
};

}  // namespace dovra
