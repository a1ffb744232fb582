// The JSON codec of the stored profile list: decode, encode, decode again.

#include "CodecRoundTrip.h"
#include "model/JsonCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dovra::fuzz::checkRoundTrip(data, size, dovra::json::decodeProfiles, dovra::json::encodeProfiles);
    return 0;
}
