#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "model/Hotkey.h"
#include "model/NightShiftSchedule.h"
#include "model/Profile.h"
#include "platform/Preferences.h"

namespace dovra {

namespace keys {
inline const QString launchAtLogin = QStringLiteral("launchAtLogin");
inline const QString restoreOnQuit = QStringLiteral("restoreOnQuit");
inline const QString quickDimPercentage = QStringLiteral("quickDimPercentage");
inline const QString nightShiftEnabled = QStringLiteral("nightShiftEnabled");
inline const QString nightShiftTemperature = QStringLiteral("nightShiftTemperature");
inline const QString contrastEnabled = QStringLiteral("contrastEnabled");
inline const QString sentryEnabled = QStringLiteral("sentryEnabled");
inline const QString hasCompletedOnboarding = QStringLiteral("hasCompletedOnboarding");
inline const QString activeProfileId = QStringLiteral("activeProfileId");
inline const QString perDisplayBrightness = QStringLiteral("perDisplayBrightness");
inline const QString perDisplayContrast = QStringLiteral("perDisplayContrast");
inline const QString perDisplayTemperature = QStringLiteral("perDisplayTemperature");
inline const QString displayCustomNames = QStringLiteral("displayCustomNames");
inline const QString nightShiftSchedule = QStringLiteral("nightShiftSchedule");
inline const QString profiles = QStringLiteral("profiles");
inline const QString profilesUnreadable = QStringLiteral("profilesUnreadable");
inline const QString hotkeys = QStringLiteral("hotkeys");
inline const QString quickDimEnabled = QStringLiteral("quickDimEnabled");
inline const QString brightnessBeforeQuickDim = QStringLiteral("brightnessBeforeQuickDim");
inline const QString displaysRefusingDDC = QStringLiteral("displaysRefusingDDC");
}  // namespace keys

using LevelMap = QMap<QString, qint64>;

// The only gateway to the persisted preferences: registered defaults, the
// per-display dictionaries one entry at a time, and the stored JSON values.
class SettingsManager {
public:
    SettingsManager();  // registers the defaults

    static SettingsManager& shared();

    Preferences& defaults();

    void registerDefaults();

    NightShiftSchedule loadNightShiftSchedule();
    void saveNightShiftSchedule(const NightShiftSchedule& schedule);

    std::vector<Profile> loadProfiles();
    void saveProfiles(const std::vector<Profile>& profiles);
    // When "profiles" holds a value that cannot be read, also one the storage
    // itself cannot read, copies it as stored under "profilesUnreadable"
    // (replacing an older copy), prints one line and returns true. Called
    // before anything is stored over such a value.
    bool backUpUnreadableProfiles();

    std::optional<hotkeys::HotkeyMap> loadHotkeys();
    // Nothing given removes the key.
    void saveHotkeys(const std::optional<hotkeys::HotkeyMap>& map);

    // "quickDimPercentage" within the General tab's 5-50 and "nightShiftTemperature"
    // within the slider's 2700-6500 K. A fraction is cut off, a text of a number
    // read; NaN or another kind gives the registered default.
    qint64 loadQuickDimPercentage();
    qint64 loadNightShiftTemperature();

    // The entries that can be read; each map says once a run, in one line, which
    // entries it could not read (unreadableEntries()). A level is any integer
    // kind or a double without fraction (beyond 64 bits, the nearest 64-bit
    // value), taken into the range its control offers: 0-100, and 2700-6500 K
    // for temperatures. Booleans, texts, fractions and NaN are not levels.
    // Names must be texts.
    LevelMap loadPerDisplayBrightness();
    LevelMap loadPerDisplayContrast();
    LevelMap loadPerDisplayTemperature();
    // The levels Quick Dim restores when it is turned off, by persistent key.
    LevelMap loadBrightnessBeforeQuickDim();
    QMap<QString, QString> loadDisplayCustomNames();
    // The keys of the map's entries that its load leaves out: those the
    // storage cannot read, and those of the wrong kind. Writes keep them.
    QStringList unreadableEntries(const QString& mapKey);

    // Set one entry and leave every other stored entry as it was.
    void saveBrightness(qint64 level, const QString& displayKey);
    void saveContrast(qint64 level, const QString& displayKey);
    // Replace the whole map but for the entries that cannot be read, which are
    // kept; an empty before-dim map with nothing to keep removes the key.
    void saveBrightnessBeforeQuickDim(const LevelMap& levels);
    void savePerDisplayTemperature(const LevelMap& temperatures);
    // No name removes the entry.
    void saveCustomName(const std::optional<QString>& name, const QString& displayIdText);

    // Monitors whose last brightness write over DDC/CI was refused for good (by
    // persistent key), so that their level is carried by gamma again at the next start.
    bool refusesDDC(const QString& displayKey);
    void saveRefusesDDC(const QString& displayKey, bool refuses);

    // Removes the whole domain durably and registers the defaults again.
    void resetAllSettings();

private:
    template <typename T, typename Convert>
    QMap<QString, T> readMap(const QString& key, Convert convert);

    // The maps whose unreadable entries have been reported.
    QSet<QString> m_reportedMaps;
};

}  // namespace dovra
