#pragma once

#include <string_view>

namespace quorvi {

// Whether a stream address from the network may be handed to the media player: only http and https
// addresses with a host. The player would also open local files and its own special protocols.
bool isStreamAddress(std::string_view address);

}  // namespace quorvi
