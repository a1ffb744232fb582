/*
 * Builds one display entry per connected RandR output from the EDID that output reports, and reads
 * the machine model from a sysfs file below m_sysfsRoot. A missing output service, a failed query,
 * a bad EDID or an unreadable model file yields an empty result instead of an error.
 */
#include "platform/linux/EdidDisplayRegistry.h"

#include <QFile>

#include <utility>

#include "platform/linux/Edid.h"

namespace dovra {

namespace {

// DMI strings are at most 255 bytes; a larger file is not what we look for.
constexpr qint64 kMaxModelBytes = 4096;

}  // namespace

EdidDisplayRegistry::EdidDisplayRegistry(std::unique_ptr<RandrDisplayServices> outputs, QString sysfsRoot)
    : m_outputs(std::move(outputs)), m_sysfsRoot(std::move(sysfsRoot)) {}

EdidDisplayRegistry::~EdidDisplayRegistry() = default;

std::vector<DisplayRegistry::DisplayConnect> EdidDisplayRegistry::displayConnects() {
    std::vector<DisplayConnect> connects;
    if (!m_outputs) return connects;
    const auto outputs = m_outputs->outputs();
    // A failed output query reports no displays rather than a partial list.
    if (!outputs) return connects;
    for (const auto& output : *outputs) {
        if (!output.connected) continue;
        const auto edid = Edid::parse(m_outputs->edid(output.id));
        // An output with a missing or malformed EDID is left out rather than reported with blank
        // ids.
        if (!edid) continue;
        DisplayConnect connect;
        connect.vendorId = edid->vendorNumber;
        connect.productId = edid->productCode;
        if (edid->monitorName) connect.productNames.emplace_back(QStringLiteral("en"), *edid->monitorName);
        connects.push_back(std::move(connect));
    }
    return connects;
}

std::optional<QString> EdidDisplayRegistry::machineModel() {
    QFile file(m_sysfsRoot + QStringLiteral("/class/dmi/id/product_name"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // At most kMaxModelBytes are read, so an unexpectedly large file cannot grow the string
    // without bound.
    const QString model = QString::fromUtf8(file.read(kMaxModelBytes)).trimmed();
    if (model.isEmpty()) return std::nullopt;
    return model;
}

}  // namespace dovra
