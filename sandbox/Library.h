#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sandbox/SandboxState.h"

namespace quorvi::sandbox {

// Fills the listener's list and the search catalogue with tracks whose streams are served by the
// sandbox at `streamsUrl`: every generated length, plus one missing stream and one that is not
// audio. With a `size` above 0 the listener's list is instead that many tracks, each with its own
// id, artist and title, cycling through the generated lengths.
void seedLibrary(SandboxData& data, const std::string& streamsUrl, std::size_t size = 0);

// Tracks that only some switches put in the list, first, as a newly added track stands.
enum class OddTrack {
    oggWithoutRanges,  // "Ten Seconds, No Ranges": a 10 s Ogg served without byte ranges
    hls,               // "Twelve Seconds in Pieces": a 12 s track served as HLS
};
void showOddTrack(SandboxData& data, const std::string& streamsUrl, OddTrack track, bool shown);

// The track with its stream address made to expire at `expiresAt` (seconds since the epoch), as
// VK signs the addresses it hands out.
nlohmann::json withExpiry(nlohmann::json track, std::int64_t expiresAt);

}  // namespace quorvi::sandbox
