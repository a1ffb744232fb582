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
// neither running nor activatable on the system bus fails at once too; the
// time-out is for a running service that does not answer.
class QtPositioningLocation : public QObject, public Location {
    Q_OBJECT
public:
    using SourceFactory = std::function<QGeoPositionInfoSource*(QObject* parent)>;
    // Whether a request to the source can be answered at all.
    using SourceProbe = std::function<bool(const QGeoPositionInfoSource& source)>;

    // The factory defaults to QGeoPositionInfoSource::createDefaultSource, the
    // probe to asking the system bus for GeoClue when the source is GeoClue's,
    // the time-zone tables to the system's.
    explicit QtPositioningLocation(
        SourceFactory factory = {}, SourceProbe probe = {},
        QString zoneInfoDirectory = QString::fromLatin1(ZoneTab::kDefaultDirectory));
    ~QtPositioningLocation() override;

    static constexpr int kRequestTimeoutMs = 30'000;
    static constexpr const char* kGeoClueService = "org.freedesktop.GeoClue2";

    // GeoClue owns its name on the bus or the bus can start it.
    static bool isServiceReachable(const QDBusConnection& bus, const QString& service);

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
