/*
 * Computes the signature Last.fm asks for on a call and decides from the method name whether the
 * call is a GET or a POST. The signature is the MD5 sum, in lowercase hex, of the sorted names and
 * values followed by the shared secret.
 */
#include "lastfm/LastfmSigning.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

namespace quorvi {
namespace {

// std::tolower is undefined for negative values, so bytes above 127 go through unsigned char
// first.
bool lessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

// Returns an empty string when OpenSSL fails at any step; otherwise 32 characters for MD5's 16
// bytes.
std::string md5sumFromString(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0x3F gives "3", then "f".
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0F]);
    }
    return out;
}

std::string api_sigWithParams(const LastfmParams& params, std::string_view sharedSecret) {
    // Sorts pointers, so the table is neither copied nor reordered.
    std::vector<const LastfmParams::value_type*> sorted;
    for (const auto& entry : params) {
        sorted.push_back(&entry);
    }
    // Stable: names equal but for letter case keep the table's order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](auto* a, auto* b) { return lessIgnoringCase(a->first, b->first); });
    // No separators: api_key=K and method=m with the secret S give "api_keyKmethodmS".
    std::string text;
    for (const auto* entry : sorted) {
        text += entry->first;
        text += entry->second;
    }
    text += sharedSecret;
    return md5sumFromString(text);
}

// "auth.getSession" has "getSession" after its first dot and is a GET; "track.scrobble" is a POST,
// as is a name without a dot.
bool isSentAsGet(std::string_view method) {
    const std::size_t firstDot = method.find('.');
    if (firstDot == std::string_view::npos) {
        return false;
    }
    std::string_view second = method.substr(firstDot + 1);
    second = second.substr(0, second.find('.'));
    return second.starts_with("get");
}

}  // namespace quorvi
