#include "player/StreamAddress.h"

#include <algorithm>

#include "base/HttpClient.h"

namespace quorvi {

bool isStreamAddress(std::string_view address) {
    // No controls or spaces: a real address has them percent-encoded.
    const bool plain = std::none_of(address.begin(), address.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
    return plain && isWebAddress(address);
}

}  // namespace quorvi
