#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <optional>

#include "platform/DisplayServices.h"

namespace dovra {

// One active display as the display manager lists it. Built whole by the
// display manager and never stored; identity, equality and hashing use `id` alone.
struct Display {
    DisplayId id = 0;
    QString vendorName;
    QString modelName;
    std::optional<QString> serialNumber;
    bool isBuiltIn = false;
    bool supportsDDC = false;
    std::optional<QString> customName;

    // The persistent display key: vendor, "-", model, "-", then the serial number,
    // or the decimal id when the serial number is absent or empty. Not escaped.
    QString persistentId() const;

    bool operator==(const Display& other) const { return id == other.id; }
};

inline size_t qHash(const Display& display, size_t seed = 0) { return ::qHash(display.id, seed); }

}  // namespace dovra

template <>
struct std::hash<dovra::Display> {
    size_t operator()(const dovra::Display& d) const noexcept { return std::hash<uint32_t>{}(d.id); }
};
