/*
 * Masks the secrets one after another, so a later one is searched for in text that may already
 * hold masks.
 */
#include "base/LogMask.h"

namespace quorvi {

std::string withoutSecrets(std::string text, std::initializer_list<std::string_view> secrets) {
    for (std::string_view secret : secrets) {
        if (secret.empty()) {
            continue;
        }
        // The search resumes after the inserted mask, so a secret that occurs inside the mask
        // itself, such as "mask", cannot loop forever.
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + kLogMask.size())) {
            text.replace(at, secret.size(), kLogMask);
        }
    }
    return text;
}

}  // namespace quorvi
