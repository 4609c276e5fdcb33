#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Scheduler.h"
#include "player/MediaEngine.h"

struct mpv_handle;

namespace quorvi {

// The media engine over libmpv: audio only, one context for the engine's life, each stream loaded
// anew. mpv's events arrive on its own threads; the engine hands them to the main thread through
// the scheduler and calls its listener only there.
class MpvEngine : public MediaEngine {
public:
    struct Options {
        std::string audioOutput;  // mpv's audio output driver; empty: the system's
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
    // Loads mpv's library, which is not loaded with the program (MpvLibrary.cpp), unless it is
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
    double currentTime() const override;
    std::optional<TimeRange> loadedRange() const override;
    void seek(double seconds) override;

private:
    struct Wakeup;

    MpvEngine(Scheduler& scheduler, mpv_handle* mpv, const Options& options);

    void drainEvents();
    void startFile(std::int64_t entry);
    void fileLoaded();
    void endFile(std::int64_t entry, int reason, int error);
    void cacheChanged(std::optional<TimeRange> loaded);
    void audioOutputChanged(const std::string& output);

    void fail(const std::string& why);
    void openTimedOut();
    void cancelOpenTimer();
    void checkPlayback();
    void end();
    void watch();
    void stopWatching();
    void updateRate();
    // Calls the listener from the main loop, in the order of these calls, unless the engine is
    // gone by then, or for a report about an item, unless another item was opened since.
    void deliver(std::function<void(Listener&)> report, bool aboutItem);

    Scheduler& _scheduler;
    mpv_handle* _mpv;
    Options _options;
    std::shared_ptr<Wakeup> _wakeup;
    Listener* _listener = nullptr;

    // The current item: mpv's playlist entry, counted opens, and how far it got.
    std::int64_t _entry = 0;
    std::uint64_t _generation = 0;
    bool _active = false;  // opening or open, not failed or ended with an error
    bool _started = false;
    bool _opened = false;
    double _duration = 0;
    std::optional<TimeRange> _loaded;

    Scheduler::TimerId _openTimer = 0;
    Scheduler::TimerId _watchTimer = 0;

    bool _wantPlaying = false;
    double _rate = 0;
    double _volume = 1;
    bool _nullOutputLogged = false;
};

}  // namespace quorvi
