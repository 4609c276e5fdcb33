#include "player/SilentEngine.h"

#include <algorithm>

namespace quorvi {

void SilentEngine::open(const std::string&) {
    const unsigned opened = ++_state->opens;
    // Reported from the main loop, never from inside the call; a later open supersedes it, and
    // nothing is reported once the engine is gone.
    _scheduler.post([weak = std::weak_ptr<State>(_state), opened] {
        std::shared_ptr<State> state = weak.lock();
        if (state && state->listener && opened == state->opens) {
            state->listener->itemFailed();
        }
    });
}

void SilentEngine::setVolume(double volume) {
    _volume = std::clamp(volume, 0.0, 2.0);
}

}  // namespace quorvi
