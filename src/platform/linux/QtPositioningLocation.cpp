#include "platform/linux/QtPositioningLocation.h"

#include <QCoreApplication>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QMetaObject>

#include "core/Log.h"

namespace dovra {

namespace {
QString describe(QGeoPositionInfoSource::Error error) {
    switch (error) {
        case QGeoPositionInfoSource::AccessError: return QStringLiteral("Location access denied");
        case QGeoPositionInfoSource::ClosedError: return QStringLiteral("Location service closed");
        case QGeoPositionInfoSource::UpdateTimeoutError: return QStringLiteral("Location request timed out");
        case QGeoPositionInfoSource::UnknownSourceError: return QStringLiteral("Unknown location error");
        case QGeoPositionInfoSource::NoError: break;
    }
    return {};
}
}  // namespace

QtPositioningLocation::QtPositioningLocation(SourceFactory factory, QObject* parent)
    : QObject(parent), m_factory(std::move(factory)) {
    if (!m_factory)
        m_factory = [](QObject* owner) {
            // GeoClue identifies the client by its desktop file id.
            const QVariantMap parameters{{QStringLiteral("desktopId"), QCoreApplication::applicationName()}};
            return QGeoPositionInfoSource::createDefaultSource(parameters, owner);
        };
}

QtPositioningLocation::~QtPositioningLocation() = default;

QGeoPositionInfoSource* QtPositioningLocation::source() {
    if (m_sourceLookedUp) return m_source;
    m_sourceLookedUp = true;
    m_source = m_factory(this);
    if (!m_source) {
        qCInfo(lcLocation) << "no position source available";
        return nullptr;
    }
    qCInfo(lcLocation) << "position source" << m_source->sourceName();
    // Kilometre accuracy or coarser needs no satellite fix.
    if (m_desiredAccuracy >= 1000.0)
        m_source->setPreferredPositioningMethods(QGeoPositionInfoSource::NonSatellitePositioningMethods);
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, &QtPositioningLocation::deliverFix);
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this,
            [this](QGeoPositionInfoSource::Error error) {
                if (error != QGeoPositionInfoSource::NoError) deliverError(describe(error));
            });
    return m_source;
}

void QtPositioningLocation::requestWhenInUseAuthorization() {
    source();
    // Nothing to ask on this platform; the callback comes from the loop, as callers expect.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_status = AuthorizationStatus::authorizedAlways;
            if (m_delegate) m_delegate->didChangeAuthorization(*this);
        },
        Qt::QueuedConnection);
}

void QtPositioningLocation::requestLocation() {
    if (QGeoPositionInfoSource* s = source()) {
        s->requestUpdate(kRequestTimeoutMs);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this] { deliverError(QStringLiteral("No position source available")); }, Qt::QueuedConnection);
}

void QtPositioningLocation::deliverFix(const QGeoPositionInfo& info) {
    const QGeoCoordinate c = info.coordinate();
    if (!c.isValid()) {
        deliverError(QStringLiteral("Invalid position received"));
        return;
    }
    if (m_delegate) m_delegate->didUpdateLocations(*this, {Fix{c.latitude(), c.longitude()}});
}

void QtPositioningLocation::deliverError(const QString& description) {
    if (m_delegate) m_delegate->didFailWithError(*this, description);
}

}  // namespace dovra
