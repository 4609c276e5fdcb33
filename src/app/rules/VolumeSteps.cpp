/*
 * Adds a step to a volume and clamps the rounded float: 1.95 plus 0.1 returns 2.
 */
#include "app/rules/VolumeSteps.h"

namespace quorvi {

float steppedVolume(float stored, double step) {
    const auto moved = static_cast<float>(static_cast<double>(stored) + step);
    if (moved < kMinVolume) {
        return kMinVolume;
    }
    if (moved > kMaxVolume) {
        return kMaxVolume;
    }
    return moved;
}

}  // namespace quorvi
