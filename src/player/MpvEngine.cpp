#include "player/MpvEngine.h"

#include <mpv/client.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "player/StreamAddress.h"

namespace quorvi {
namespace {

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

// How often a playing item's state is read afresh, in case mpv told no change of it.
constexpr Scheduler::Duration kWatchInterval{200};

// Reply ids of the observed properties.
enum Observed : std::uint64_t { kPause = 1, kEofReached, kCacheState, kAudioOutput };

const mpv_node* member(const mpv_node& map, const char* key) {
    if (map.format != MPV_FORMAT_NODE_MAP) {
        return nullptr;
    }
    for (int i = 0; i < map.u.list->num; ++i) {
        if (std::strcmp(map.u.list->keys[i], key) == 0) {
            return &map.u.list->values[i];
        }
    }
    return nullptr;
}

std::optional<double> number(const mpv_node* node) {
    if (!node) {
        return std::nullopt;
    }
    if (node->format == MPV_FORMAT_DOUBLE) {
        return node->u.double_;
    }
    if (node->format == MPV_FORMAT_INT64) {
        return static_cast<double>(node->u.int64);
    }
    return std::nullopt;
}

// The first loaded span in mpv's demuxer-cache-state, reaching to the end of the stream once the
// cache holds it (mpv's span ends at the last packet's start).
std::optional<MediaEngine::TimeRange> firstCachedSpan(const mpv_node& state, double duration) {
    const mpv_node* ranges = member(state, "seekable-ranges");
    if (!ranges || ranges->format != MPV_FORMAT_NODE_ARRAY || ranges->u.list->num == 0) {
        return std::nullopt;
    }
    const mpv_node& first = ranges->u.list->values[0];
    auto start = number(member(first, "start"));
    auto end = number(member(first, "end"));
    if (!start || !end) {
        return std::nullopt;
    }
    const mpv_node* eofCached = member(state, "eof-cached");
    if (ranges->u.list->num == 1 && eofCached && eofCached->format == MPV_FORMAT_FLAG &&
        eofCached->u.flag && std::isfinite(duration)) {
        end = std::max(*end, duration);
    }
    return MediaEngine::TimeRange{*start, *end - *start};
}

std::string secondsText(std::chrono::milliseconds span) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(span.count()) / 1000);
    return text;
}

bool sameSpan(const std::optional<MediaEngine::TimeRange>& a,
              const std::optional<MediaEngine::TimeRange>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->start == b->start && a->length == b->length;
}

}  // namespace

// Every request to mpv is synchronous: mpv may reorder asynchronous ones, and a pause overtaken by
// the play that followed it would leave the listener's player silent.

// What mpv's wakeup callback reaches: it may fire on any mpv thread until it is unregistered.
struct MpvEngine::Wakeup : std::enable_shared_from_this<Wakeup> {
    Wakeup(Scheduler& scheduler, MpvEngine* engine) : scheduler(scheduler), engine(engine) {}

    static void fire(void* data) {
        auto* self = static_cast<Wakeup*>(data);
        // Only hand over to the main thread; mpv must not be called from here.
        if (self->pending.exchange(true)) {
            return;
        }
        self->scheduler.post([weak = self->weak_from_this()] {
            if (auto wakeup = weak.lock()) {
                wakeup->pending = false;
                wakeup->engine->drainEvents();
            }
        });
    }

    Scheduler& scheduler;
    MpvEngine* engine;  // used on the main thread only
    std::atomic<bool> pending{false};
};

std::unique_ptr<MpvEngine> MpvEngine::create(Scheduler& scheduler, const Options& options) {
    // mpv refuses to start under a locale that writes numbers with a decimal comma. Set only when
    // it is not so already: the engine may be made long after the start, with other threads
    // running, and setting the locale races with their use of it.
    if (std::strcmp(std::setlocale(LC_NUMERIC, nullptr), "C") != 0) {
        std::setlocale(LC_NUMERIC, "C");
    }
    mpv_handle* mpv = mpv_create();
    if (!mpv) {
        log("Media player cannot be created");
        return nullptr;
    }
    std::vector<std::pair<const char*, std::string>> settings = {
        {"vid", "no"},
        {"vo", "null"},
        // Otherwise every failed address runs a youtube-dl hook.
        {"ytdl", "no"},
        {"load-scripts", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"idle", "yes"},
        // Stay at the end of an item, paused, so that repeating it is a seek, not a new load.
        {"keep-open", "yes"},
        {"volume-max", "200"},
        {"audio-client-name", "Quorvi"},
        {"audio-fallback-to-null", options.audioFallbackToNull ? "yes" : "no"},
    };
    if (!options.audioOutput.empty()) {
        settings.emplace_back("ao", options.audioOutput);
    }
    if (!options.audioDevice.empty()) {
        settings.emplace_back("audio-device", options.audioDevice);
    }
    for (const auto& [name, value] : settings) {
        if (int error = mpv_set_option_string(mpv, name, value.c_str()); error < 0) {
            log(std::string("Media player cannot be set up: ") + name + ": " +
                mpv_error_string(error));
            mpv_terminate_destroy(mpv);
            return nullptr;
        }
    }
    if (int error = mpv_initialize(mpv); error < 0) {
        log(std::string("Media player cannot be started: ") + mpv_error_string(error));
        mpv_terminate_destroy(mpv);
        return nullptr;
    }
    mpv_observe_property(mpv, kPause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, kCacheState, "demuxer-cache-state", MPV_FORMAT_NODE);
    mpv_observe_property(mpv, kAudioOutput, "current-ao", MPV_FORMAT_STRING);
    return std::unique_ptr<MpvEngine>(new MpvEngine(scheduler, mpv, options));
}

MpvEngine::MpvEngine(Scheduler& scheduler, mpv_handle* mpv, const Options& options)
    : _scheduler(scheduler),
      _mpv(mpv),
      _options(options),
      _wakeup(std::make_shared<Wakeup>(scheduler, this)) {
    mpv_set_wakeup_callback(_mpv, &Wakeup::fire, _wakeup.get());
}

MpvEngine::~MpvEngine() {
    cancelOpenTimer();
    stopWatching();
    // Once this returns no callback runs, and work already posted finds the Wakeup gone.
    mpv_set_wakeup_callback(_mpv, nullptr, nullptr);
    mpv_terminate_destroy(_mpv);
}

void MpvEngine::open(const std::string& address) {
    ++_generation;
    _entry = 0;
    _started = false;
    _opened = false;
    _duration = kUnknown;
    _loaded.reset();
    cancelOpenTimer();

    // A failure below reports the stop of a track that was playing (fail's rate change to 0).
    if (!isStreamAddress(address)) {
        // The address comes from the network; mpv would open local files and its own protocols.
        const char* stop[] = {"stop", nullptr};
        mpv_command(_mpv, stop);
        fail("Stream cannot be played: not an http or https address");
        return;
    }

    _active = true;
    _wantPlaying = true;
    // Load first, then unpause. Unpaused while the last item still stands at its end, mpv's
    // keep-open may pause it again before the load is carried out, and the new item would open
    // paused. Once loadfile has returned, the old item is on its way out and nothing pauses it.
    const char* load[] = {"loadfile", address.c_str(), "replace", nullptr};
    mpv_node result;
    if (int error = mpv_command_ret(_mpv, load, &result); error < 0) {
        fail(std::string("Stream cannot be played: ") + mpv_error_string(error));
        return;
    }
    if (auto id = number(member(result, "playlist_entry_id"))) {
        _entry = static_cast<std::int64_t>(*id);
    }
    mpv_free_node_contents(&result);
    int no = 0;
    mpv_set_property(_mpv, "pause", MPV_FORMAT_FLAG, &no);
    _openTimer = _scheduler.runAfter(_options.openTimeout, [this] { openTimedOut(); });
    watch();
    // A fresh item starts at rate 0: its start of play is a change even if the last one played.
    _rate = 0;
    updateRate();
}

void MpvEngine::play() {
    if (!_active) {
        return;
    }
    _wantPlaying = true;
    int no = 0;
    mpv_set_property(_mpv, "pause", MPV_FORMAT_FLAG, &no);
    watch();
    updateRate();
}

void MpvEngine::pause() {
    _wantPlaying = false;
    int yes = 1;
    mpv_set_property(_mpv, "pause", MPV_FORMAT_FLAG, &yes);
    stopWatching();
    updateRate();
}

void MpvEngine::setVolume(double volume) {
    // mpv's volume-max does not bound a volume set directly.
    _volume = volume >= 0 ? std::min(volume, 2.0) : 0.0;
    double percent = _volume * 100;
    mpv_set_property(_mpv, "volume", MPV_FORMAT_DOUBLE, &percent);
}

double MpvEngine::currentTime() const {
    if (!_started) {
        return 0;
    }
    double t = 0;
    if (mpv_get_property(_mpv, "time-pos", MPV_FORMAT_DOUBLE, &t) < 0 || !std::isfinite(t)) {
        return 0;
    }
    return std::max(t, 0.0);
}

std::optional<MediaEngine::TimeRange> MpvEngine::loadedRange() const {
    return _started ? _loaded : std::nullopt;
}

void MpvEngine::seek(double seconds) {
    if (!std::isfinite(seconds) || !_opened) {
        return;
    }
    double to = std::max(seconds, 0.0);
    mpv_set_property(_mpv, "time-pos", MPV_FORMAT_DOUBLE, &to);
}

void MpvEngine::drainEvents() {
    // Whether the play state may have changed: read afresh once the events at hand are taken.
    bool check = false;
    for (bool more = true; more;) {
        mpv_event* event = mpv_wait_event(_mpv, 0);
        switch (event->event_id) {
            case MPV_EVENT_NONE:
            case MPV_EVENT_SHUTDOWN:
                more = false;
                break;
            case MPV_EVENT_START_FILE:
                startFile(static_cast<mpv_event_start_file*>(event->data)->playlist_entry_id);
                check = true;
                break;
            case MPV_EVENT_FILE_LOADED:
                fileLoaded();
                check = true;
                break;
            case MPV_EVENT_PLAYBACK_RESTART:
                check = true;
                break;
            case MPV_EVENT_END_FILE: {
                auto* end = static_cast<mpv_event_end_file*>(event->data);
                endFile(end->playlist_entry_id, end->reason, end->error);
                break;
            }
            case MPV_EVENT_PROPERTY_CHANGE: {
                auto* property = static_cast<mpv_event_property*>(event->data);
                switch (event->reply_userdata) {
                    case kPause:
                    case kEofReached:
                        // Only a hint: the value may be about an item already replaced, and
                        // changes between two of mpv's reads are never told.
                        check = true;
                        break;
                    case kCacheState:
                        if (property->format == MPV_FORMAT_NODE) {
                            cacheChanged(firstCachedSpan(*static_cast<mpv_node*>(property->data),
                                                         _duration));
                        } else {
                            cacheChanged(std::nullopt);
                        }
                        break;
                    case kAudioOutput:
                        audioOutputChanged(property->format == MPV_FORMAT_STRING
                                               ? *static_cast<char**>(property->data)
                                               : "");
                        break;
                    default:
                        break;
                }
                break;
            }
            default:
                break;
        }
    }
    if (check) {
        checkPlayback();
    }
}

void MpvEngine::startFile(std::int64_t entry) {
    _started = _active && entry == _entry;
}

void MpvEngine::fileLoaded() {
    if (!_started || _opened) {
        return;
    }
    _opened = true;
    cancelOpenTimer();
    double duration = kUnknown;
    if (mpv_get_property(_mpv, "duration", MPV_FORMAT_DOUBLE, &duration) < 0 ||
        !std::isfinite(duration) || duration < 0) {
        duration = kUnknown;
    }
    _duration = duration;
    deliver([duration](Listener& l) { l.itemOpened(duration); }, true);
}

void MpvEngine::endFile(std::int64_t entry, int reason, int error) {
    if (!_active || entry != _entry) {
        return;  // an earlier item making way for this one
    }
    switch (reason) {
        case MPV_END_FILE_REASON_ERROR:
            fail(error == MPV_ERROR_AO_INIT_FAILED
                     ? "No usable audio device: nothing can be played"
                     : std::string("Stream cannot be played: ") + mpv_error_string(error));
            break;
        case MPV_END_FILE_REASON_REDIRECT: {
            // A playlist, not audio: do not play whatever it lists.
            const char* stop[] = {"stop", nullptr};
            mpv_command(_mpv, stop);
            fail("Stream cannot be played: a playlist, not audio");
            break;
        }
        case MPV_END_FILE_REASON_EOF:
            // keep-open holds a finished item; only one that never opened ends like this.
            if (!_opened) {
                fail("Stream cannot be played: no audio");
            } else {
                _active = false;
                end();
            }
            break;
        default:
            // Stopped by us: a new item replaces it.
            break;
    }
}

void MpvEngine::fail(const std::string& why) {
    log(why);
    _active = false;
    _wantPlaying = false;
    cancelOpenTimer();
    stopWatching();
    updateRate();
    deliver([](Listener& l) { l.itemFailed(); }, true);
}

// mpv's network time-out does not help here: a server that sends a byte now and then never lets it
// fire, and it is a minute long.
void MpvEngine::openTimedOut() {
    _openTimer = 0;
    if (!_active || _opened) {
        return;
    }
    const char* stop[] = {"stop", nullptr};
    mpv_command(_mpv, stop);
    fail("Stream cannot be played: not opened within " + secondsText(_options.openTimeout));
}

// keep-open pauses mpv once the end has been heard, a moment after eof-reached (the audio output's
// buffer drains in between): a pause we did not ask for, at the end, is the end of the item. Any
// other pause while the listener wants playing is keep-open's at the end of an item already
// replaced, and is undone. mpv's property changes cannot be trusted to tell this (they come late,
// and a pause and unpause between two of its reads goes untold), so the state is read here, now:
// after each hint, and on a timer while the item is wanted playing.
void MpvEngine::checkPlayback() {
    if (!_active || !_wantPlaying) {
        stopWatching();
        return;
    }
    // Until mpv starts this item, what it tells is about the one before.
    int paused = 0;
    if (!_started || mpv_get_property(_mpv, "pause", MPV_FORMAT_FLAG, &paused) < 0 || !paused) {
        return;
    }
    int atEnd = 0;
    if (_opened && mpv_get_property(_mpv, "eof-reached", MPV_FORMAT_FLAG, &atEnd) >= 0 && atEnd) {
        end();
        return;
    }
    int no = 0;
    mpv_set_property(_mpv, "pause", MPV_FORMAT_FLAG, &no);
}

void MpvEngine::end() {
    _wantPlaying = false;
    stopWatching();
    updateRate();
    deliver([](Listener& l) { l.itemEnded(); }, true);
}

void MpvEngine::watch() {
    if (!_watchTimer) {
        _watchTimer = _scheduler.runEvery(kWatchInterval, [this] { checkPlayback(); });
    }
}

void MpvEngine::stopWatching() {
    if (_watchTimer) {
        _scheduler.cancel(_watchTimer);
        _watchTimer = 0;
    }
}

void MpvEngine::cancelOpenTimer() {
    if (_openTimer) {
        _scheduler.cancel(_openTimer);
        _openTimer = 0;
    }
}

void MpvEngine::cacheChanged(std::optional<TimeRange> loaded) {
    if (!_started || sameSpan(loaded, _loaded)) {
        return;
    }
    _loaded = loaded;
    deliver([](Listener& l) { l.loadedRangeChanged(); }, true);
}

void MpvEngine::audioOutputChanged(const std::string& output) {
    if (output == "null" && _options.audioOutput != "null" && !_nullOutputLogged) {
        _nullOutputLogged = true;
        log("No usable audio device: playing into a null output");
    }
}

void MpvEngine::updateRate() {
    double rate = _active && _wantPlaying ? 1.0 : 0.0;
    if (rate == _rate) {
        return;
    }
    _rate = rate;
    deliver([rate](Listener& l) { l.rateChanged(rate); }, false);
}

void MpvEngine::deliver(std::function<void(Listener&)> report, bool aboutItem) {
    std::uint64_t generation = _generation;
    _scheduler.post(
        [weak = std::weak_ptr<Wakeup>(_wakeup), report = std::move(report), aboutItem, generation] {
            auto wakeup = weak.lock();
            if (!wakeup) {
                return;
            }
            MpvEngine& engine = *wakeup->engine;
            if (!engine._listener || (aboutItem && generation != engine._generation)) {
                return;
            }
            report(*engine._listener);
        });
}

}  // namespace quorvi
