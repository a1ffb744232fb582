/*
 * Tests the JSON reading and writing of stored profiles, the night-shift schedule and the hotkey
 * map. Profile cases start from the one good profile built by validProfile. A lambda changes one
 * field, and the profile is wrapped in a one- or two-element array before decodeProfiles reads it.
 * Every reader returns an empty optional to refuse input, so one bad field makes a whole list
 * unreadable. Writer tests compare exact byte strings, which fixes key order, white space and the
 * case of UUIDs, and round-trip tests require every value to read back equal.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "model/JsonCodec.h"

using namespace dovra;
using Json = nlohmann::ordered_json;

namespace {

// The upper-case form of the id in validProfile, used to build the expected QUuid value.
const char* const kProfileId = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
// The id of trigger 0 in validProfile, the Time of Day trigger.
const char* const kTriggerId = "11111111-2222-3333-4444-555555555555";

// One readable stored profile with a display setting and one trigger of each kind.
Json validProfile() {
    // Parsed again on each call, so every case changes its own copy and no mutation leaks into the
    // next case. The triggers are at fixed indices: 0 is Time of Day, 1 is Connected Displays and
    // 2 is Power Source, and trigger(p, i) callers depend on that order.
    return Json::parse(R"({
        "id": "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",
        "name": "Desk",
        "displaySettings": [
            {"displayId": "Acme-Panel27-123", "brightness": 70, "contrast": 50,
             "colorTemperature": 6500, "nightShiftEnabled": false}
        ],
        "quickDimEnabled": false,
        "triggers": [
            {"id": "11111111-2222-3333-4444-555555555555", "type": "Time of Day",
             "timeRange": {"start": {"hour": 22, "minute": 0}, "end": {"hour": 7, "minute": 0}}},
            {"id": "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE", "type": "Connected Displays",
             "requiredDisplayIds": ["Acme-Panel27-123"]},
            {"id": "abcdefab-cdef-abcd-efab-cdefabcdefab", "type": "Power Source", "requiresBattery": true}
        ],
        "createdAt": 700000000.5,
        "modifiedAt": 700000100.25
    })");
}

// dump() with no indent writes compact text, which is then handed to the decoder as raw bytes.
QByteArray bytesOf(const Json& value) { return QByteArray::fromStdString(value.dump()); }

// decodeProfiles reads a list, so the single profile is wrapped in a one-element array.
std::optional<std::vector<Profile>> decodeOne(const Json& profile) {
    return json::decodeProfiles(bytesOf(Json::array({profile})));
}

// Non-const operator[] reaches into the first display setting in place, so lambdas can edit or
// erase its keys.
Json& setting(Json& p) { return p["displaySettings"][0]; }
// The index picks the trigger kind by its position in validProfile: 0 is time, 1 is displays, 2 is
// power.
Json& trigger(Json& p, int i = 0) { return p["triggers"][i]; }

// One named change to apply to a fresh valid profile; OneBadFieldMakesTheWholeListUnreadable uses
// it, and the decoder must refuse the changed profile.
struct MutationCase {
    const char* name;
    std::function<void(Json&)> mutate;
};

}  // namespace

// The time trigger carries neither requiredDisplayIds nor requiresBattery, so both must read as
// absent rather than as empty or false.
TEST(JsonProfiles, ValidProfileReadsEveryField) {
    const auto profiles = decodeOne(validProfile());
    ASSERT_TRUE(profiles);
    ASSERT_EQ(profiles->size(), 1u);
    const Profile& p = profiles->front();
    EXPECT_EQ(p.id, QUuid::fromString(QLatin1String(kProfileId)));
    EXPECT_EQ(p.name, "Desk");
    ASSERT_EQ(p.displaySettings.size(), 1u);
    EXPECT_EQ(p.displaySettings[0], (DisplaySettings{"Acme-Panel27-123", 70, 50, 6500, false}));
    ASSERT_EQ(p.triggers.size(), 3u);
    EXPECT_EQ(p.triggers[0].id, QUuid::fromString(QLatin1String(kTriggerId)));
    EXPECT_EQ(p.triggers[0].type, AutoActivationTrigger::TriggerType::timeOfDay);
    EXPECT_EQ(p.triggers[0].timeRange, (TimeRange{{22, 0}, {7, 0}}));
    EXPECT_FALSE(p.triggers[0].requiredDisplayIds);
    EXPECT_FALSE(p.triggers[0].requiresBattery);
    EXPECT_EQ(p.triggers[1].requiredDisplayIds, QSet<QString>{"Acme-Panel27-123"});
    // The stored id is lower case, and QUuid compares by value, so the case of the hex digits in
    // the text does not matter.
    EXPECT_EQ(p.triggers[2].id, QUuid::fromString(QLatin1String("ABCDEFAB-CDEF-ABCD-EFAB-CDEFABCDEFAB")));
    EXPECT_EQ(p.triggers[2].requiresBattery, true);
    // Both dates are exactly representable doubles, so exact equality is a fair test.
    EXPECT_EQ(p.createdAt, 700000000.5);
    EXPECT_EQ(p.modifiedAt, 700000100.25);
}

// Each change keeps the list readable; `check` looks at the one profile read.
TEST(JsonProfiles, TolerantReads) {
    // mutate edits a fresh valid profile; check inspects the single decoded profile after decoding
    // succeeds.
    struct Case {
        const char* name;
        std::function<void(Json&)> mutate;
        std::function<void(const Profile&)> check;
    };
    const Case cases[] = {
        {"contrast null is absent", [](Json& p) { setting(p)["contrast"] = nullptr; },
         [](const Profile& p) { EXPECT_FALSE(p.displaySettings[0].contrast); }},
        {"contrast missing is absent", [](Json& p) { setting(p).erase("contrast"); },
         [](const Profile& p) { EXPECT_FALSE(p.displaySettings[0].contrast); }},
        {"trigger without timeRange", [](Json& p) { trigger(p).erase("timeRange"); },
         [](const Profile& p) { EXPECT_FALSE(p.triggers[0].timeRange); }},
        {"optional keys read whatever the kind", [](Json& p) { trigger(p)["requiresBattery"] = false; },
         [](const Profile& p) {
             // A requiresBattery key on a Time of Day trigger is still read, and the trigger keeps
             // its time range beside it.
             EXPECT_TRUE(p.triggers[0].timeRange);
             EXPECT_EQ(p.triggers[0].requiresBattery, false);
         }},
        {"unknown keys everywhere",
         [](Json& p) {
             // Unknown keys are ignored at every level: profile, setting, trigger and the nested
             // start time.
             p["extra"] = Json::object({{"deep", 1}});
             setting(p)["gamma"] = "x";
             trigger(p)["note"] = nullptr;
             trigger(p)["timeRange"]["start"]["second"] = 30;
         },
         [](const Profile& p) { EXPECT_EQ(p.name, "Desk"); }},
        {"repeated display key merges",
         [](Json& p) {
             // Duplicate ids collapse into the QSet, so three entries become two members.
             trigger(p, 1)["requiredDisplayIds"] = {"A-B-1", "A-B-1", "C-D-2"};
         },
         [](const Profile& p) {
             EXPECT_EQ(p.triggers[1].requiredDisplayIds, (QSet<QString>{"A-B-1", "C-D-2"}));
         }},
        {"empty set stays present", [](Json& p) { trigger(p, 1)["requiredDisplayIds"] = Json::array(); },
         [](const Profile& p) { EXPECT_EQ(p.triggers[1].requiredDisplayIds, QSet<QString>{}); }},
        {"lower-case UUID", [](Json& p) { p["id"] = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"; },
         [](const Profile& p) { EXPECT_EQ(p.id, QUuid::fromString(QLatin1String(kProfileId))); }},
        {"integer written with fraction zero", [](Json& p) { setting(p)["brightness"] = 70.0; },
         [](const Profile& p) { EXPECT_EQ(p.displaySettings[0].brightness, 70); }},
        {"integer written with exponent", [](Json& p) { setting(p)["colorTemperature"] = 6.5e3; },
         [](const Profile& p) { EXPECT_EQ(p.displaySettings[0].colorTemperature, 6500); }},
        {"largest int64", [](Json& p) { setting(p)["brightness"] = std::numeric_limits<qint64>::max(); },
         [](const Profile& p) {
             // 2^63-1 has no exact double form, so passing this check needs an exact integer read
             // rather than a read through a double.
             EXPECT_EQ(p.displaySettings[0].brightness, std::numeric_limits<qint64>::max());
         }},
        {"smallest int64", [](Json& p) { setting(p)["brightness"] = std::numeric_limits<qint64>::min(); },
         [](const Profile& p) {
             EXPECT_EQ(p.displaySettings[0].brightness, std::numeric_limits<qint64>::min());
         }},
        {"negative numbers", [](Json& p) { setting(p)["brightness"] = -5; },
         [](const Profile& p) { EXPECT_EQ(p.displaySettings[0].brightness, -5); }},
        {"integer date", [](Json& p) { p["createdAt"] = 5; },
         [](const Profile& p) { EXPECT_EQ(p.createdAt, 5.0); }},
        {"negative date", [](Json& p) { p["createdAt"] = -1.5; },
         [](const Profile& p) { EXPECT_EQ(p.createdAt, -1.5); }},
        {"huge unsigned date", [](Json& p) { p["createdAt"] = std::numeric_limits<std::uint64_t>::max(); },
         [](const Profile& p) { EXPECT_EQ(p.createdAt, 18446744073709551615.0); }},
        {"empty lists",
         [](Json& p) {
             // Empty arrays read as empty lists, not as a refusal.
             p["displaySettings"] = Json::array();
             p["triggers"] = Json::array();
         },
         [](const Profile& p) {
             EXPECT_TRUE(p.displaySettings.empty());
             EXPECT_TRUE(p.triggers.empty());
         }},
        {"text with escapes and non-ASCII", [](Json& p) { p["name"] = "Caf\u00e9 \"1\"\n\u65e5"; },
         [](const Profile& p) { EXPECT_EQ(p.name, QString::fromUtf8("Caf\u00e9 \"1\"\n\u65e5")); }},
    };
    // SCOPED_TRACE tags any failure with the case name. A failed ASSERT_TRUE returns from the
    // whole test, so the later cases do not run, and it also keeps check from calling front() on a
    // missing result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json p = validProfile();
        c.mutate(p);
        const auto profiles = decodeOne(p);
        ASSERT_TRUE(profiles);
        c.check(profiles->front());
    }
}

// Any of these makes the whole list unreadable, even with a good profile beside it.
TEST(JsonProfiles, OneBadFieldMakesTheWholeListUnreadable) {
    // Each entry names a type, key, format or range that the decoder must refuse. Examples are a
    // missing key, null for a required value, a number where text or a Boolean belongs, an id that
    // is not in the plain dashed hex form, a fraction or an out-of-int64 value for an integer, and
    // trigger type text that differs in any way from the exact form.
    const MutationCase cases[] = {
        {"modifiedAt missing", [](Json& p) { p.erase("modifiedAt"); }},
        {"createdAt null", [](Json& p) { p["createdAt"] = nullptr; }},
        {"createdAt text", [](Json& p) { p["createdAt"] = "700000000"; }},
        {"id not a UUID", [](Json& p) { p["id"] = "not-a-uuid"; }},
        {"id with braces", [](Json& p) { p["id"] = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"; }},
        {"id without dashes", [](Json& p) { p["id"] = "0F1E2D3C4B5A69788796A5B4C3D2E1F0"; }},
        {"id one digit short", [](Json& p) { p["id"] = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F"; }},
        {"id with a non-hex digit", [](Json& p) { p["id"] = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1FG"; }},
        {"id with dash moved", [](Json& p) { p["id"] = "0F1E2D3C4-B5A-6978-8796-A5B4C3D2E1F0"; }},
        {"id with spaces", [](Json& p) { p["id"] = " 0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"; }},
        {"id a number", [](Json& p) { p["id"] = 42; }},
        {"name missing", [](Json& p) { p.erase("name"); }},
        {"name null", [](Json& p) { p["name"] = nullptr; }},
        {"name a number", [](Json& p) { p["name"] = 5; }},
        {"quickDimEnabled as 0", [](Json& p) { p["quickDimEnabled"] = 0; }},
        {"quickDimEnabled as text", [](Json& p) { p["quickDimEnabled"] = "false"; }},
        {"displaySettings an object", [](Json& p) { p["displaySettings"] = setting(p); }},
        {"displaySettings missing", [](Json& p) { p.erase("displaySettings"); }},
        {"triggers null", [](Json& p) { p["triggers"] = nullptr; }},
        {"setting element not an object", [](Json& p) { p["displaySettings"].push_back(1); }},
        {"displayId missing", [](Json& p) { setting(p).erase("displayId"); }},
        {"brightness fractional", [](Json& p) { setting(p)["brightness"] = 70.5; }},
        {"brightness text", [](Json& p) { setting(p)["brightness"] = "70"; }},
        {"brightness Boolean", [](Json& p) { setting(p)["brightness"] = true; }},
        {"brightness 2^63", [](Json& p) { setting(p)["brightness"] = 9223372036854775808ull; }},
        {"brightness 2^64-1",
         [](Json& p) { setting(p)["brightness"] = std::numeric_limits<std::uint64_t>::max(); }},
        {"brightness 1e19", [](Json& p) { setting(p)["brightness"] = 1e19; }},
        {"brightness -1e19", [](Json& p) { setting(p)["brightness"] = -1e19; }},
        {"contrast fractional", [](Json& p) { setting(p)["contrast"] = 0.5; }},
        {"contrast text", [](Json& p) { setting(p)["contrast"] = "50"; }},
        {"nightShiftEnabled missing", [](Json& p) { setting(p).erase("nightShiftEnabled"); }},
        {"colorTemperature null", [](Json& p) { setting(p)["colorTemperature"] = nullptr; }},
        {"trigger type Time", [](Json& p) { trigger(p)["type"] = "Time"; }},
        {"trigger type in lower case", [](Json& p) { trigger(p)["type"] = "time of day"; }},
        {"trigger type missing", [](Json& p) { trigger(p).erase("type"); }},
        {"trigger id braces", [](Json& p) { trigger(p)["id"] = "{11111111-2222-3333-4444-555555555555}"; }},
        {"trigger element an array", [](Json& p) { p["triggers"].push_back(Json::array()); }},
        {"requiredDisplayIds a text", [](Json& p) { trigger(p, 1)["requiredDisplayIds"] = "A-B-1"; }},
        {"requiredDisplayIds with a number",
         [](Json& p) {
             // A list mixing text with a number is refused as a whole; one valid id is not enough.
             trigger(p, 1)["requiredDisplayIds"] = {"A", 1};
         }},
        {"requiredDisplayIds with null",
         [](Json& p) {
             // A null element is refused too; it is not skipped.
             trigger(p, 1)["requiredDisplayIds"] = {"A", nullptr};
         }},
        {"requiresBattery a number", [](Json& p) { trigger(p, 2)["requiresBattery"] = 1; }},
        {"timeRange without end", [](Json& p) { trigger(p)["timeRange"].erase("end"); }},
        {"timeRange an array", [](Json& p) { trigger(p)["timeRange"] = Json::array(); }},
        {"hour fractional", [](Json& p) { trigger(p)["timeRange"]["start"]["hour"] = 22.5; }},
        {"minute missing", [](Json& p) { trigger(p)["timeRange"]["end"].erase("minute"); }},
        {"hour text", [](Json& p) { trigger(p)["timeRange"]["start"]["hour"] = "22"; }},
    };
    // The bad profile goes second, after a fully valid one, so the test proves that the refusal
    // covers the whole list rather than dropping one entry.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json bad = validProfile();
        c.mutate(bad);
        EXPECT_FALSE(json::decodeProfiles(bytesOf(Json::array({validProfile(), bad}))));
    }
}

// Number texts a double cannot tell apart from a valid integer must still be refused.
TEST(JsonProfiles, IntegerLimitsAreExactInTheText) {
    // text is spliced raw into the JSON. A brightness of nullopt means the whole read must be
    // refused.
    struct Case {
        const char* text;
        std::optional<qint64> brightness;
    };
    // A number is accepted only when its exact decimal value is an integer inside qint64. For
    // example, 12.5e1 is 125 and is accepted, while 12.55e1 is 125.5 and is refused.
    // 9223372036854775808 and 0.99999999999999999999 both round to a double that looks like a
    // valid integer, yet both must be refused. Zero with any exponent is 0, while 1 with a huge
    // exponent is refused.
    const Case cases[] = {
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775807.0", std::numeric_limits<qint64>::max()},
        {"9.223372036854775807e18", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"-9223372036854775808.000", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"9223372036854775808.0", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"-9223372036854775808.5", std::nullopt},
        {"0.99999999999999999999", std::nullopt},
        {"1e-400", std::nullopt},
        {"1e400", std::nullopt},
        {"1E2", 100},
        {"1500e-1", 150},
        {"-0.0", 0},
        {"0e99999999999999999999", 0},
        {"1e99999999999999999999", std::nullopt},
        {"12.5e1", 125},
        {"12.55e1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The number is pasted into the text itself, because building it through Json would turn
        // it into a double or an integer first and lose the exact digits under test.
        std::string text = validProfile().dump();
        const std::string from = "\"brightness\":70";
        text.replace(text.find(from), from.size(), std::string("\"brightness\":") + c.text);
        // Brackets are added around the text to make a one-element list.
        const auto profiles = json::decodeProfiles(QByteArray::fromStdString("[" + text + "]"));
        // Whether a result exists must match whether a value was expected, and only then is the
        // exact value compared.
        ASSERT_EQ(bool(profiles), bool(c.brightness));
        if (c.brightness) {
            EXPECT_EQ(profiles->front().displaySettings[0].brightness, *c.brightness);
        }
    }
}

// Each input must come back as an empty optional and must not crash the decoder.
TEST(JsonProfiles, MalformedInputIsUnreadableAndNeverCrashes) {
    // The inputs cover empty or blank text, trailing content, non-array tops, non-object elements,
    // invalid UTF-8 (also after a byte-order mark), an embedded NUL kept by the size-3
    // constructor, 64 KiB of 0xff bytes, and 100000 levels of nesting, both unclosed and balanced.
    const QByteArray inputs[] = {
        "",
        " ",
        "null",
        "{}",
        "[",
        "[]]",
        "[] []",
        "\"text\"",
        "42",
        "[null]",
        "[1]",
        QByteArray("[\"\xff\xfe\"]"),
        QByteArray("\xef\xbb\xbf[{\"id\":\"\xc3\x28\"}]"),
        QByteArray("[\0]", 3),
        QByteArray(1 << 16, '\xff'),
        QByteArray(100000, '['),
        QByteArray(100000, '[') + QByteArray(100000, ']'),
    };
    for (const auto& input : inputs) {
        // Failures show the first 20 bytes in hex, since many inputs cannot be printed.
        SCOPED_TRACE(input.left(20).toHex().toStdString());
        EXPECT_FALSE(json::decodeProfiles(input));
    }
    // A byte-order mark and surrounding white space are not errors.
    EXPECT_EQ(json::decodeProfiles("\xef\xbb\xbf [ ] \n"), std::vector<Profile>{});
}

// The expected text pins several writer rules. A lower-case id is written upper case, and a
// missing contrast drops its key. Set members are written sorted, whatever their insertion order.
// An absent timeRange or requiresBattery writes no key, quickDimEnabled is always present, and a
// whole-number date is written as 2.0.
TEST(JsonProfiles, WriterGivesFieldOrderNoWhiteSpaceAndUpperCaseIds) {
    Profile p;
    p.id = QUuid::fromString(QLatin1String("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
    p.name = "Desk";
    // The first setting has no contrast, so its written object must lack that key entirely.
    p.displaySettings = {{"A-B-1", 70, std::nullopt, 6500, true}, {"A-B-2", 10, 20, 3000, false}};
    AutoActivationTrigger t;
    t.id = QUuid::fromString(QLatin1String(kTriggerId));
    t.type = AutoActivationTrigger::TriggerType::connectedDisplays;
    // The members are inserted as b then a, and the output must still read ["a","b"].
    t.requiredDisplayIds = QSet<QString>{"b", "a"};
    p.triggers = {t};
    p.createdAt = 1.5;
    p.modifiedAt = 2;
    const auto bytes = json::encodeProfiles({p});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(
        bytes->toStdString(),
        R"([{"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","name":"Desk","displaySettings":[)"
        R"({"displayId":"A-B-1","brightness":70,"colorTemperature":6500,"nightShiftEnabled":true},)"
        R"({"displayId":"A-B-2","brightness":10,"contrast":20,"colorTemperature":3000,"nightShiftEnabled":false}],)"
        R"("quickDimEnabled":false,"triggers":[{"id":"11111111-2222-3333-4444-555555555555",)"
        R"("type":"Connected Displays","requiredDisplayIds":["a","b"]}],"createdAt":1.5,"modifiedAt":2.0}])");
    // An empty list is written as [] and not as a failure.
    EXPECT_EQ(json::encodeProfiles({})->toStdString(), "[]");
}

TEST(JsonProfiles, RoundTripKeepsEveryValueExactly) {
    // Each value needs the writer to print enough digits for the read to give back the same
    // double. The list includes 0.1 + 0.2 and 1/3, which have no short exact decimal, plus a
    // subnormal, the largest finite double, very large and very small magnitudes, and negative
    // zero.
    const double dates[] = {0.1 + 0.2,
                            1.0 / 3.0,
                            -978307200.123456789,
                            7.123456789012345e8,
                            1e300,
                            -1e-300,
                            std::numeric_limits<double>::denorm_min(),
                            std::numeric_limits<double>::max(),
                            4611686018427387904.0,
                            9007199254740993.0,
                            -0.0};
    std::vector<Profile> profiles;
    for (double d : dates) {
        Profile p;
        // Fresh random ids each run, so the ids differ between the profiles in the list.
        p.id = QUuid::createUuid();
        // The name mixes an accented letter with a character outside the Basic Multilingual Plane,
        // so UTF-8 must survive in both directions.
        p.name = QString::fromUtf8("n\u00e4me \U0001F600");
        p.displaySettings = {
            {"A--", std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), -1, true}};
        AutoActivationTrigger t;
        t.id = QUuid::createUuid();
        t.type = AutoActivationTrigger::TriggerType::powerSource;
        // The empty string is a real set member and must survive.
        t.requiredDisplayIds = QSet<QString>{"x", "y", ""};
        // Out-of-range hours and minutes such as 25 and -3 must round-trip unchanged, so the codec
        // does no range check on times.
        t.timeRange = TimeRange{{25, -3}, {std::numeric_limits<qint64>::max(), 0}};
        t.requiresBattery = false;
        p.triggers = {t};
        p.createdAt = d;
        p.modifiedAt = -d;
        profiles.push_back(p);
    }
    const auto bytes = json::encodeProfiles(profiles);
    ASSERT_TRUE(bytes);
    const auto back = json::decodeProfiles(*bytes);
    ASSERT_TRUE(back);
    // Whole-vector equality compares every field of every profile, including set contents.
    EXPECT_EQ(*back, profiles);
}

TEST(JsonProfiles, DateThatCannotBeWrittenFailsTheEncoding) {
    // NaN and infinity have no JSON number form, so encoding must fail instead of writing them.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        Profile p;
        p.createdAt = bad;
        // One bad date in the second profile fails the whole list, even though the default profile
        // before it is fine.
        EXPECT_FALSE(json::encodeProfiles({Profile{}, p}));
        p.createdAt = 0;
        // Negating gives NaN again or negative infinity, now in modifiedAt instead of createdAt.
        p.modifiedAt = -bad;
        EXPECT_FALSE(json::encodeProfiles({p}));
    }
}

// The default schedule has a custom time range of 22:00 to 07:00 and a 30-unit transition, as the
// expected text shows.
TEST(JsonSchedule, DefaultWritesInFieldOrderAndReadsBackEqual) {
    const auto schedule = NightShiftSchedule::defaultSchedule();
    const auto bytes = json::encodeSchedule(schedule);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(
        bytes->toStdString(),
        R"({"mode":"Manual","customTimeRange":{"start":{"hour":22,"minute":0},"end":{"hour":7,"minute":0}},)"
        R"("transitionDuration":30,"applyToAllDisplays":true})");
    EXPECT_EQ(json::decodeSchedule(*bytes), schedule);

    // With no customTimeRange the key is left out entirely, and a negative duration is written as
    // it is.
    NightShiftSchedule custom{NightShiftSchedule::ScheduleMode::sunsetToSunrise, std::nullopt, -7, false};
    const auto written = json::encodeSchedule(custom);
    EXPECT_EQ(written->toStdString(),
              R"({"mode":"Sunset to Sunrise","transitionDuration":-7,"applyToAllDisplays":false})");
    EXPECT_EQ(json::decodeSchedule(*written), custom);
}

TEST(JsonSchedule, ReadsAndRefusals) {
    struct Case {
        const char* text;
        std::optional<NightShiftSchedule> expected;
    };
    using Mode = NightShiftSchedule::ScheduleMode;
    // Key order does not matter. A null customTimeRange reads like a missing one, unknown keys are
    // ignored, and 1.2e2 reads as 120. A missing duration, an inexact mode text, a non-Boolean
    // flag, a fractional duration, a bad range and a non-object top are each refused.
    const Case cases[] = {
        {R"({"applyToAllDisplays":false,"transitionDuration":5,"mode":"Custom Schedule"})",
         NightShiftSchedule{Mode::custom, std::nullopt, 5, false}},
        {R"({"mode":"Custom Schedule","customTimeRange":null,"transitionDuration":5,"applyToAllDisplays":true,"x":1})",
         NightShiftSchedule{Mode::custom, std::nullopt, 5, true}},
        {R"({"mode":"Manual","customTimeRange":{"start":{"hour":1,"minute":2},"end":{"hour":3,"minute":4}},)"
         R"("transitionDuration":1.2e2,"applyToAllDisplays":true})",
         NightShiftSchedule{Mode::manual, TimeRange{{1, 2}, {3, 4}}, 120, true}},
        {R"({"mode":"Manual","applyToAllDisplays":true})", std::nullopt},
        {R"({"mode":"Night","transitionDuration":30,"applyToAllDisplays":true})", std::nullopt},
        {R"({"mode":"manual","transitionDuration":30,"applyToAllDisplays":true})", std::nullopt},
        {R"({"mode":null,"transitionDuration":30,"applyToAllDisplays":true})", std::nullopt},
        {R"({"mode":"Manual","transitionDuration":30,"applyToAllDisplays":1})", std::nullopt},
        {R"({"mode":"Manual","transitionDuration":30.5,"applyToAllDisplays":true})", std::nullopt},
        {R"({"mode":"Manual","customTimeRange":{"start":{"hour":1}},"transitionDuration":30,"applyToAllDisplays":true})",
         std::nullopt},
        {R"({"mode":"Manual","customTimeRange":"22-7","transitionDuration":30,"applyToAllDisplays":true})",
         std::nullopt},
        {R"([{"mode":"Manual","transitionDuration":30,"applyToAllDisplays":true}])", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // An empty text gives an empty QByteArray, which must also be refused.
        EXPECT_EQ(json::decodeSchedule(QByteArray(c.text)), c.expected);
    }
}

// The map is written as a flat array that alternates an action name with its key object. Pairs
// follow HotkeyMap order, not insertion order, so Open Dovra is written first. Modifiers are
// written in set order.
TEST(JsonHotkeys, WritesFlatPairsInActionOrder) {
    using namespace hotkeys;
    HotkeyMap map{{HotkeyAction::nextProfile, {35, {}}},
                  {HotkeyAction::openDovra, {46, {ModifierKey::option, ModifierKey::command}}}};
    const auto bytes = json::encodeHotkeys(map);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->toStdString(), R"(["Open Dovra",{"keyCode":46,"modifiers":["command","option"]},)"
                                    R"("Next Profile",{"keyCode":35,"modifiers":[]}])");
    EXPECT_EQ(json::decodeHotkeys(*bytes), map);
    // The default map must also survive a write and a read unchanged.
    EXPECT_EQ(json::decodeHotkeys(*json::encodeHotkeys(defaultHotkeys())), defaultHotkeys());
    EXPECT_EQ(json::encodeHotkeys({})->toStdString(), "[]");
}

TEST(JsonHotkeys, ReadsAndRefusals) {
    using namespace hotkeys;
    using Mods = std::set<ModifierKey>;
    struct Case {
        const char* text;
        std::optional<HotkeyMap> expected;
    };
    // Repeated modifiers collapse, and a repeated action keeps its last pair, here key code 2 with
    // control. -1.0e0 reads as the integer -1. Missing or null modifiers, a fractional or text key
    // code, unknown or wrongly cased names, an odd-length list, swapped order and an object top
    // are all refused.
    const Case cases[] = {
        {"[]", HotkeyMap{}},
        {R"(["Toggle Quick Dim",{"keyCode":2,"modifiers":[]}])",
         HotkeyMap{{HotkeyAction::toggleQuickDim, {2, {}}}}},
        {R"(["Open Dovra",{"modifiers":["command","option","command"],"keyCode":46,"extra":true},)"
         R"("Brightness Up",{"keyCode":126,"modifiers":["shift"]}])",
         HotkeyMap{{HotkeyAction::openDovra, {46, Mods{ModifierKey::command, ModifierKey::option}}},
                   {HotkeyAction::brightnessUp, {126, Mods{ModifierKey::shift}}}}},
        {R"(["Open Dovra",{"keyCode":1,"modifiers":[]},"Open Dovra",{"keyCode":2,"modifiers":["control"]}])",
         HotkeyMap{{HotkeyAction::openDovra, {2, Mods{ModifierKey::control}}}}},
        {R"(["Open Dovra",{"keyCode":-1.0e0,"modifiers":[]}])",
         HotkeyMap{{HotkeyAction::openDovra, {-1, {}}}}},
        {R"(["Open Dovra",{"keyCode":2}])", std::nullopt},
        {R"(["Open Dovra",{"modifiers":[]}])", std::nullopt},
        {R"(["Open Dovra",{"keyCode":2,"modifiers":null}])", std::nullopt},
        {R"(["Open Dovra",{"keyCode":2.5,"modifiers":[]}])", std::nullopt},
        {R"(["Open Dovra",{"keyCode":"2","modifiers":[]}])", std::nullopt},
        {R"(["Open Dovra",{"keyCode":2,"modifiers":["Command"]}])", std::nullopt},
        {R"(["Open Dovra",{"keyCode":2,"modifiers":["super"]}])", std::nullopt},
        {R"(["Open Dovra",{"keyCode":2,"modifiers":"command"}])", std::nullopt},
        {R"(["Open Dovra",{"keyCode":2,"modifiers":[]},"Next Profile"])", std::nullopt},
        {R"(["Open Dovra"])", std::nullopt},
        {R"(["Open dovra",{"keyCode":2,"modifiers":[]}])", std::nullopt},
        {R"(["Open",{"keyCode":2,"modifiers":[]}])", std::nullopt},
        {R"([{"keyCode":2,"modifiers":[]},"Open Dovra"])", std::nullopt},
        {R"([5,{"keyCode":2,"modifiers":[]}])", std::nullopt},
        {R"(["Open Dovra",null])", std::nullopt},
        {R"({"Open Dovra":{"keyCode":2,"modifiers":[]}})", std::nullopt},
        {"null", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case reads its own text; equality of the optionals checks refusal and the decoded
        // map together.
        EXPECT_EQ(json::decodeHotkeys(QByteArray(c.text)), c.expected);
    }
}
