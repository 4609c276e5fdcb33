#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/SerialWorker.h"
#include "vk/TrackItem.h"
#include "vk/vkAPI.h"

namespace quorvi {

class AbandonableHttpClient;
class HttpClient;

// Why a VK call brought back nothing of use, as the listener is told it.
struct VkFailure {
    enum class Kind {
        none,         // it did not fail
        unreachable,  // no answer, or one that is not VK's: the network, or VK, is down
        refused,      // VK answered with an error: `message` has its own words
        signedOut,    // no sign-in, or VK ended it: the sign-in gate says what to do
    };
    Kind kind = Kind::none;
    std::string message = {};

    explicit operator bool() const { return kind != Kind::none; }
    bool operator==(const VkFailure&) const = default;
};

// VK's methods without holding up the main thread: each call's transfer and parsing run on a
// worker of their own, one call after another in the order they were made, and everything the
// answer does (an error's effects through vkAPI, then `done`) runs on the main thread in that
// same order. An answer that comes back after a sign-in or a sign-out since it was asked for
// belongs to another account: it is dropped, and `done` does not run.
//
// Made, used and destroyed on the main thread. Destroying it abandons the transfer under way,
// drops the calls not yet made, and never runs their `done`.
class VkCalls {
public:
    using Tracks = std::optional<std::vector<TrackItem>>;

    // VK's "too many requests per second" (error 6) is asked again once, after this pause.
    static constexpr std::chrono::milliseconds kTooManyRequestsPause{1000};

    VkCalls(vkAPI& vk, std::shared_ptr<HttpClient> http, Scheduler& mainThread);
    ~VkCalls();
    VkCalls(const VkCalls&) = delete;
    VkCalls& operator=(const VkCalls&) = delete;

    // The listener's own list, or none and why when VK gave no list.
    void ownTracks(std::function<void(Tracks, VkFailure)> done);
    // A search's results, or none and why when VK gave no list.
    void foundTracks(const std::string& query, std::function<void(Tracks, VkFailure)> done);
    // "audio.add" (add) or "audio.delete" of one track; no failure when VK did it.
    void changeList(bool add, std::int64_t ownerId, std::int64_t trackId,
                    std::function<void(VkFailure)> done);

    // A sign-in's return: vkAPI takes it (or refuses it) at once; the profile is fetched here, and
    // vkAPI then stores it and tells its delegate the sign-in finished.
    void signIn(std::string_view returned);

    // Calls made whose answer has not come back yet.
    int outstanding() const { return _outstanding; }

private:
    // The method's answer; after a "too many requests" answer, the answer of one more try.
    std::optional<Json> transfer(const std::string& method, const vkAPI::Params& params);
    // Why the answer is of no use; none for a success answer's shape.
    VkFailure failureOf(const std::optional<Json>& answer) const;
    // Sends the method with the account's parameters; `done` gets the answer once vkAPI has
    // checked it, with why it failed (none: a success answer).
    void call(const char* method, vkAPI::Params params,
              std::function<void(VkFailure, std::optional<Json> answer)> done);

    vkAPI& _vk;
    std::shared_ptr<AbandonableHttpClient> _http;
    int _outstanding = 0;
    SerialWorker _worker;
};

}  // namespace quorvi
