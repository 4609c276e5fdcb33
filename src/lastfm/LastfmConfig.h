#pragma once

#include <chrono>
#include <string>

namespace quorvi {

struct BuildConfig;

// Where LastfmAPI finds Last.fm, with which keys, and how long it waits. The app fills it from the
// build's values; tests point it at a sandbox with short time-outs.
struct LastfmConfig {
    std::string endpoint;       // path /2.0/
    std::string authorizePage;  // path /api/auth/
    std::string apiKey;
    std::string sharedSecret;  // signs requests; never sent, shown or logged
    std::string webSite{};     // Last.fm's web site; the listener's page is user/<name> under it
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(10)};
    std::chrono::milliseconds pictureTimeout{std::chrono::seconds(15)};

    static LastfmConfig fromBuild(const BuildConfig& build);

    // Whether the key and the secret can be an API account's: neither empty nor one of the
    // build's named placeholders ("unset-…"), with which Last.fm refuses every call.
    bool hasApiAccount() const;
};

}  // namespace quorvi
