/*
 * Turns typed values into one CBOR map and back. The archiver collects entries in a JSON object
 * and encodes them in one go; the unarchiver decodes the whole map first and then answers typed
 * reads from it. A read of the wrong type returns the same default as a missing entry but sets a
 * flag that stays set, so callers check decodingFailed after their reads.
 */
#include "settings/KeyedArchive.h"

#include <cstdint>

#include "settings/BoundedCbor.h"

namespace quorvi {

using nlohmann::json;

void KeyedArchiver::encodeBool(bool value, std::string_view key) {
    _entries[std::string(key)] = value;
}

void KeyedArchiver::encodeFloat(float value, std::string_view key) {
    // Widening to double is exact, so the cast back in decodeFloatForKey gives the same float.
    _entries[std::string(key)] = static_cast<double>(value);
}

void KeyedArchiver::encodeInteger(std::int64_t value, std::string_view key) {
    _entries[std::string(key)] = value;
}

void KeyedArchiver::encodeObject(const std::optional<std::string>& value, std::string_view key) {
    // An absent value leaves an entry already under the key in place; removeObjectForKey is what
    // takes it out.
    if (value) {
        _entries[std::string(key)] = *value;
    }
}

void KeyedArchiver::encodeObject(const std::shared_ptr<const ImageData>& value,
                                 std::string_view key) {
    if (value) {
        _entries[std::string(key)] = json::binary(*value);
    }
}

void KeyedArchiver::removeObjectForKey(std::string_view key) {
    _entries.erase(std::string(key));
}

Bytes KeyedArchiver::encodedData() const {
    return json::to_cbor(_entries);
}

std::optional<KeyedUnarchiver> KeyedUnarchiver::fromData(const Bytes& data) {
    std::optional<json> entries = decodeBoundedCbor(data);
    // An empty map passes; an array or a bare value at the top does not.
    if (!entries || !entries->is_object()) {
        return std::nullopt;
    }
    return KeyedUnarchiver(std::move(*entries));
}

// The pointer goes into `_entries`, so it is good only as long as this unarchiver is.
const json* KeyedUnarchiver::entry(std::string_view key) const {
    auto it = _entries.find(key);
    return it == _entries.end() ? nullptr : &*it;
}

bool KeyedUnarchiver::containsKey(std::string_view key) const {
    return entry(key) != nullptr;
}

bool KeyedUnarchiver::decodeBoolForKey(std::string_view key) const {
    const json* e = entry(key);
    if (!e) {
        return false;
    }
    if (!e->is_boolean()) {
        fail();
        return false;
    }
    return e->get<bool>();
}

float KeyedUnarchiver::decodeFloatForKey(std::string_view key) const {
    const json* e = entry(key);
    if (!e) {
        return 0.0f;
    }
    // Integers pass too: a stored 3 reads as 3.0.
    if (!e->is_number()) {
        fail();
        return 0.0f;
    }
    return static_cast<float>(e->get<double>());
}

std::int64_t KeyedUnarchiver::decodeIntegerForKey(std::string_view key) const {
    const json* e = entry(key);
    if (!e) {
        return 0;
    }
    // CBOR keeps integers above INT64_MAX as unsigned: those did not come from us.
    const bool fits =
        e->is_number_integer() &&
        !(e->is_number_unsigned() && e->get<std::uint64_t>() > std::uint64_t(INT64_MAX));
    // Non-negative CBOR integers arrive as unsigned, so that alone is no failure: 5 passes, while
    // 2^63, one above INT64_MAX, fails, and so does 3.5.
    if (!fits) {
        fail();
        return 0;
    }
    return e->get<std::int64_t>();
}

std::optional<std::string> KeyedUnarchiver::decodeStringForKey(std::string_view key) const {
    const json* e = entry(key);
    if (!e) {
        return std::nullopt;
    }
    if (!e->is_string()) {
        fail();
        return std::nullopt;
    }
    return e->get<std::string>();
}

std::shared_ptr<const ImageData> KeyedUnarchiver::decodeImageForKey(std::string_view key) const {
    const json* e = entry(key);
    if (!e) {
        return nullptr;
    }
    if (!e->is_binary()) {
        fail();
        return nullptr;
    }
    const auto& bin = e->get_binary();
    return std::make_shared<const ImageData>(bin.begin(), bin.end());
}

}  // namespace quorvi
