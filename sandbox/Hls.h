#pragma once

#include <string>
#include <vector>

namespace quorvi::sandbox {

// A tone cut for HTTP Live Streaming: a media playlist and its segments, each an MP3 file of
// whole frames, about two seconds long.
struct HlsTone {
    std::string playlist;               // the .m3u8 text; segments named seg-<i>.mp3 beside it
    std::vector<std::string> segments;  // the bytes of each
};

HlsTone hlsTone(int seconds);

// The MP3 frames in `bytes`, each whole, in order; anything that is not a frame is skipped.
std::vector<std::string> mp3Frames(const std::string& bytes);

}  // namespace quorvi::sandbox
