/*
 * Takes the place of a real player in tests: each command changes plain state at once and most are
 * recorded, with the clock's time where timing matters. Nothing plays by itself, so the position
 * moves only by open, seek or the test's own hand. Rate changes from commands reach the listener
 * through the clock, while the event methods call it directly and need one set beforehand.
 */
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "base/ManualClock.h"
#include "player/MediaEngine.h"

namespace quorvi::test {

// A media engine whose events the test makes happen; rate changes are posted to the clock, as the
// engine contract wants listeners called from outside the engine's own members.
class FakeMediaEngine : public MediaEngine {
public:
    struct VolumeChange {
        Scheduler::Duration at;
        double volume;
    };
    struct FadeStep {
        Scheduler::Duration at;
        double level;
    };

    explicit FakeMediaEngine(ManualClock& clock) : _clock(clock) {}

    void setListener(Listener* listener) override { _listener = listener; }
    void open(const std::string& address) override {
        opened.push_back(address);
        position = 0;
        loaded.reset();
        // Without this, opening while already playing would find the rate at 1, and setRate would
        // return without telling the listener of the new item's start.
        _rate = 0;  // a fresh item
        setRate(1);
    }
    void play() override { setRate(1); }
    void pause() override {
        pausedAt.push_back(_clock.now());
        setRate(0);
    }
    double rate() const override { return _rate; }
    double volume() const override { return _volume; }
    void setVolume(double volume) override {
        _volume = std::clamp(volume, 0.0, 2.0);
        // Records the bounded value, not the one asked for: 2.5 is kept as 2.
        volumes.push_back({_clock.now(), _volume});
    }
    double fadeLevel() const override { return _fadeLevel; }
    void setFadeLevel(double level) override {
        _fadeLevel = std::clamp(level, 0.0, 1.0);
        fadeSteps.push_back({_clock.now(), _fadeLevel});
    }
    double currentTime() const override { return position; }
    std::optional<TimeRange> loadedRange() const override { return loaded; }
    void seek(double seconds) override {
        seeks.push_back(seconds);
        position = seconds;
    }
    void prepare(const std::string& address) override { prepared.push_back(address); }

    // Events, as the platform would deliver them on the main thread.
    void finishOpening(double duration) { _listener->itemOpened(duration); }
    // Sets the rate itself instead of through setRate, so the listener hears of the stop at once,
    // before the failure, and even if the rate was already 0.
    void failOpening() {
        _rate = 0;
        _listener->rateChanged(0);
        _listener->itemFailed();
    }
    void load(TimeRange range) {
        loaded = range;
        _listener->loadedRangeChanged();
    }
    // The rate is 0 before either call, so a listener that asks for it while handling the end sees
    // a stopped engine.
    void reachEnd() {
        _rate = 0;
        _listener->rateChanged(0);
        _listener->itemEnded();
    }

    std::vector<std::string> opened;
    std::vector<VolumeChange> volumes;
    std::vector<FadeStep> fadeSteps;
    std::vector<Scheduler::Duration> pausedAt;
    std::vector<double> seeks;
    std::vector<std::string> prepared;
    double position = 0;
    std::optional<TimeRange> loaded;

private:
    void setRate(double rate) {
        if (rate == _rate) {
            return;
        }
        _rate = rate;
        // The rate is captured by value, so a play followed by a pause reports 1 and then 0, not
        // the latest value twice. The engine must still exist when the clock runs this.
        _clock.post([this, rate] {
            if (_listener) {
                _listener->rateChanged(rate);
            }
        });
    }

    ManualClock& _clock;
    Listener* _listener = nullptr;
    double _rate = 0;
    double _volume = 1;
    double _fadeLevel = 1;
};

}  // namespace quorvi::test
