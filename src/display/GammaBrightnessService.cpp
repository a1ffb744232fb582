#include "display/GammaBrightnessService.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/Log.h"
#include "display/DisplayManager.h"
#include "platform/AppContext.h"
#include "platform/GammaRamp.h"

namespace dovra {

namespace {

GammaTables& gammaTables() { return *AppContext::current().platform().gammaTables; }

GammaOriginalsStore* originalsStore() { return AppContext::current().platform().gammaOriginalsStore.get(); }

// The persistent key of a listed display; empty when the display manager does not list it.
QString persistentKey(DisplayId displayId) {
    const auto* manager = AppContext::current().find<DisplayManager>();
    if (!manager) return {};
    for (const Display& display : manager->displays())
        if (display.id == displayId) return display.persistentId();
    return {};
}

// A percentage clamped to 0-100 as a 32-bit factor.
float levelFactor(qint64 level) { return float(std::clamp<qint64>(level, 0, 100)) / 100.0f; }

}  // namespace

GammaBrightnessService::GammaBrightnessService() {
    // Anything kept means the last run ended without restoring these displays.
    if (GammaOriginalsStore* store = originalsStore()) {
        m_leftOver = store->load();
        if (!m_leftOver.empty())
            qCInfo(lcGamma) << "the last run left" << m_leftOver.size()
                            << "display(s) unrestored; their kept originals are used";
    }
}

GammaBrightnessService& GammaBrightnessService::shared() {
    return AppContext::current().instance<GammaBrightnessService>();
}

void GammaBrightnessService::captureOriginalGamma(DisplayId displayId) {
    if (m_originalGammaTables.count(displayId)) return;
    GammaTable table;
    RawGammaRamp ramp;
    const bool readable = gammaTables().read(displayId, table, ramp);
    // What the screen shows may be the output of a run that did not restore it.
    const QString key = persistentKey(displayId);
    if (!key.isEmpty() && hasLeftOver(key)) {
        const size_t size = readable ? ramp.size() : gammaTables().rampSize(displayId);
        if (auto kept = takeLeftOver(key, size)) {
            const GammaTable keptTable = GammaRamp::toTable(*kept);
            record(displayId, keptTable, std::move(kept));
            return;
        }
    }
    if (readable) {
        record(displayId, table, std::move(ramp));
    } else {
        qCDebug(lcGamma) << "gamma table of display" << displayId << "unreadable";
    }
}

void GammaBrightnessService::captureOriginalForWrite(DisplayId displayId) {
    captureOriginalGamma(displayId);
    if (m_originalGammaTables.count(displayId)) return;
    // Once written, a later read would return our own output: the identity
    // table is the original from now on.
    const size_t size = gammaTables().rampSize(displayId);
    record(displayId, defaultGammaTable(),
           size > 0 ? std::optional<RawGammaRamp>(GammaRamp::identity(size)) : std::nullopt);
}

void GammaBrightnessService::record(DisplayId displayId, const GammaTable& table,
                                    std::optional<RawGammaRamp> ramp) {
    m_originalGammaTables.emplace(displayId, table);
    if (ramp) m_originalRamps.emplace(displayId, std::move(*ramp));
    if (const QString key = persistentKey(displayId); !key.isEmpty()) m_displayKeys[displayId] = key;
    saveOriginals();
}

bool GammaBrightnessService::hasLeftOver(const QString& key) const {
    return std::any_of(m_leftOver.begin(), m_leftOver.end(),
                       [&key](const GammaOriginalsStore::Entry& e) { return e.displayKey == key; });
}

std::optional<RawGammaRamp> GammaBrightnessService::takeLeftOver(const QString& key, size_t rampSize) {
    const auto it = std::find_if(m_leftOver.begin(), m_leftOver.end(), [&](const auto& e) {
        return e.displayKey == key && e.ramp.size() == rampSize;
    });
    if (it == m_leftOver.end()) return std::nullopt;
    RawGammaRamp ramp = std::move(it->ramp);
    m_leftOver.erase(it);
    return ramp;
}

void GammaBrightnessService::saveOriginals() {
    GammaOriginalsStore* store = originalsStore();
    if (!store) return;
    std::vector<GammaOriginalsStore::Entry> entries;
    for (const auto& [id, ramp] : m_originalRamps)
        if (const auto key = m_displayKeys.find(id); key != m_displayKeys.end())
            entries.push_back({key->second, ramp});
    // Originals of displays not seen in this run stay for the run that sees them.
    entries.insert(entries.end(), m_leftOver.begin(), m_leftOver.end());
    if (entries.empty()) return;
    if (!store->save(entries)) qCWarning(lcGamma) << "original gamma ramps could not be kept";
}

GammaBrightnessService::GammaTable GammaBrightnessService::baseTable(DisplayId displayId) const {
    const auto it = m_originalGammaTables.find(displayId);
    return it != m_originalGammaTables.end() ? it->second : defaultGammaTable();
}

GammaBrightnessService::GammaTable GammaBrightnessService::composeTable(const GammaTable& original,
                                                                        qint64 level,
                                                                        std::optional<qint64> kelvin) {
    const float s = levelFactor(level);
    const auto [fr, fg, fb] = kelvin ? kelvinToRGB(*kelvin) : std::array<float, 3>{1.0f, 1.0f, 1.0f};
    GammaTable out;
    for (int i = 0; i < GammaTable::kSize; ++i) {
        out.red[i] = (original.red[i] * fr) * s;
        out.green[i] = (original.green[i] * fg) * s;
        out.blue[i] = (original.blue[i] * fb) * s;
    }
    return out;
}

void GammaBrightnessService::setGammaBrightness(DisplayId displayId, qint64 level) {
    captureOriginalForWrite(displayId);
    writeComposition(displayId, level);
}

void GammaBrightnessService::applyColorTemperature(DisplayId displayId, std::optional<qint64> kelvin,
                                                   qint64 brightness) {
    captureOriginalForWrite(displayId);
    if (kelvin)
        m_tint[displayId] = *kelvin;
    else
        m_tint.erase(displayId);
    writeComposition(displayId, brightness);
}

std::optional<qint64> GammaBrightnessService::tint(DisplayId displayId) const {
    const auto it = m_tint.find(displayId);
    return it != m_tint.end() ? std::optional<qint64>(it->second) : std::nullopt;
}

void GammaBrightnessService::writeComposition(DisplayId displayId, qint64 level) {
    const std::optional<qint64> kelvin = tint(displayId);
    // Neither dimmed nor tinted: the ramp as read goes back unchanged, whatever its length.
    if (level >= 100 && !kelvin)
        if (const auto ramp = m_originalRamps.find(displayId); ramp != m_originalRamps.end()) {
            gammaTables().writeRamp(displayId, ramp->second);
            return;
        }
    gammaTables().write(displayId, composeTable(baseTable(displayId), level, kelvin));
}

void GammaBrightnessService::restoreAllOriginalGamma() {
    // Listed displays that an earlier run left dimmed are restored too, even
    // when this run never wrote them.
    if (const auto* manager = AppContext::current().find<DisplayManager>(); manager && !m_leftOver.empty())
        for (const Display& display : manager->displays())
            if (!m_originalGammaTables.count(display.id) && hasLeftOver(display.persistentId()))
                captureOriginalGamma(display.id);
    std::set<DisplayId> unrestored;
    for (const auto& [id, table] : m_originalGammaTables) {
        const auto ramp = m_originalRamps.find(id);
        // The ramp as read goes back unchanged, whatever its length.
        const bool written = ramp != m_originalRamps.end() ? gammaTables().writeRamp(id, ramp->second)
                                                           : gammaTables().write(id, table);
        if (!written) unrestored.insert(id);
    }
    GammaOriginalsStore* store = originalsStore();
    if (!store) return;
    // Keep only what still shows (or may show again) our output.
    std::vector<GammaOriginalsStore::Entry> entries;
    for (DisplayId id : unrestored) {
        const auto ramp = m_originalRamps.find(id);
        const auto key = m_displayKeys.find(id);
        if (ramp != m_originalRamps.end() && key != m_displayKeys.end())
            entries.push_back({key->second, ramp->second});
    }
    entries.insert(entries.end(), m_leftOver.begin(), m_leftOver.end());
    if (entries.empty())
        store->clear();
    else if (!store->save(entries))
        qCWarning(lcGamma) << "original gamma ramps could not be kept";
}

std::array<float, 3> GammaBrightnessService::kelvinToRGB(qint64 kelvin) {
    const double t = double(std::clamp<qint64>(kelvin, 1000, 40000)) / 100.0;

    const double red = t <= 66 ? 255.0 : 329.698727446 * std::pow(t - 60, -0.1332047592);
    const double green = t <= 66 ? 99.4708025861 * std::log(t) - 161.1195681661
                                 : 288.1221695283 * std::pow(t - 60, -0.0755148492);
    double blue;
    if (t >= 66) {
        blue = 255.0;
    } else if (t <= 19) {
        blue = 0.0;
    } else {
        blue = 138.5177312231 * std::log(t - 10) - 305.0447927307;
    }

    const auto factor = [](double channel) { return float(std::clamp(channel, 0.0, 255.0) / 255.0); };
    return {factor(red), factor(green), factor(blue)};
}

GammaBrightnessService::GammaTable GammaBrightnessService::defaultGammaTable() {
    GammaTable table;
    for (int i = 0; i < GammaTable::kSize; ++i) {
        const float v = float(i) / 255.0f;
        table.red[i] = v;
        table.green[i] = v;
        table.blue[i] = v;
    }
    return table;
}

}  // namespace dovra
