#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvi::sandbox {

// The faults a test or a listener trying Quorvi can switch on while the sandbox runs (the
// switches of Switches.h set them). Durations are in seconds, so walks stay short.
struct Faults {
    int vkHoldSeconds = 0;         // every VK method answer waits this long
    int vkCallsBeforeRevoke = -1;  // after this many more VK calls every token is revoked; -1 never
    bool vkTooManyRequestsOnce = false;  // the next VK call answers error 6
    bool vkCaptchaOnce = false;          // the next VK call answers error 14
    bool vkDown = false;                 // VK's methods are cut off before any answer
    bool lastfmRefused = false;          // Last.fm's port refuses connections
    int lastfmHoldSeconds = 0;           // every Last.fm answer waits this long
    int lastfmTemporaryErrors = 0;       // this many more Last.fm calls answer error 16
    int lastfmDailyLimit = 0;  // this many more scrobbles are ignored with code 5 (daily limit)
    bool lastfmSessionInvalid = false;  // every Last.fm session key is refused with error 9
    bool streamsRefused = false;        // the streams' port refuses connections
    int streamsHoldSeconds = 0;         // a stream sends nothing for this long
    int streamsExpireSeconds = 0;       // addresses handed out from now on expire after this long
    bool hugeCovers = false;            // covers decode to 5000 by 5000 pixels
    bool oggWithoutRanges = false;      // the list holds an Ogg track served without byte ranges
    bool hls = false;                   // the list holds a track served as HLS
};

// One scrobble Last.fm took, and how many times it was sent.
struct TakenScrobble {
    std::string artist, track, account;
    std::int64_t timestamp = 0;
    int times = 1;
};

// Everything the stand-in services remember between requests: one listener, the tokens and
// sessions handed out to them, and their audio.
struct SandboxData {
    // The listener's VK account.
    std::int64_t userId = 100500;
    std::string firstName = "Sandra";
    std::string lastName = "Boxley";
    std::string photo100;            // address of the avatar picture, served by the sandbox
    std::set<std::string> vkTokens;  // access tokens issued by the sign-in page

    nlohmann::json library = nlohmann::json::array();    // the listener's own list, VK audio items
    nlohmann::json catalogue = nlohmann::json::array();  // everything a search can find

    // The listener's Last.fm account.
    std::string lastfmUserName = "sandra-boxley";
    std::set<std::string> lastfmTokens;  // issued by the sign-in page, not yet exchanged
    std::map<std::string, std::string> lastfmSessions;  // session key -> user name
    // What the Last.fm methods were told, in order: the parameters of each accepted report, one
    // per scrobble of a batch (named without their "[i]").
    std::vector<std::map<std::string, std::string>> lastfmNowPlaying;
    std::vector<std::map<std::string, std::string>> lastfmScrobbles;
    // The same scrobbles as Last.fm keeps them: one per artist, track, timestamp and account.
    std::vector<TakenScrobble> scrobblesTaken;

    Faults faults;
    // Bumped each time that service's port stops listening, so a transfer or a held request
    // that began before can tell it was cut.
    int lastfmOutages = 0;
    int streamsOutages = 0;
    bool stopping = false;  // the server is going: nothing is held any more

    // Faults on demand.
    // The next VK method request answers error 17 ("validation required") with this address.
    std::optional<std::string> vkValidationRedirect;
    // Method name → body: that method answers these bytes as they are, with status 200, whatever
    // it was asked (answers of the wrong shape, text that is not JSON, a large pre-built list).
    std::map<std::string, std::shared_ptr<const std::string>> vkCannedAnswers;
    std::map<std::string, std::shared_ptr<const std::string>> lastfmCannedAnswers;
};

// The sandbox's state, shared by the server's worker threads and the test that owns the server.
class SandboxState {
public:
    // Runs `visit` on the data with the lock held and returns what it returns, by value, so that
    // no reference to the data outlives the lock.
    // Whoever waits in waitUntil looks again after every change.
    template <class Visit>
    auto with(Visit&& visit) {
        struct Notify {
            std::condition_variable& changed;
            ~Notify() { changed.notify_all(); }
        } notify{_changed};
        std::lock_guard lock(_mutex);
        return visit(_data);
    }
    template <class Visit>
    auto with(Visit&& visit) const {
        std::lock_guard lock(_mutex);
        return visit(static_cast<const SandboxData&>(_data));
    }

    // Waits while `until` names a time still to come, looking again at every change; returns when
    // it names none (std::nullopt) or its time has come.
    template <class Until>
    void waitUntil(Until&& until) {
        std::unique_lock lock(_mutex);
        for (;;) {
            std::optional<std::chrono::steady_clock::time_point> deadline =
                until(static_cast<const SandboxData&>(_data));
            if (!deadline || std::chrono::steady_clock::now() >= *deadline) {
                return;
            }
            _changed.wait_until(lock, *deadline);
        }
    }

    SandboxData snapshot() const {
        return with([](const SandboxData& data) { return data; });
    }

    // A fresh VK access token, accepted from now on.
    std::string issueVkToken() {
        return with([this](SandboxData& data) {
            auto token = randomToken("vk");
            data.vkTokens.insert(token);
            return token;
        });
    }

    // A fresh Last.fm token, good for one session request.
    std::string issueLastfmToken() {
        return with([this](SandboxData& data) {
            auto token = randomToken("lfm");
            data.lastfmTokens.insert(token);
            return token;
        });
    }

private:
    // Called with the lock held.
    std::string randomToken(const std::string& prefix) {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string token = prefix + "-";
        for (int i = 0; i < 32; ++i) {
            token.push_back(kDigits[_random() % 16]);
        }
        return token;
    }

    mutable std::mutex _mutex;
    std::condition_variable _changed;
    SandboxData _data;
    std::mt19937_64 _random{std::random_device{}()};
};

}  // namespace quorvi::sandbox
