/*
 * Turns the text of a Range header and a body's size into a decision: send everything, send one
 * slice, or refuse. Text that is malformed or asks for several ranges falls back to the whole
 * body, and refusal is kept for well-formed ranges that select no bytes. It keeps no state, and a
 * slice it returns lies inside the body.
 */
#include "sandbox/ByteRange.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace quorvi::sandbox {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Only digits, all of them consumed; empty text is not a number.
std::optional<std::uint64_t> position(std::string_view text) {
    std::uint64_t value = 0;
    // With an unsigned type from_chars takes no sign or leading space, and a number too large for
    // 64 bits comes back as an error, so it counts as no number.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ByteRange resolveByteRange(std::string_view header, std::size_t size) {
    constexpr std::string_view kUnit = "bytes=";
    header = trimmed(header);
    if (header.substr(0, kUnit.size()) != kUnit) {
        return {};
    }
    std::string_view spec = trimmed(header.substr(kUnit.size()));
    auto dash = spec.find('-');
    if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) {
        return {};
    }
    auto firstText = trimmed(spec.substr(0, dash));
    auto lastText = trimmed(spec.substr(dash + 1));
    const ByteRange unsatisfiable{ByteRange::Kind::Unsatisfiable, 0, 0};

    if (firstText.empty()) {
        // The last N bytes.
        auto suffix = position(lastText);
        if (!suffix) {
            return {};
        }
        if (*suffix == 0 || size == 0) {
            return unsatisfiable;
        }
        // With 1000 bytes, "bytes=-200" gives offset 800 and length 200, and "bytes=-5000" gives
        // all 1000 from offset 0.
        std::size_t length = *suffix < size ? static_cast<std::size_t>(*suffix) : size;
        return {ByteRange::Kind::Partial, size - length, length};
    }

    auto first = position(firstText);
    // An open end becomes the largest value, which passes the order check and is cut to the last
    // byte below.
    auto last = lastText.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : position(lastText);
    if (!first || !last || *last < *first) {
        return {};  // not a valid range: ignored, the whole body is sent
    }
    // This also catches an empty body, so size - 1 below cannot wrap round.
    if (*first >= size) {
        return unsatisfiable;
    }
    // With 1000 bytes, "bytes=900-1999" ends at 999, which gives offset 900 and length 100.
    std::uint64_t end = *last < size - 1 ? *last : size - 1;
    return {ByteRange::Kind::Partial, static_cast<std::size_t>(*first),
            static_cast<std::size_t>(end - *first + 1)};
}

}  // namespace quorvi::sandbox
