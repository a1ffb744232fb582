/*
 * Records what the code under test asks of the location service and lets the test push
 * authorization changes, fixes and failures to the registered delegate. Each push is dropped when
 * no delegate is set, and time-zone coordinates come from a test-filled table.
 */
#pragma once

#include <QHash>

#include "platform/Location.h"

namespace dovra::test {

// Scripted location: the test decides what the delegate hears.
class FakeLocation final : public Location {
public:
    void setDelegate(Delegate* d) override { delegate = d; }
    void setDesiredAccuracy(double meters) override { accuracy = meters; }
    AuthorizationStatus authorizationStatus() override { return status; }
    void requestWhenInUseAuthorization() override { ++authorizationRequests; }
    void requestLocation() override { ++locationRequests; }
    // An unknown zone identifier yields no fix.
    std::optional<Fix> timeZoneCoordinates(const QByteArray& zoneId) override {
        const auto it = zoneCoordinates.constFind(zoneId);
        if (it == zoneCoordinates.constEnd()) return std::nullopt;
        return *it;
    }

    // Stores the status before notifying, so a delegate that reads authorizationStatus in the
    // callback sees the new value.
    void changeAuthorization(AuthorizationStatus s) {
        status = s;
        if (delegate) delegate->didChangeAuthorization(*this);
    }
    void deliver(std::vector<Fix> fixes) {
        if (delegate) delegate->didUpdateLocations(*this, fixes);
    }
    void fail(const QString& description) {
        if (delegate) delegate->didFailWithError(*this, description);
    }

    Delegate* delegate = nullptr;
    double accuracy = 0;
    AuthorizationStatus status = AuthorizationStatus::notDetermined;
    int authorizationRequests = 0;
    int locationRequests = 0;
    // The time-zone database's entries: zone identifier to coordinates.
    QHash<QByteArray, Fix> zoneCoordinates;
};

}  // namespace dovra::test
