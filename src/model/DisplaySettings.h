#pragma once

#include <QString>

#include <optional>

namespace dovra {

// The captured settings of one display inside a profile, keyed by the
// display's persistent key. Values read from storage are taken unchanged.
struct DisplaySettings {
    QString displayId;
    qint64 brightness = 0;
    std::optional<qint64> contrast;
    qint64 colorTemperature = 0;
    bool nightShiftEnabled = false;

    bool operator==(const DisplaySettings&) const = default;
};

}  // namespace dovra
