/*
 * Recognises a picture by its leading signature bytes alone; nothing after them is checked.
 */
#include "base/ImageData.h"

#include <algorithm>
#include <string_view>

namespace quorvi {
namespace {

bool startsWith(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view magic) {
    // Without the cast, a signed char '\x89' would be negative and never equal the byte 137.
    return bytes.size() >= offset + magic.size() &&
           std::equal(magic.begin(), magic.end(), bytes.begin() + offset,
                      [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

}  // namespace

bool isPictureData(std::span<const std::uint8_t> bytes) {
    using namespace std::string_view_literals;
    // Bytes 4 to 7 of a RIFF file hold its size, which varies, so they are skipped.
    return startsWith(bytes, 0, "\x89PNG\r\n\x1a\n"sv) ||  //
           startsWith(bytes, 0, "\xff\xd8\xff"sv) ||       //
           startsWith(bytes, 0, "GIF87a"sv) || startsWith(bytes, 0, "GIF89a"sv) ||
           (startsWith(bytes, 0, "RIFF"sv) && startsWith(bytes, 8, "WEBP"sv));
}

}  // namespace quorvi
