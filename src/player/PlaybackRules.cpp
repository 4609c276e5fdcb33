/*
 * Small calculations on positions and lengths in seconds, without state: times as text, whether a
 * play counts, how much is loaded. Lengths that are not finite are allowed for.
 */
#include "player/PlaybackRules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace quorvi {

// Drops fractions and has no hours: 3725.9 gives "62:05". Negative times give "0:00".
std::string convertTime(double seconds) {
    if (!std::isfinite(seconds)) {
        return "--:--";
    }
    // Converting a double outside int32's range is undefined behaviour: clamp first.
    constexpr double kLast = std::numeric_limits<std::int32_t>::max();
    std::int32_t n = static_cast<std::int32_t>(std::clamp(seconds, 0.0, kLast));
    std::int32_t minutes = n / 60;
    std::int32_t rest = n - 60 * minutes;
    char text[24];
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(minutes), static_cast<int>(rest));
    return text;
}

std::string runtimeString(double position, double duration, bool remaining) {
    if (!remaining) {
        return convertTime(position);
    }
    // An unknown length makes this not finite, and the text is "--:--" without a minus.
    double left = duration - position;
    if (!std::isfinite(left)) {
        return convertTime(left);
    }
    return "-" + convertTime(std::max(left, 0.0));
}

// Of 200 seconds more than 100 must have passed, of 600 more than 240. A length that is not a
// number fails each comparison.
bool scrobbleVerdict(double position, double duration) {
    return duration > 30 && (position > 240 || position > duration / 2);
}

double bufferingFraction(const std::optional<MediaEngine::TimeRange>& loaded, double duration) {
    if (!loaded) {
        return 0;
    }
    // Measures the loaded span's end, so a gap before it counts too: 60 seconds from 30 on, of
    // 240, give 0.375.
    double fraction = (loaded->start + loaded->length) / duration;
    return std::isfinite(fraction) ? fraction : 0;
}

}  // namespace quorvi
