#pragma once

#include <cstddef>
#include <map>
#include <memory>

#include "base/ImageData.h"
#include "vk/TrackItem.h"

namespace quorvi {

// The album art found for each played track, kept as encoded bytes.
class ArtworkMap {
public:
    void store(const TrackItem& track, std::shared_ptr<const ImageData> image);
    std::shared_ptr<const ImageData> find(const TrackItem& track) const;
    std::size_t size() const { return _images.size(); }
    std::size_t bytes() const { return _bytes; }

private:
    std::map<TrackItem, std::shared_ptr<const ImageData>> _images;
    std::size_t _bytes = 0;
};

}  // namespace quorvi
