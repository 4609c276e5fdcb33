#include "player/StreamAddress.h"

#include <cctype>
#include <string>

namespace quorvi {

bool isStreamAddress(std::string_view address) {
    std::size_t colon = address.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string scheme;
    for (char c : address.substr(0, colon)) {
        scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    std::string_view rest = address.substr(colon + 1);
    if (rest.substr(0, 2) != "//" || rest.size() == 2 || rest[2] == '/') {
        return false;
    }
    // No controls or spaces: a real address has them percent-encoded.
    for (char c : address) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) {
            return false;
        }
    }
    return true;
}

}  // namespace quorvi
