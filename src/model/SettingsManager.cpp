#include "model/SettingsManager.h"

#include <cmath>
#include <limits>

#include "core/Log.h"
#include "model/JsonCodec.h"
#include "platform/AppContext.h"

namespace dovra {

namespace {

// A level as the preference file may hold it: any integer kind, or a double
// with no fraction (a file format may keep every number as a double). Booleans,
// texts, fractions and values outside the signed 64-bit range do not convert.
std::optional<qint64> wholeNumber(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort: return value.toLongLong();
        case QMetaType::ULongLong: {
            const auto u = value.toULongLong();
            if (u > quint64(std::numeric_limits<qint64>::max())) return std::nullopt;
            return qint64(u);
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = value.toDouble();
            if (!std::isfinite(d) || std::trunc(d) != d || d < -0x1p63 || d >= 0x1p63) return std::nullopt;
            return qint64(d);
        }
        default: return std::nullopt;
    }
}

std::optional<QString> text(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

// The whole dictionary, or an empty map when it is missing, not a dictionary,
// or any single value does not convert.
template <typename T, typename Convert>
QMap<QString, T> readAllOrNothing(const Preferences& defaults, const QString& key, Convert convert) {
    const auto stored = defaults.dictionaryValue(key);
    if (!stored) return {};
    QMap<QString, T> result;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        const auto converted = convert(it.value());
        if (!converted) return {};
        result.insert(result.cend(), it.key(), *converted);  // in key order: constant time
    }
    return result;
}

// Sets (or, given nothing, removes) one entry of the stored dictionary. The
// others are written back exactly as stored, even those a read would refuse,
// so that one bad value never costs the rest.
void writeEntry(Preferences& defaults, const QString& key, const QString& entryKey,
                const std::optional<QVariant>& value) {
    QVariantMap stored = defaults.dictionaryValue(key).value_or(QVariantMap{});
    if (value)
        stored.insert(entryKey, *value);
    else
        stored.remove(entryKey);
    defaults.setDictionary(key, stored);
}

}  // namespace

SettingsManager::SettingsManager() { registerDefaults(); }

SettingsManager& SettingsManager::shared() { return AppContext::current().instance<SettingsManager>(); }

Preferences& SettingsManager::defaults() { return *AppContext::current().platform().preferences; }

void SettingsManager::registerDefaults() {
    defaults().registerDefaults({
        {keys::launchAtLogin, false},
        {keys::restoreOnQuit, true},
        {keys::quickDimPercentage, qint64(20)},
        {keys::nightShiftEnabled, false},
        {keys::nightShiftTemperature, qint64(6500)},
        {keys::contrastEnabled, false},
        {keys::sentryEnabled, true},
        {keys::hasCompletedOnboarding, false},
    });
}

NightShiftSchedule SettingsManager::loadNightShiftSchedule() {
    const auto bytes = defaults().dataValue(keys::nightShiftSchedule);
    if (!bytes) return NightShiftSchedule::defaultSchedule();
    return json::decodeSchedule(*bytes).value_or(NightShiftSchedule::defaultSchedule());
}

void SettingsManager::saveNightShiftSchedule(const NightShiftSchedule& schedule) {
    if (const auto bytes = json::encodeSchedule(schedule))
        defaults().setData(keys::nightShiftSchedule, *bytes);
}

std::vector<Profile> SettingsManager::loadProfiles() {
    const auto bytes = defaults().dataValue(keys::profiles);
    if (!bytes) return {};
    return json::decodeProfiles(*bytes).value_or(std::vector<Profile>{});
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

LevelMap SettingsManager::loadPerDisplayBrightness() {
    return readAllOrNothing<qint64>(defaults(), keys::perDisplayBrightness, wholeNumber);
}

LevelMap SettingsManager::loadPerDisplayContrast() {
    return readAllOrNothing<qint64>(defaults(), keys::perDisplayContrast, wholeNumber);
}

LevelMap SettingsManager::loadPerDisplayTemperature() {
    return readAllOrNothing<qint64>(defaults(), keys::perDisplayTemperature, wholeNumber);
}

LevelMap SettingsManager::loadBrightnessBeforeQuickDim() {
    return readAllOrNothing<qint64>(defaults(), keys::brightnessBeforeQuickDim, wholeNumber);
}

QMap<QString, QString> SettingsManager::loadDisplayCustomNames() {
    return readAllOrNothing<QString>(defaults(), keys::displayCustomNames, text);
}

void SettingsManager::saveBrightness(qint64 level, const QString& displayKey) {
    writeEntry(defaults(), keys::perDisplayBrightness, displayKey, QVariant(level));
}

void SettingsManager::saveContrast(qint64 level, const QString& displayKey) {
    writeEntry(defaults(), keys::perDisplayContrast, displayKey, QVariant(level));
}

void SettingsManager::saveBrightnessBeforeQuickDim(const LevelMap& levels) {
    if (levels.isEmpty()) {
        if (defaults().hasEntry(keys::brightnessBeforeQuickDim))
            defaults().removeValue(keys::brightnessBeforeQuickDim);
        return;
    }
    QVariantMap map;
    for (auto it = levels.cbegin(); it != levels.cend(); ++it) map.insert(it.key(), QVariant(it.value()));
    defaults().setDictionary(keys::brightnessBeforeQuickDim, map);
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
