/*
 * Reads identity fields from an EDID base block. parse checks the length and the fixed 8-byte
 * header before reading any other byte, so readMonitorName can index the descriptor slots, whose
 * last byte is 125, without bounds checks.
 */
#include "platform/linux/Edid.h"

#include <array>

namespace dovra {

namespace {

constexpr int kBaseBlockSize = 128;
constexpr std::array<uint8_t, 8> kHeader = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
// The four 18-byte descriptor slots of the 128-byte base block.
constexpr std::array<int, 4> kDescriptorOffsets = {54, 72, 90, 108};
constexpr uint8_t kMonitorNameTag = 0xFC;
constexpr int kDescriptorTextStart = 5;
constexpr int kDescriptorSize = 18;

uint8_t byteAt(const QByteArray& bytes, int index) { return uint8_t(bytes.at(index)); }

std::optional<QString> readMonitorName(const QByteArray& bytes) {
    for (int offset : kDescriptorOffsets) {
        // A display descriptor starts with a zero pixel clock; anything else is a detailed timing.
        if (byteAt(bytes, offset) != 0 || byteAt(bytes, offset + 1) != 0 || byteAt(bytes, offset + 2) != 0)
            continue;
        if (byteAt(bytes, offset + 3) != kMonitorNameTag) continue;
        QByteArray text;
        // The name is bytes 5 to 17 of the slot, at most 13 characters.
        for (int i = offset + kDescriptorTextStart; i < offset + kDescriptorSize; ++i) {
            const uint8_t c = byteAt(bytes, i);
            // A line feed or a zero byte ends the name early.
            if (c == 0x0A || c == 0x00) break;
            text.append(char(c));
        }
        while (!text.isEmpty() && text.back() == ' ') text.chop(1);
        // The first name descriptor decides: a blank one ends the search instead of trying the
        // later slots.
        if (text.isEmpty()) return std::nullopt;
        return QString::fromLatin1(text);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Edid> Edid::parse(const QByteArray& bytes) {
    if (bytes.size() < kBaseBlockSize) return std::nullopt;
    for (size_t i = 0; i < kHeader.size(); ++i)
        if (byteAt(bytes, int(i)) != kHeader[i]) return std::nullopt;

    Edid edid;
    // Bytes 0x10 and 0xAC give 0x10AC.
    edid.vendorNumber = uint32_t(byteAt(bytes, 8)) << 8 | byteAt(bytes, 9);
    edid.productCode = uint32_t(byteAt(bytes, 10)) | uint32_t(byteAt(bytes, 11)) << 8;
    edid.serialNumber = uint32_t(byteAt(bytes, 12)) | uint32_t(byteAt(bytes, 13)) << 8 |
                        uint32_t(byteAt(bytes, 14)) << 16 | uint32_t(byteAt(bytes, 15)) << 24;
    edid.monitorName = readMonitorName(bytes);
    return edid;
}

QString Edid::manufacturerLetters(uint32_t vendorNumber) {
    QString letters;
    // Example 0x10AC: bits 10-14 give 4 (D), bits 5-9 give 5 (E), bits 0-4 give 12 (L).
    for (int shift : {10, 5, 0}) {
        const uint32_t code = (vendorNumber >> shift) & 0x1F;
        // Codes outside 1-26 are not letters; show them rather than invent one.
        letters.append(code >= 1 && code <= 26 ? QChar(char16_t(u'A' + code - 1)) : QChar(u'?'));
    }
    return letters;
}

}  // namespace dovra
