#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace quorvi {

// A fresh, uniformly random 32-bit number from the system's entropy source: no seed, so every call
// and every launch differ.
inline std::uint32_t random32() {
    thread_local std::random_device source;
    return static_cast<std::uint32_t>(source());
}

// A random order of the list (forward Fisher-Yates, a fresh random number per step); the list
// itself is left as it is.
template <class T>
std::vector<T> generateShufflePlaylist(std::vector<T> list) {
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t j = i + random32() % (n - i);
        using std::swap;
        swap(list[i], list[j]);
    }
    return list;
}

// An absent list gives an absent order.
template <class T>
std::optional<std::vector<T>> generateShufflePlaylist(const std::optional<std::vector<T>>& list) {
    if (!list) {
        return std::nullopt;
    }
    return generateShufflePlaylist(*list);
}

}  // namespace quorvi
