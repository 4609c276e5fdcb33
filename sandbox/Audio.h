#pragma once

#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace quorvi::sandbox {

class SandboxServer;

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

// Streams as some servers send them, paths under the streams' root: an Ogg file served without
// byte ranges (so a player cannot look at its end for the length), and a track as HLS, a playlist
// of MP3 segments.
inline constexpr const char* kUnrangedOgg = "/unranged/tone-10s.ogg";
inline constexpr int kHlsSeconds = 12;
inline constexpr const char* kHlsPlaylist = "/hls/tone-12s/index.m3u8";

// Serves the streams: /audio/<name> with HTTP Range support (a track is generated at its first
// request and kept), /unranged/<name> without, and /hls/tone-<seconds>s/. Each stream is held,
// refused or expired as the sandbox's switches say.
void registerAudio(httplib::Server& http, SandboxServer& sandbox);

}  // namespace quorvi::sandbox
