#pragma once

#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace quorvi::sandbox {

// One generated track served under /audio/.
struct AudioFile {
    std::string name;  // file name under /audio/
    int seconds;
};

// Every generated track, shortest first.
const std::vector<AudioFile>& audioFiles();

// Files that stand for broken streams: one answers 404, one answers 200 with bytes that are not
// audio.
inline constexpr const char* kMissingAudio = "missing.wav";
inline constexpr const char* kNotAudio = "not-audio.wav";

// Serves /audio/<name> with HTTP Range support; a track is generated at its first request and kept.
void registerAudio(httplib::Server& http);

}  // namespace quorvi::sandbox
