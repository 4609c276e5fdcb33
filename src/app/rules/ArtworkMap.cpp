#include "app/rules/ArtworkMap.h"

namespace quorvi {

void ArtworkMap::store(const TrackItem& track, std::shared_ptr<const ImageData> image) {
    if (!image) {
        return;
    }
    auto& slot = _images[track];
    if (slot) {
        _bytes -= slot->size();
    }
    _bytes += image->size();
    slot = std::move(image);
}

std::shared_ptr<const ImageData> ArtworkMap::find(const TrackItem& track) const {
    auto found = _images.find(track);
    return found == _images.end() ? nullptr : found->second;
}

}  // namespace quorvi
