#pragma once

#include <memory>
#include <string>

#include "base/Scheduler.h"
#include "player/MediaEngine.h"
#include "player/PlaybackRules.h"
#include "player/PlayerDelegate.h"
#include "player/Shuffle.h"

namespace quorvi {

class Settings;

// Plays one stream at a time and reports to its delegate: the length of each new track, the play
// state, the loaded fraction, the position every 0.1 s with its time string and scrobble verdict,
// and the end of a track. Pause fades out. Reads the settings volume, repeat and runTime at each
// use. The time string and the shuffle order it shares with others are convertTime
// (PlaybackRules.h) and generateShufflePlaylist (Shuffle.h). Everything runs on the main thread.
class PlayerController : private MediaEngine::Listener {
public:
    static constexpr Scheduler::Duration kPositionInterval{100};
    static constexpr Scheduler::Duration kFadeStepInterval{30};

    PlayerController(std::unique_ptr<MediaEngine> player, Scheduler& scheduler, Settings* settings);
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

    // Starts a new track from the beginning of the stream at this address.
    void play(const std::string& address);
    // Resumes the current track.
    void play();
    // Fades out, then pauses.
    void pause();
    // Jumps to a position the listener chose.
    void setRuntime(double seconds);
    // The stream expected to be played next, opened ahead where the engine can; empty for none.
    // Silent: the end of a track is still reported, and play(address) still decides.
    void prepare(const std::string& address) { _player->prepare(address); }

private:
    // MediaEngine::Listener
    void itemOpened(double duration) override;
    void lengthChanged(double duration) override;
    void itemFailed() override;
    void rateChanged(double rate) override;
    void loadedRangeChanged() override;
    void itemEnded() override;

    void startTrack(double duration);
    void currentRuntime();
    void reportBuffering();
    void fadeStep();
    void cancelFade();
    void stopTimer();

    std::unique_ptr<MediaEngine> _player;
    Scheduler& _scheduler;
    Settings* _settings;
    PlayerDelegate* _delegate = nullptr;

    double _duration = 0;
    // Whether the current track's length has been reported.
    bool _started = false;
    Scheduler::TimerId _timerObserverIndicator = 0;
    Scheduler::TimerId _fadeTimer = 0;
    int _fadeSteps = 0;
};

}  // namespace quorvi
