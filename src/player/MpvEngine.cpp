// The media engine's creation and the listener's commands to it.
#include "player/MpvEngine.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "player/MpvLibrary.h"
#include "player/MpvNodes.h"
#include "player/StreamAddress.h"
#include "player/VolumeLevel.h"

namespace quorvi {

using namespace mpvnodes;

namespace {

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

bool MpvEngine::loadLibrary() {
    return loadMpvLibrary() != nullptr;
}

std::unique_ptr<MpvEngine> MpvEngine::create(Scheduler& scheduler, const Options& options) {
    // mpv refuses to start under a locale that writes numbers with a decimal comma. Set only when
    // it is not so already: the engine may be made long after the start, with other threads
    // running, and setting the locale races with their use of it.
    if (std::strcmp(std::setlocale(LC_NUMERIC, nullptr), "C") != 0) {
        std::setlocale(LC_NUMERIC, "C");
    }
    mpv_handle* handle = loadLibrary() ? mpv().create() : nullptr;
    if (!handle) {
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
        if (int error = mpv().set_option_string(handle, name, value.c_str()); error < 0) {
            log(std::string("Media player cannot be set up: ") + name + ": " +
                mpv().error_string(error));
            mpv().terminate_destroy(handle);
            return nullptr;
        }
    }
    if (int error = mpv().initialize(handle); error < 0) {
        log(std::string("Media player cannot be started: ") + mpv().error_string(error));
        mpv().terminate_destroy(handle);
        return nullptr;
    }
    observe(handle);
    return std::unique_ptr<MpvEngine>(new MpvEngine(scheduler, handle, options));
}

MpvEngine::MpvEngine(Scheduler& scheduler, mpv_handle* handle, const Options& options)
    : _scheduler(scheduler),
      _mpv(handle),
      _options(options),
      _wakeup(std::make_shared<Wakeup>(scheduler, this)),
      _volumeAtServer(soundServerExpected(options)) {
    mpv().set_wakeup_callback(_mpv, &Wakeup::fire, _wakeup.get());
    applyVolume();
}

MpvEngine::~MpvEngine() {
    cancelOpenTimer();
    cancelHeardTimer();
    stopWatching();
    // Once this returns no callback runs, and work already posted finds the Wakeup gone.
    mpv().set_wakeup_callback(_mpv, nullptr, nullptr);
    mpv().terminate_destroy(_mpv);
}

void MpvEngine::open(const std::string& address) {
    _clock.reset();
    _stalled = false;
    clockInputsChanged();
    cancelHeardTimer();
    if (_prepared && _prepared->address == address && adoptPrepared()) {
        return;
    }
    ++_generation;
    _entry = 0;
    _item = ItemState::opening;
    _clock.setLength(kUnknown);
    _loaded.reset();
    _address = address;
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

    _wantPlaying = true;
    // Load first, then unpause. Unpaused while the last item still stands at its end, mpv's
    // keep-open may pause it again before the load is carried out, and the new item would open
    // paused. Once loadfile has returned, the old item is on its way out and nothing pauses it.
    const char* load[] = {"loadfile", address.c_str(), "replace", nullptr};
    mpv_node result;
    if (int error = mpv().command_ret(_mpv, load, &result); error < 0) {
        fail(std::string("Stream cannot be played: ") + mpv().error_string(error));
        return;
    }
    if (auto id = number(member(result, "playlist_entry_id"))) {
        _entry = static_cast<std::int64_t>(*id);
    }
    mpv().free_node_contents(&result);
    // The first stream of an output not open yet waits for it, paused, to take the listener's
    // volume at the server before it sounds (audioOutputChanged).
    _awaitingOutput = _volumeAtServer && _audioOutput.empty();
    clockInputsChanged();
    setPaused(_awaitingOutput);
    _openTimer = _scheduler.runAfter(_options.openTimeout, [this] { openTimedOut(); });
    watch();
    // A fresh item starts at rate 0: its start of play is a change even if the last one played.
    _rate = 0;
    updateRate();
}

void MpvEngine::play() {
    if (_item == ItemState::runningOn) {
        // Paused as the item ran on into the next: on into it, its end still told when heard.
        _wantPlaying = true;
        setPaused(false);
        updateRate();
        if (!_heardTimer) {
            awaitRunOnHeard();
        }
        return;
    }
    if (_prepared && _prepared->state != Prepared::State::waiting) {
        reloadEnded(0);
    }
    if (!isLive(_item)) {
        return;
    }
    if (_item == ItemState::heldAtEnd) {
        _item = ItemState::open;
    }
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
    _volume = VolumeLevel(volume).level();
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
            if (mpv().set_property(_mpv, "ao-volume", MPV_FORMAT_DOUBLE, &stream) < 0) {
                _volumeAtServer = false;
                percent = _volume * _fadeLevel * 100;
            }
        }
    }
    mpv().set_property(_mpv, "volume", MPV_FORMAT_DOUBLE, &percent);
}

// Asked ten times a second while playing, so mpv is not read for it: each read wakes its core.
// The position is the last one mpv told (it tells one as it hands the server more sound), carried
// on by the clock while the item is heard.
double MpvEngine::currentTime() const {
    const auto now = std::chrono::steady_clock::now();
    // In a run into the next item, mpv tells the next one's position already: this one's clock
    // runs on to its end.
    if (_item != ItemState::runningOn) {
        if (!started()) {
            return 0;
        }
        double t = 0;
        if (!_clock.known() && mpv().get_property(_mpv, "time-pos", MPV_FORMAT_DOUBLE, &t) >= 0) {
            // Nothing told since the start or a seek: mpv's position now.
            _clock.told(t, now);
        }
    }
    return _clock.position(now);
}

std::optional<MediaEngine::TimeRange> MpvEngine::loadedRange() const {
    return started() ? _loaded : std::nullopt;
}

void MpvEngine::seek(double seconds) {
    if (!std::isfinite(seconds) || !wasOpened(_item)) {
        return;
    }
    _clock.reset();
    double to = std::max(seconds, 0.0);
    if (_item == ItemState::runningOn ||
        (_prepared && _prepared->state != Prepared::State::waiting)) {
        reloadEnded(to);
        return;
    }
    // An end still to be heard is not the end any more: where the jump lands plays on.
    cancelHeardTimer();
    if (_item == ItemState::heldAtEnd) {
        _item = ItemState::open;
    }
    _commandAt = std::chrono::steady_clock::now();
    // Until mpv is there, the position is where it was asked to go: read or told, mpv's own is
    // still the one before, and taken for news it would stand there.
    _clock.seekAsked(to, _commandAt);
    mpv().set_property(_mpv, "time-pos", MPV_FORMAT_DOUBLE, &to);
}

void MpvEngine::setPaused(bool paused) {
    int flag = paused ? 1 : 0;
    mpv().set_property(_mpv, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvEngine::updateRate() {
    double rate = isLive(_item) && _wantPlaying ? 1.0 : 0.0;
    if (rate == _rate) {
        return;
    }
    _rate = rate;
    clockInputsChanged();
    deliver([rate](Listener& l) { l.rateChanged(rate); }, false);
}

void MpvEngine::clockInputsChanged() {
    _clock.setRunning(_rate == 1 && !_stalled && !_awaitingOutput,
                      std::chrono::steady_clock::now());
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

void MpvEngine::later(std::function<void()> call) {
    _scheduler.post([weak = std::weak_ptr<Wakeup>(_wakeup), call = std::move(call)] {
        if (weak.lock()) {
            call();
        }
    });
}

}  // namespace quorvi
