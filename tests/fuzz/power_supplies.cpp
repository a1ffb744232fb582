// The power-supply reader over a sysfs power_supply directory made from the input.

#include <QTemporaryDir>

#include "FuzzSupport.h"
#include "platform/PowerSources.h"
#include "platform/linux/SysfsPowerSources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dovra::fuzz::ensureApplication();
    QTemporaryDir root;
    if (!root.isValid()) return 0;
    dovra::fuzz::TreeInput::write(root.path(), dovra::fuzz::bytesOf(data, size));
    dovra::SysfsPowerSources sources(root.path(), false);
    const auto list = sources.sources();
    // Reading the sources must succeed whatever the tree holds, including an empty input.
    FUZZ_CHECK(list.has_value());
    for (const QVariantMap& description : *list) {
        // Every description must carry a type and a name. A power state, when present, must be one
        // of the two known values.
        FUZZ_CHECK(description.contains(QStringLiteral("Type")));
        FUZZ_CHECK(description.contains(QStringLiteral("Name")));
        if (description.contains(dovra::powersource::stateKey)) {
            const QString state = description.value(dovra::powersource::stateKey).toString();
            FUZZ_CHECK(state == dovra::powersource::batteryPowerValue ||
                       state == dovra::powersource::acPowerValue);
        }
    }
    return 0;
}
