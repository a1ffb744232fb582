// The JSON codec of the stored hot-key map: decode, encode, decode again.

#include "CodecRoundTrip.h"
#include "model/JsonCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dovra::fuzz::checkRoundTrip(data, size, dovra::json::decodeHotkeys, dovra::json::encodeHotkeys);
    return 0;
}
