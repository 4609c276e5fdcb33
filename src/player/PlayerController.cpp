#include "player/PlayerController.h"

#include <cmath>
#include <limits>

#include "base/Log.h"
#include "settings/Settings.h"

namespace quorvi {
namespace {

// The fade pauses once the volume heard is down to this. The stored volume is a float, so 0.1
// stored is a hair above 0.1 as a double: the tolerance keeps rounding from adding a step.
constexpr double kFadeFloor = 0.1 + 1e-6;
// Each step lowers the sound by this share of the volume.
constexpr double kFadeShare = 0.1;
// A fade never needs more steps than this (2.0 down in 0.2 steps).
constexpr int kFadeMaxSteps = 10;

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

}  // namespace

PlayerController::PlayerController(std::unique_ptr<MediaEngine> player, Scheduler& scheduler,
                                   Settings* settings, std::shared_ptr<HttpClient> http,
                                   Outages outages)
    : _player(std::move(player)), _scheduler(scheduler), _settings(settings), _outages(outages) {
    if (http) {
        _probe = std::make_unique<StreamProbe>(std::move(http), scheduler, outages.probeTimeout);
    }
    _player->setListener(this);
}

PlayerController::~PlayerController() {
    stopTimer();
    if (_retryTimer) {
        _scheduler.cancel(_retryTimer);
    }
    if (_fadeTimer) {
        _scheduler.cancel(_fadeTimer);
    }
    _player->setListener(nullptr);
}

void PlayerController::play(const std::string& address, double startAt) {
    stopTimer();
    // A fade of the previous track must not lower and pause this one.
    cancelFade();
    endTrouble();
    _duration = kUnknown;
    _started = false;
    _address = address;
    _heardAt = startAt;
    _startedAt = startAt;
    _cued = false;
    _trackOpened = false;
    _fresh = false;
    _opened = false;
    // Nothing is heard of the new track until it opens.
    tellPlaying(false);
    _player->setVolume(_settings->settings()->volume());
    _player->open(address);
    // The first buffering report of the new item: nothing is loaded yet.
    reportBuffering();
}

void PlayerController::play() {
    if (_cued) {
        play(_address, _heardAt);
        return;
    }
    cancelFade();
    // A track waiting on its server is tried again now.
    if (_stranded) {
        endTrouble();
        reopen();
        return;
    }
    _player->play();
}

void PlayerController::cue(const std::string& address, double position, double length) {
    _cued = true;
    _address = address;
    _heardAt = position;
    _duration = length;
    _player->prepare(address);
    if (_delegate) {
        _delegate->runtimeTrack(
            position, runtimeString(position, _duration, _settings->settings()->runTime()), false);
    }
}

void PlayerController::playFresh(const std::string& address) {
    if (!_awaitingFresh) {
        return;
    }
    endTrouble();
    _address = address;
    _fresh = true;
    reopen();
}

void PlayerController::reopen() {
    stopTimer();
    _opened = false;
    _player->setVolume(_settings->settings()->volume());
    _player->open(_address);
}

void PlayerController::pause() {
    // The listener's pause ends a hold: nothing is tried again until play asks.
    if (_stranded) {
        endTrouble();
        _stranded = true;
        _player->pause();
        return;
    }
    // A second pause while fading leaves the fade under way as it is.
    if (_fadeTimer) {
        return;
    }
    _fadeSteps = 0;
    fadeStep();
}

// The fade goes through the engine's fade level, not its volume, so that each step is heard when it
// is taken and the sound kept while paused stays at full level for the resume.
void PlayerController::fadeStep() {
    _fadeTimer = 0;
    double level = _player->fadeLevel();
    if (_player->volume() * level > kFadeFloor && _fadeSteps < kFadeMaxSteps) {
        ++_fadeSteps;
        _player->setFadeLevel(level - kFadeShare);
        _fadeTimer = _scheduler.runAfter(kFadeStepInterval, [this] { fadeStep(); });
        return;
    }
    _player->pause();
    _player->setFadeLevel(1);
    _player->setVolume(_settings->settings()->volume());
}

void PlayerController::cancelFade() {
    if (!_fadeTimer) {
        return;
    }
    _scheduler.cancel(_fadeTimer);
    _fadeTimer = 0;
    _player->setFadeLevel(1);
    _player->setVolume(_settings->settings()->volume());
}

void PlayerController::setRuntime(double seconds) {
    _heardAt = seconds;
    if (_delegate) {
        _delegate->runtimeTrack(
            seconds, runtimeString(seconds, _duration, _settings->settings()->runTime()), false);
    }
    if (!_cued) {
        _player->seek(seconds);
    }
}

void PlayerController::itemOpened(double duration) {
    _opened = true;
    if (!_trackOpened) {
        _trackOpened = true;
        // A resumed track goes on where it was left (also when its fresh address opened).
        if (_heardAt > 0) {
            _player->seek(_heardAt);
        }
        startTrack(duration);
        return;
    }
    // The same track again, after its stream failed: on from where it was, no new start.
    _duration = duration;
    if (_heardAt > 0) {
        _player->seek(_heardAt);
    }
    followOpenedItem();
}

// The scrobble's verdict and the time display go by the better length from now on.
void PlayerController::lengthChanged(double duration) {
    _duration = duration;
    if (_delegate) {
        _delegate->lengthRefined(duration);
    }
    reportBuffering();
}

void PlayerController::itemFailed() {
    stopTimer();
    _opened = false;
    tellPlaying(false);
    if (!_probe) {
        failTrack();
        return;
    }
    _stranded = true;
    probe();
}

void PlayerController::failTrack() {
    // Not a start: nobody hears this track, so nothing may report it as playing.
    _started = true;
    if (_delegate) {
        _delegate->failedTrack();
    }
}

void PlayerController::probe() {
    const unsigned token = ++_probeToken;
    _probe->ask(_address, [this, token](StreamTrouble trouble) {
        if (token == _probeToken) {
            probed(trouble);
        }
    });
}

void PlayerController::probed(StreamTrouble trouble) {
    if (trouble == StreamTrouble::down) {
        hold();
        return;
    }
    const bool held = _holding;
    endTrouble();
    if (trouble == StreamTrouble::expired && !_fresh) {
        log("Stream address expired: a fresh one is asked for");
        _stranded = true;
        _awaitingFresh = true;
        if (_delegate) {
            _delegate->addressExpired();
        }
        return;
    }
    // Back after a hold: the stream is tried once more, and a failure then is judged anew.
    if (held && trouble == StreamTrouble::broken) {
        reopen();
        return;
    }
    failTrack();
}

void PlayerController::hold() {
    if (!_holding) {
        _holding = true;
        _retries = 0;
        if (_delegate) {
            _delegate->streamUnreachable(true);
        }
    }
    const auto pause = _outages.pauses.before(_retries++);
    _retryTimer = _scheduler.runAfter(pause, [this] {
        _retryTimer = 0;
        probe();
    });
}

void PlayerController::endTrouble() {
    ++_probeToken;
    if (_retryTimer) {
        _scheduler.cancel(_retryTimer);
        _retryTimer = 0;
    }
    _stranded = false;
    _awaitingFresh = false;
    if (_holding) {
        _holding = false;
        if (_delegate) {
            _delegate->streamUnreachable(false);
        }
    }
}

void PlayerController::startTrack(double duration) {
    _started = true;
    _duration = duration;
    if (_delegate) {
        _delegate->durationTrack(_duration);
    }
    followOpenedItem();
}

// What loaded before the length was known can now be told as a fraction of it; the position is
// reported from now on, and playing once the item is heard.
void PlayerController::followOpenedItem() {
    reportBuffering();
    stopTimer();
    _timerObserverIndicator = _scheduler.runEvery(kPositionInterval, [this] { currentRuntime(); });
    tellPlaying(std::abs(_player->rate()) >= 1);
}

void PlayerController::rateChanged(double rate) {
    // Playing when the whole-number part of the rate is not zero; an item still opening is not
    // heard yet, and is told playing when it opens.
    const bool playing = std::abs(rate) >= 1;
    if (playing && !_opened) {
        return;
    }
    tellPlaying(playing);
}

void PlayerController::tellPlaying(bool playing) {
    if (playing == _toldPlaying) {
        return;
    }
    _toldPlaying = playing;
    if (_delegate) {
        _delegate->isPlayerPlaying(playing);
    }
}

void PlayerController::loadedRangeChanged() {
    reportBuffering();
}

void PlayerController::reportBuffering() {
    if (_delegate) {
        _delegate->bufferingTrack(bufferingFraction(_player->loadedRange(), _duration));
    }
}

void PlayerController::itemEnded() {
    if (_settings->settings()->repeat()) {
        // The same item again, not a new track: no new length report.
        _player->seek(0);
        _player->play();
        if (_delegate) {
            _delegate->repeatedTrack();
        }
        return;
    }
    // A pause under way is the listener's: the track that follows comes paused. Started, it has
    // cancelled the fade.
    const bool pausing = _fadeTimer != 0;
    if (_delegate) {
        _delegate->nextTrack();
    }
    if (pausing && !_fadeTimer) {
        _player->pause();
    }
}

void PlayerController::currentRuntime() {
    double t = _player->currentTime();
    _heardAt = t;
    if (_delegate) {
        _delegate->runtimeTrack(t, runtimeString(t, _duration, _settings->settings()->runTime()),
                                scrobbleVerdict(t, _duration) &&
                                    !(_startedAt > 0 && scrobbleVerdict(_startedAt, _duration)));
    }
}

void PlayerController::stopTimer() {
    if (_timerObserverIndicator) {
        _scheduler.cancel(_timerObserverIndicator);
        _timerObserverIndicator = 0;
    }
}

}  // namespace quorvi
