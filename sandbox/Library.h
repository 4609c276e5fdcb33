#pragma once

#include <string>

#include "sandbox/SandboxState.h"

namespace quorvi::sandbox {

// Fills the listener's list and the search catalogue with tracks whose streams are served by the
// sandbox at `baseUrl`: every generated length, plus one missing stream and one that is not audio.
void seedLibrary(SandboxData& data, const std::string& baseUrl);

}  // namespace quorvi::sandbox
