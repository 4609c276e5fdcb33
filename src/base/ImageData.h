#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quorvi {

// A picture as its encoded bytes (PNG, JPEG, ...): the core keeps images this way and never decodes
// them.
using ImageData = std::vector<std::uint8_t>;

// True when the bytes begin as a PNG, JPEG, GIF or WebP file does. The core has no image library:
// this is how it tells a picture from an error page or other bytes that cannot be shown.
bool isPictureData(std::span<const std::uint8_t> bytes);

}  // namespace quorvi
