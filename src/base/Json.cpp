#include "base/Json.h"

#include <limits>

#include "base/Utf8.h"

namespace quorvi {
namespace {

constexpr int kMaxDepth = 128;

// False when the text nests deeper than kMaxDepth or holds more than kJsonElementLimit elements,
// counted outside strings before anything is allocated for them. Every array element and object
// member follows an opening bracket or a comma, so their count bounds the elements.
bool withinShapeLimits(std::string_view text) {
    int depth = 0;
    std::size_t elements = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth || ++elements > kJsonElementLimit) {
                return false;
            }
        } else if (c == ',') {
            if (++elements > kJsonElementLimit) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace

std::optional<Json> parseJson(std::string text) {
    if (!withinShapeLimits(text)) {
        return std::nullopt;
    }
    // A statement of its own, so the body as it came is freed before parsing begins.
    text = validUtf8(std::move(text));
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

std::optional<Json> parseJsonBody(HttpResponse response) {
    if (!response.received()) {
        return std::nullopt;
    }
    return parseJson(std::move(response.body));
}

const Json* member(const Json& object, std::string_view name) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> stringMember(const Json& object, std::string_view name) {
    const Json* value = member(object, name);
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<std::int64_t> integerMember(const Json& object, std::string_view name) {
    const Json* value = member(object, name);
    if (!value) {
        return std::nullopt;
    }
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        return value->get<std::int64_t>();
    }
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(number);
        }
    }
    return std::nullopt;
}

std::string jsonText(const Json& value) {
    // Strings from parseJson are valid UTF-8; replacing keeps a value built elsewhere printable
    // too.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string jsonText(const std::optional<Json>& value) {
    return value ? jsonText(*value) : "(null)";
}

}  // namespace quorvi
