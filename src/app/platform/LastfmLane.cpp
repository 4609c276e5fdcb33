/*
 * Runs Last.fm requests on a bounded set of worker threads fed from one queue. trackStarted adds a
 * job and, if no free thread is left for it, starts another; work takes jobs oldest first, and run
 * makes the slow calls and posts the result to the main thread. _mutex guards the queue, the idle
 * count and the stop flag, and is released while a job runs.
 */
#include "app/platform/LastfmLane.h"

#include <pthread.h>

#include <algorithm>

#include "base/AbandonableHttpClient.h"
#include "base/Browser.h"
#include "base/Log.h"
#include "base/Scheduler.h"
#include "lastfm/LastfmAPI.h"
#include "settings/Settings.h"

namespace quorvi {
namespace {

// The lane never authorises: that stays with the main thread's client.
class NoBrowser final : public Browser {
public:
    void openURL(const std::string&) override {}
};

std::string named(const LastfmLaneJob& job) {
    return job.artist + " - " + job.title;
}

}  // namespace

// Both limits are raised to at least 1: with no thread nothing would start, and with no waiting
// slot a job arriving while every thread is busy would itself be dropped. _http must stay declared
// before _lastfm, whose initialiser reads it.
LastfmLane::LastfmLane(const LastfmConfig& config, Settings* settings,
                       std::shared_ptr<HttpClient> http, Scheduler& mainThread, Limits limits,
                       ArtPreparation prepareArt)
    : _settings(settings),
      _mainThread(mainThread),
      _limits{std::max<std::size_t>(1, limits.running), std::max<std::size_t>(1, limits.waiting)},
      _prepareArt(std::move(prepareArt)),
      _http(std::make_shared<AbandonableHttpClient>(std::move(http))),
      _lastfm(std::make_unique<LastfmAPI>(config, settings, _http, std::make_shared<NoBrowser>())),
      _alive(std::make_shared<std::atomic<bool>>(true)) {}

LastfmLane::~LastfmLane() {
    *_alive = false;
    // Must precede the joins, which would otherwise wait for transfers still in flight.
    _http->abandon();
    std::deque<Pending> unstarted;
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        // Swapped out so that the unstarted jobs' callbacks are destroyed after the lock is
        // released.
        unstarted.swap(_waiting);
    }
    _wake.notify_all();
    for (std::thread& thread : _threads) {
        thread.join();
    }
}

void LastfmLane::trackStarted(LastfmLaneJob job, Done done) {
    std::deque<Pending> dropped;
    {
        std::lock_guard lock(_mutex);
        _waiting.push_back({std::move(job), std::move(done)});
        // _idle counts a new thread from its creation, so two quick starts make two threads even
        // if the first has not taken its job yet.
        if (_waiting.size() > _idle && _threads.size() < _limits.running) {
            _threads.emplace_back([this] { work(); });
            ++_idle;
        }
        // Free threads take a job each; beyond them only `waiting` jobs may queue.
        while (_waiting.size() > _limits.waiting + _idle) {
            // With limits of 2 and 2 and both threads busy, _idle is 0, so a third queued job
            // pushes out the oldest.
            dropped.push_back(std::move(_waiting.front()));
            _waiting.pop_front();
        }
    }
    _wake.notify_one();
    for (const Pending& pending : dropped) {
        log(std::string(kLabel) + ": dropped " + named(pending.job) +
            ", later tracks started first");
    }
}

void LastfmLane::work() {
    pthread_setname_np(pthread_self(), kThreadName);
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stopping || !_waiting.empty(); });
        if (_stopping) {
            return;
        }
        Pending pending = std::move(_waiting.front());
        _waiting.pop_front();
        --_idle;
        lock.unlock();
        run(std::move(pending));
        lock.lock();
        ++_idle;
    }
}

void LastfmLane::run(Pending pending) {
    LastfmLaneJob& job = pending.job;
    log(std::string(kLabel) + ": now playing and artwork for " + named(job));
    _lastfm->track_updateNowPlaying(job.artist, job.title, job.duration);
    std::shared_ptr<const ImageData> image;
    if (_settings->settings()->searchArtwork()) {
        image = _lastfm->getImageWithArtist(job.artist, job.title, kArtworkSize);
    }
    if (image && _prepareArt) {
        image = _prepareArt(std::move(image));
    }
    if (_http->abandoned()) {
        return;  // the lane is going: nobody is waiting for this
    }
    // Captures the shared flag, not the lane, because the posted call may run after the lane is
    // destroyed.
    _mainThread.post([alive = _alive, done = std::move(pending.done),
                      result = LastfmLaneResult{std::move(job.track), std::move(image)}] {
        if (*alive && done) {
            done(result);
        }
    });
}

}  // namespace quorvi
