#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/HttpClient.h"

namespace quorvi {

using Json = nlohmann::json;

// Bounds of the JSON answers, so that no answer takes more than a few hundred megabytes. The body
// caps bound the bytes while they arrive, by kind of answer; the element cap bounds what parsing
// makes of them, since a body of tiny elements ("[{},{},...]") parses into some thirty times its
// size.
// A VK track list (audio.get, audio.search): 10,000 tracks are about 3 MB.
inline constexpr std::size_t kTrackListBodyLimit = 16u << 20;
// Every other answer (a profile, a changed list, a session, a report, a track's details) is a few
// kilobytes.
inline constexpr std::size_t kSmallAnswerBodyLimit = 1u << 20;
// Array elements and object members together, counted as the commas and opening brackets outside
// strings: 10,000 tracks count about 100,000.
inline constexpr std::size_t kJsonElementLimit = 1'000'000;

// Parses text as JSON. Absent when it is not JSON, nests deeper than any answer we read (deep
// nesting would exhaust the stack of whatever later prints or compares the value), or holds more
// than kJsonElementLimit elements. Ill-formed UTF-8 in the text becomes U+FFFD rather than failing
// the whole answer.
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
