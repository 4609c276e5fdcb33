#pragma once

#include <algorithm>
#include <cmath>

namespace quorvi {

// The listener's volume: 0 is silent, 1 the stream's own loudness, and it goes up to twice that.
// Every source of a volume (the slider, the wheel, the keys, the desktop's media controls, the
// stored setting) passes through this one type, so the range is spelled and kept in one place.
class VolumeLevel {
public:
    static constexpr double kSilent = 0.0;
    static constexpr double kOwnLoudness = 1.0;
    static constexpr double kLoudest = 2.0;
    // One step of the volume keys and the wheel.
    static constexpr double kStep = 0.1;

    constexpr VolumeLevel() = default;
    // Any number is taken: outside the range it is kept at the nearer end, and a number that is
    // none (NaN) is silence.
    explicit VolumeLevel(double level)
        : _level(std::isnan(level) ? kSilent : std::clamp(level, kSilent, kLoudest)) {}

    constexpr double level() const { return _level; }
    // Moved by `steps` steps (negative to lower it), within the range.
    VolumeLevel stepped(int steps) const { return VolumeLevel(_level + steps * kStep); }

    constexpr bool operator==(const VolumeLevel&) const = default;

private:
    double _level = kOwnLoudness;
};

}  // namespace quorvi
