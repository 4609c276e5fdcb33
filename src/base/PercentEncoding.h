#pragma once

#include <map>
#include <string>
#include <string_view>

namespace quorvi {

// The one encoding of a request name or value: the UTF-8 bytes of ASCII letters, digits, '-', '.',
// '_' and '~' stay, every other byte becomes '%' and two upper-case hexadecimal digits.
std::string percentEncoded(std::string_view text);

// Parameters as name=value pairs joined by '&', each name and value encoded on its own: the query
// of a GET or the body of a form POST.
std::string formEncoded(const std::map<std::string, std::string>& params);

}  // namespace quorvi
