#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <nlohmann/json.hpp>

namespace quorvi {

// Limits on what a stored value may hold. Our own files nest two levels and hold a few dozen
// items; the limits only keep damaged bytes from exhausting the stack or the memory.
inline constexpr int kCborMaxDepth = 128;
inline constexpr std::size_t kCborMaxItems = 1u << 16;

// Decodes one CBOR item that fills the bytes exactly. Nothing when the bytes are not well formed,
// nest arrays and maps deeper than kCborMaxDepth, hold more than kCborMaxItems items or claim
// lengths beyond the bytes present. Never throws.
std::optional<nlohmann::json> decodeBoundedCbor(std::span<const std::uint8_t> bytes);

}  // namespace quorvi
