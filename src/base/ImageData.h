#pragma once

#include <cstdint>
#include <vector>

namespace quorvi {

// A picture as its encoded bytes (PNG, JPEG, ...): the core keeps images this way and never decodes
// them.
using ImageData = std::vector<std::uint8_t>;

}  // namespace quorvi
