#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace dovra {

// The identity fields of an EDID base block.
struct Edid {
    uint32_t vendorNumber = 0;           // manufacturer id, bytes 8-9 big-endian (three 5-bit letters, A = 1)
    uint32_t productCode = 0;            // bytes 10-11 little-endian
    uint32_t serialNumber = 0;           // bytes 12-15 little-endian; 0 means none
    std::optional<QString> monitorName;  // display descriptor tag 0xFC, trimmed

    // Absent when the bytes are not an EDID base block (too short or wrong header).
    static std::optional<Edid> parse(const QByteArray& bytes);
    // "DEL" for 0x10AC.
    static QString manufacturerLetters(uint32_t vendorNumber);
};

}  // namespace dovra
