#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/Scheduler.h"
#include "player/MediaEngine.h"

namespace quorvi {

// A media engine that is made when it is first needed: at the first open, or ahead of it once
// getReady() has been asked. Until then nothing of the real engine exists, so a Quorvi that sits
// without playing carries neither its library nor its threads. What the player sets before then
// (listener, volume) is handed on when the engine is made; what it asks is answered as an engine
// without an item answers. With a preload, a first open does not wait for it on the main thread:
// the item is opened once the engine is made, paused if a pause came meanwhile.
class DeferredEngine : public MediaEngine {
public:
    // Makes the real engine, on the main thread. Never null: a silent engine stands in for one
    // that cannot be made.
    using Make = std::function<std::unique_ptr<MediaEngine>()>;
    // Whatever makes `make` quick and may run on another thread (loading the engine's library).
    using Preload = std::function<void()>;

    // The scheduler must outlive the engine.
    DeferredEngine(Scheduler& scheduler, Make make, Preload preload = {});
    ~DeferredEngine() override;
    DeferredEngine(const DeferredEngine&) = delete;
    DeferredEngine& operator=(const DeferredEngine&) = delete;

    // Whether the real engine has been made.
    bool made() const { return _engine != nullptr; }
    // The real engine once made, else null.
    MediaEngine* madeEngine() const { return _engine.get(); }
    // The stream asked to be opened ahead, handed on when the engine is made.
    const std::string& preparedAddress() const { return _prepared; }

    // Runs the preload on another thread, then makes the engine on the main thread. Once only.
    void getReady() override;
    void setListener(Listener* listener) override;
    void open(const std::string& address) override;
    void play() override;
    void pause() override;
    double rate() const override;
    double volume() const override;
    void setVolume(double volume) override;
    double fadeLevel() const override;
    void setFadeLevel(double level) override;
    double currentTime() const override;
    std::optional<TimeRange> loadedRange() const override;
    void seek(double seconds) override;
    void prepare(const std::string& address) override;

private:
    // The real engine, made now if it is not yet.
    MediaEngine& engine();

    Scheduler& _scheduler;
    Make _make;
    Preload _preload;
    std::unique_ptr<MediaEngine> _engine;
    Listener* _listener = nullptr;
    double _volume = 1;
    std::string _prepared;
    // The item asked to be opened before the engine was made, and whether a pause came since.
    std::optional<std::string> _waitingOpen;
    bool _pauseWhenMade = false;
    std::thread _preloading;
    // What the preload's report back to the main thread finds once the engine is gone: nothing.
    std::shared_ptr<DeferredEngine*> _self = std::make_shared<DeferredEngine*>(this);
};

}  // namespace quorvi
