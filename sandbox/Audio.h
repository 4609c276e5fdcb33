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

// The library's tracks, WAV files, shortest first. Any "tone-<seconds>s.<wav|mp3|ogg>" from 1 s to
// kLongestTone is served too.
const std::vector<AudioFile>& audioFiles();
inline constexpr int kLongestTone = 600;

// Files that stand for broken streams: one answers 404, one answers 200 with bytes that are not
// audio, one answers 200 and then sends an MP3 a byte a second, so it never gets far enough to
// play.
inline constexpr const char* kMissingAudio = "missing.wav";
inline constexpr const char* kNotAudio = "not-audio.wav";
inline constexpr const char* kTricklingAudio = "trickling.mp3";

// Serves /audio/<name> with HTTP Range support; a track is generated at its first request and kept.
void registerAudio(httplib::Server& http);

}  // namespace quorvi::sandbox
