#include "model/SettingsManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Log.h"
#include "model/JsonCodec.h"
#include "model/ValueRanges.h"
#include "platform/AppContext.h"

namespace dovra {

namespace {

constexpr qint64 kDefaultQuickDimPercentage = 20;
constexpr qint64 kDefaultNightShiftTemperature = ranges::kNeutralTemperature;

// A number as the preference file may hold it: any integer kind, or a double
// with no fraction (a file format may keep every number as a double), beyond
// 64 bits taken as the nearest 64-bit value. Booleans, texts, fractions and
// NaN do not convert.
std::optional<qint64> wholeNumber(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort: return value.toLongLong();
        case QMetaType::ULongLong:
            return qint64(std::min<quint64>(value.toULongLong(), quint64(std::numeric_limits<qint64>::max())));
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = value.toDouble();
            if (std::isnan(d) || (std::isfinite(d) && std::trunc(d) != d)) return std::nullopt;
            if (d >= 0x1p63) return std::numeric_limits<qint64>::max();
            if (d < -0x1p63) return std::numeric_limits<qint64>::min();
            return qint64(d);
        }
        default: return std::nullopt;
    }
}

// The stored number within [lowest, highest], as the control that sets it
// offers: whole or not (a fraction is cut off), a text that is a number too.
// Nothing for NaN, Booleans and other kinds.
std::optional<qint64> numberWithin(const QVariant& value, qint64 lowest, qint64 highest) {
    const auto within = [&](double d) -> std::optional<qint64> {
        if (std::isnan(d)) return std::nullopt;
        return qint64(std::clamp(d, double(lowest), double(highest)));
    };
    switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float: return within(value.toDouble());
        case QMetaType::QString: {
            const QString text = value.toString().trimmed();
            bool ok = false;
            if (const qint64 n = text.toLongLong(&ok); ok) return std::clamp(n, lowest, highest);
            if (const double d = text.toDouble(&ok); ok) return within(d);
            return std::nullopt;
        }
        default: {
            const auto n = wholeNumber(value);
            if (!n) return std::nullopt;
            return std::clamp(*n, lowest, highest);
        }
    }
}

template <qint64 Lowest, qint64 Highest>
std::optional<qint64> levelWithin(const QVariant& value) {
    const auto n = wholeNumber(value);
    if (!n) return std::nullopt;
    return std::clamp(*n, Lowest, Highest);
}

constexpr auto percentLevel = levelWithin<ranges::kLowestLevel, ranges::kHighestLevel>;
constexpr auto temperatureLevel = levelWithin<ranges::kWarmestTemperature, ranges::kNeutralTemperature>;

std::optional<QString> text(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

// The entries of the stored dictionary that convert, and in `unreadable` the
// keys of the others: those the storage itself cannot read, then those of the
// wrong kind. Missing or not a dictionary: nothing.
template <typename T, typename Convert>
QMap<QString, T> readEntries(const Preferences& defaults, const QString& key, Convert convert,
                             QStringList& unreadable) {
    const auto stored = defaults.dictionaryValue(key);
    if (!stored) return {};
    unreadable = defaults.unreadableMembers(key);
    QMap<QString, T> result;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        if (const auto converted = convert(it.value()))
            result.insert(result.cend(), it.key(), *converted);  // in key order: constant time
        else
            unreadable.append(it.key());
    }
    return result;
}

// Sets (or, given nothing, removes) one entry of the stored dictionary. The
// others are written back exactly as stored, even those a read would refuse
// (and the storage keeps those it cannot read itself), so that one bad value
// never costs the rest.
void writeEntry(Preferences& defaults, const QString& key, const QString& entryKey,
                const std::optional<QVariant>& value) {
    QVariantMap stored = defaults.dictionaryValue(key).value_or(QVariantMap{});
    if (value)
        stored.insert(entryKey, *value);
    else
        stored.remove(entryKey);
    defaults.setDictionary(key, stored);
}

// Replaces the stored dictionary with `levels`, keeping the stored entries that
// cannot be read as levels and that `levels` does not set. Nothing left to
// keep: an empty map removes the key when `removeWhenEmpty`.
template <typename Convert>
void writeLevels(Preferences& defaults, const QString& key, const LevelMap& levels, Convert convert,
                 bool removeWhenEmpty) {
    QVariantMap map;
    for (auto it = levels.cbegin(); it != levels.cend(); ++it) map.insert(map.cend(), it.key(), it.value());
    if (const auto stored = defaults.dictionaryValue(key))
        for (auto it = stored->cbegin(); it != stored->cend(); ++it)
            if (!levels.contains(it.key()) && !convert(it.value())) map.insert(it.key(), it.value());
    if (removeWhenEmpty && map.isEmpty() && defaults.unreadableMembers(key).isEmpty()) {
        if (defaults.hasEntry(key)) defaults.removeValue(key);
        return;
    }
    defaults.setDictionary(key, map);
}

}  // namespace

SettingsManager::SettingsManager() { registerDefaults(); }

SettingsManager& SettingsManager::shared() { return AppContext::current().instance<SettingsManager>(); }

Preferences& SettingsManager::defaults() { return *AppContext::current().platform().preferences; }

void SettingsManager::registerDefaults() {
    defaults().registerDefaults({
        {keys::launchAtLogin, false},
        {keys::restoreOnQuit, true},
        {keys::quickDimPercentage, kDefaultQuickDimPercentage},
        {keys::nightShiftEnabled, false},
        {keys::nightShiftTemperature, kDefaultNightShiftTemperature},
        {keys::contrastEnabled, false},
        {keys::sentryEnabled, true},
        {keys::hasCompletedOnboarding, false},
    });
}

qint64 SettingsManager::loadQuickDimPercentage() {
    return numberWithin(defaults().value(keys::quickDimPercentage), ranges::kLowestQuickDim,
                        ranges::kHighestQuickDim)
        .value_or(kDefaultQuickDimPercentage);
}

qint64 SettingsManager::loadNightShiftTemperature() {
    return numberWithin(defaults().value(keys::nightShiftTemperature), ranges::kWarmestTemperature,
                        ranges::kNeutralTemperature)
        .value_or(kDefaultNightShiftTemperature);
}

NightShiftSchedule SettingsManager::loadNightShiftSchedule() {
    const auto bytes = defaults().dataValue(keys::nightShiftSchedule);
    if (!bytes) return NightShiftSchedule::defaultSchedule();
    NightShiftSchedule schedule = json::decodeSchedule(*bytes).value_or(NightShiftSchedule::defaultSchedule());
    schedule.transitionDuration =
        std::clamp(schedule.transitionDuration, ranges::kShortestTransition, ranges::kLongestTransition);
    return schedule;
}

void SettingsManager::saveNightShiftSchedule(const NightShiftSchedule& schedule) {
    if (const auto bytes = json::encodeSchedule(schedule))
        defaults().setData(keys::nightShiftSchedule, *bytes);
}

std::vector<Profile> SettingsManager::loadProfiles() {
    const auto bytes = defaults().dataValue(keys::profiles);
    if (!bytes) return {};
    std::vector<Profile> profiles = json::decodeProfiles(*bytes).value_or(std::vector<Profile>{});
    for (Profile& profile : profiles)
        for (DisplaySettings& settings : profile.displaySettings) {
            settings.brightness = std::clamp(settings.brightness, ranges::kLowestLevel, ranges::kHighestLevel);
            if (settings.contrast)
                settings.contrast = std::clamp(*settings.contrast, ranges::kLowestLevel, ranges::kHighestLevel);
            settings.colorTemperature =
                std::clamp(settings.colorTemperature, ranges::kWarmestTemperature, ranges::kNeutralTemperature);
        }
    return profiles;
}

void SettingsManager::saveProfiles(const std::vector<Profile>& profiles) {
    if (const auto bytes = json::encodeProfiles(profiles)) defaults().setData(keys::profiles, *bytes);
}

bool SettingsManager::backUpUnreadableProfiles() {
    Preferences& prefs = defaults();
    // The storage may hold an entry it cannot read itself (a bare JSON array in
    // the file); that is unreadable profiles too and is copied as it stands.
    if (!prefs.hasEntry(keys::profiles)) return false;
    const QVariant stored = prefs.storedValue(keys::profiles);
    if (stored.typeId() == QMetaType::QByteArray && json::decodeProfiles(stored.toByteArray())) return false;
    prefs.copyEntry(keys::profiles, keys::profilesUnreadable);
    logLine(QStringLiteral("Stored profiles could not be read; kept under profilesUnreadable"));
    return true;
}

std::optional<hotkeys::HotkeyMap> SettingsManager::loadHotkeys() {
    const auto bytes = defaults().dataValue(keys::hotkeys);
    if (!bytes) return std::nullopt;
    return json::decodeHotkeys(*bytes);
}

void SettingsManager::saveHotkeys(const std::optional<hotkeys::HotkeyMap>& map) {
    const auto bytes = map ? json::encodeHotkeys(*map) : std::nullopt;
    if (bytes)
        defaults().setData(keys::hotkeys, *bytes);
    else
        defaults().removeValue(keys::hotkeys);
}

template <typename T, typename Convert>
QMap<QString, T> SettingsManager::readMap(const QString& key, Convert convert) {
    QStringList unreadable;
    QMap<QString, T> entries = readEntries<T>(defaults(), key, convert, unreadable);
    // Once a run: the maps are read again at every listing of the displays.
    if (!unreadable.isEmpty() && !m_reportedMaps.contains(key)) {
        m_reportedMaps.insert(key);
        logLine(unreadable.size() == 1
                    ? QStringLiteral("%1: 1 entry could not be read (%2); it is kept in the file and not used")
                          .arg(key, someNames(unreadable))
                    : QStringLiteral("%1: %2 entries could not be read (%3); they are kept in the file and "
                                     "not used")
                          .arg(key)
                          .arg(unreadable.size())
                          .arg(someNames(unreadable)));
    }
    return entries;
}

LevelMap SettingsManager::loadPerDisplayBrightness() {
    return readMap<qint64>(keys::perDisplayBrightness, percentLevel);
}

LevelMap SettingsManager::loadPerDisplayContrast() {
    return readMap<qint64>(keys::perDisplayContrast, percentLevel);
}

LevelMap SettingsManager::loadPerDisplayTemperature() {
    return readMap<qint64>(keys::perDisplayTemperature, temperatureLevel);
}

LevelMap SettingsManager::loadBrightnessBeforeQuickDim() {
    return readMap<qint64>(keys::brightnessBeforeQuickDim, percentLevel);
}

QMap<QString, QString> SettingsManager::loadDisplayCustomNames() {
    return readMap<QString>(keys::displayCustomNames, text);
}

QStringList SettingsManager::unreadableEntries(const QString& key) {
    QStringList unreadable;
    if (key == keys::displayCustomNames)
        readEntries<QString>(defaults(), key, text, unreadable);
    else
        readEntries<qint64>(defaults(), key, wholeNumber, unreadable);
    return unreadable;
}

void SettingsManager::saveBrightness(qint64 level, const QString& displayKey) {
    writeEntry(defaults(), keys::perDisplayBrightness, displayKey, QVariant(level));
}

void SettingsManager::saveContrast(qint64 level, const QString& displayKey) {
    writeEntry(defaults(), keys::perDisplayContrast, displayKey, QVariant(level));
}

void SettingsManager::saveBrightnessBeforeQuickDim(const LevelMap& levels) {
    writeLevels(defaults(), keys::brightnessBeforeQuickDim, levels, percentLevel, true);
}

void SettingsManager::savePerDisplayTemperature(const LevelMap& temperatures) {
    writeLevels(defaults(), keys::perDisplayTemperature, temperatures, temperatureLevel, false);
}

void SettingsManager::saveCustomName(const std::optional<QString>& name, const QString& displayIdText) {
    writeEntry(defaults(), keys::displayCustomNames, displayIdText,
               name ? std::optional<QVariant>(QVariant(*name)) : std::nullopt);
}

bool SettingsManager::refusesDDC(const QString& displayKey) {
    const QVariant refuses =
        defaults().dictionaryValue(keys::displaysRefusingDDC).value_or(QVariantMap{}).value(displayKey);
    return refuses.typeId() == QMetaType::Bool && refuses.toBool();
}

void SettingsManager::saveRefusesDDC(const QString& displayKey, bool refuses) {
    if (refusesDDC(displayKey) == refuses) return;
    writeEntry(defaults(), keys::displaysRefusingDDC, displayKey,
               refuses ? std::optional<QVariant>(QVariant(true)) : std::nullopt);
}

void SettingsManager::resetAllSettings() {
    defaults().removeDomain();
    defaults().synchronize();
    registerDefaults();
}

}  // namespace dovra
