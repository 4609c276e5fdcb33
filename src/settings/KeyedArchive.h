#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/ImageData.h"

namespace quorvi {

using Bytes = std::vector<std::uint8_t>;

// A keyed archive: typed values under string keys, encoded as one CBOR map. Strings stay strings
// and pictures stay their encoded bytes, so an archive round-trips every value exactly.
class KeyedArchiver {
public:
    void encodeBool(bool value, std::string_view key);
    void encodeFloat(float value, std::string_view key);
    void encodeInteger(std::int64_t value, std::string_view key);
    // An absent object writes no entry, as the decoder reads a missing entry as absent.
    void encodeObject(const std::optional<std::string>& value, std::string_view key);
    void encodeObject(const std::shared_ptr<const ImageData>& value, std::string_view key);

    void removeObjectForKey(std::string_view key);

    Bytes encodedData() const;

private:
    nlohmann::json _entries = nlohmann::json::object();
};

class KeyedUnarchiver {
public:
    // Nothing when the bytes are not an archive, or nest or claim beyond the limits of
    // BoundedCbor.h. Never throws.
    static std::optional<KeyedUnarchiver> fromData(const Bytes& data);

    // A missing entry reads as off, 0.0, 0 or absent. An entry of another type than asked for
    // makes the archive undecodable (see decodingFailed).
    bool decodeBoolForKey(std::string_view key) const;
    float decodeFloatForKey(std::string_view key) const;
    std::int64_t decodeIntegerForKey(std::string_view key) const;
    std::optional<std::string> decodeStringForKey(std::string_view key) const;
    std::shared_ptr<const ImageData> decodeImageForKey(std::string_view key) const;

    bool containsKey(std::string_view key) const;
    bool decodingFailed() const { return _failed; }

private:
    explicit KeyedUnarchiver(nlohmann::json entries) : _entries(std::move(entries)) {}
    const nlohmann::json* entry(std::string_view key) const;
    void fail() const { _failed = true; }

    nlohmann::json _entries;
    mutable bool _failed = false;
};

}  // namespace quorvi
