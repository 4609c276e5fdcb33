#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>

#include "base/ImageData.h"
#include "vk/TrackItem.h"

namespace quorvi {

// The album art found for each played track, for the life of the process: entries are added or
// replaced, never removed. Keys compare by all of the track's members, as tracks do everywhere.
// Each entry holds the picture as its encoded bytes (a cover is a few tens of kilobytes that
// way, against hundreds decoded); whoever shows it decodes what it needs at the size it needs.
// Main thread only.
class ArtworkMap {
public:
    // Stores `image` under `track`, replacing what was stored for an equal track. A null image
    // stores nothing.
    void store(const TrackItem& track, std::shared_ptr<const ImageData> image);

    // The picture stored for a track equal to `track`; null when there is none.
    std::shared_ptr<const ImageData> find(const TrackItem& track) const;

    std::size_t size() const { return _images.size(); }
    // The encoded sizes of the stored pictures, added up.
    std::size_t bytes() const { return _bytes; }

private:
    // Equal tracks must hash alike, and JSON equality is looser than the stored types: 5, 5u and
    // 5.0 are equal, and so, by wrap-around, are -1 and 18446744073709551615u.
    struct TrackHash {
        std::size_t operator()(const TrackItem& track) const;
    };

    std::unordered_map<TrackItem, std::shared_ptr<const ImageData>, TrackHash> _images;
    std::size_t _bytes = 0;
};

}  // namespace quorvi
