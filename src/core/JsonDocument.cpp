/*
 * Parses JSON through the library's SAX interface into an order-keeping document, so depth is
 * limited while reading and repeated keys are merged once per object instead of on every insert.
 * DocumentBuilder keeps a stack of open containers; each value or container goes into the
 * innermost one, and closing an object merges its repeated keys. parseJson reports syntax unless
 * the parse completes, and tooDeep when the builder refused a container.
 */
#include "core/JsonDocument.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace dovra {

namespace {

using Members = OrderedJson::object_t::Container;

// A repeated key keeps its first place and takes its last value. Checked once
// an object is complete: the ordered map's own insert searches the keys before
// every member, which is quadratic in the keys of one object.
void mergeRepeatedKeys(OrderedJson& object) {
    Members& members = object.get_ref<OrderedJson::object_t&>();
    const size_t n = members.size();
    bool repeated = false;
    // Up to 8 members are compared pairwise, avoiding a hash set for small objects; larger objects
    // check each key against a set of views.
    if (n <= 8) {
        for (size_t i = 1; i < n && !repeated; ++i)
            for (size_t j = 0; j < i && !repeated; ++j) repeated = members[i].first == members[j].first;
    } else {
        std::unordered_set<std::string_view> seen;
        seen.reserve(n);
        for (size_t i = 0; i < n && !repeated; ++i) repeated = !seen.insert(members[i].first).second;
    }
    if (!repeated) return;

    Members merged;
    std::unordered_map<std::string_view, size_t> position;
    // Keys a, b, a with values 1, 2, 3 become a: 3, b: 2, with a still first.
    for (auto& [key, value] : members) {
        const auto [it, added] = position.try_emplace(key, merged.size());
        if (added)
            merged.emplace_back(key, std::move(value));
        else
            merged[it->second].second = std::move(value);
    }
    // The views in `position` point into `members`, which is not touched again.
    members.swap(merged);
}

class DocumentBuilder final : public nlohmann::json_sax<OrderedJson> {
public:
    explicit DocumentBuilder(const JsonParseOptions& options) : m_options(options) {}

    OrderedJson root;
    bool tooDeep = false;

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t& text) override {
        // With the hook set, a fraction text it accepts is stored as that integer; if it maps
        // "2.0" to 2, the document holds integer 2.
        if (m_options.wholeNumber) {
            if (const auto whole = m_options.wholeNumber(text)) return add(number_integer_t(*whole));
        }
        return add(value);
    }
    bool string(string_t& value) override { return add(std::move(value)); }
    // Binary values are refused, which ends the parse.
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(OrderedJson::object()); }
    bool key(string_t& value) override {
        m_key = std::move(value);
        return true;
    }
    bool end_object() override {
        mergeRepeatedKeys(*m_open.back());
        m_open.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return open(OrderedJson::array()); }
    bool end_array() override {
        m_open.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // Only open containers are kept by address; no sibling is added to their
    // parent while they are open, so the addresses stay valid.
    OrderedJson* insert(OrderedJson value) {
        if (m_open.empty()) {
            root = std::move(value);
            return &root;
        }
        OrderedJson& parent = *m_open.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Members& members = parent.get_ref<OrderedJson::object_t&>();
        // The key from the preceding key() event is moved out here and pairs with exactly this
        // value.
        members.emplace_back(std::move(m_key), std::move(value));
        return &members.back().second;
    }
    bool add(OrderedJson value) {
        insert(std::move(value));
        return true;
    }
    bool open(OrderedJson container) {
        // With maxDepth 64, 64 open containers already fill the stack, so the 65th nested
        // container is refused and tooDeep is set.
        if (int(m_open.size()) >= m_options.maxDepth) {
            tooDeep = true;
            return false;
        }
        m_open.push_back(insert(std::move(container)));
        return true;
    }

    const JsonParseOptions& m_options;
    std::vector<OrderedJson*> m_open;
    std::string m_key;
};

}  // namespace

std::optional<OrderedJson> parseJson(std::string_view text, const JsonParseOptions& options,
                                     JsonParseError* error) {
    // The error starts as syntax, so every failure that is not a depth refusal reports syntax, a
    // thrown library exception included.
    if (error) *error = JsonParseError::syntax;
    DocumentBuilder builder(options);
    try {
        if (!OrderedJson::sax_parse(text.begin(), text.end(), &builder)) {
            if (error && builder.tooDeep) *error = JsonParseError::tooDeep;
            return std::nullopt;
        }
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
    if (error) *error = JsonParseError::none;
    return std::move(builder.root);
}

}  // namespace dovra
