#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Json.h"

namespace quorvi {

// One VK audio item exactly as received: a JSON object with all its members. Two items are the
// same track when they are equal member for member. The members read are "id", "owner_id",
// "artist", "title", "duration" (seconds) and "url"; read them with stringMember and
// integerMember, which take a member of the wrong type as absent.
using TrackItem = Json;

// The members the player reads, by name; absent when missing or of another type.
std::optional<std::string> title(const TrackItem& track);
std::optional<std::string> artist(const TrackItem& track);
std::optional<std::string> url(const TrackItem& track);  // the stream address
std::optional<std::int64_t> durationSeconds(const TrackItem& track);
std::optional<std::int64_t> id(const TrackItem& track);
std::optional<std::int64_t> owner_id(const TrackItem& track);

// A track by what names it at VK, whatever its stream address has become since.
struct TrackKey {
    std::int64_t ownerId = 0;
    std::int64_t id = 0;
    bool operator==(const TrackKey&) const = default;
};
// None for an item without both ids.
std::optional<TrackKey> keyOf(const TrackItem& track);

// The "response" → "items" list of an "audio.get" or "audio.search" answer; empty when the answer
// has no such list. Elements that are not objects are not tracks and are left out.
std::vector<TrackItem> trackItems(Json body);

}  // namespace quorvi
