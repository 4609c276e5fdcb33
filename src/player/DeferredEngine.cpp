#include "player/DeferredEngine.h"

#include <utility>

#include "player/VolumeLevel.h"

namespace quorvi {

DeferredEngine::DeferredEngine(Scheduler& scheduler, Make make, Preload preload)
    : _scheduler(scheduler), _make(std::move(make)), _preload(std::move(preload)) {}

DeferredEngine::~DeferredEngine() {
    // A preload cannot be stopped halfway (it is loading a library); quitting waits for it.
    if (_preloading.joinable()) {
        _preloading.join();
    }
}

MediaEngine& DeferredEngine::engine() {
    if (!_engine) {
        _engine = _make();
        _engine->setListener(_listener);
        _engine->setVolume(_volume);
        // The item first: opening one replaces what was opened ahead.
        if (_waitingOpen) {
            _engine->open(*std::exchange(_waitingOpen, std::nullopt));
            if (std::exchange(_pauseWhenMade, false)) {
                _engine->pause();
            }
        }
        if (!_prepared.empty()) {
            _engine->prepare(_prepared);
        }
    }
    return *_engine;
}

void DeferredEngine::getReady() {
    if (_engine || _preloading.joinable()) {
        return;
    }
    std::weak_ptr<DeferredEngine*> self = _self;
    _preloading = std::thread([preload = _preload, &scheduler = _scheduler, self] {
        if (preload) {
            preload();
        }
        scheduler.post([self] {
            if (auto engine = self.lock()) {
                (*engine)->engine();
            }
        });
    });
}

void DeferredEngine::setListener(Listener* listener) {
    _listener = listener;
    if (_engine) {
        _engine->setListener(listener);
    }
}

void DeferredEngine::open(const std::string& address) {
    // Loading the engine's library takes a moment the window must not wait: the item waits
    // instead.
    if (!_engine && _preload) {
        _waitingOpen = address;
        _pauseWhenMade = false;
        getReady();
        return;
    }
    engine().open(address);
}

void DeferredEngine::play() {
    // Without an engine there is no item to play on, but for one waiting to be opened.
    if (_engine) {
        _engine->play();
    }
    _pauseWhenMade = false;
}

void DeferredEngine::pause() {
    if (_engine) {
        _engine->pause();
    } else if (_waitingOpen) {
        _pauseWhenMade = true;
    }
}

double DeferredEngine::rate() const {
    return _engine ? _engine->rate() : 0;
}

double DeferredEngine::volume() const {
    return _engine ? _engine->volume() : _volume;
}

void DeferredEngine::setVolume(double volume) {
    // As the engines keep it, a value that is not a number included.
    _volume = VolumeLevel(volume).level();
    if (_engine) {
        _engine->setVolume(volume);
    }
}

double DeferredEngine::currentTime() const {
    return _engine ? _engine->currentTime() : 0;
}

std::optional<MediaEngine::TimeRange> DeferredEngine::loadedRange() const {
    return _engine ? _engine->loadedRange() : std::nullopt;
}

void DeferredEngine::seek(double seconds) {
    if (_engine) {
        _engine->seek(seconds);
    }
}

double DeferredEngine::fadeLevel() const {
    return _engine ? _engine->fadeLevel() : 1;
}

void DeferredEngine::setFadeLevel(double level) {
    // Without an engine nothing sounds: there is nothing to fade.
    if (_engine) {
        _engine->setFadeLevel(level);
    }
}

void DeferredEngine::prepare(const std::string& address) {
    // Kept for the engine to come: making one now would undo the point of waiting.
    _prepared = address;
    if (_engine) {
        _engine->prepare(address);
    }
}

}  // namespace quorvi
