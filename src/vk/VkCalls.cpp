/*
 * Carries VK calls from the main thread to a worker and brings their answers back. call takes the
 * parameters and the generation from vkAPI, the worker runs transfer, and back on the main thread
 * the answer is dropped, or classed by failureOf, checked by vkAPI and handed to done. The track
 * methods all go through call; signIn follows the same path by itself because it brings back a
 * profile.
 */
#include "vk/VkCalls.h"

#include "base/AbandonableHttpClient.h"
#include "base/Log.h"

#include <thread>

namespace quorvi {
namespace {

constexpr std::int64_t kTooManyRequests = 6;
// vkAPI signs out on this same code. The two must stay equal, or a listener signed out there would
// be told here of a mere refusal.
constexpr std::int64_t kAuthorizationFailed = 5;

VkCalls::Tracks tracksOf(const VkFailure& failure, std::optional<Json> answer) {
    if (failure) {
        return std::nullopt;
    }
    // No failure means checkForErrorResponse saw an object, so the answer holds a value here.
    return trackItems(std::move(*answer));
}

}  // namespace

VkCalls::VkCalls(vkAPI& vk, std::shared_ptr<HttpClient> http, Scheduler& mainThread)
    : _vk(vk),
      _http(std::make_shared<AbandonableHttpClient>(std::move(http))),
      _worker(mainThread, "quorvi-vk") {}

VkCalls::~VkCalls() {
    // This comes before any member is destroyed and also cuts short the pause in transfer.
    // _worker, declared last, is then destroyed first, while _http still exists.
    _http->abandon();
}

std::optional<Json> VkCalls::transfer(const std::string& method, const vkAPI::Params& params) {
    std::optional<Json> answer = _vk.transfer(*_http, method, params);
    if (vkAPI::errorCode(answer) != kTooManyRequests) {
        return answer;
    }
    log("VK asked for fewer requests: " + method + " is asked again");
    // Short steps, so that going away is not held up by the pause.
    constexpr std::chrono::milliseconds kStep{50};
    for (auto waited = std::chrono::milliseconds(0);
         waited < kTooManyRequestsPause && !_http->abandoned(); waited += kStep) {
        std::this_thread::sleep_for(kStep);
    }
    // This answer is returned whatever it says: a second code 6 reaches the listener as refused.
    return _vk.transfer(*_http, method, params);
}

void VkCalls::call(const char* method, vkAPI::Params params,
                   std::function<void(VkFailure, std::optional<Json>)> done) {
    // The account's parameters are read here, on the main thread, with the generation they
    // belong to.
    params = _vk.accountParams(std::move(params));
    // Read after accountParams, which signs out when no token is stored: a number taken earlier
    // would be out of date, and the answer would be dropped.
    const std::uint64_t generation = _vk.generation();
    ++_outstanding;
    _worker.run([this, method = std::string(method),
                 params = std::move(params)] { return transfer(method, params); },
                [this, generation, done = std::move(done)](std::optional<Json> answer) {
                    // Counted down before the generation check, so that dropped answers are
                    // counted too.
                    --_outstanding;
                    if (_vk.generation() != generation) {
                        log("A VK answer for an earlier sign-in is dropped");
                        return;
                    }
                    VkFailure failure = failureOf(answer);
                    // failureOf calls a success refused, since it has no error code; this check
                    // clears that.
                    if (_vk.checkForErrorResponse(answer)) {
                        failure = {};
                    }
                    // Code 5 has just signed the account out, but the generation was compared
                    // earlier, so done still runs and hears signedOut.
                    done(std::move(failure), std::move(answer));
                });
}

void VkCalls::signIn(std::string_view returned) {
    std::optional<vkAPI::Params> params = _vk.acceptSignIn(returned);
    if (!params) {
        return;
    }
    // Taken after acceptSignIn has stored the identity, so a later sign-in or sign-out keeps this
    // profile from being stored.
    const std::uint64_t generation = _vk.generation();
    ++_outstanding;
    _worker.run([this, params = std::move(*params)] { return _vk.fetchProfile(*_http, params); },
                [this, generation](vkAPI::Profile profile) {
                    --_outstanding;
                    if (_vk.generation() == generation) {
                        _vk.finishSignIn(std::move(profile));
                    }
                });
}

// Read before vkAPI acts on the answer: a refused sign-in is forgotten by then.
VkFailure VkCalls::failureOf(const std::optional<Json>& answer) const {
    if (!answer || !answer->is_object()) {
        return {.kind = VkFailure::Kind::unreachable};
    }
    const std::optional<std::int64_t> code = vkAPI::errorCode(answer);
    if (!code) {
        // Not a success either when the "error" member is of the wrong shape.
        return {.kind = VkFailure::Kind::refused};
    }
    if (*code == kAuthorizationFailed) {
        return {.kind = VkFailure::Kind::signedOut};
    }
    return {.kind = VkFailure::Kind::refused, .message = _vk.errorMessage(answer)};
}

void VkCalls::ownTracks(std::function<void(Tracks, VkFailure)> done) {
    call("audio.get", {}, [done = std::move(done)](VkFailure failure, std::optional<Json> answer) {
        // A statement of its own: in one call's arguments, failure could be moved from before
        // tracksOf reads it.
        Tracks tracks = tracksOf(failure, std::move(answer));
        done(std::move(tracks), std::move(failure));
    });
}

void VkCalls::foundTracks(const std::string& query, std::function<void(Tracks, VkFailure)> done) {
    call("audio.search", vkAPI::searchParams(query),
         [done = std::move(done)](VkFailure failure, std::optional<Json> answer) {
             Tracks tracks = tracksOf(failure, std::move(answer));
             done(std::move(tracks), std::move(failure));
         });
}

void VkCalls::changeList(bool add, std::int64_t ownerId, std::int64_t trackId,
                         std::function<void(VkFailure)> done) {
    call(add ? "audio.add" : "audio.delete", vkAPI::trackParams(ownerId, trackId),
         [done = std::move(done)](VkFailure failure, std::optional<Json>) {
             done(std::move(failure));
         });
}

}  // namespace quorvi
