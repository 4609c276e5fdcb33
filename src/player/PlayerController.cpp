#include "player/PlayerController.h"

#include <cmath>
#include <limits>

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
                                   Settings* settings)
    : _player(std::move(player)), _scheduler(scheduler), _settings(settings) {
    _player->setListener(this);
}

PlayerController::~PlayerController() {
    stopTimer();
    if (_fadeTimer) {
        _scheduler.cancel(_fadeTimer);
    }
    _player->setListener(nullptr);
}

void PlayerController::play(const std::string& address) {
    stopTimer();
    // A fade of the previous track must not lower and pause this one.
    cancelFade();
    _duration = kUnknown;
    _started = false;
    _player->setVolume(_settings->settings()->volume());
    _player->open(address);
    // The first buffering report of the new item: nothing is loaded yet.
    reportBuffering();
}

void PlayerController::play() {
    cancelFade();
    _player->play();
}

void PlayerController::pause() {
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
    if (_delegate) {
        _delegate->runtimeTrack(
            seconds, runtimeString(seconds, _duration, _settings->settings()->runTime()), false);
    }
    _player->seek(seconds);
}

void PlayerController::itemOpened(double duration) {
    startTrack(duration);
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
    // Not a start: nobody hears this track, so nothing may report it as playing.
    _started = true;
    stopTimer();
    if (_delegate) {
        _delegate->failedTrack();
    }
}

void PlayerController::startTrack(double duration) {
    _started = true;
    _duration = duration;
    if (_delegate) {
        _delegate->durationTrack(_duration);
    }
    // What loaded before the length was known can now be told as a fraction of it.
    reportBuffering();
    stopTimer();
    _timerObserverIndicator = _scheduler.runEvery(kPositionInterval, [this] { currentRuntime(); });
}

void PlayerController::rateChanged(double rate) {
    if (_delegate) {
        // Playing when the whole-number part of the rate is not zero.
        _delegate->isPlayerPlaying(std::abs(rate) >= 1);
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
    if (_delegate) {
        _delegate->runtimeTrack(t, runtimeString(t, _duration, _settings->settings()->runTime()),
                                scrobbleVerdict(t, _duration));
    }
}

void PlayerController::stopTimer() {
    if (_timerObserverIndicator) {
        _scheduler.cancel(_timerObserverIndicator);
        _timerObserverIndicator = 0;
    }
}

}  // namespace quorvi
