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
// one composition, composeTable: the display's original table (recorded once
// before the first write) x the brightness level gamma carries for it x its
// current tint, none until Night Shift tints it. A dimming write keeps the
// tint and a tint write takes the level it is given, so whichever comes last
// shows both; restoreAllOriginalGamma writes the originals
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
    // Writes the display's ramp at `level`, with its current tint.
    void setGammaBrightness(DisplayId displayId, qint64 level);
    // Makes `kelvin` the display's tint (none: untinted) and writes its ramp at `brightness`.
    void applyColorTemperature(DisplayId displayId, std::optional<qint64> kelvin, qint64 brightness);
    // The display's current tint; none when Night Shift has not tinted it or took its tint off.
    std::optional<qint64> tint(DisplayId displayId) const;
    void restoreAllOriginalGamma();

    // The one way a ramp is built: original x level (clamped to 0-100) x the
    // temperature's channel factors (none: no tint), multiplied in that order in
    // 32-bit float.
    static GammaTable composeTable(const GammaTable& original, qint64 level, std::optional<qint64> kelvin);

    const std::map<DisplayId, GammaTable>& originalGammaTables() const { return m_originalGammaTables; }
    // The recorded original ramps as the platform gave them (absent for a
    // display whose original is the identity table of unknown length).
    const std::map<DisplayId, RawGammaRamp>& originalRamps() const { return m_originalRamps; }

    // Channel factors (red, green, blue), each 0-1, for a temperature clamped to 1000-40000 K.
    static std::array<float, 3> kelvinToRGB(qint64 kelvin);
    // Entry i of each channel is i / 255.
    static GammaTable defaultGammaTable();

private:
    // Records the original before a write; the identity table when there is none to read.
    void captureOriginalForWrite(DisplayId displayId);
    void record(DisplayId displayId, const GammaTable& table, std::optional<RawGammaRamp> ramp);
    bool hasLeftOver(const QString& key) const;
    // The original an earlier run left for this display, taken out of the left-overs.
    std::optional<RawGammaRamp> takeLeftOver(const QString& key, size_t rampSize);
    // The recorded original, else the identity table.
    GammaTable baseTable(DisplayId displayId) const;
    // Writes original x level x the display's tint; the original ramp itself, as
    // read, when neither dims nor tints.
    void writeComposition(DisplayId displayId, qint64 level);
    // Keeps the recorded originals (and unclaimed left-overs) in the store.
    void saveOriginals();

    std::map<DisplayId, GammaTable> m_originalGammaTables;
    std::map<DisplayId, RawGammaRamp> m_originalRamps;
    std::map<DisplayId, QString> m_displayKeys;  // persistent keys of the recorded displays
    std::vector<GammaOriginalsStore::Entry> m_leftOver;
    std::map<DisplayId, qint64> m_tint;
};

}  // namespace dovra
