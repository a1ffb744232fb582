#include "platform/linux/QtPositioningLocation.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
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

// A stalled bus must not hold up the main loop for D-Bus's default 25 s.
constexpr int kBusQueryTimeoutMs = 2'000;

std::optional<QVariant> askBus(const QDBusConnection& bus, const QString& method,
                               const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"), method);
    message.setArguments(arguments);
    const QDBusMessage reply = bus.call(message, QDBus::Block, kBusQueryTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return reply.arguments().constFirst();
}
}  // namespace

QtPositioningLocation::QtPositioningLocation(SourceFactory factory, SourceProbe probe,
                                             QString zoneInfoDirectory)
    : m_factory(std::move(factory)), m_probe(std::move(probe)), m_zoneTab(std::move(zoneInfoDirectory)) {
    if (!m_factory)
        m_factory = [](QObject* owner) {
            // GeoClue identifies the client by its desktop file id.
            const QVariantMap parameters{{QStringLiteral("desktopId"), QCoreApplication::applicationName()}};
            return QGeoPositionInfoSource::createDefaultSource(parameters, owner);
        };
    if (!m_probe)
        m_probe = [](const QGeoPositionInfoSource& source) {
            if (source.sourceName() != QLatin1String("geoclue2")) return true;
            return isServiceReachable(QDBusConnection::systemBus(), QString::fromLatin1(kGeoClueService));
        };
}

bool QtPositioningLocation::isServiceReachable(const QDBusConnection& bus, const QString& service) {
    if (!bus.isConnected()) return false;
    if (const auto owned = askBus(bus, QStringLiteral("NameHasOwner"), {service}); owned && owned->toBool())
        return true;
    const auto activatable = askBus(bus, QStringLiteral("ListActivatableNames"), {});
    return activatable && activatable->toStringList().contains(service);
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
    QGeoPositionInfoSource* s = source();
    QString failure;
    if (!s) {
        failure = QStringLiteral("No position source available");
    } else if (!m_probe(*s)) {
        // Waiting out the time-out would only delay the caller's fall-back.
        qCInfo(lcLocation) << "location service not on the bus";
        failure = QStringLiteral("Location service not available");
    } else {
        s->requestUpdate(kRequestTimeoutMs);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, failure] { deliverError(failure); }, Qt::QueuedConnection);
}

std::optional<Location::Fix> QtPositioningLocation::timeZoneCoordinates(const QByteArray& zoneId) {
    return m_zoneTab.coordinates(zoneId);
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
