#include "vk/TrackItem.h"

namespace quorvi {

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
    for (Json& item : *items) {
        if (item.is_object()) {
            tracks.push_back(std::move(item));
        }
    }
    return tracks;
}

}  // namespace quorvi
