#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <vector>

#include "platform/GammaOriginalsStore.h"
#include "platform/GammaTables.h"

namespace dovra {

// Dims and tints displays through their gamma tables. Every table written is
// built from the display's original table, recorded once before the first
// write, so the last write wins; restoreAllOriginalGamma writes the originals
// back, as the ramps the platform gave. A display first written while its
// table could not be read gets the identity table as its original, never a
// later read (which would be our own output). Recorded originals are kept in
// the originals store until restored, and originals left there by a run that
// did not restore them are taken instead of what the screen shows.
class GammaBrightnessService {
public:
    using GammaTable = dovra::GammaTable;

    GammaBrightnessService();
    static GammaBrightnessService& shared();

    void captureOriginalGamma(DisplayId displayId);
    void setGammaBrightness(DisplayId displayId, qint64 level);
    void applyColorTemperature(DisplayId displayId, qint64 kelvin, qint64 brightness);
    // Takes any software dimming off the display: writes the last tint asked of
    // it again at full level, or its original table when it was never tinted.
    void removeGammaDimming(DisplayId displayId);
    void restoreAllOriginalGamma();

    const std::map<DisplayId, GammaTable>& originalGammaTables() const { return m_originalGammaTables; }
    // The recorded original ramps as the platform gave them (absent for a
    // display whose original is the identity table of unknown length).
    const std::map<DisplayId, RawGammaRamp>& originalRamps() const { return m_originalRamps; }

    // Channel factors (red, green, blue), each 0-1, for a temperature clamped to 1000-40000 K.
    static std::array<float, 3> kelvinToRGB(qint64 kelvin);
    // Entry i of each channel is i / 255.
    static GammaTable defaultGammaTable();

private:
    struct Tint {
        qint64 kelvin;
        qint64 brightness;
    };

    // Records the original before a write; the identity table when there is none to read.
    void captureOriginalForWrite(DisplayId displayId);
    void record(DisplayId displayId, const GammaTable& table, std::optional<RawGammaRamp> ramp);
    bool hasLeftOver(const QString& key) const;
    // The original an earlier run left for this display, taken out of the left-overs.
    std::optional<RawGammaRamp> takeLeftOver(const QString& key, size_t rampSize);
    // The recorded original, else the identity table.
    GammaTable baseTable(DisplayId displayId) const;
    void writeTint(DisplayId displayId, const Tint& tint);
    // Keeps the recorded originals (and unclaimed left-overs) in the store.
    void saveOriginals();

    std::map<DisplayId, GammaTable> m_originalGammaTables;
    std::map<DisplayId, RawGammaRamp> m_originalRamps;
    std::map<DisplayId, QString> m_displayKeys;  // persistent keys of the recorded displays
    std::vector<GammaOriginalsStore::Entry> m_leftOver;
    std::map<DisplayId, Tint> m_lastTint;
};

}  // namespace dovra
