#include "player/ItemEnd.h"

#include <algorithm>
#include <cmath>

namespace quorvi::itemend {

Outcome afterMpvEnd(MpvEnd why, ItemState state, bool prepared) {
    if (!isLive(state)) {
        return Outcome::none;  // an earlier item making way for this one
    }
    switch (why) {
        case MpvEnd::error:
        case MpvEnd::redirect:
            return Outcome::fail;
        case MpvEnd::endOfFile:
            if (state == ItemState::opening) {
                return Outcome::fail;  // no audio in it
            }
            // Held at its end and then run on into a stream prepared since: its end is told.
            if (prepared && !endTold(state)) {
                return Outcome::runOn;
            }
            return Outcome::end;
        case MpvEnd::replaced:
            break;
    }
    return Outcome::none;
}

double unheardSeconds(std::optional<double> position, double length) {
    if (!position || !std::isfinite(length)) {
        return 0;
    }
    return std::min(length - *position, kMostUnheard);
}

bool runOnHeard(bool prepared, std::optional<double> nextPosition,
                std::chrono::steady_clock::duration waited) {
    const bool heard = !prepared || (nextPosition && *nextPosition >= 0);
    return heard || waited > std::chrono::duration<double>(kMostUnheard);
}

}  // namespace quorvi::itemend
