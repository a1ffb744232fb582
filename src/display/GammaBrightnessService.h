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
// back, as the ramps the platform gave. An original is recorded only from a
// display that has a ramp (a live CRTC): one without is neither recorded nor
// written, and its real ramp is read at the first write once it has one. A
// display first written while its ramp could not be read, or read as no
// plausible original (GammaRamp::isPlausibleOriginal), gets the linear ramp as
// its original, never a later read (which would be our own output). Recorded
// originals are kept in the originals store until restored, and originals left
// there by a run that did not restore them are taken instead of what the
// screen shows; one kept at another ramp length than the display's is dropped.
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
    // Whether a run that did not restore it left an original for the display
    // (by persistent key) that this run has not taken yet: its screen may still
    // show that run's output.
    bool hasLeftOver(const QString& key) const;

    // The one way a ramp is built: original x level (clamped to 0-100) x the
    // temperature's channel factors (none: no tint), multiplied in that order in
    // 32-bit float.
    static GammaTable composeTable(const GammaTable& original, qint64 level, std::optional<qint64> kelvin);

    const std::map<DisplayId, GammaTable>& originalGammaTables() const { return m_originalGammaTables; }
    // The recorded original ramps as the platform gave them, one per recorded table.
    const std::map<DisplayId, RawGammaRamp>& originalRamps() const { return m_originalRamps; }

    // Channel factors (red, green, blue), each 0-1, for a temperature clamped to 1000-40000 K.
    static std::array<float, 3> kelvinToRGB(qint64 kelvin);
    // Entry i of each channel is i / 255.
    static GammaTable defaultGammaTable();

private:
    // Records the original before a write; the identity table when there is none
    // to read. False when the display has no ramp to write.
    bool captureOriginalForWrite(DisplayId displayId);
    // captureOriginalGamma for the display with this persistent key (empty: not known).
    void capture(DisplayId displayId, const QString& key);
    void record(DisplayId displayId, const QString& key, const GammaTable& table, RawGammaRamp ramp);
    // The original an earlier run left for this display, taken out of the
    // left-overs; those kept at another length than `rampSize` are dropped.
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
