#pragma once

#include <string>

namespace quorvi::sandbox {

// Mono 16-bit PCM at a low rate: enough for a player to decode and seek, small to serve.
constexpr int kToneSampleRate = 8000;

// A WAV file holding `seconds` of a simple tune (a rising and falling run of notes, one every
// half second), so a listener can hear where in the track playback is.
std::string toneWav(int seconds);

}  // namespace quorvi::sandbox
