// The JSON codec of one display's settings in a profile: decode, encode, decode again.

#include "CodecRoundTrip.h"
#include "model/JsonCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dovra::fuzz::checkRoundTrip(data, size, dovra::json::decodeDisplaySettings,
                                dovra::json::encodeDisplaySettings);
    return 0;
}
