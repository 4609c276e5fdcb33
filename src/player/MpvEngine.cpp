#include "player/MpvEngine.h"

#include <mpv/client.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "player/MpvNodes.h"
#include "player/StreamAddress.h"

namespace quorvi {

using namespace mpvnodes;

namespace {

// How often a playing item's state is read afresh, in case mpv told no change of it, around a
// start and near the end; in between, every tenth time.
constexpr Scheduler::Duration kWatchInterval{200};
constexpr unsigned kQuietWatchTicks = 10;
// How long after a command, and how close to the end, counts as around a change of item.
constexpr auto kWatchAfterCommand = std::chrono::seconds(2);
constexpr double kWatchBeforeEnd = 2;

// mpv counts an item played once the sound server has taken the last of it, which the server plays
// up to a buffer later. The end is told when the sound is heard out: waited for at most this long,
// and read this often in a run into the next item.
constexpr double kMostUnheard = 3;
constexpr Scheduler::Duration kHeardPoll{40};
// A seek that mpv never carries out (a stream it cannot seek in) ends no later than this; the
// position it tells is then the news again.
constexpr std::chrono::seconds kSeekPatience{2};

// Reply ids of the observed properties.
enum Observed : std::uint64_t {
    kPause = 1,
    kEofReached,
    kCacheState,
    kAudioOutput,
    kPausedForCache,
    kTimePos
};

std::string secondsText(std::chrono::milliseconds span) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(span.count()) / 1000);
    return text;
}

// Whether the listener's volume can go to the sound server's stream: mpv is to speak PulseAudio's
// protocol (PipeWire's desktops serve it too) and a server is there. Decided before the first
// stream opens, so that the first sound buffered is already at its share of the volume.
bool soundServerExpected(const MpvEngine::Options& options) {
    if (!options.audioOutput.empty() && options.audioOutput.rfind("pulse", 0) != 0) {
        return false;
    }
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    return runtime && *runtime &&
           std::filesystem::exists(std::filesystem::path(runtime) / "pulse" / "native", error);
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
        // The prepared next stream: opened as soon as the current one is fully read, and played
        // on from it without closing the audio output when the formats match.
        {"prefetch-playlist", "yes"},
        {"gapless-audio", "weak"},
        {"volume-max", "200"},
        {"audio-client-name", "Quorvi"},
        // The sound server asks for more every quarter of the buffer: at mpv's 100 ms it wakes
        // this process and itself about 230 times a second while playing, at a second about 16.
        // Neither the listener's volume up to the stream's loudness nor the fade waits on it, as
        // both go to the server's stream volume (applyVolume); a start of sound does not either,
        // the buffer fills as fast as the stream decodes; a seek or a new item drops it. mpv then
        // tells the position about once a second and an item's end early: the engine's clock
        // runs between (currentTime), and the end is told as heard (endWhenHeard). PipeWire's own
        // output has no server stream volume: there the volume and the fade wait on its buffer,
        // kept short.
        {"pulse-buffer", "1000"},
        {"pipewire-buffer", "300"},
        {"audio-fallback-to-null", options.audioFallbackToNull ? "yes" : "no"},
    };
    // mpv would take PipeWire's own output first. The buffer and the fade above are measured on
    // the PulseAudio protocol, which PipeWire's desktops serve as well; PipeWire's output stays
    // the fallback after it.
    settings.emplace_back("ao", options.audioOutput.empty() ? "pulse," : options.audioOutput);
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
    // A stall stops the position's clock while the cache fills (stallChanged).
    mpv_observe_property(mpv, kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    return std::unique_ptr<MpvEngine>(new MpvEngine(scheduler, mpv, options));
}

MpvEngine::MpvEngine(Scheduler& scheduler, mpv_handle* mpv, const Options& options)
    : _scheduler(scheduler),
      _mpv(mpv),
      _options(options),
      _wakeup(std::make_shared<Wakeup>(scheduler, this)),
      _volumeAtServer(soundServerExpected(options)) {
    mpv_set_wakeup_callback(_mpv, &Wakeup::fire, _wakeup.get());
    applyVolume();
}

MpvEngine::~MpvEngine() {
    cancelOpenTimer();
    cancelHeardWait();
    stopWatching();
    // Once this returns no callback runs, and work already posted finds the Wakeup gone.
    mpv_set_wakeup_callback(_mpv, nullptr, nullptr);
    mpv_terminate_destroy(_mpv);
}

void MpvEngine::open(const std::string& address) {
    _clock.reset();
    _told.reset();
    _seeking = false;
    _stalled = false;
    cancelHeardWait();
    if (_prepared && _prepared->address == address && adoptPrepared()) {
        return;
    }
    ++_generation;
    _entry = 0;
    _started = false;
    _opened = false;
    _duration = kUnknown;
    _loaded.reset();
    _address = address;
    _endReported = false;
    // Replaced or stopped below, mpv's playlist holds nothing else.
    _prepared.reset();
    cancelOpenTimer();

    // A failure below reports the stop of a track that was playing (fail's rate change to 0).
    if (!isStreamAddress(address)) {
        // The address comes from the network; mpv would open local files and its own protocols.
        stop();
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
    // The first stream of an output not open yet waits for it, paused, to take the listener's
    // volume at the server before it sounds (audioOutputChanged).
    _awaitingOutput = _volumeAtServer && _audioOutput.empty();
    setPaused(_awaitingOutput);
    _openTimer = _scheduler.runAfter(_options.openTimeout, [this] { openTimedOut(); });
    watch();
    // A fresh item starts at rate 0: its start of play is a change even if the last one played.
    _rate = 0;
    updateRate();
}

void MpvEngine::play() {
    if (_runOnPending) {
        // Paused as the item ran on into the next: on into it, its end still told when heard.
        _wantPlaying = true;
        setPaused(false);
        updateRate();
        if (!_heardTimer) {
            awaitRunOnHeard();
        }
        return;
    }
    if (_prepared && _prepared->running) {
        reloadEnded(0);
    }
    if (!_active) {
        return;
    }
    _endReported = false;
    _wantPlaying = true;
    setPaused(_awaitingOutput);
    watch();
    updateRate();
}

void MpvEngine::pause() {
    // An end still to be heard waits for the sound to go on: told now, the list would move on and
    // play. Played again, a held item finds its end anew, and a run into the next waits on.
    cancelHeardTimer();
    _wantPlaying = false;
    setPaused(true);
    stopWatching();
    updateRate();
}

void MpvEngine::setVolume(double volume) {
    // mpv's volume-max does not bound a volume set directly.
    _volume = volume >= 0 ? std::min(volume, 2.0) : 0.0;
    applyVolume();
}

void MpvEngine::setFadeLevel(double level) {
    level = std::clamp(level, 0.0, 1.0);
    if (level == _fadeLevel) {
        return;
    }
    _fadeLevel = level;
    applyVolume();
}

// mpv's own volume is applied before its buffer: a step of it is heard a buffer later (a second),
// and on resume the buffered, faded sound would play again. The stream's volume at the server
// applies to what it mixes now, so the listener's volume up to the stream's own loudness, and the
// fade, go there; only a volume above it (up to twice) is mpv's. The stream's volume is ours to
// set: the desktop's mixer shows it as this application's, and the server restores it for the
// next stream. Without a server stream (another output, or the null output) all of it is mpv's.
void MpvEngine::applyVolume() {
    double percent = _volume * _fadeLevel * 100;
    if (_volumeAtServer) {
        percent = std::max(_volume, 1.0) * 100;
        if (!_audioOutput.empty()) {
            // The server's volume is cubic in loudness.
            double stream = std::cbrt(std::min(_volume, 1.0) * _fadeLevel) * 100;
            if (mpv_set_property(_mpv, "ao-volume", MPV_FORMAT_DOUBLE, &stream) < 0) {
                _volumeAtServer = false;
                percent = _volume * _fadeLevel * 100;
            }
        }
    }
    mpv_set_property(_mpv, "volume", MPV_FORMAT_DOUBLE, &percent);
}

// Asked ten times a second while playing, so mpv is not read for it: each read wakes its core.
// The position is the last one mpv told (it tells one as it hands the server more sound), carried
// on by the clock while the item is heard. It never goes back but for a seek or a new item: a
// position told a little behind the clock holds it until the sound catches up.
double MpvEngine::currentTime() const {
    const auto now = std::chrono::steady_clock::now();
    double t = 0;
    if (_runOnPending) {
        // mpv tells the next item's position already; this one's clock runs on to its end.
        t = _clock ? clockTime(now) : _duration;
    } else if (!_started) {
        return 0;
    } else if (_clock) {
        t = clockTime(now);
    } else if (mpv_get_property(_mpv, "time-pos", MPV_FORMAT_DOUBLE, &t) >= 0 && std::isfinite(t)) {
        // Nothing told since the start or a seek: mpv's position now.
        _clock = PositionClock{std::max(t, 0.0), now};
        t = _clock->seconds;
    }
    _told = std::max(std::isfinite(t) ? t : 0, _told.value_or(0));
    return *_told;
}

double MpvEngine::clockTime(std::chrono::steady_clock::time_point now) const {
    double t = _clock->seconds;
    if (clockRunning()) {
        t += std::chrono::duration<double>(now - _clock->at).count();
    }
    return std::isfinite(_duration) ? std::min(t, _duration) : t;
}

bool MpvEngine::clockRunning() const {
    return _rate == 1 && !_stalled && !_awaitingOutput && !_seeking;
}

void MpvEngine::rebaseClock() {
    if (_clock) {
        const auto now = std::chrono::steady_clock::now();
        _clock = PositionClock{clockTime(now), now};
    }
}

void MpvEngine::positionTold(double seconds) {
    if (!_started || _runOnPending || !std::isfinite(seconds)) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (_seeking) {
        if (now - _seekAt < kSeekPatience) {
            return;
        }
        _seeking = false;
    }
    // mpv tells the length once the last of the item is decoded, while the server still plays a
    // buffer of it: the clock goes on to the end.
    if (std::isfinite(_duration) && seconds >= _duration && _clock && clockTime(now) < _duration) {
        return;
    }
    _clock = PositionClock{std::max(seconds, 0.0), now};
}

void MpvEngine::stallChanged(bool stalled) {
    if (stalled == _stalled) {
        return;
    }
    rebaseClock();
    _stalled = stalled;
}

std::optional<MediaEngine::TimeRange> MpvEngine::loadedRange() const {
    return _started ? _loaded : std::nullopt;
}

void MpvEngine::seek(double seconds) {
    if (!std::isfinite(seconds) || !_opened) {
        return;
    }
    _clock.reset();
    _told.reset();
    double to = std::max(seconds, 0.0);
    if (_runOnPending || (_prepared && _prepared->running)) {
        reloadEnded(to);
        return;
    }
    // An end still to be heard is not the end any more: where the jump lands plays on.
    cancelHeardTimer();
    _endReported = false;
    _commandAt = std::chrono::steady_clock::now();
    // Until mpv is there, the position is where it was asked to go: read or told, mpv's own is
    // still the one before, and taken for news it would stand there.
    _seeking = true;
    _seekAt = _commandAt;
    _clock = PositionClock{std::isfinite(_duration) ? std::min(to, _duration) : to, _commandAt};
    mpv_set_property(_mpv, "time-pos", MPV_FORMAT_DOUBLE, &to);
}

void MpvEngine::seekDone() {
    if (!_seeking) {
        return;
    }
    _seeking = false;
    double t = 0;
    if (_started && mpv_get_property(_mpv, "time-pos", MPV_FORMAT_DOUBLE, &t) >= 0 &&
        std::isfinite(t)) {
        _clock = PositionClock{std::max(t, 0.0), std::chrono::steady_clock::now()};
    } else {
        rebaseClock();
    }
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
                seekDone();
                check = true;
                break;
            case MPV_EVENT_AUDIO_RECONFIG:
                // Perhaps a new stream at the server, at the volume it restored, or its default;
                // or the output a waiting item waits for, told sooner than by observing it.
                if (_awaitingOutput) {
                    mpv_node output;
                    if (mpv_get_property(_mpv, "current-ao", MPV_FORMAT_NODE, &output) >= 0) {
                        if (output.format == MPV_FORMAT_STRING) {
                            audioOutputChanged(output.u.string);
                        }
                        mpv_free_node_contents(&output);
                    }
                } else if (_volumeAtServer) {
                    applyVolume();
                }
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
                    case kTimePos:
                        if (property->format == MPV_FORMAT_DOUBLE) {
                            positionTold(*static_cast<double*>(property->data));
                        }
                        break;
                    case kPausedForCache:
                        stallChanged(property->format == MPV_FORMAT_FLAG &&
                                     *static_cast<int*>(property->data));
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
    if (_prepared && entry == _prepared->entry) {
        // mpv went on from the current item (its end, or its failure) into the prepared stream.
        _prepared->running = true;
        _started = false;
        // Once the listener has heard of the end and chosen, this stream is either taken over or
        // not wanted. An end not told yet settles it when it is (end).
        if (_endReported) {
            postSettleRunOn(entry);
        }
        return;
    }
    _started = _active && entry == _entry;
}

void MpvEngine::fileLoaded() {
    // The event names no entry: it is about the one mpv started last.
    if (_prepared && _prepared->running) {
        _prepared->loaded = true;
        _prepared->duration = durationOf(_mpv);
        return;
    }
    if (!_started || _opened) {
        return;
    }
    _opened = true;
    cancelOpenTimer();
    const double duration = durationOf(_mpv);
    _duration = duration;
    deliver([duration](Listener& l) { l.itemOpened(duration); }, true);
}

void MpvEngine::endFile(std::int64_t entry, int reason, int error) {
    if (_prepared && entry == _prepared->entry) {
        // It ended before anyone took it over (most likely it failed): whoever opens its address
        // gets a fresh try, with the failure reported then.
        _prepared.reset();
        return;
    }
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
            stop();
            fail("Stream cannot be played: a playlist, not audio");
            break;
        }
        case MPV_END_FILE_REASON_EOF:
            // keep-open holds a finished item; only one that never opened ends like this.
            if (!_opened) {
                fail("Stream cannot be played: no audio");
            } else if (_prepared) {
                // mpv goes on into the prepared stream while this one is still heard.
                awaitRunOnHeard();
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
    cancelHeardWait();
    _awaitingOutput = false;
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
    stop();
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
    if (_awaitingOutput) {
        return;
    }
    // Until mpv starts this item, what it tells is about the one before.
    int paused = 0;
    if (!_started || mpv_get_property(_mpv, "pause", MPV_FORMAT_FLAG, &paused) < 0 || !paused) {
        return;
    }
    int atEnd = 0;
    if (_opened && mpv_get_property(_mpv, "eof-reached", MPV_FORMAT_FLAG, &atEnd) >= 0 && atEnd) {
        endWhenHeard();
        return;
    }
    setPaused(false);
}

void MpvEngine::setPaused(bool paused) {
    int flag = paused ? 1 : 0;
    mpv_set_property(_mpv, "pause", MPV_FORMAT_FLAG, &flag);
}

// Held at its end: the server may still play the last of it, which the position's clock tells.
void MpvEngine::endWhenHeard() {
    if (_endReported || _heardTimer) {
        return;
    }
    double unheard = 0;
    if (_clock && std::isfinite(_duration)) {
        unheard = std::min(_duration - clockTime(std::chrono::steady_clock::now()), kMostUnheard);
    }
    if (unheard <= 0) {
        end();
        return;
    }
    _heardTimer = _scheduler.runAfter(
        std::chrono::ceil<Scheduler::Duration>(std::chrono::duration<double>(unheard)), [this] {
            _heardTimer = 0;
            end();
        });
}

// Run on into the prepared stream: its position is negative while the server still plays this
// item, and reaches 0 as it is heard. A pause stops the wait, a play starts it again (pause, play).
// A prepared stream that failed leaves nothing to wait for.
void MpvEngine::awaitRunOnHeard() {
    cancelHeardTimer();
    _runOnPending = true;
    _runOnSince = std::chrono::steady_clock::now();
    _heardTimer = _scheduler.runEvery(kHeardPoll, [this] { checkRunOnHeard(); });
    checkRunOnHeard();
}

void MpvEngine::checkRunOnHeard() {
    bool heard = !_prepared;
    double t = 0;
    if (_prepared && mpv_get_property(_mpv, "time-pos", MPV_FORMAT_DOUBLE, &t) >= 0) {
        heard = t >= 0;
    }
    const bool waitedLong = std::chrono::steady_clock::now() - _runOnSince >
                            std::chrono::duration<double>(kMostUnheard);
    if (!heard && !waitedLong) {
        return;
    }
    cancelHeardWait();
    _active = false;
    end();
}

void MpvEngine::cancelHeardWait() {
    _runOnPending = false;
    cancelHeardTimer();
}

void MpvEngine::cancelHeardTimer() {
    if (_heardTimer) {
        _scheduler.cancel(_heardTimer);
        _heardTimer = 0;
    }
}

void MpvEngine::end() {
    // Held at its end and then run on into a stream prepared since: one end all the same.
    if (_endReported) {
        return;
    }
    _endReported = true;
    _wantPlaying = false;
    stopWatching();
    updateRate();
    deliver([](Listener& l) { l.itemEnded(); }, true);
    if (_prepared && _prepared->running) {
        postSettleRunOn(_prepared->entry);
    }
}

void MpvEngine::postSettleRunOn(std::int64_t entry) {
    _scheduler.post([weak = std::weak_ptr<Wakeup>(_wakeup), entry] {
        if (auto wakeup = weak.lock()) {
            wakeup->engine->settleRunOn(entry);
        }
    });
}

void MpvEngine::watch() {
    _commandAt = std::chrono::steady_clock::now();
    if (!_watchTimer) {
        _watchTicks = 0;
        _watchTimer = _scheduler.runEvery(kWatchInterval, [this] { watchTick(); });
    }
}

// Each read of mpv's state wakes its core. mpv pauses by itself at an item's end (keep-open), and
// a pause of the item before can outlast a load just given: those moments are read at the full
// rate, the middle of a track only now and then, in case of a pause nobody foresaw.
void MpvEngine::watchTick() {
    const bool nearChange = !_opened || !std::isfinite(_duration) ||
                            std::chrono::steady_clock::now() - _commandAt < kWatchAfterCommand ||
                            currentTime() > _duration - kWatchBeforeEnd;
    if (nearChange || ++_watchTicks % kQuietWatchTicks == 0) {
        checkPlayback();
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
    _audioOutput = output;
    // Never back to the server once away from it: the sound buffered with all of the volume
    // applied by mpv would then play too quiet until the buffer has run out.
    if (!output.empty() && output != "pulse") {
        _volumeAtServer = false;
    }
    applyVolume();
    if (_awaitingOutput && !output.empty()) {
        rebaseClock();
        _awaitingOutput = false;
        if (_active && _wantPlaying) {
            setPaused(false);
        }
    }
}

void MpvEngine::updateRate() {
    double rate = _active && _wantPlaying ? 1.0 : 0.0;
    if (rate == _rate) {
        return;
    }
    rebaseClock();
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
