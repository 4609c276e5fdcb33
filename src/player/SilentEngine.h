#pragma once

#include <algorithm>
#include <memory>

#include "base/Scheduler.h"
#include "player/MediaEngine.h"

namespace quorvi {

// The engine the app falls back on when the real one cannot be set up: it plays nothing, and every
// track it is given fails as an unplayable stream would, so the rest of the app carries on.
class SilentEngine : public MediaEngine {
public:
    explicit SilentEngine(Scheduler& scheduler) : _scheduler(scheduler) {}

    void setListener(Listener* listener) override { _state->listener = listener; }
    void open(const std::string& address) override;
    void play() override {}
    void pause() override {}
    double rate() const override { return 0; }
    double volume() const override { return _volume; }
    void setVolume(double volume) override;
    double fadeLevel() const override { return _fadeLevel; }
    void setFadeLevel(double level) override { _fadeLevel = std::clamp(level, 0.0, 1.0); }
    double currentTime() const override { return 0; }
    std::optional<TimeRange> loadedRange() const override { return std::nullopt; }
    void seek(double) override {}

private:
    // Shared with the reports on their way, which must not outlive the engine's listener.
    struct State {
        Listener* listener = nullptr;
        unsigned opens = 0;
    };

    Scheduler& _scheduler;
    std::shared_ptr<State> _state = std::make_shared<State>();
    double _volume = 1;
    double _fadeLevel = 1;
};

}  // namespace quorvi
