/*
 * Encodes and decodes the stored JSON forms of profiles, triggers, display settings, the schedule
 * and the hot-key map. Each decode parses the bytes with exact whole-number reading, then walks
 * one reader per type that yields none on a missing required field, a wrong type or an unknown
 * label, so one bad element rejects the whole value. Each encode builds an object with one writer
 * per type and dumps it compactly, yielding none if a profile date is not finite or dumping
 * throws. Absent optionals are left out on write and null reads as absent, so they round-trip.
 */
#include "model/JsonCodec.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "core/JsonDocument.h"

namespace dovra::json {

namespace {

using Json = OrderedJson;

// ---- reading ----------------------------------------------------------------

// The exact value of a JSON number's text when it is a whole number within the
// signed 64-bit range, worked out from its digits: a double would round
// 9223372036854775807.0 up out of range and -9223372036854775809 into it.
std::optional<qint64> exactInteger(const std::string& text) {
    size_t i = 0;
    const size_t n = text.size();
    // Only a leading minus is taken; a plus sign or any other first character leaves the scan
    // stuck at the start, so the end test below refuses it.
    const bool negative = i < n && text[i] == '-';
    if (negative) ++i;
    // Integer and fraction digits go into one string, and fractionDigits counts how many places
    // that string must later be shifted down.
    std::string digits;
    qint64 fractionDigits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') digits += text[i++];
    if (i < n && text[i] == '.') {
        for (++i; i < n && text[i] >= '0' && text[i] <= '9'; ++i, ++fractionDigits) digits += text[i];
    }
    qint64 exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool exponentNegative = i < n && text[i] == '-';
        if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
        // Saturate: any exponent this large decides the answer by itself.
        for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
            exponent = std::min<qint64>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
        if (exponentNegative) exponent = -exponent;
    }
    // Any character left unread means the text is not of the shape scanned above, and no exact
    // value is given.
    if (i != n) return std::nullopt;
    const size_t first = digits.find_first_not_of('0');
    // A number with no nonzero digit is 0, whatever its sign, fraction or exponent: "-0.00e7"
    // gives 0.
    if (first == std::string::npos) return 0;
    digits.erase(0, first);
    const size_t last = digits.find_last_not_of('0');
    const qint64 trailingZeros = qint64(digits.size() - 1 - last);
    digits.resize(last + 1);
    // Leading zeros are dropped and trailing zeros folded into the power; for "12.50e2", digits
    // "1250", fractionDigits 2 and exponent 2 leave "125" with one trailing zero, so power is 2 -
    // 2 + 1 = 1 and the value 1250.
    const qint64 power = exponent - fractionDigits + trailingZeros;
    // A negative power means a nonzero digit after the decimal point, so the number is not whole;
    // more than 19 places cannot fit, and 19 at most stays below 2^64, so the unsigned loops below
    // cannot overflow.
    if (power < 0 || qint64(digits.size()) + power > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) value = value * 10 + std::uint64_t(c - '0');
    for (qint64 k = 0; k < power; ++k) value *= 10;
    // The negative bound is one larger, so "-9223372036854775808" gives the minimum while the same
    // digits without a sign are refused.
    const std::uint64_t limit = std::uint64_t(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    if (value > limit) return std::nullopt;
    // Negating in 128 bits keeps the minimum from overflowing a 64-bit negation.
    return negative ? qint64(-__int128(value)) : qint64(value);
}

// Whole numbers written with a fraction or exponent are read as integers, so
// every float left in the document is not a whole int64. Deeper nesting than
// any stored form has is refused unread.
std::optional<Json> parse(const QByteArray& bytes) {
    JsonParseOptions options;
    // exactInteger is handed to the parser as the whole-number reader, the hook behind the integer
    // reading described above.
    options.wholeNumber = exactInteger;
    return parseJson(std::string_view(bytes.constData(), size_t(bytes.size())), options);
}

// The field's value, or null when the key is missing or holds null: both mean absent.
const Json* field(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// A required field: absent or unreadable gives nothing.
template <typename Read>
auto required(const Json& object, const char* key, Read read) -> decltype(read(object)) {
    // The return type is the reader's own optional, so required(obj, "x", readInteger) is a
    // std::optional<qint64>, empty on absence or a failed read.
    const Json* value = field(object, key);
    if (!value) return std::nullopt;
    return read(*value);
}

// An optional field: false only when it is present and unreadable.
template <typename T, typename Read>
bool optionalField(const Json& object, const char* key, Read read, std::optional<T>& out) {
    // Cleared first so that an absent field never leaves an earlier value in out.
    out.reset();
    const Json* value = field(object, key);
    // Missing or null is success with out empty.
    if (!value) return true;
    auto item = read(*value);
    if (!item) return false;
    out = std::move(*item);
    return true;
}

// Only whole numbers within the signed 64-bit range. The parser gives large
// non-negative numbers as unsigned, and keeps as floats only numbers that are
// not exactly such a whole number.
std::optional<qint64> readInteger(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer: return qint64(value.get<std::int64_t>());
        case Json::value_t::number_unsigned: {
            const auto u = value.get<std::uint64_t>();
            // A value above the signed maximum, such as 9223372036854775808, comes in unsigned and
            // is refused here; floats and every non-number fall to the default.
            if (u > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
            return qint64(u);
        }
        default: return std::nullopt;
    }
}

// Any numeric kind becomes a Date; a string or boolean date is refused.
std::optional<Date> readDate(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer: return Date(value.get<std::int64_t>());
        case Json::value_t::number_unsigned: return Date(value.get<std::uint64_t>());
        case Json::value_t::number_float: return value.get<double>();
        default: return std::nullopt;
    }
}

std::optional<bool> readBool(const Json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

std::optional<QString> readString(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    // The stored bytes are taken as UTF-8.
    return QString::fromStdString(value.get_ref<const std::string&>());
}

// The canonical 36-character form in either case; braces and other forms are refused.
std::optional<QUuid> readUuid(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    // The fixed length plus dashes at offsets 8, 13, 18 and 23 and hex digits elsewhere give
    // exactly the 8-4-4-4-12 layout, so the braced form, 38 characters, stops at this test.
    if (text.size() != 36) return std::nullopt;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex) return std::nullopt;
    }
    return QUuid::fromString(QLatin1String(text.data(), qsizetype(text.size())));
}

// Reads every element with `read`; one unreadable element fails the whole array.
template <typename T, typename Read>
std::optional<std::vector<T>> readArray(const Json& value, Read read) {
    if (!value.is_array()) return std::nullopt;
    std::vector<T> result;
    result.reserve(value.size());
    // An empty JSON array reads as an empty vector, not as a failure.
    for (const auto& element : value) {
        auto item = read(element);
        if (!item) return std::nullopt;
        result.push_back(std::move(*item));
    }
    return result;
}

std::optional<QSet<QString>> readStringSet(const Json& value) {
    auto list = readArray<QString>(value, readString);
    if (!list) return std::nullopt;
    // Repeated strings collapse into one member, and the array's order is not kept.
    return QSet<QString>(list->begin(), list->end());
}

std::optional<TimeOfDay> readTimeOfDay(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto hour = required(value, "hour", readInteger);
    const auto minute = required(value, "minute", readInteger);
    // No range check: an hour of 25 or a minute of -1 is read as given.
    if (!hour || !minute) return std::nullopt;
    return TimeOfDay{*hour, *minute};
}

std::optional<TimeRange> readTimeRange(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto start = required(value, "start", readTimeOfDay);
    const auto end = required(value, "end", readTimeOfDay);
    if (!start || !end) return std::nullopt;
    return TimeRange{*start, *end};
}

std::optional<DisplaySettings> readDisplaySettings(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    DisplaySettings settings;
    // Keys other than those named here are ignored, so extra fields in a stored entry do not make
    // it unreadable.
    const auto displayId = required(value, "displayId", readString);
    const auto brightness = required(value, "brightness", readInteger);
    const auto colorTemperature = required(value, "colorTemperature", readInteger);
    const auto nightShiftEnabled = required(value, "nightShiftEnabled", readBool);
    if (!displayId || !brightness || !colorTemperature || !nightShiftEnabled) return std::nullopt;
    // A contrast of null is absent, while a present non-integer contrast rejects the whole entry.
    if (!optionalField(value, "contrast", readInteger, settings.contrast)) return std::nullopt;
    settings.displayId = *displayId;
    settings.brightness = *brightness;
    settings.colorTemperature = *colorTemperature;
    settings.nightShiftEnabled = *nightShiftEnabled;
    return settings;
}

std::optional<AutoActivationTrigger::TriggerType> readTriggerType(const Json& value) {
    const auto text = readString(value);
    if (!text) return std::nullopt;
    // An unknown or differently cased label gives none, which fails the trigger's required type.
    return AutoActivationTrigger::typeFromRawValue(*text);
}

std::optional<AutoActivationTrigger> readTrigger(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    AutoActivationTrigger trigger;
    const auto id = required(value, "id", readUuid);
    const auto type = required(value, "type", readTriggerType);
    if (!id || !type) return std::nullopt;
    // The optional fields are read whatever the kind.
    if (!optionalField(value, "requiredDisplayIds", readStringSet, trigger.requiredDisplayIds) ||
        !optionalField(value, "timeRange", readTimeRange, trigger.timeRange) ||
        !optionalField(value, "requiresBattery", readBool, trigger.requiresBattery))
        return std::nullopt;
    trigger.id = *id;
    trigger.type = *type;
    return trigger;
}

std::optional<Profile> readProfile(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto id = required(value, "id", readUuid);
    const auto name = required(value, "name", readString);
    // The lambdas adapt readArray to the one-argument form that required calls.
    auto displaySettings = required(value, "displaySettings", [](const Json& v) {
        return readArray<DisplaySettings>(v, readDisplaySettings);
    });
    const auto quickDimEnabled = required(value, "quickDimEnabled", readBool);
    auto triggers = required(value, "triggers",
                             [](const Json& v) { return readArray<AutoActivationTrigger>(v, readTrigger); });
    const auto createdAt = required(value, "createdAt", readDate);
    const auto modifiedAt = required(value, "modifiedAt", readDate);
    // All seven are needed; empty displaySettings or triggers arrays still pass.
    if (!id || !name || !displaySettings || !quickDimEnabled || !triggers || !createdAt || !modifiedAt)
        return std::nullopt;
    Profile profile;
    profile.id = *id;
    profile.name = *name;
    profile.displaySettings = std::move(*displaySettings);
    profile.quickDimEnabled = *quickDimEnabled;
    profile.triggers = std::move(*triggers);
    profile.createdAt = *createdAt;
    profile.modifiedAt = *modifiedAt;
    return profile;
}

std::optional<NightShiftSchedule::ScheduleMode> readScheduleMode(const Json& value) {
    const auto text = readString(value);
    if (!text) return std::nullopt;
    return NightShiftSchedule::modeFromRawValue(*text);
}

std::optional<NightShiftSchedule> readSchedule(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    NightShiftSchedule schedule;
    const auto mode = required(value, "mode", readScheduleMode);
    const auto transitionDuration = required(value, "transitionDuration", readInteger);
    const auto applyToAllDisplays = required(value, "applyToAllDisplays", readBool);
    // transitionDuration is any 64-bit integer, negative included; only customTimeRange may be
    // left out.
    if (!mode || !transitionDuration || !applyToAllDisplays) return std::nullopt;
    if (!optionalField(value, "customTimeRange", readTimeRange, schedule.customTimeRange))
        return std::nullopt;
    schedule.mode = *mode;
    schedule.transitionDuration = *transitionDuration;
    schedule.applyToAllDisplays = *applyToAllDisplays;
    return schedule;
}

std::optional<hotkeys::ModifierKey> readModifier(const Json& value) {
    const auto text = readString(value);
    if (!text) return std::nullopt;
    return hotkeys::modifierFromRawValue(*text);
}

std::optional<hotkeys::Hotkey> readHotkey(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto keyCode = required(value, "keyCode", readInteger);
    const auto modifiers = required(
        value, "modifiers", [](const Json& v) { return readArray<hotkeys::ModifierKey>(v, readModifier); });
    if (!keyCode || !modifiers) return std::nullopt;
    // Repeated modifiers collapse into the set, and keyCode is not checked against the label
    // table, so a code without a label reads fine and shows as "?".
    return hotkeys::Hotkey{*keyCode, std::set<hotkeys::ModifierKey>(modifiers->begin(), modifiers->end())};
}

std::optional<hotkeys::HotkeyAction> readAction(const Json& value) {
    const auto text = readString(value);
    if (!text) return std::nullopt;
    return hotkeys::actionFromRawValue(*text);
}

// ---- writing ----------------------------------------------------------------

Json writeString(const QString& text) { return text.toStdString(); }

// Written upper-case without braces; as readUuid accepts either case, an id stored in lower case
// reads back and is written again upper-case.
Json writeUuid(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper().toStdString(); }

Json writeTimeOfDay(const TimeOfDay& time) {
    Json object = Json::object();
    object["hour"] = time.hour;
    object["minute"] = time.minute;
    return object;
}

Json writeTimeRange(const TimeRange& range) {
    Json object = Json::object();
    object["start"] = writeTimeOfDay(range.start);
    object["end"] = writeTimeOfDay(range.end);
    return object;
}

Json writeDisplaySettings(const DisplaySettings& settings) {
    Json object = Json::object();
    object["displayId"] = writeString(settings.displayId);
    object["brightness"] = settings.brightness;
    // An absent contrast is left out rather than written as null; both read back as absent.
    if (settings.contrast) object["contrast"] = *settings.contrast;
    object["colorTemperature"] = settings.colorTemperature;
    object["nightShiftEnabled"] = settings.nightShiftEnabled;
    return object;
}

Json writeTrigger(const AutoActivationTrigger& trigger) {
    Json object = Json::object();
    object["id"] = writeUuid(trigger.id);
    object["type"] = writeString(AutoActivationTrigger::rawValue(trigger.type));
    if (trigger.requiredDisplayIds) {
        // Sorted so that one set always gives the same bytes.
        QStringList members(trigger.requiredDisplayIds->begin(), trigger.requiredDisplayIds->end());
        members.sort();
        Json array = Json::array();
        for (const auto& member : members) array.push_back(writeString(member));
        object["requiredDisplayIds"] = std::move(array);
    }
    if (trigger.timeRange) object["timeRange"] = writeTimeRange(*trigger.timeRange);
    // A false requiresBattery is still written; only absence leaves the key out.
    if (trigger.requiresBattery) object["requiresBattery"] = *trigger.requiresBattery;
    return object;
}

// A date that is not finite would be written as null and make the whole value unreadable.
std::optional<Json> writeProfile(const Profile& profile) {
    if (!std::isfinite(profile.createdAt) || !std::isfinite(profile.modifiedAt)) return std::nullopt;
    Json object = Json::object();
    object["id"] = writeUuid(profile.id);
    object["name"] = writeString(profile.name);
    Json settings = Json::array();
    for (const auto& entry : profile.displaySettings) settings.push_back(writeDisplaySettings(entry));
    object["displaySettings"] = std::move(settings);
    object["quickDimEnabled"] = profile.quickDimEnabled;
    Json triggers = Json::array();
    for (const auto& trigger : profile.triggers) triggers.push_back(writeTrigger(trigger));
    object["triggers"] = std::move(triggers);
    // Dates are written as the numbers they hold; non-finite values were refused above.
    object["createdAt"] = profile.createdAt;
    object["modifiedAt"] = profile.modifiedAt;
    return object;
}

Json writeHotkey(const hotkeys::Hotkey& hotkey) {
    Json object = Json::object();
    object["keyCode"] = hotkey.keyCode;
    Json modifiers = Json::array();
    // The set iterates in enumerator order, command, option, control, shift, so one set always
    // gives the same array.
    for (auto key : hotkey.modifiers) modifiers.push_back(writeString(hotkeys::rawValue(key)));
    object["modifiers"] = std::move(modifiers);
    return object;
}

std::optional<QByteArray> serialize(const Json& value) {
    // Any exception thrown while building the text gives none rather than leaving this function.
    try {
        // Compact output: no indentation, no spaces after separators.
        const std::string text = value.dump();
        return QByteArray(text.data(), qsizetype(text.size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<QByteArray> encodeProfiles(const std::vector<Profile>& profiles) {
    Json array = Json::array();
    for (const auto& profile : profiles) {
        auto object = writeProfile(profile);
        // One profile with a non-finite date fails the whole list, so no partial array is encoded.
        if (!object) return std::nullopt;
        array.push_back(std::move(*object));
    }
    return serialize(array);
}

std::optional<std::vector<Profile>> decodeProfiles(const QByteArray& bytes) {
    const auto value = parse(bytes);
    if (!value) return std::nullopt;
    // The top level must be an array: a single profile object, or any other value, gives none.
    return readArray<Profile>(*value, readProfile);
}

std::optional<QByteArray> encodeTrigger(const AutoActivationTrigger& trigger) {
    return serialize(writeTrigger(trigger));
}

// A trigger is decoded from one object on its own, through the same reader the profile list uses.
std::optional<AutoActivationTrigger> decodeTrigger(const QByteArray& bytes) {
    const auto value = parse(bytes);
    if (!value) return std::nullopt;
    return readTrigger(*value);
}

std::optional<QByteArray> encodeDisplaySettings(const DisplaySettings& settings) {
    return serialize(writeDisplaySettings(settings));
}

// A lone settings object decodes through readDisplaySettings, with no array around it.
std::optional<DisplaySettings> decodeDisplaySettings(const QByteArray& bytes) {
    const auto value = parse(bytes);
    if (!value) return std::nullopt;
    return readDisplaySettings(*value);
}

std::optional<QByteArray> encodeSchedule(const NightShiftSchedule& schedule) {
    Json object = Json::object();
    object["mode"] = writeString(NightShiftSchedule::rawValue(schedule.mode));
    // customTimeRange is left out when absent and read back as absent by optionalField.
    if (schedule.customTimeRange) object["customTimeRange"] = writeTimeRange(*schedule.customTimeRange);
    object["transitionDuration"] = schedule.transitionDuration;
    object["applyToAllDisplays"] = schedule.applyToAllDisplays;
    return serialize(object);
}

std::optional<NightShiftSchedule> decodeSchedule(const QByteArray& bytes) {
    const auto value = parse(bytes);
    if (!value) return std::nullopt;
    return readSchedule(*value);
}

std::optional<QByteArray> encodeHotkeys(const hotkeys::HotkeyMap& map) {
    Json array = Json::array();
    for (const auto& [action, hotkey] : map) {
        // A flat array alternating label and binding; the map iterates in action order, so six
        // bindings give twelve elements starting with the open action's label.
        array.push_back(writeString(hotkeys::rawValue(action)));
        array.push_back(writeHotkey(hotkey));
    }
    return serialize(array);
}

std::optional<hotkeys::HotkeyMap> decodeHotkeys(const QByteArray& bytes) {
    const auto value = parse(bytes);
    // An odd length cannot be split into label-binding pairs, so it is refused before any pair is
    // read.
    if (!value || !value->is_array() || value->size() % 2 != 0) return std::nullopt;
    hotkeys::HotkeyMap map;
    for (size_t i = 0; i < value->size(); i += 2) {
        const auto action = readAction((*value)[i]);
        const auto hotkey = readHotkey((*value)[i + 1]);
        if (!action || !hotkey) return std::nullopt;
        // A repeated action: the later pair wins.
        map[*action] = *hotkey;
    }
    // Actions not stored are simply missing from the map; no defaults are filled in here.
    return map;
}

}  // namespace dovra::json
