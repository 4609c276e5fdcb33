#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace quorvi {

// What stands in a log line where a credential was.
inline constexpr std::string_view kLogMask = "<masked>";

// The text with every occurrence of each non-empty secret replaced by kLogMask.
std::string withoutSecrets(std::string text, std::initializer_list<std::string_view> secrets);

}  // namespace quorvi
