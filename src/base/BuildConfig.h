#pragma once

#include <optional>
#include <string>

namespace quorvi {

// Values fixed when the program is built. Each variant (the real app, the sandbox app) links its
// own configuration unit, generated from cmake/BuildValues.cmake.
struct BuildConfig {
    std::string variant;           // "quorvi" or "quorvi-demo"
    std::string archiveKeySuffix;  // 32 hexadecimal digits after every settings archive key
    std::string settingsDirName;   // folder under $XDG_CONFIG_HOME holding the defaults file
    std::string credentialSchema;  // Secret Service schema naming this variant's credential items
    std::string instanceName;      // single-instance socket and lock
    // The desktop's media controls know it as org.mpris.MediaPlayer2.<mprisName>.
    std::string mprisName;
    std::string urlScheme;        // sign-ins come back as addresses of this scheme
    std::string applicationName;  // as the desktop lists the program
    // With no usable audio device, play into a null output so playback still progresses. Only the
    // demo does: the real app must not scrobble music nobody heard.
    bool audioFallbackToNull = false;
    // The demo's addresses name quorvi-sandbox on 127.0.0.1: VK and the pages at this port,
    // Last.fm at the next. 0 in the real app, whose addresses never change.
    int sandboxPort = 0;

    std::string vkMethodEndpoint;  // secure address whose path ends in /method/
    std::string vkAuthorizePage;
    std::string vkAppId;      // the registered application id, decimal
    std::string vkRelayPage;  // the sign-in relay page of our own site, path /auth/
    std::string vkWebSite;
    std::string lastfmEndpoint;  // path /2.0/
    std::string lastfmAuthorizePage;
    std::string lastfmApiKey;
    std::string lastfmSharedSecret;
    std::string lastfmWebSite;
    std::string homePage;  // the maker's pages
    std::string trackPage;
    std::string supportPage;
    std::string authorCredit;  // a person's full name; searching for it opens their profile
    std::string authorProfilePage;
};

const BuildConfig& buildConfig();

// The environment variable that moves the demo to another sandbox, so that walks can each run
// their own side by side.
inline constexpr const char* kSandboxPortVariable = "QUORVI_SANDBOX_PORT";

// A port as the variable gives it: decimal digits only, 1 to 65534 (Last.fm takes the next).
std::optional<int> sandboxPortFrom(const char* text);

// The demo's config with its sandbox addresses moved to `port`; the real app's as it is.
BuildConfig withSandboxPort(BuildConfig config, int port);

// As built, or moved to the port the environment names, for the demo only; a value that is not a
// port is ignored with a log line.
BuildConfig withEnvironment(BuildConfig config);

}  // namespace quorvi
