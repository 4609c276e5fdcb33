#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/HttpClient.h"

namespace quorvi {

using Json = nlohmann::json;

// Parses text as JSON. Absent when it is not JSON, or nests deeper than any answer we read (deep
// nesting would exhaust the stack of whatever later prints or compares the value). Ill-formed
// UTF-8 in the text becomes U+FFFD rather than failing the whole answer.
std::optional<Json> parseJson(std::string text);

// The parsed body of an answer; absent when no answer arrived or its body is not JSON.
std::optional<Json> parseJsonBody(HttpResponse response);

// Members of an object read by type. A missing member, a member of another type, or a value that
// is not an object reads as absent: answers from the network are never trusted to have a shape.
const Json* member(const Json& object, std::string_view name);
std::optional<std::string> stringMember(const Json& object, std::string_view name);
std::optional<std::int64_t> integerMember(const Json& object, std::string_view name);

// One-line text of a value for the log.
std::string jsonText(const Json& value);
// As above, "(null)" when absent: how the log shows "no answer".
std::string jsonText(const std::optional<Json>& value);

}  // namespace quorvi
