#pragma once

#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace dovra {

using OrderedJson = nlohmann::ordered_json;

// Containers nest at most this deep in any JSON text the app reads. Copying,
// comparing, writing and decoding a document recurse once per level, so text
// nested deeper is refused before any of them runs; nothing the app writes
// comes near this depth.
inline constexpr int kMaxJsonDepth = 64;

enum class JsonParseError { none, syntax, tooDeep };

struct JsonParseOptions {
    // The outermost container is level 1.
    int maxDepth = kMaxJsonDepth;
    // Asked about every number written with a fraction or an exponent; a value
    // makes it that integer instead of a double.
    std::optional<qint64> (*wholeNumber)(const std::string& text) = nullptr;
};

// One JSON text (white space around it, nothing else) as a document whose
// objects keep their keys in the order written; a repeated key keeps its first
// place and takes its last value. Nothing when the text is not JSON or nests
// deeper than maxDepth, and `error` then says which. Time and memory are linear
// in the length of the text, however many keys one object has.
std::optional<OrderedJson> parseJson(std::string_view text, const JsonParseOptions& options = {},
                                     JsonParseError* error = nullptr);

}  // namespace dovra
