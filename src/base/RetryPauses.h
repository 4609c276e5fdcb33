#pragma once

#include <algorithm>
#include <chrono>

namespace quorvi {

// The pauses between tries of something that failed for want of the network or a server: the
// first try again after `first`, each pause after that twice the one before, none longer than
// `most`. Tests and walks set short ones.
struct RetryPauses {
    std::chrono::milliseconds first{std::chrono::seconds(2)};
    std::chrono::milliseconds most{std::chrono::seconds(60)};

    // The pause before the `attempt`th try again (from 0).
    std::chrono::milliseconds before(int attempt) const {
        std::chrono::milliseconds pause = first;
        for (int i = 0; i < attempt && pause < most; ++i) {
            pause *= 2;
        }
        return std::min(pause, most);
    }
};

}  // namespace quorvi
