#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/RetryPauses.h"
#include "base/Scheduler.h"
#include "player/MediaEngine.h"
#include "player/PlaybackRules.h"
#include "player/PlayerDelegate.h"
#include "player/Shuffle.h"
#include "player/StreamProbe.h"

namespace quorvi {

class HttpClient;
class Settings;

// How a stream whose server does not answer is tried again.
struct StreamOutages {
    RetryPauses pauses;
    // How long the server has to answer the probe before it counts as down.
    std::chrono::milliseconds probeTimeout{std::chrono::seconds(5)};
};

// Plays one stream at a time and reports to its delegate: the length of each new track, the play
// state, the loaded fraction, the position every 0.1 s with its time string and scrobble verdict,
// and the end of a track. Pause fades out. Reads the settings volume, repeat and runTime at each
// use. The time string and the shuffle order it shares with others are convertTime
// (PlaybackRules.h) and generateShufflePlaylist (Shuffle.h). Everything runs on the main thread.
//
// Playing is reported once the item has opened: until then nothing is heard, whatever the engine's
// rate. A stream that fails is asked for its first byte (StreamProbe.h): a server that does not
// answer holds the track, which is tried again with growing pauses and plays on from where it
// was; an address that may have expired is reported for a fresh one; anything else fails the
// track. Without a web client every failure fails the track.
class PlayerController : private MediaEngine::Listener {
public:
    static constexpr Scheduler::Duration kPositionInterval{100};
    static constexpr Scheduler::Duration kFadeStepInterval{30};

    using Outages = StreamOutages;

    PlayerController(std::unique_ptr<MediaEngine> player, Scheduler& scheduler, Settings* settings,
                     std::shared_ptr<HttpClient> http = nullptr, Outages outages = {});
    ~PlayerController() override;
    PlayerController(const PlayerController&) = delete;
    PlayerController& operator=(const PlayerController&) = delete;

    // Not owned; null for none.
    void setDelegate(PlayerDelegate* delegate) { _delegate = delegate; }
    PlayerDelegate* delegate() const { return _delegate; }

    // Whether the player is playing, as play/pause decides it: the player runs at rate 1.
    bool isPlaying() const { return _player->rate() == 1.0; }
    // The media player, for its volume.
    MediaEngine& player() { return *_player; }
    const MediaEngine& player() const { return *_player; }
    // The current track's length in seconds; not a number while unknown.
    double duration() const { return _duration; }

    // Starts a new track at this address, from its beginning or `startAt` seconds into it.
    void play(const std::string& address, double startAt = 0);
    // Resumes the current track; starts a cued one.
    void play();
    // Makes a track ready without starting it, `position` seconds in, of the length VK lists (NaN
    // for none): where the listener left off. Its stream is opened ahead; play starts it there,
    // setRuntime moves the place, play(address) drops it.
    void cue(const std::string& address, double position, double length);
    bool cued() const { return _cued; }
    // Fades out, then pauses.
    void pause();
    // Jumps to a position the listener chose.
    void setRuntime(double seconds);
    // The stream expected to be played next, opened ahead where the engine can; empty for none.
    // Silent: the end of a track is still reported, and play(address) still decides.
    void prepare(const std::string& address) { _player->prepare(address); }
    // A fresh address of the current track, after addressExpired: it plays on from where the old
    // one was. Ignored unless a fresh address is awaited (the listener has not moved on since).
    void playFresh(const std::string& address);
    // Whether the current track is held, waiting for its server to answer.
    bool holding() const { return _holding; }

private:
    // MediaEngine::Listener
    void itemOpened(double duration) override;
    void lengthChanged(double duration) override;
    void itemFailed() override;
    void rateChanged(double rate) override;
    void loadedRangeChanged() override;
    void itemEnded() override;

    void startTrack(double duration);
    // An item opened (a new track's, or the same track's again): followed from now on.
    void followOpenedItem();
    // Opens the current track's address again (or its fresh one), to play on from where it was.
    void reopen();
    void tellPlaying(bool playing);
    // The stream failed: its server is asked why.
    void probe();
    void probed(StreamTrouble trouble);
    void hold();
    // Drops any hold, probe or wait for a fresh address: told when a hold ends.
    void endTrouble();
    void failTrack();
    void currentRuntime();
    void reportBuffering();
    void fadeStep();
    void cancelFade();
    void stopTimer();

    std::unique_ptr<MediaEngine> _player;
    Scheduler& _scheduler;
    Settings* _settings;
    PlayerDelegate* _delegate = nullptr;

    std::unique_ptr<StreamProbe> _probe;
    Outages _outages;

    double _duration = 0;
    // The current track's address, and the last position reported in it (for a cued track, where
    // it is to start).
    std::string _address;
    double _heardAt = 0;
    bool _cued = false;
    // Where the track started, when it was not at its beginning: a track resumed past the point
    // where it counts as heard was scrobbled before.
    double _startedAt = 0;
    // The current item has opened, and the current track did once (a reopened item is no new
    // track).
    bool _opened = false;
    bool _trackOpened = false;
    // What the delegate was last told of playing.
    bool _toldPlaying = false;
    // The current item failed and waits: for the probe, a retry or a fresh address. Play tries it
    // again at once.
    bool _stranded = false;
    bool _holding = false;
    bool _awaitingFresh = false;
    // The address is a fresh one, given after the old expired: expired again, the track fails.
    bool _fresh = false;
    // Answers of probes asked before the last change of track or hold are dropped.
    unsigned _probeToken = 0;
    int _retries = 0;
    Scheduler::TimerId _retryTimer = 0;
    // Whether the current track's length has been reported.
    bool _started = false;
    Scheduler::TimerId _timerObserverIndicator = 0;
    Scheduler::TimerId _fadeTimer = 0;
    int _fadeSteps = 0;
};

}  // namespace quorvi
