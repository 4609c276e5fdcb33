#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/ImageData.h"
#include "lastfm/LastfmConfig.h"
#include "vk/TrackItem.h"

namespace quorvi {

class AbandonableHttpClient;
class HttpClient;
class LastfmAPI;
class Scheduler;
class Settings;

// What one track start hands to the lane: copies, never references into the controller.
struct LastfmLaneJob {
    std::string artist, title;
    std::int64_t duration = 0;               // as the VK record holds it, passed on to now playing
    std::shared_ptr<const TrackItem> track;  // handed back with the result, untouched
};

struct LastfmLaneResult {
    std::shared_ptr<const TrackItem> track;  // the job's track
    std::shared_ptr<const ImageData> image;  // null: no art found, or the lookup switched off
};

// How much work the lane takes on when tracks start faster than Last.fm answers.
struct LastfmLaneLimits {
    std::size_t running = 2;  // jobs at once, one thread each, made when first needed
    std::size_t waiting = 2;  // jobs queued behind them (at least 1)
};

// The background Last.fm work of each track start ("com.zandel.quorvi.lastfm"): the now-playing
// report, then the album-art lookup, on threads of its own so that slow answers never hold up
// playback or the window. Results come back on the main thread.
//
// When tracks start faster than Last.fm answers, a few jobs run at once and a few wait; past that
// the oldest waiting job is dropped unstarted (its track is long gone), so the newest start always
// gets its turn and the work in flight stays bounded.
//
// The lane owns its LastfmAPI over a client whose transfers it can abandon, so destroying it never
// waits for a silent server. Create, use and destroy it on the main thread.
class LastfmLane {
public:
    static constexpr const char* kLabel = "com.zandel.quorvi.lastfm";
    // Linux keeps 15 characters of a thread's name.
    static constexpr const char* kThreadName = "quorvi-lastfm";
    // The size index of the album art looked up.
    static constexpr int kArtworkSize = 3;

    using Limits = LastfmLaneLimits;
    // Makes the art found into the art kept (decoding it, or refusing it: null), on the lane's
    // thread, so that no picture is decoded on the main thread for it. None keeps it as found.
    using ArtPreparation =
        std::function<std::shared_ptr<const ImageData>(std::shared_ptr<const ImageData>)>;

    LastfmLane(const LastfmConfig& config, Settings* settings, std::shared_ptr<HttpClient> http,
               Scheduler& mainThread, Limits limits = {}, ArtPreparation prepareArt = {});
    // Abandons the transfers in flight and joins the threads. A result not yet delivered is never
    // delivered, even one already posted to the main thread.
    ~LastfmLane();
    LastfmLane(const LastfmLane&) = delete;
    LastfmLane& operator=(const LastfmLane&) = delete;

    using Done = std::function<void(LastfmLaneResult)>;
    // Off the main thread: the now-playing report (the client checks its own switch and the
    // session), then, when the setting searchArtwork is on at that moment, the art lookup. `done`
    // then runs on the main thread through mainThread.post; it never runs for a dropped job.
    void trackStarted(LastfmLaneJob job, Done done);

private:
    struct Pending {
        LastfmLaneJob job;
        Done done;
    };

    void work();
    void run(Pending pending);

    Settings* const _settings;
    Scheduler& _mainThread;
    const Limits _limits;
    const ArtPreparation _prepareArt;
    const std::shared_ptr<AbandonableHttpClient> _http;
    const std::unique_ptr<LastfmAPI> _lastfm;
    // Read on the main thread before a result is handed over; false once the lane is going.
    const std::shared_ptr<std::atomic<bool>> _alive;

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Pending> _waiting;
    std::vector<std::thread> _threads;
    // Threads free to take a waiting job, new ones included.
    std::size_t _idle = 0;
    bool _stopping = false;
};

}  // namespace quorvi
