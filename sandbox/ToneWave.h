#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvi::sandbox {

// Mono 16-bit PCM at a low rate: enough for a player to decode and seek, small to serve.
constexpr int kToneSampleRate = 8000;

// `seconds` of a simple tune (a rising and falling run of notes, one every half second) as samples
// at kToneSampleRate, so a listener can hear where in the track playback is.
std::vector<std::int16_t> toneSamples(int seconds);

// A WAV file holding toneSamples(seconds).
std::string toneWav(int seconds);

}  // namespace quorvi::sandbox
