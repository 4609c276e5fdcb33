// AppController: the listener's list, search results and the playlist table.
#include "app/AppController.h"
#include "base/Log.h"
#include "vk/TrackItem.h"

namespace quorvi {

void AppController::loadMainPlaylist() {
    std::optional<Json> answer = _vkAPI->audio_get();
    // Without a token the request fails quietly: the sign-in gate says what to do.
    if (!_vkAPI->checkForErrorResponse(answer)) {
        return;
    }
    const std::vector<TrackItem> tracks = trackItems(std::move(*answer));
    log("Main playlist: " + std::to_string(tracks.size()) + " tracks");
}

}  // namespace quorvi
