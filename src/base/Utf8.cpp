/*
 * Checks and repairs UTF-8 on top of one routine, utf8SequenceLength(), which measures the
 * sequence at a given byte. isValidUtf8() steps through the text by those lengths and stops at the
 * first 0. validUtf8() goes through twice, first to count the size of the result and then to build
 * it, moving on a single byte after each ill-formed one.
 */
#include "base/Utf8.h"

namespace quorvi {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length;
    unsigned char low = 0x80;  // bounds of the second byte (Unicode Table 3-7)
    unsigned char high = 0xBF;
    // C0 and C1 could only start overlong forms, and 80 to BF are continuation bytes, so as lead
    // bytes they all end in the 0 below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0, a second byte below A0 would be overlong; after ED, one above 9F would make a
        // surrogate.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0, a second byte below 90 would be overlong; after F4, one above 8F would pass
        // U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is tested first, so no byte past the end is read.
    if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string validUtf8(std::string text) {
    // Sized once: each ill-formed byte triples, and a long answer of them must not also pay for
    // the doublings of a growing string.
    std::size_t size = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        size += length == 0 ? kReplacement.size() : length;
        i += length == 0 ? 1 : length;
    }
    // Each replaced byte adds two to the size, so equal sizes mean that nothing was ill-formed.
    if (size == text.size()) {
        return text;
    }
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            // Each byte is replaced on its own: E2 82 cut short at the end gives two marks.
            out += kReplacement;
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}

}  // namespace quorvi
