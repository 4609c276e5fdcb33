#pragma once

#include <algorithm>
#include <chrono>

namespace quorvi {

// The pauses between tries of something that failed for want of the network or a server: the
// first try again after `first`, each pause after that twice the one before, none longer than
// `most`. Tests and walks set short ones.
struct RetryPauses {
    std::chrono::milliseconds first{2000};
    std::chrono::milliseconds most{60000};

    // The pause after one of `previous` (zero: none yet).
    std::chrono::milliseconds after(std::chrono::milliseconds previous) const {
        if (previous <= std::chrono::milliseconds::zero()) {
            return std::min(first, most);
        }
        return std::min(previous * 2, most);
    }
};

}  // namespace quorvi
