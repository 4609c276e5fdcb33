/*
 * Takes VK's answers apart into tracks and reads single members from them. trackItems unpacks a
 * whole answer, the small readers each look up one member by its fixed name, and keyOf joins two
 * of them into a track's identity.
 */
#include "vk/TrackItem.h"

namespace quorvi {

std::optional<std::string> title(const TrackItem& track) {
    return stringMember(track, "title");
}

std::optional<std::string> artist(const TrackItem& track) {
    return stringMember(track, "artist");
}

std::optional<std::string> url(const TrackItem& track) {
    return stringMember(track, "url");
}

std::optional<std::int64_t> durationSeconds(const TrackItem& track) {
    return integerMember(track, "duration");
}

std::optional<std::int64_t> id(const TrackItem& track) {
    return integerMember(track, "id");
}

std::optional<std::int64_t> owner_id(const TrackItem& track) {
    return integerMember(track, "owner_id");
}

// An empty result does not tell an empty list from an answer of the wrong shape, so callers check
// for an error first.
std::vector<TrackItem> trackItems(Json body) {
    std::vector<TrackItem> tracks;
    if (!body.is_object()) {
        return tracks;
    }
    auto response = body.find("response");
    if (response == body.end() || !response->is_object()) {
        return tracks;
    }
    auto items = response->find("items");
    if (items == response->end() || !items->is_array()) {
        return tracks;
    }
    tracks.reserve(items->size());
    // body is this function's own copy, so its elements can be moved out.
    for (Json& item : *items) {
        if (item.is_object()) {
            tracks.push_back(std::move(item));
        }
    }
    return tracks;
}

std::optional<TrackKey> keyOf(const TrackItem& track) {
    const std::optional<std::int64_t> owner = owner_id(track);
    const std::optional<std::int64_t> number = id(track);
    if (!owner || !number) {
        return std::nullopt;
    }
    // The owner goes first: owner_id -3 with id 7 gives {-3, 7}.
    return TrackKey{*owner, *number};
}

}  // namespace quorvi
