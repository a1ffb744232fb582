// The order of DRM connector names: a strict total order for any text, or
// std::sort over the connector list is undefined behaviour.

#include "FuzzSupport.h"
#include "platform/linux/SysfsFramebufferI2C.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> parts = dovra::fuzz::bytesOf(data, size).split('\0');
    if (parts.size() < 3) return 0;
    const QString a = QString::fromUtf8(parts[0]), b = QString::fromUtf8(parts[1]),
                  c = QString::fromUtf8(parts[2]);
    const auto less = dovra::SysfsFramebufferI2C::connectorNameLess;
    FUZZ_CHECK(!less(a, a));
    FUZZ_CHECK(a == b || less(a, b) != less(b, a));
    if (less(a, b) && less(b, c)) FUZZ_CHECK(less(a, c));
    if (less(b, a) && less(a, c)) FUZZ_CHECK(less(b, c));
    return 0;
}
