#pragma once

#include <QObject>

#include <functional>

#include "platform/Location.h"

class QGeoPositionInfoSource;
class QGeoPositionInfo;

namespace dovra {

// Location over Qt Positioning's default source (the geoclue2 plugin where it
// is installed). Asking for authorisation reports "authorised" at once: GeoClue
// refusing or failing shows up later as an error of the request, and with no
// source at all the request fails at once, so the caller's time-zone fall-back
// takes over instead of waiting forever.
class QtPositioningLocation : public QObject, public Location {
    Q_OBJECT
public:
    using SourceFactory = std::function<QGeoPositionInfoSource*(QObject* parent)>;

    // The factory defaults to QGeoPositionInfoSource::createDefaultSource.
    explicit QtPositioningLocation(SourceFactory factory = {}, QObject* parent = nullptr);
    ~QtPositioningLocation() override;

    static constexpr int kRequestTimeoutMs = 30'000;

    void setDelegate(Delegate* delegate) override { m_delegate = delegate; }
    void setDesiredAccuracy(double meters) override { m_desiredAccuracy = meters; }
    AuthorizationStatus authorizationStatus() override { return m_status; }
    void requestWhenInUseAuthorization() override;
    void requestLocation() override;

private:
    // The source is created on first need, never at start-up.
    QGeoPositionInfoSource* source();
    void deliverFix(const QGeoPositionInfo& info);
    void deliverError(const QString& description);

    SourceFactory m_factory;
    Delegate* m_delegate = nullptr;
    double m_desiredAccuracy = 0;
    AuthorizationStatus m_status = AuthorizationStatus::notDetermined;
    QGeoPositionInfoSource* m_source = nullptr;
    bool m_sourceLookedUp = false;
};

}  // namespace dovra
