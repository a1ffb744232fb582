/*
 * Checks parseJson: the depth limit set through JsonParseOptions and how it ranks against syntax
 * errors, key order when a key repeats, and the wholeNumber hook that decides how numbers are
 * dumped.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/JsonDocument.h"

using namespace dovra;

namespace {

std::string nestedArrays(int depth) {
    // For example, depth 3 gives "[[[]]]".
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

// Objects and arrays both add a level. For example, {"a":{"b":[]}} is three levels deep, and fails
// a limit of 2. Sibling containers do not add up. The broken case is 100000 '[' followed by 50000
// ']': it is both unbalanced and too deep, and the expected error is tooDeep.
TEST(JsonDocumentTest, DepthIsLimitedWithoutWalkingTheText) {
    const struct {
        const char* name;
        std::string text;
        int maxDepth;
        JsonParseError error;
    } cases[] = {
        {"scalar", "5", 1, JsonParseError::none},
        {"at the limit", nestedArrays(kMaxJsonDepth), kMaxJsonDepth, JsonParseError::none},
        {"one past", nestedArrays(kMaxJsonDepth + 1), kMaxJsonDepth, JsonParseError::tooDeep},
        {"objects count too", R"({"a":{"b":[]}})", 2, JsonParseError::tooDeep},
        {"siblings do not add up", R"([[],[],{"a":[]}])", 3, JsonParseError::none},
        {"deep and also broken", nestedArrays(100'000).substr(0, 150'000), kMaxJsonDepth,
         JsonParseError::tooDeep},
        {"broken before the limit", "[[[}", kMaxJsonDepth, JsonParseError::syntax},
        {"trailing text", "{} {}", kMaxJsonDepth, JsonParseError::syntax},
        {"empty", "", kMaxJsonDepth, JsonParseError::syntax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JsonParseError error = JsonParseError::none;
        JsonParseOptions options;
        options.maxDepth = c.maxDepth;
        const auto parsed = parseJson(c.text, options, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(parsed.has_value(), c.error == JsonParseError::none);
        if (parsed) {
            // Every input that parses must dump back to exactly the same text.
            EXPECT_EQ(parsed->dump(), c.text);
        }
    }
}

TEST(JsonDocumentTest, KeysKeepTheirOrderAndARepeatedKeyItsFirstPlace) {
    const auto parsed = parseJson(R"({"b":1,"a":{"z":1,"y":2},"c":3,"b":[4],"a":5})");
    ASSERT_TRUE(parsed);
    // A repeated key keeps its first position but takes its last value: "b" becomes [4] and "a"
    // becomes 5.
    EXPECT_EQ(parsed->dump(), R"({"b":[4],"a":5,"c":3})");

    // Many keys in one object, with a repeat at the far end.
    std::string wide = "{";
    for (int i = 0; i < 50'000; ++i) wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    wide += R"("k0":"last"})";
    const auto many = parseJson(wide);
    ASSERT_TRUE(many);
    // The trailing "k0" replaces the value without adding a key, so the count stays 50000 and k0
    // stays first.
    EXPECT_EQ(many->size(), 50'000u);
    EXPECT_EQ(many->begin().key(), "k0");
    EXPECT_EQ((*many)["k0"], "last");
    EXPECT_EQ((*many)["k49999"], 49'999);
}

TEST(JsonDocumentTest, WholeNumbersAreAskedAboutOnlyWhenAsked) {
    const std::string text = R"([1.0,2.5,3e2])";
    // Without a hook, every non-integer token dumps as a double, for example 3e2 becomes 300.0.
    EXPECT_EQ(parseJson(text)->dump(), "[1.0,2.5,300.0]");
    JsonParseOptions options;
    options.wholeNumber = [](const std::string& t) -> std::optional<qint64> {
        if (t == "1.0") return 1;
        return std::nullopt;
    };
    // The hook gets the token text. It accepts only "1.0", so 2.5 and 3e2 stay doubles.
    EXPECT_EQ(parseJson(text, options)->dump(), "[1,2.5,300.0]");
}

}  // namespace
