// The EDID parser, fed by RandR output properties and DRM connectors' edid files.

#include "FuzzSupport.h"
#include "platform/linux/Edid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = dovra::fuzz::bytesOf(data, size);
    const auto edid = dovra::Edid::parse(bytes);
    if (!edid) return 0;
    // Only the base block counts: extension blocks never change the identity.
    FUZZ_CHECK(dovra::Edid::parse(bytes.left(128)).has_value());
    FUZZ_CHECK(dovra::Edid::parse(bytes.left(128))->monitorName == edid->monitorName);
    FUZZ_CHECK(dovra::Edid::manufacturerLetters(edid->vendorNumber).size() == 3);
    if (edid->monitorName) FUZZ_CHECK(edid->monitorName->size() <= 13);
    return 0;
}
