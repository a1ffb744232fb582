// The DRM connector listing (names, EDIDs, status, i2c buses) over a sysfs
// tree made from the input. No device is ever opened.

#include <QTemporaryDir>

#include <cerrno>

#include "FuzzSupport.h"
#include "platform/linux/SysfsFramebufferI2C.h"

using dovra::SysfsFramebufferI2C;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QTemporaryDir root;
    if (!root.isValid()) return 0;
    dovra::fuzz::TreeInput::write(root.path(), dovra::fuzz::bytesOf(data, size));

    SysfsFramebufferI2C::Io io = SysfsFramebufferI2C::Io::system();
    // Every device open fails with ENOENT, so the listing reads only files of the tree.
    io.open = [](const QByteArray&) {
        errno = ENOENT;
        return -1;
    };
    SysfsFramebufferI2C drm(root.path(), root.path() + QStringLiteral("/dev"), io);
    const auto framebuffers = drm.framebuffers();
    if (!framebuffers) return 0;
    for (size_t i = 0; i < framebuffers->size(); ++i) {
        const auto& framebuffer = (*framebuffers)[i];
        // The list must come back sorted by connectorNameLess: no name sorts before the name
        // preceding it.
        if (i > 0)
            FUZZ_CHECK(
                !SysfsFramebufferI2C::connectorNameLess(framebuffer.name, (*framebuffers)[i - 1].name));
        FUZZ_CHECK(framebuffer.displays.size() <= 1);
        const auto buses = drm.adapterNumbers(framebuffer.name);
        const auto count = drm.i2cBusCount(framebuffer);
        // When both are known, the bus count equals the number of adapter numbers. Every adapter
        // number must be non-negative.
        if (buses && count) FUZZ_CHECK(*count == buses->size());
        if (buses)
            for (int bus : *buses) FUZZ_CHECK(bus >= 0);
    }
    return 0;
}
