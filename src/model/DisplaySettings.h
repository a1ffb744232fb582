#pragma once

#include <QString>

#include <optional>

namespace dovra {

// The captured settings of one display inside a profile, keyed by the
// display's persistent key. The JSON codec takes stored values unchanged;
// SettingsManager reads them into the ranges the controls offer.
struct DisplaySettings {
    QString displayId;
    qint64 brightness = 0;
    std::optional<qint64> contrast;
    qint64 colorTemperature = 0;
    bool nightShiftEnabled = false;

    bool operator==(const DisplaySettings&) const = default;
};

}  // namespace dovra
