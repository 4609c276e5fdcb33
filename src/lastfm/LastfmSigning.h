#pragma once

#include <map>
#include <string>
#include <string_view>

namespace quorvi {

// A Last.fm request: parameter name → value, numbers written in decimal.
using LastfmParams = std::map<std::string, std::string>;

// MD5 of the text's UTF-8 bytes as 32 lowercase hexadecimal digits.
std::string md5sumFromString(std::string_view text);

// Last.fm's signature: the names sorted without regard to letter case, each followed by its value,
// unencoded and without separators, then the shared secret; the MD5 of that.
std::string api_sigWithParams(const LastfmParams& params, std::string_view sharedSecret);

// GET when the second dot-separated piece of the method name begins with "get" ("track.getInfo",
// "auth.getSession"), POST otherwise.
bool isSentAsGet(std::string_view method);

}  // namespace quorvi
