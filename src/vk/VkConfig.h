#pragma once

#include <chrono>
#include <string>

namespace quorvi {

struct BuildConfig;

// Where vkAPI finds VK and how long it waits. The app fills it from the build's values; tests
// point it at a sandbox with short time-outs.
struct VkConfig {
    std::string methodEndpoint;  // path ends in /method/; the method name is appended directly
    std::string authorizePage;   // path /authorize
    std::string appId;           // the registered application id, decimal
    std::string relayPage;       // the sign-in relay page, path /auth/
    std::string webSite;         // VK's home page, opened for sign-up
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds pictureTimeout{std::chrono::seconds(15)};

    static VkConfig fromBuild(const BuildConfig& build);

    // Whether appId can be an id VK gave out: a plain decimal number. A build nobody gave an id
    // carries a named placeholder, and VK's sign-in page can only refuse it.
    bool hasAppId() const;
};

}  // namespace quorvi
