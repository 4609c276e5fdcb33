#pragma once

#include <string>

namespace quorvi::sandbox {

// How an MP3 tone is laid out.
enum class Mp3Framing {
    // An Info frame first, telling decoders the exact length: a file to serve whole.
    withLengthTag,
    // No Info frame and no frame borrowing bits from the one before: a run of frames that can be
    // cut anywhere between frames, as segments of a stream are.
    selfContained,
};

// toneSamples(seconds) compressed as the services' own streams are: an MP3 file (constant bit
// rate) and an Ogg Vorbis file.
std::string toneMp3(int seconds, Mp3Framing framing = Mp3Framing::withLengthTag);
std::string toneOgg(int seconds);

}  // namespace quorvi::sandbox
