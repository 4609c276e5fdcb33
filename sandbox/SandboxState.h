#pragma once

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
    // What the Last.fm methods were told, in order: the parameters of each accepted report.
    std::vector<std::map<std::string, std::string>> lastfmNowPlaying;
    std::vector<std::map<std::string, std::string>> lastfmScrobbles;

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
    template <class Visit>
    auto with(Visit&& visit) {
        std::lock_guard lock(_mutex);
        return visit(_data);
    }
    template <class Visit>
    auto with(Visit&& visit) const {
        std::lock_guard lock(_mutex);
        return visit(static_cast<const SandboxData&>(_data));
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
    SandboxData _data;
    std::mt19937_64 _random{std::random_device{}()};
};

}  // namespace quorvi::sandbox
