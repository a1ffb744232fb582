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
    capture(displayId, persistentKey(displayId));
}

void GammaBrightnessService::capture(DisplayId displayId, const QString& key) {
    if (m_originalGammaTables.count(displayId)) return;
    GammaTable table;
    RawGammaRamp ramp;
    const bool readable = gammaTables().read(displayId, table, ramp) && ramp.size() > 0;
    const size_t size = readable ? ramp.size() : gammaTables().rampSize(displayId);
    // No CRTC drives it now: its real ramp is read once one does.
    if (size == 0) return;
    // What the screen shows may be the output of a run that did not restore it.
    if (!key.isEmpty() && hasLeftOver(key))
        if (auto kept = takeLeftOver(key, size)) {
            const GammaTable keptTable = GammaRamp::toTable(*kept);
            record(displayId, key, keptTable, std::move(*kept));
            return;
        }
    if (!readable) {
        qCDebug(lcGamma) << "gamma table of display" << displayId << "unreadable";
        return;
    }
    if (!GammaRamp::isPlausibleOriginal(ramp)) {
        logLine(
            QStringLiteral("Gamma ramp of display %1 read back as no plausible original (decreasing, flat "
                           "or nearly black); taking the linear ramp instead")
                .arg(displayId));
        record(displayId, key, defaultGammaTable(), GammaRamp::identity(size));
        return;
    }
    record(displayId, key, table, std::move(ramp));
}

bool GammaBrightnessService::captureOriginalForWrite(DisplayId displayId) {
    const QString key = persistentKey(displayId);
    capture(displayId, key);
    if (m_originalGammaTables.count(displayId)) return true;
    const size_t size = gammaTables().rampSize(displayId);
    if (size == 0) return false;
    // Once written, a later read would return our own output: the identity
    // table is the original from now on.
    record(displayId, key, defaultGammaTable(), GammaRamp::identity(size));
    return true;
}

void GammaBrightnessService::record(DisplayId displayId, const QString& key, const GammaTable& table,
                                    RawGammaRamp ramp) {
    m_originalGammaTables.emplace(displayId, table);
    m_originalRamps.emplace(displayId, std::move(ramp));
    if (!key.isEmpty()) m_displayKeys[displayId] = key;
    saveOriginals();
}

bool GammaBrightnessService::hasLeftOver(const QString& key) const {
    return std::any_of(m_leftOver.begin(), m_leftOver.end(),
                       [&key](const GammaOriginalsStore::Entry& e) { return e.displayKey == key; });
}

std::optional<RawGammaRamp> GammaBrightnessService::takeLeftOver(const QString& key, size_t rampSize) {
    std::optional<RawGammaRamp> taken;
    std::vector<size_t> otherLengths;
    std::erase_if(m_leftOver, [&](GammaOriginalsStore::Entry& e) {
        if (e.displayKey != key) return false;
        if (e.ramp.size() != rampSize)
            otherLengths.push_back(e.ramp.size());
        else if (!taken)
            taken = std::move(e.ramp);
        return true;
    });
    // Never written back at another length: that ramp belongs to other hardware
    // or an older driver, and kept it would outlive every clean quit.
    for (size_t length : otherLengths)
        logLine(QStringLiteral("Dropping the kept gamma ramp of %1: it has %2 levels, the display's ramp %3")
                    .arg(key)
                    .arg(length)
                    .arg(rampSize));
    return taken;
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
    if (captureOriginalForWrite(displayId)) writeComposition(displayId, level);
}

void GammaBrightnessService::applyColorTemperature(DisplayId displayId, std::optional<qint64> kelvin,
                                                   qint64 brightness) {
    const bool writable = captureOriginalForWrite(displayId);
    // Kept even while the display has no ramp, for the first write once it has one.
    if (kelvin)
        m_tint[displayId] = *kelvin;
    else
        m_tint.erase(displayId);
    if (writable) writeComposition(displayId, brightness);
}

std::optional<qint64> GammaBrightnessService::tint(DisplayId displayId) const {
    const auto it = m_tint.find(displayId);
    return it != m_tint.end() ? std::optional<qint64>(it->second) : std::nullopt;
}

void GammaBrightnessService::writeComposition(DisplayId displayId, qint64 level) {
    const std::optional<qint64> kelvin = tint(displayId);
    // Neither dimmed nor tinted: the ramp as read goes back unchanged, whatever its length.
    if (level >= 100 && !kelvin)
        gammaTables().writeRamp(displayId, m_originalRamps.at(displayId));
    else
        gammaTables().write(displayId, composeTable(baseTable(displayId), level, kelvin));
}

void GammaBrightnessService::restoreAllOriginalGamma() {
    // Displays that an earlier run left dimmed are restored too, even when this
    // run never wrote them, and even when it quits before it has listed them.
    if (!m_leftOver.empty())
        for (const Display& display : DisplayManager::shared().knownDisplays())
            if (const QString key = display.persistentId(); hasLeftOver(key)) capture(display.id, key);
    std::set<DisplayId> unrestored;
    // The ramp as read goes back unchanged, whatever its length.
    for (const auto& [id, ramp] : m_originalRamps)
        if (!gammaTables().writeRamp(id, ramp)) unrestored.insert(id);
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
