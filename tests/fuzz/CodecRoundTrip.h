#pragma once

#include "FuzzSupport.h"

namespace dovra::fuzz {

// Whatever decodes must encode, and read back as an equal value from the very
// same bytes: what the app stores is what it reads at the next start.
template <typename Decode, typename Encode>
void checkRoundTrip(const uint8_t* data, size_t size, Decode decode, Encode encode) {
    const auto value = decode(bytesOf(data, size));
    if (!value) return;
    const auto bytes = encode(*value);
    FUZZ_CHECK(bytes.has_value());
    const auto again = decode(*bytes);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *value);
    FUZZ_CHECK(encode(*again) == bytes);
}

}  // namespace dovra::fuzz
