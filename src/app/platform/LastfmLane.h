#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/HttpClient.h"
#include "base/ImageData.h"
#include "base/Scheduler.h"
#include "lastfm/LastfmAPI.h"
#include "vk/TrackItem.h"

namespace quorvi {

struct LastfmLaneJob {
    std::string artist, title;
    std::int64_t duration = 0;
    std::shared_ptr<const TrackItem> track;
};
struct LastfmLaneResult {
    std::shared_ptr<const TrackItem> track;
    std::shared_ptr<const ImageData> image;
};
class LastfmLane {
public:
    static constexpr const char* kLabel = "com.zandel.quorvi.lastfm";
    LastfmLane(const LastfmConfig& config, Settings* settings, std::shared_ptr<HttpClient> http,
               Scheduler& mainThread);
    ~LastfmLane();
    using Done = std::function<void(LastfmLaneResult)>;
    void trackStarted(LastfmLaneJob job, Done done);

private:
    LastfmAPI _api;
    Settings* _settings;
    Scheduler& _main;
};

}  // namespace quorvi
