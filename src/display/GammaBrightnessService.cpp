#include "display/GammaBrightnessService.h"

#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "platform/AppContext.h"

namespace dovra {

namespace {

GammaTables& gammaTables() { return *AppContext::current().platform().gammaTables; }

// A percentage clamped to 0-100 as a 32-bit factor.
float levelFactor(qint64 level) { return float(std::clamp<qint64>(level, 0, 100)) / 100.0f; }

}  // namespace

GammaBrightnessService::GammaBrightnessService() = default;

GammaBrightnessService& GammaBrightnessService::shared() {
    return AppContext::current().instance<GammaBrightnessService>();
}

void GammaBrightnessService::captureOriginalGamma(DisplayId displayId) {
    if (m_originalGammaTables.count(displayId)) return;
    GammaTable table;
    if (gammaTables().read(displayId, table)) {
        m_originalGammaTables.emplace(displayId, table);
    } else {
        qCDebug(lcGamma) << "gamma table of display" << displayId << "unreadable";
    }
}

GammaBrightnessService::GammaTable GammaBrightnessService::baseTable(DisplayId displayId) const {
    const auto it = m_originalGammaTables.find(displayId);
    return it != m_originalGammaTables.end() ? it->second : defaultGammaTable();
}

void GammaBrightnessService::setGammaBrightness(DisplayId displayId, qint64 level) {
    captureOriginalGamma(displayId);
    const float s = levelFactor(level);
    const GammaTable base = baseTable(displayId);
    GammaTable out;
    for (int i = 0; i < GammaTable::kSize; ++i) {
        out.red[i] = base.red[i] * s;
        out.green[i] = base.green[i] * s;
        out.blue[i] = base.blue[i] * s;
    }
    gammaTables().write(displayId, out);
}

void GammaBrightnessService::applyColorTemperature(DisplayId displayId, qint64 kelvin, qint64 brightness) {
    captureOriginalGamma(displayId);
    const auto [fr, fg, fb] = kelvinToRGB(kelvin);
    const float s = levelFactor(brightness);
    const GammaTable base = baseTable(displayId);
    GammaTable out;
    for (int i = 0; i < GammaTable::kSize; ++i) {
        out.red[i] = (base.red[i] * fr) * s;
        out.green[i] = (base.green[i] * fg) * s;
        out.blue[i] = (base.blue[i] * fb) * s;
    }
    gammaTables().write(displayId, out);
}

void GammaBrightnessService::restoreAllOriginalGamma() {
    for (const auto& [id, table] : m_originalGammaTables) gammaTables().write(id, table);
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
