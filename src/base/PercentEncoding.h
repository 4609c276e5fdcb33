#pragma once

#include <string>
#include <string_view>

namespace quorvi {

// The one encoding of a request name or value: the UTF-8 bytes of ASCII letters, digits, '-', '.',
// '_' and '~' stay, every other byte becomes '%' and two upper-case hexadecimal digits.
std::string percentEncoded(std::string_view text);

}  // namespace quorvi
