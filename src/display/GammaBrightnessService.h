#pragma once

#include <QObject>

#include <array>
#include <map>

#include "platform/GammaTables.h"

namespace dovra {

// Dims and tints displays through their gamma tables. Every table written is
// built from the display's original table, recorded once before the first
// write, so the last write wins; restoreAllOriginalGamma writes the originals back.
class GammaBrightnessService {
public:
    using GammaTable = dovra::GammaTable;

    GammaBrightnessService();
    static GammaBrightnessService& shared();

    void captureOriginalGamma(DisplayId displayId);
    void setGammaBrightness(DisplayId displayId, qint64 level);
    void applyColorTemperature(DisplayId displayId, qint64 kelvin, qint64 brightness);
    void restoreAllOriginalGamma();

    const std::map<DisplayId, GammaTable>& originalGammaTables() const { return m_originalGammaTables; }

    // Channel factors (red, green, blue), each 0-1, for a temperature clamped to 1000-40000 K.
    static std::array<float, 3> kelvinToRGB(qint64 kelvin);
    // Entry i of each channel is i / 255.
    static GammaTable defaultGammaTable();

private:
    // The recorded original, else the identity table.
    GammaTable baseTable(DisplayId displayId) const;

    std::map<DisplayId, GammaTable> m_originalGammaTables;
};

}  // namespace dovra
