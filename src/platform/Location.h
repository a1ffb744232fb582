#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace dovra {

// Approximate location of the machine.
class Location {
public:
    enum class AuthorizationStatus {
        notDetermined = 0,
        restricted = 1,
        denied = 2,
        authorizedAlways = 3,
        authorizedWhenInUse = 4,
    };
    struct Fix {
        double latitude = 0;   // degrees, north positive
        double longitude = 0;  // degrees, east positive
    };
    // Receives the callbacks, on the main thread.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void didChangeAuthorization(Location& location) = 0;
        virtual void didUpdateLocations(Location& location, const std::vector<Fix>& fixes) = 0;
        virtual void didFailWithError(Location& location, const QString& description) = 0;
    };

    virtual ~Location() = default;
    virtual void setDelegate(Delegate* delegate) = 0;
    virtual void setDesiredAccuracy(double meters) = 0;
    virtual AuthorizationStatus authorizationStatus() = 0;
    virtual void requestWhenInUseAuthorization() = 0;
    // One fix, delivered to the delegate or failing through it.
    virtual void requestLocation() = 0;
    // Where the system's time-zone database places the zone (its principal
    // city), when it has an entry for that zone identifier.
    virtual std::optional<Fix> timeZoneCoordinates(const QByteArray& zoneId) = 0;
};

}  // namespace dovra
