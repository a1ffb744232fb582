// The JSON codec of one auto-activation trigger: decode, encode, decode again.

#include "CodecRoundTrip.h"
#include "model/JsonCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dovra::fuzz::checkRoundTrip(data, size, dovra::json::decodeTrigger, dovra::json::encodeTrigger);
    return 0;
}
