/*
 * Keeps short-lived records of sign-ins that were begun, so that a return can be matched once and
 * then discarded. beginVk() stores a random state with its start time, and finishVk() looks that
 * state up and erases it; the Last.fm pair keeps a single start time. The clock is read before the
 * mutex is taken, and forgetExpired() relies on its caller holding the mutex.
 */
#include "base/PendingSignIns.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>

namespace quorvi {

PendingSignIns& PendingSignIns::processWide() {
    static PendingSignIns shared;
    return shared;
}

PendingSignIns::PendingSignIns(Clock now) : _now(std::move(now)) {}

void PendingSignIns::forgetExpired(std::chrono::steady_clock::time_point now) {
    // An entry exactly kLifetime old already counts as expired.
    std::erase_if(_vk, [&](const auto& pending) { return now - pending.second >= kLifetime; });
    if (_lastfm && now - *_lastfm >= kLifetime) {
        _lastfm.reset();
    }
}

std::optional<std::string> PendingSignIns::beginVk() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        return std::nullopt;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string state;
    for (unsigned char byte : bytes) {
        state.push_back(kDigits[byte >> 4]);
        state.push_back(kDigits[byte & 0xf]);
    }
    const auto now = _now();
    std::lock_guard lock(_mutex);
    forgetExpired(now);
    // New entries go to the back, so the front one is the oldest.
    if (_vk.size() >= kMostWaiting) {
        _vk.erase(_vk.begin());
    }
    _vk.emplace_back(state, now);
    return state;
}

bool PendingSignIns::finishVk(std::string_view state) {
    const auto now = _now();
    std::lock_guard lock(_mutex);
    forgetExpired(now);
    auto found = std::find_if(_vk.begin(), _vk.end(), [&](const auto& pending) {
        // CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes must match
        // first; its running time does not tell where the contents differ.
        return pending.first.size() == state.size() &&
               CRYPTO_memcmp(pending.first.data(), state.data(), state.size()) == 0;
    });
    if (found == _vk.end()) {
        return false;
    }
    _vk.erase(found);
    return true;
}

void PendingSignIns::beginLastfm() {
    const auto now = _now();
    std::lock_guard lock(_mutex);
    // A second begin overwrites the first and restarts the lifetime; one callback then uses up
    // both.
    _lastfm = now;
}

bool PendingSignIns::finishLastfm() {
    const auto now = _now();
    std::lock_guard lock(_mutex);
    forgetExpired(now);
    const bool pending = _lastfm.has_value();
    _lastfm.reset();
    return pending;
}

}  // namespace quorvi
