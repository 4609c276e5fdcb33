#pragma once

#include <optional>
#include <string>

#include "player/MediaEngine.h"

namespace quorvi {

// The small rules of playback, as pure functions.

// Minutes, a colon and seconds with at least two digits ("1:01"); no hour field, so 3600 s is
// "60:00". Fractions are cut off, a time before the start shows as "0:00", times past the 32-bit
// range as that range's end, and a time that is not a finite number (an unknown length) as "--:--".
std::string convertTime(double seconds);

// The time display at position t of a track of this length: the elapsed time, or with remaining
// on, the time left behind a minus sign ("-2:15"). Past the end, the time left is "-0:00"; with an
// unknown length it is "--:--".
std::string runtimeString(double position, double duration, bool remaining);

// Whether a track of this length has been heard long enough at position t to be scrobbled: longer
// than 30 s, and past 240 s or past half its length. Never for an unknown length.
bool scrobbleVerdict(double position, double duration);

// The loaded fraction of a track of this length: the end of the first loaded span over the length,
// not clamped to 1; 0 with nothing loaded or an unknown length.
double bufferingFraction(const std::optional<MediaEngine::TimeRange>& loaded, double duration);

}  // namespace quorvi
