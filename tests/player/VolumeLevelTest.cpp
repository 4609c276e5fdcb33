/*
 * Checks that a volume level stays between kSilent and kLoudest whatever number it is made from,
 * and that steps of 0.1 stop at those ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "player/VolumeLevel.h"

namespace quorvi {
namespace {

TEST(VolumeLevel, StepsWithinTheRange) {
    // The stored volume is a float; a step is taken in double precision and stored back.
    struct Case {
        float from;
        int steps;
        float to;
    };
    // One step up from 1.93 would be 2.03 and is held at 2.0; 25 steps from 1.0 would be 3.5.
    const Case cases[] = {
        {0.0f, -1, 0.0f},  {2.0f, 1, 2.0f}, {1.93f, -1, 1.83f}, {1.93f, 1, 2.0f},
        {0.05f, -1, 0.0f}, {0.0f, 1, 0.1f}, {1.0f, 1, 1.1f},    {1.0f, 25, 2.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(static_cast<float>(VolumeLevel(c.from).stepped(c.steps).level()), c.to)
            << c.from << " " << c.steps;
    }
}

TEST(VolumeLevel, AnyNumberIsKeptWithinTheRange) {
    // NaN compares false with every number, so limits built on comparisons alone can let it
    // through; here it must become silence.
    const std::pair<double, double> cases[] = {
        {0.5, 0.5},
        {-0.1, VolumeLevel::kSilent},
        {2.5, VolumeLevel::kLoudest},
        {std::numeric_limits<double>::infinity(), VolumeLevel::kLoudest},
        {-std::numeric_limits<double>::infinity(), VolumeLevel::kSilent},
        {std::nan(""), VolumeLevel::kSilent},
    };
    for (const auto& [given, kept] : cases) {
        EXPECT_EQ(VolumeLevel(given).level(), kept) << given;
    }
    EXPECT_EQ(VolumeLevel().level(), VolumeLevel::kOwnLoudness);
}

}  // namespace
}  // namespace quorvi
