#pragma once

#include <QByteArray>

#include <cstdint>

namespace dovra::test {

// A 128-byte EDID base block carrying these identity numbers, the same bytes
// for the same numbers; empty when all three are 0 (a display whose EDID
// cannot be read). Lets a fake display and a fake framebuffer describe one monitor.
inline QByteArray fakeEdid(uint32_t vendor, uint32_t product, uint32_t serial) {
    if (vendor == 0 && product == 0 && serial == 0) return {};
    QByteArray bytes(128, '\0');
    const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    for (int i = 0; i < 8; ++i) bytes[i] = char(header[i]);
    bytes[8] = char(vendor >> 8);
    bytes[9] = char(vendor);
    bytes[10] = char(product);
    bytes[11] = char(product >> 8);
    for (int i = 0; i < 4; ++i) bytes[12 + i] = char(serial >> (8 * i));
    bytes[18] = 1;  // EDID 1.4
    bytes[19] = 4;
    uint8_t sum = 0;
    for (int i = 0; i < 127; ++i) sum = uint8_t(sum + uint8_t(bytes[i]));
    bytes[127] = char(uint8_t(0x100 - sum));
    return bytes;
}

}  // namespace dovra::test
