// The backlight device choice and level over a sysfs tree made from the input.

#include <QDir>
#include <QTemporaryDir>

#include <cstring>

#include "FuzzSupport.h"
#include "platform/linux/BacklightPanelBrightness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs shorter than one double are skipped. The first eight bytes become the level, so NaN,
    // infinities and out-of-range values all reach setBrightness; the rest of the input becomes
    // the sysfs tree.
    if (size < sizeof(double)) return 0;
    double level = 0;
    std::memcpy(&level, data, sizeof(level));
    QTemporaryDir root;
    if (!root.isValid()) return 0;
    dovra::fuzz::TreeInput::write(root.path(),
                                  dovra::fuzz::bytesOf(data + sizeof(level), size - sizeof(level)));

    dovra::BacklightPanelBrightness panel(root.path(), {});
    const QString backlight = root.path() + QStringLiteral("/class/backlight");
    const auto device = panel.chosenDevice();
    if (device) {
        // A chosen device must be one of the folders actually present under class/backlight.
        FUZZ_CHECK(QDir(backlight).entryList(QDir::Dirs | QDir::NoDotAndDotDot).contains(*device));
        FUZZ_CHECK(panel.isAvailable());
    }
    if (const auto current = panel.brightness(0)) FUZZ_CHECK(device && *current >= 0.0 && *current <= 1.0);
    // After a successful set, the brightness file must hold an integer between 0 and that device's
    // maximum, whatever level the input carried.
    if (panel.setBrightness(0, level)) {
        FUZZ_CHECK(device.has_value());
        QFile written(backlight + QLatin1Char('/') + *device + QStringLiteral("/brightness"));
        QFile maximum(backlight + QLatin1Char('/') + *device + QStringLiteral("/max_brightness"));
        FUZZ_CHECK(written.open(QIODevice::ReadOnly) && maximum.open(QIODevice::ReadOnly));
        bool ok = false;
        const qint64 value = written.readAll().trimmed().toLongLong(&ok);
        FUZZ_CHECK(ok && value >= 0 && value <= maximum.readAll().trimmed().toLongLong());
    }
    return 0;
}
