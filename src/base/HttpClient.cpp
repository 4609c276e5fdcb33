/*
 * Judges by text alone whether an address is http or https and names a host; the rest of it goes
 * unchecked.
 */
#include "base/HttpClient.h"

#include <cctype>

namespace quorvi {
namespace {

bool hasScheme(std::string_view address, std::string_view scheme) {
    if (address.size() <= scheme.size() + 3) {
        return false;
    }
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        // Only the address is lowered, so `scheme` must be given in lower case.
        if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i]) {
            return false;
        }
    }
    std::string_view rest = address.substr(scheme.size());
    if (rest.substr(0, 3) != "://") {
        return false;
    }
    // A host must follow: not an empty authority, not a path.
    const char first = rest[3];
    return first != '/' && first != '?' && first != '#' && first != '@' &&
           !std::isspace(static_cast<unsigned char>(first));
}

}  // namespace

bool isWebAddress(std::string_view address) {
    return hasScheme(address, "http") || hasScheme(address, "https");
}

bool isSecureWebAddress(std::string_view address) {
    return hasScheme(address, "https");
}

}  // namespace quorvi
