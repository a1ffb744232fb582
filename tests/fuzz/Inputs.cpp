/*
 * Builds the fuzz corpus files: writeSeeds makes small typical inputs for each target from the
 * app's own JSON encoders, preferences store and EDID fixtures, and writeReproducers makes very
 * deep or very wide JSON that each decoder must survive. Every file goes through put into
 * <dir>/<target>/<name>. The put calls in each function are joined with &&, so the first failed
 * write stops the rest and the function returns false. The binary helpers lay out bytes exactly as
 * the matching LLVMFuzzerTestOneInput reads them: a raw double before a sysfs tree, three doubles
 * plus two flag bytes, or a two-byte length plus 16-bit levels.
 */
#include "Inputs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "model/JsonCodec.h"
#include "model/Profile.h"
#include "platform/linux/FilePreferences.h"

namespace dovra::fuzz {

namespace {

// Creates <dir>/<target> with any missing parents, then writes the file truncated. It returns true
// only if the folder exists, the file opened and every byte was written, so a short write also
// counts as failure.
bool put(const QString& dir, const char* target, const char* name, const QByteArray& bytes) {
    const QString folder = dir + QLatin1Char('/') + QLatin1String(target);
    if (!QDir().mkpath(folder)) return false;
    QFile file(folder + QLatin1Char('/') + QLatin1String(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Depth d gives d '[' followed by d ']', so nestedArrays(3) is "[[[]]]": arrays nested d deep in 2
// * d bytes.
QByteArray nestedArrays(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

// One flat object of count keys "<prefix><i>" with small integer values i % 101, so the values
// stay within 0..100. wideObject("k", 3) gives {"k0":0,"k1":1,"k2":2}. The text is built in a
// std::string and converted once at the end.
QByteArray wideObject(const char* prefix, int count) {
    std::string text = "{";
    for (int i = 0; i < count; ++i) {
        if (i) text += ',';
        text += '"' + std::string(prefix) + std::to_string(i) + "\":" + std::to_string(i % 101);
    }
    return QByteArray::fromStdString(text + "}");
}

// A TimeRange from h1:m1 to h2:m2. The start may be later than the end, as in range(22, 0, 7, 0),
// which spans midnight.
TimeRange range(qint64 h1, qint64 m1, qint64 h2, qint64 m2) { return {{h1, m1}, {h2, m2}}; }

// One trigger of each type, all sharing one fixed id. Each fills only the optional field its type
// uses and leaves the others nullopt. writeSeeds picks them by index 0, 1 and 2 for the three
// trigger seeds.
std::vector<AutoActivationTrigger> sampleTriggers() {
    using Type = AutoActivationTrigger::TriggerType;
    const QUuid id("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    return {
        {id, Type::connectedDisplays, QSet<QString>{QStringLiteral("DEL-41234-1"), QStringLiteral("GSM-1-2")},
         std::nullopt, std::nullopt},
        {id, Type::timeOfDay, std::nullopt, range(22, 0, 7, 0), std::nullopt},
        {id, Type::powerSource, std::nullopt, std::nullopt, true},
    };
}

// A profile with every field set: a name with a multi-byte UTF-8 character, one display setting
// with a contrast of 30 and one without, a trigger of each type, and timestamps with fractional
// seconds. The fractions .125 and .5 are exact in a double, so a codec that drops or rounds
// fractions fails the round trip.
Profile sampleProfile() {
    Profile p;
    p.id = QUuid("{1F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    p.name = QString::fromUtf8("Schreibtisch \xe2\x80\x93 Abend");
    p.displaySettings = {{QStringLiteral("DEL-41234-1"), 40, 30, 5000, true},
                         {QStringLiteral("BOE-2047-0"), 75, std::nullopt, 6500, false}};
    p.quickDimEnabled = true;
    p.triggers = sampleTriggers();
    p.createdAt = 787'000'000.125;
    p.modifiedAt = 787'000'100.5;
    return p;
}

using Tree = QList<QPair<QByteArray, QByteArray>>;

// Reads a file from the EDID fixture folder given at build time by DOVRA_FIXTURES_DIR. An
// unreadable file yields an empty array, which put then writes as an empty seed instead of
// failing.
QByteArray edidFixture(const char* name) {
    QFile file(QStringLiteral(DOVRA_FIXTURES_DIR "/edid/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The backlight target copies the first sizeof(double) bytes into its level. So the double goes
// first, in host byte order, and the encoded tree follows it.
QByteArray withLevel(double level, const QByteArray& tree) {
    QByteArray out(sizeof(level), '\0');
    std::memcpy(out.data(), &level, sizeof(level));
    return out + tree;
}

// Three host-order doubles take 24 bytes. Then comes one zone byte, which sun_times takes modulo
// its zone list (0 is UTC, 1 Helsinki, 2 Santiago), and one byte whose low bit picks sunrise. That
// makes 26 bytes, the least the target accepts.
QByteArray sunInput(double instant, double latitude, double longitude, uint8_t zone, bool sunrise) {
    const double numbers[] = {instant, latitude, longitude};
    QByteArray out(reinterpret_cast<const char*>(numbers), sizeof(numbers));
    out += char(zone);
    out += char(sunrise ? 1 : 0);
    return out;
}

// The first two bytes are the ramp length, low byte first, as gamma_ramp reassembles it before
// taking it modulo 4097. The levels follow as host-order 16-bit values, two bytes each.
QByteArray rampInput(uint16_t target, const std::vector<uint16_t>& levels) {
    QByteArray out;
    out += char(target & 0xFF);
    out += char(target >> 8);
    out += QByteArray(reinterpret_cast<const char*>(levels.data()), qsizetype(levels.size() * 2));
    return out;
}

// A preferences file as the store writes it, holding what the app stores.
QByteArray preferencesFile() {
    // The temporary folder is removed when the function returns, so its file has to be read before
    // then.
    QTemporaryDir dir;
    {
        // The inner block closes the store before the file is read back, so the bytes read are
        // those the store left on disk. The values cover a bool, an integer, a string, two
        // dictionaries, encoder-made data, a binary blob holding zero and 0xff bytes, and a
        // double.
        FilePreferences prefs(dir.path());
        prefs.setBool(QStringLiteral("restoreOnQuit"), false);
        prefs.setInteger(QStringLiteral("quickDimPercentage"), 35);
        prefs.setString(QStringLiteral("activeProfileId"),
                        QStringLiteral("1F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));
        prefs.setDictionary(
            QStringLiteral("perDisplayBrightness"),
            {{QStringLiteral("DEL-41234-1"), QVariant(60)}, {QStringLiteral("BOE-2047-0"), 75}});
        prefs.setDictionary(QStringLiteral("displayCustomNames"),
                            {{QStringLiteral("66"), QStringLiteral("Left")}});
        prefs.setData(QStringLiteral("profiles"), *json::encodeProfiles({sampleProfile()}));
        prefs.setData(QStringLiteral("nightShiftSchedule"),
                      *json::encodeSchedule(NightShiftSchedule::defaultSchedule()));
        prefs.setData(QStringLiteral("hotkeys"), *json::encodeHotkeys(hotkeys::defaultHotkeys()));
        prefs.setData(QStringLiteral("blob"), QByteArray("\x00\xff\x10", 3));
        prefs.setValue(QStringLiteral("ratio"), QVariant(0.1));
    }
    // If the file cannot be opened, the result is an empty array, which put writes as an empty
    // seed.
    QFile file(dir.filePath(FilePreferences::kFileName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

bool writeSeeds(const QString& dir) {
    // Called first, before any store or encoder below is used.
    ensureApplication();
    // A custom schedule whose times span midnight, unlike the default schedule used for the other
    // seed.
    NightShiftSchedule custom{NightShiftSchedule::ScheduleMode::custom, range(21, 30, 6, 45), 45, false};
    const auto triggers = sampleTriggers();
    // A laptop on battery: mains offline, a discharging system-scoped battery, and also a battery
    // whose scope is Device. Each value keeps the trailing newline that sysfs files carry.
    Tree laptop{{"AC/type", "Mains\n"},           {"AC/online", "0\n"},
                {"BAT0/type", "Battery\n"},       {"BAT0/scope", "System\n"},
                {"BAT0/status", "Discharging\n"}, {"BAT0/present", "1\n"},
                {"hid-mouse/type", "Battery\n"},  {"hid-mouse/scope", "Device\n"}};
    // A UPS discharging while mains is online.
    Tree ups{
        {"ups/type", "UPS\n"}, {"ups/status", "Discharging\n"}, {"AC/type", "Mains\n"}, {"AC/online", "1\n"}};
    // Two backlights give the device choice something to rank: a raw one at 48000 of 96000, whose
    // device entry names card0-eDP-1 with an enabled file reading "enabled", and a firmware one at
    // 0 of 15.
    Tree backlight{{"class/backlight/intel_backlight/type", "raw\n"},
                   {"class/backlight/intel_backlight/max_brightness", "96000\n"},
                   {"class/backlight/intel_backlight/brightness", "48000\n"},
                   {"@class/backlight/intel_backlight/device", "../../drm/card0-eDP-1"},
                   {"class/drm/card0-eDP-1/enabled", "enabled\n"},
                   {"class/backlight/acpi_video0/type", "firmware\n"},
                   {"class/backlight/acpi_video0/max_brightness", "15\n"},
                   {"class/backlight/acpi_video0/brightness", "0\n"}};
    // The entries describe a connected connector with a fixture EDID, a ddc entry and i2c names; a
    // connected connector whose EDID is empty; a disconnected one; an eDP connector with an EDID
    // but no status file; and the card's dev file.
    Tree drm{{"class/drm/card0-DP-10/status", "connected\n"},
             {"class/drm/card0-DP-10/edid", edidFixture("dell-e2219hn.bin")},
             {"@class/drm/card0-DP-10/ddc", "../../i2c/i2c-7"},
             {"class/i2c/i2c-7/name", "AUX B/DDI B/PHY B\n"},
             {"class/drm/card0-DP-10/i2c-9/name", "DPDDC-B\n"},
             {"class/drm/card0-DP-2/status", "connected\n"},
             {"class/drm/card0-DP-2/edid", ""},
             {"class/drm/card0-HDMI-A-1/status", "disconnected\n"},
             {"class/drm/card0-eDP-1/edid", edidFixture("panel-boe-hb133wx1-402.bin")},
             {"class/drm/card0/dev", "226:0\n"}};
    std::vector<uint16_t> linear(256);
    // i * 257 maps 0..255 onto the whole 16-bit range: 255 * 257 = 65535, so this is an identity
    // ramp of 256 levels.
    for (size_t i = 0; i < linear.size(); ++i) linear[i] = uint16_t(i * 257);

    // A base block with an all-blank name descriptor, and the header alone.
    QByteArray edid = edidFixture("dell-e2219hn.bin").left(128);
    // Offset 54 is the first 18-byte descriptor of the 128-byte base block. Passing the explicit
    // length 18 keeps the leading zero bytes, where a C string would stop.
    edid.replace(54, 18, QByteArray("\0\0\0\xfc\0             ", 18));
    // "89-bytes-at-depth-42" is 5 bytes of prefix, 41 '[' and 41 ']', then 2 closing bytes, 89 in
    // all; the object plus 41 arrays nest 42 deep. "depth-65" nests one object and 64 arrays. The
    // "natural" names, split by zero bytes, take 10 + 1 + 11 + 1 + 14 = 37 bytes. connector_order
    // splits its input on '\0' and needs at least three parts.
    return put(dir, "edid", "blank-name", edid) &&
           put(dir, "edid", "header-only", QByteArray("\0\xff\xff\xff\xff\xff\xff\0", 8)) &&
           put(dir, "profiles", "built-in.json", *json::encodeProfiles(Profile::defaultProfiles())) &&
           put(dir, "profiles", "every-field.json", *json::encodeProfiles({sampleProfile()})) &&
           put(dir, "profiles", "empty.json", *json::encodeProfiles({})) &&
           put(dir, "schedule", "default.json",
               *json::encodeSchedule(NightShiftSchedule::defaultSchedule())) &&
           put(dir, "schedule", "custom.json", *json::encodeSchedule(custom)) &&
           put(dir, "hotkeys", "default.json", *json::encodeHotkeys(hotkeys::defaultHotkeys())) &&
           put(dir, "hotkeys", "empty.json", *json::encodeHotkeys({})) &&
           put(dir, "trigger", "connected-displays.json", *json::encodeTrigger(triggers[0])) &&
           put(dir, "trigger", "time-of-day.json", *json::encodeTrigger(triggers[1])) &&
           put(dir, "trigger", "power-source.json", *json::encodeTrigger(triggers[2])) &&
           put(dir, "display_settings", "with-contrast.json",
               *json::encodeDisplaySettings(sampleProfile().displaySettings[0])) &&
           put(dir, "display_settings", "without-contrast.json",
               *json::encodeDisplaySettings(sampleProfile().displaySettings[1])) &&
           put(dir, "preferences_file", "written-by-the-store.json", preferencesFile()) &&
           put(dir, "preferences_file", "89-bytes-at-depth-42.json", "{\"p\":" + nestedArrays(41) + "}\n") &&
           put(dir, "preferences_file", "depth-65.json", "{\"a\":" + nestedArrays(64) + "}") &&
           put(dir, "preferences_file", "bare-profiles-array.json",
               "{\"profiles\":" + *json::encodeProfiles({sampleProfile()}) + "}") &&
           put(dir, "power_supplies", "laptop-on-battery", TreeInput::encode(laptop)) &&
           put(dir, "power_supplies", "ups", TreeInput::encode(ups)) &&
           put(dir, "backlight", "raw-and-firmware", withLevel(0.5, TreeInput::encode(backlight))) &&
           put(dir, "drm_connectors", "three-connectors", TreeInput::encode(drm)) &&
           put(dir, "gamma_ramp", "identity-256", rampInput(256, linear)) &&
           put(dir, "gamma_ramp", "short-to-1024", rampInput(1024, {0, 30000, 65535})) &&
           put(dir, "sun_times", "helsinki-midsummer", sunInput(803'000'000.0, 60.17, 24.94, 1, false)) &&
           put(dir, "sun_times", "santiago-clock-change", sunInput(810'000'000.0, -33.45, -70.67, 2, true)) &&
           put(dir, "sun_times", "polar-night", sunInput(788'000'000.0, 78.2, 15.6, 0, true)) &&
           put(dir, "connector_order", "natural",
               QByteArray("card0-DP-2\0card0-DP-10\0card0-HDMI-A-1", 37)) &&
           put(dir, "connector_order", "arabic-indic-three", QByteArray("DP-\xd9\xa3\0DP-10\0DP-:", 17));
}

// Each payload is built once and reused. The 40,000-deep arrays go to four files, and wideProfiles
// goes to two.
bool writeReproducers(const QString& dir) {
    // 40,000 arrays nested inside one another take 80,000 bytes.
    const QByteArray deepArrays = nestedArrays(40'000);
    QByteArray deepDictionaries;
    // Each of the 17,999 passes opens two objects: a "dict" object and the object under its "a"
    // key.
    for (int i = 1; i < 18'000; ++i) deepDictionaries += "{\"dict\":{\"a\":";
    // The innermost {"dict":{}} adds two more objects, 36,000 nested in all. The 2 * 17,999
    // closing braces match the loop's openings.
    deepDictionaries += "{\"dict\":{}}" + QByteArray(2 * (18'000 - 1), '}');
    // 80,000 keys "Maker-Model <i>" in one object, placed under "perDisplayBrightness" below.
    const QByteArray wideLevels = wideObject("Maker-Model ", 80'000);
    const QByteArray wideProfiles = wideObject("k", 100'000);
    // 1.2 MB that laid out one number a line grew past the size a start reads.
    const QByteArray zeros = "[0" + QByteArray(",0").repeated(599'999) + "]";
    // zeros is "[0" plus 599,999 copies of ",0" plus "]": 600,000 zeros in 1,200,001 bytes. The
    // list file wraps it in one more array. The schedule file nests 40,000 objects around the
    // value 1 and closes them with 40,000 braces.
    return put(dir, "preferences_file", "deep-arrays-40000.json", "{\"profiles\":" + deepArrays + "}") &&
           put(dir, "preferences_file", "list-of-600000-numbers.json", "{\"k\":[" + zeros + "]}") &&
           put(dir, "preferences_file", "hotkeys-of-600000-numbers.json", "{\"hotkeys\":{\"json\":" + zeros + "}}") &&
           put(dir, "preferences_file", "deep-dictionaries-18000.json",
               "{\"perDisplayBrightness\":" + deepDictionaries + "}") &&
           put(dir, "preferences_file", "wide-levels-80000.json",
               "{\"perDisplayBrightness\":{\"dict\":" + wideLevels + "}}") &&
           put(dir, "preferences_file", "wide-profiles-100000.json", "{\"profiles\":" + wideProfiles + "}") &&
           put(dir, "profiles", "deep-arrays-40000.json", deepArrays) &&
           put(dir, "profiles", "wide-object-100000.json", wideProfiles) &&
           put(dir, "hotkeys", "deep-arrays-40000.json", deepArrays) &&
           put(dir, "schedule", "deep-objects-40000.json",
               QByteArray("{\"a\":").repeated(40'000) + "1" + QByteArray(40'000, '}'));
}

}  // namespace dovra::fuzz
