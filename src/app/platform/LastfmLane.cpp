#include "app/platform/LastfmLane.h"

#include "settings/Settings.h"

namespace quorvi {

LastfmLane::LastfmLane(const LastfmConfig& config, Settings* settings,
                       std::shared_ptr<HttpClient> http, Scheduler& mainThread)
    : _api(config, settings, std::move(http), nullptr), _settings(settings), _main(mainThread) {}

LastfmLane::~LastfmLane() = default;

void LastfmLane::trackStarted(LastfmLaneJob job, Done done) {
    _api.track_updateNowPlaying(job.artist, job.title, job.duration);
    std::shared_ptr<const ImageData> image;
    if (_settings->settings()->searchArtwork()) {
        image = _api.getImageWithArtist(job.artist, job.title, 3);
    }
    _main.post(
        [done = std::move(done), result = LastfmLaneResult{job.track, image}] { done(result); });
}

}  // namespace quorvi
