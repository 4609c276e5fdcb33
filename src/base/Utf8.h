#pragma once

#include <string>
#include <string_view>

namespace quorvi {

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD, so that later code that prints,
// hashes or compares it never meets bytes it cannot handle. Valid text comes back unchanged.
std::string validUtf8(std::string text);

// Length of the well-formed UTF-8 sequence at byte i (1 to 4), or 0 when the bytes there are
// ill-formed or cut short. i must be inside the text.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i);

// True when the text is well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF).
bool isValidUtf8(std::string_view text);

}  // namespace quorvi
