/*
 * Encodes text byte by byte for requests, and builds forms from a map, whose sorted names fix the
 * order of the pairs.
 */
#include "base/PercentEncoding.h"

namespace quorvi {
namespace {

bool staysAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The worst case is three characters for each byte, so the string never has to grow.
    out.reserve(text.size() * 3);
    // As unsigned char, bytes from 0x80 up stay positive and both halves index kHex correctly:
    // 0xE9 gives %E9.
    for (unsigned char c : text) {
        if (staysAsIs(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string formEncoded(const std::map<std::string, std::string>& params) {
    std::string form;
    for (const auto& [name, value] : params) {
        if (!form.empty()) {
            form += '&';
        }
        // Encoding before joining keeps a separator inside a value apart from the real ones: a&b
        // becomes a%26b.
        form += percentEncoded(name) + "=" + percentEncoded(value);
    }
    return form;
}

}  // namespace quorvi
