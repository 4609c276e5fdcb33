#include "app/rules/ArtworkMap.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>

namespace quorvi {
namespace {

// What a value is as far as equality can tell: values of different kinds are never equal, while
// the three kinds of number can be.
enum class Kind : std::size_t { null = 1, boolean, number, string, array, object, binary };

std::size_t combine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

// Integers below 2^53 convert to double exactly, so a value there has one spelling in every
// number type. Past it, and below zero, a double or a wrapped unsigned can equal several integers
// at once; such numbers all hash alike (ids are positive and far smaller).
constexpr std::uint64_t kExactLimit = std::uint64_t{1} << 53;
constexpr std::size_t kAnyOtherNumber = 0x5bd1e995;

std::size_t numberHash(const Json& value) {
    std::hash<std::uint64_t> hash;
    switch (value.type()) {
        case Json::value_t::number_unsigned: {
            const auto n = value.get<std::uint64_t>();
            return n < kExactLimit ? hash(n) : kAnyOtherNumber;
        }
        case Json::value_t::number_integer: {
            const auto n = value.get<std::int64_t>();
            return n >= 0 && static_cast<std::uint64_t>(n) < kExactLimit
                       ? hash(static_cast<std::uint64_t>(n))
                       : kAnyOtherNumber;
        }
        default: {
            const auto x = value.get<double>();
            if (x >= 0 && x < static_cast<double>(kExactLimit) && std::trunc(x) == x) {
                return hash(static_cast<std::uint64_t>(x));
            }
            // A fraction equals no integer, only the same double.
            if (std::isfinite(x) && std::trunc(x) != x) {
                return std::hash<double>{}(x);
            }
            return kAnyOtherNumber;
        }
    }
}

std::size_t valueHash(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return static_cast<std::size_t>(Kind::null);
        case Json::value_t::boolean:
            return combine(static_cast<std::size_t>(Kind::boolean), value.get<bool>());
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return combine(static_cast<std::size_t>(Kind::number), numberHash(value));
        case Json::value_t::string:
            return combine(static_cast<std::size_t>(Kind::string),
                           std::hash<std::string_view>{}(value.get_ref<const std::string&>()));
        case Json::value_t::array: {
            std::size_t seed = static_cast<std::size_t>(Kind::array);
            for (const Json& element : value) {
                seed = combine(seed, valueHash(element));
            }
            return seed;
        }
        case Json::value_t::object: {
            // Members come in key order, the same for equal objects.
            std::size_t seed = static_cast<std::size_t>(Kind::object);
            for (const auto& [name, member] : value.get_ref<const Json::object_t&>()) {
                seed = combine(seed, std::hash<std::string_view>{}(name));
                seed = combine(seed, valueHash(member));
            }
            return seed;
        }
        default:  // binary (never in an answer) and discarded (equal to nothing)
            return static_cast<std::size_t>(Kind::binary);
    }
}

}  // namespace

std::size_t ArtworkMap::TrackHash::operator()(const TrackItem& track) const {
    return valueHash(track);
}

void ArtworkMap::store(const TrackItem& track, std::shared_ptr<const ImageData> image) {
    if (!image) {
        return;
    }
    auto [entry, added] = _images.try_emplace(track, image);
    if (!added) {
        _bytes -= entry->second->size();
        entry->second = image;
    }
    _bytes += image->size();
}

std::shared_ptr<const ImageData> ArtworkMap::find(const TrackItem& track) const {
    auto found = _images.find(track);
    return found == _images.end() ? nullptr : found->second;
}

}  // namespace quorvi
