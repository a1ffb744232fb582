// The JSON codec of the stored night-shift schedule: decode, encode, decode again.

#include "CodecRoundTrip.h"
#include "model/JsonCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dovra::fuzz::checkRoundTrip(data, size, dovra::json::decodeSchedule, dovra::json::encodeSchedule);
    return 0;
}
