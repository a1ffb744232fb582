/*
 * Answers the engine's location requests with Qt Positioning. The position source is created on
 * first use through a factory. Each requestLocation first runs a probe: for the geoclue2 backend
 * it asks the system D-Bus whether the service is running or can be started. A missing service
 * therefore fails at once instead of after the request time-out. Fixes and errors reach the
 * delegate through deliverFix and deliverError. Authorization needs no prompt and is granted from
 * the event loop. Time-zone coordinates come from the zone table in the given directory.
 */
#include "platform/linux/QtPositioningLocation.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QMetaObject>

#include <optional>

#include "core/Log.h"

namespace dovra {

namespace {
// NoError maps to an empty string; the errorOccurred handler in source() filters it out before
// calling here.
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

// Calls `then` with the first value of the bus daemon's answer to `method`,
// or with nothing when it fails or does not come in time.
void askBus(const QDBusConnection& bus, const QString& method, const QVariantList& arguments,
            QObject* context, std::function<void(std::optional<QVariant>)> then) {
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"), method);
    message.setArguments(arguments);
    // The watcher has `context` as parent and the connection has `context` as receiver, so neither
    // the watcher nor `then` outlives it.
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(message, QtPositioningLocation::kBusQueryTimeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, then = std::move(then)] {
                         // deleteLater waits until control returns to the event loop, so the
                         // watcher can still be read below.
                         watcher->deleteLater();
                         const QDBusMessage reply = watcher->reply();
                         // An error reply, including a time-out after kBusQueryTimeoutMs, or an
                         // answer with no arguments counts as nothing.
                         if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                             then(std::nullopt);
                         else
                             then(reply.arguments().constFirst());
                     });
}
}  // namespace

QtPositioningLocation::QtPositioningLocation(SourceFactory factory, SourceProbe probe,
                                             QString zoneInfoDirectory)
    : m_factory(std::move(factory)), m_probe(std::move(probe)), m_zoneTab(std::move(zoneInfoDirectory)) {
    if (!m_factory)
        m_factory = [](QObject* owner) {
            // GeoClue identifies the client by its desktop file id (dovra.desktop).
            const QVariantMap parameters{{QStringLiteral("desktopId"), QStringLiteral("dovra")}};
            return QGeoPositionInfoSource::createDefaultSource(parameters, owner);
        };
    // Sources other than geoclue2 count as reachable without a bus query; the answer is still
    // queued, so `done` never runs inside requestLocation.
    if (!m_probe)
        m_probe = [](const QGeoPositionInfoSource& source, QObject* context, ProbeDone done) {
            if (source.sourceName() != QLatin1String("geoclue2")) {
                QMetaObject::invokeMethod(context, [done] { done(true); }, Qt::QueuedConnection);
                return;
            }
            probeService(QDBusConnection::systemBus(), QString::fromLatin1(kGeoClueService), context,
                         std::move(done));
        };
}

void QtPositioningLocation::probeService(const QDBusConnection& bus, const QString& service,
                                         QObject* context, ProbeDone done) {
    if (!bus.isConnected()) {
        // Queued for the same reason: callers always get the answer from the event loop.
        QMetaObject::invokeMethod(context, [done] { done(false); }, Qt::QueuedConnection);
        return;
    }
    // Reachable when the name has an owner, or else when the bus lists it as activatable. A failed
    // first query falls through to the second; a failed second one counts as unreachable.
    askBus(bus, QStringLiteral("NameHasOwner"), {service}, context,
           [bus, service, context, done = std::move(done)](std::optional<QVariant> owned) {
               if (owned && owned->toBool()) {
                   done(true);
                   return;
               }
               askBus(bus, QStringLiteral("ListActivatableNames"), {}, context,
                      [service, done](std::optional<QVariant> names) {
                          done(names && names->toStringList().contains(service));
                      });
           });
}

QtPositioningLocation::~QtPositioningLocation() = default;

QGeoPositionInfoSource* QtPositioningLocation::source() {
    // A source that could not be made is not asked for again; later calls return null at once.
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
    // Connected once, on the only lookup that creates a source.
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, &QtPositioningLocation::deliverFix);
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this,
            [this](QGeoPositionInfoSource::Error error) {
                if (error != QGeoPositionInfoSource::NoError) deliverError(describe(error));
            });
    return m_source;
}

void QtPositioningLocation::requestWhenInUseAuthorization() {
    // Creates the source now, ahead of the first request; the return value is not needed here.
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
    if (!s) {
        // The failure is queued, so the delegate hears of it from the event loop, just as it hears
        // a probe's answer.
        QMetaObject::invokeMethod(
            this, [this] { deliverError(QStringLiteral("No position source available")); },
            Qt::QueuedConnection);
        return;
    }
    // `s` stays the current source, because source() never replaces a source after the first
    // lookup.
    m_probe(*s, this, [this, s](bool reachable) {
        if (reachable) {
            // A request that runs out of kRequestTimeoutMs comes back as UpdateTimeoutError
            // through errorOccurred.
            s->requestUpdate(kRequestTimeoutMs);
            return;
        }
        // Waiting out the time-out would only delay the caller's fall-back.
        qCInfo(lcLocation) << "location service not on the bus";
        deliverError(QStringLiteral("Location service not available"));
    });
}

std::optional<Location::Fix> QtPositioningLocation::timeZoneCoordinates(const QByteArray& zoneId) {
    return m_zoneTab.coordinates(zoneId);
}

void QtPositioningLocation::deliverFix(const QGeoPositionInfo& info) {
    const QGeoCoordinate c = info.coordinate();
    // An invalid coordinate is reported as an error, never passed on as a fix.
    if (!c.isValid()) {
        deliverError(QStringLiteral("Invalid position received"));
        return;
    }
    if (m_delegate) m_delegate->didUpdateLocations(*this, {Fix{c.latitude(), c.longitude()}});
}

void QtPositioningLocation::deliverError(const QString& description) {
    // With no delegate set, errors and fixes are dropped.
    if (m_delegate) m_delegate->didFailWithError(*this, description);
}

}  // namespace dovra
