#include "core/JsonDocument.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace dovra {

namespace {

// Builds the document without the library's own insert, which searches the
// ordered map's whole vector for every key and so is quadratic in the keys of
// one object; each open object keeps an index of its keys instead.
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
        if (m_options.wholeNumber) {
            if (const auto whole = m_options.wholeNumber(text)) return add(number_integer_t(*whole));
        }
        return add(value);
    }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(OrderedJson::object()); }
    bool key(string_t& value) override {
        m_key = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(OrderedJson::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    using Members = OrderedJson::object_t::Container;

    struct Open {
        OrderedJson* value;
        std::unordered_map<std::string, size_t> keys;  // objects only: key -> position
    };

    // Only open containers are kept by address; no sibling is added to their
    // parent while they are open, so the addresses stay valid.
    OrderedJson* insert(OrderedJson value) {
        if (m_open.empty()) {
            root = std::move(value);
            return &root;
        }
        Open& parent = m_open.back();
        if (parent.value->is_array()) {
            parent.value->push_back(std::move(value));
            return &parent.value->back();
        }
        Members& members = parent.value->get_ref<OrderedJson::object_t&>();
        const auto [it, added] = parent.keys.try_emplace(m_key, members.size());
        if (!added) {
            OrderedJson& slot = members[it->second].second;
            slot = std::move(value);
            return &slot;
        }
        members.emplace_back(std::move(m_key), std::move(value));
        return &members.back().second;
    }
    bool add(OrderedJson value) {
        insert(std::move(value));
        return true;
    }
    bool open(OrderedJson container) {
        if (int(m_open.size()) >= m_options.maxDepth) {
            tooDeep = true;
            return false;
        }
        m_open.push_back({insert(std::move(container)), {}});
        return true;
    }
    bool close() {
        m_open.pop_back();
        return true;
    }

    const JsonParseOptions& m_options;
    std::vector<Open> m_open;
    std::string m_key;
};

}  // namespace

std::optional<OrderedJson> parseJson(std::string_view text, const JsonParseOptions& options,
                                     JsonParseError* error) {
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
