#pragma once

#include <string>

namespace quorvi::sandbox {

// toneSamples(seconds) compressed as the services' own streams are: an MP3 file (constant bit
// rate, with an Info frame telling its exact length) and an Ogg Vorbis file.
std::string toneMp3(int seconds);
std::string toneOgg(int seconds);

}  // namespace quorvi::sandbox
