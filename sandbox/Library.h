#pragma once

#include <cstddef>
#include <string>

#include "sandbox/SandboxState.h"

namespace quorvi::sandbox {

// Fills the listener's list and the search catalogue with tracks whose streams are served by the
// sandbox at `baseUrl`: every generated length, plus one missing stream and one that is not audio.
// With a `size` above 0 the listener's list is instead that many tracks, each with its own id,
// artist and title, cycling through the generated lengths.
void seedLibrary(SandboxData& data, const std::string& baseUrl, std::size_t size = 0);

}  // namespace quorvi::sandbox
