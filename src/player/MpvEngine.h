#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Scheduler.h"
#include "player/ItemState.h"
#include "player/MediaEngine.h"
#include "player/PositionClock.h"

struct mpv_handle;

namespace quorvi {

// The media engine over libmpv: audio only, one context for the engine's life, each stream loaded
// anew, except the prepared one: it waits in mpv's playlist after the current item, where mpv opens
// it once the current stream is fully read and runs into it at the end. mpv's events arrive on its
// own threads; the engine hands them to the main thread through the scheduler and calls its
// listener only there.
//
// Written by job: the listener's commands (MpvEngine.cpp), what mpv tells (MpvEvents.cpp), the end
// of an item and the run into the next (MpvEnding.cpp), the prepared stream (MpvPrepared.cpp).
class MpvEngine : public MediaEngine {
public:
    struct Options {
        // mpv's audio output driver; empty: PulseAudio's protocol where a server speaks it
        // (PipeWire does too), else the first that works.
        std::string audioOutput;
        std::string audioDevice;  // empty: the output's default device
        // With no usable audio device, play into a null output so playback still progresses
        // (the app takes BuildConfig::audioFallbackToNull).
        bool audioFallbackToNull = false;
        // A stream that has not opened by then fails, whether its server never answers or sends
        // too little to play; mpv itself would wait far longer, or for ever on a trickle.
        std::chrono::milliseconds openTimeout{std::chrono::seconds(20)};
    };

    // Null when mpv cannot be set up; the reason is logged. Sets the numeric locale to "C" first,
    // which mpv requires. The scheduler must outlive the engine.
    static std::unique_ptr<MpvEngine> create(Scheduler& scheduler, const Options& options);
    // Loads mpv's library, which is not loaded with the program (MpvLibrary.h), unless it is
    // loaded already; the first create() does it too. Takes tens of milliseconds, so callable from
    // any thread; a call made meanwhile waits for the same load. False when it cannot be loaded.
    static bool loadLibrary();
    ~MpvEngine() override;
    MpvEngine(const MpvEngine&) = delete;
    MpvEngine& operator=(const MpvEngine&) = delete;

    void setListener(Listener* listener) override { _listener = listener; }
    void open(const std::string& address) override;
    void play() override;
    void pause() override;
    double rate() const override { return _rate; }
    double volume() const override { return _volume; }
    void setVolume(double volume) override;
    double fadeLevel() const override { return _fadeLevel; }
    void setFadeLevel(double level) override;
    double currentTime() const override;
    std::optional<TimeRange> loadedRange() const override;
    void seek(double seconds) override;
    void prepare(const std::string& address) override;
    // The address prepared and not yet opened or given up; empty for none.
    std::string prepared() const { return _prepared ? _prepared->address : std::string(); }

private:
    struct Wakeup;

    MpvEngine(Scheduler& scheduler, mpv_handle* handle, const Options& options);

    // Whether mpv has started the current item: until then, what it tells is about the one
    // before.
    bool started() const { return _item != ItemState::none && _mpvEntry == _entry; }

    // What mpv tells (MpvEvents.cpp).
    static void observe(mpv_handle* handle);
    void drainEvents();
    void startFile(std::int64_t entry);
    void fileLoaded();
    void cacheChanged(std::optional<TimeRange> loaded);
    void positionTold(double seconds);
    void lengthTold(double seconds);
    // mpv has carried out the seek asked for: what it tells from now on is about the new place.
    void seekDone();
    void stallChanged(bool stalled);
    void audioOutputChanged(const std::string& output);

    // The end of an item (MpvEnding.cpp).
    void endFile(std::int64_t entry, int reason, int error);
    void fail(const std::string& why);
    void openTimedOut();
    void cancelOpenTimer();
    void checkPlayback();
    void endWhenHeard();
    void awaitRunOnHeard();
    void checkRunOnHeard();
    void cancelHeardTimer();
    // Tells the listener of the end, once: `after` is heldAtEnd or ended.
    void end(ItemState after);
    void watch();
    void watchTick();
    void stopWatching();

    // The prepared entry (MpvPrepared.cpp).
    bool adoptPrepared();
    void dropPrepared();
    void settleRunOn(std::int64_t entry);
    void reloadEnded(double seconds);
    std::optional<std::int64_t> playlistIndex(std::int64_t entry) const;
    // Stops mpv, which also empties its playlist.
    void stop();

    void updateRate();
    // Hands the clock whether the sound moves, after a change of what decides it.
    void clockInputsChanged();
    void applyVolume();
    void setPaused(bool paused);
    // Calls the listener from the main loop, in the order of these calls, unless the engine is
    // gone by then, or for a report about an item, unless another item was opened since.
    void deliver(std::function<void(Listener&)> report, bool aboutItem);
    // Runs the call from the main loop, unless the engine is gone by then.
    void later(std::function<void()> call);

    Scheduler& _scheduler;
    mpv_handle* _mpv;
    Options _options;
    std::shared_ptr<Wakeup> _wakeup;
    Listener* _listener = nullptr;

    // The current item: mpv's playlist entry, counted opens, and how far it got.
    std::int64_t _entry = 0;
    std::uint64_t _generation = 0;
    ItemState _item = ItemState::none;
    std::optional<TimeRange> _loaded;
    std::string _address;
    // The entry mpv started last (mpv counts them from 1).
    std::int64_t _mpvEntry = -1;

    // The stream expected next, waiting in mpv's playlist right after the current item.
    struct Prepared {
        enum class State {
            waiting,  // in the playlist, not reached
            running,  // mpv moved on into it before anyone opened it
            open,     // and opened it
        };
        std::string address;
        std::int64_t entry = 0;
        State state = State::waiting;
        double duration = 0;
    };
    std::optional<Prepared> _prepared;

    Scheduler::TimerId _openTimer = 0;
    // The end of the item is told when it is heard, not when the server has taken the last of it
    // (endWhenHeard, awaitRunOnHeard).
    Scheduler::TimerId _heardTimer = 0;
    std::chrono::steady_clock::time_point _runOnSince;
    Scheduler::TimerId _watchTimer = 0;
    unsigned _watchTicks = 0;
    std::chrono::steady_clock::time_point _commandAt;

    bool _wantPlaying = false;
    double _rate = 0;
    double _volume = 1;
    double _fadeLevel = 1;
    // The listener's volume up to the stream's loudness, and the fade, are the server stream's
    // (applyVolume). Set once mpv's audio output is open: its name.
    bool _volumeAtServer;
    std::string _audioOutput;
    // The current item waits, paused, for mpv's audio output to open.
    bool _awaitingOutput = false;
    // mpv waits for its cache to fill: the sound stands still.
    bool _stalled = false;
    bool _nullOutputLogged = false;

    // The position between mpv's reports; asked ten times a second, so not read from mpv.
    mutable PositionClock _clock;
};

}  // namespace quorvi
