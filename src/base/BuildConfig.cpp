/*
 * Moves the local sandbox addresses of a build configuration to another port, taken from an
 * environment variable. A configuration whose sandbox port is 0 comes back unchanged.
 */
#include "base/BuildConfig.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"

namespace quorvi {
namespace {

// Moves an address on 127.0.0.1:`from` to the same path on `to`; any other stays.
void move(std::string& address, int from, int to) {
    const std::string old = "http://127.0.0.1:" + std::to_string(from);
    // The character after the port must be a slash or the end; otherwise port 80 would also match
    // an address on 8080.
    if (address.starts_with(old) && (address.size() == old.size() || address[old.size()] == '/')) {
        address = "http://127.0.0.1:" + std::to_string(to) + address.substr(old.size());
    }
}

}  // namespace

std::optional<int> sandboxPortFrom(const char* text) {
    if (!text || !*text) {
        return std::nullopt;
    }
    const char* end = text + std::strlen(text);
    int port = 0;
    auto [last, error] = std::from_chars(text, end, port);
    // Text left over after the number, as in "80a", is refused. The limit of 65534 leaves room for
    // the port above, which withSandboxPort also uses.
    if (error != std::errc() || last != end || *text == '+' || port < 1 || port > 65534) {
        return std::nullopt;
    }
    return port;
}

BuildConfig withSandboxPort(BuildConfig config, int port) {
    const int built = config.sandboxPort;
    if (built == 0) {
        return config;
    }
    for (std::string* address :
         {&config.vkMethodEndpoint, &config.vkAuthorizePage, &config.vkRelayPage, &config.vkWebSite,
          &config.lastfmAuthorizePage, &config.lastfmWebSite, &config.homePage, &config.trackPage,
          &config.supportPage, &config.authorProfilePage}) {
        move(*address, built, port);
    }
    // This endpoint sits one port higher: moving from 8000 to 9000 takes it from 8001 to 9001.
    move(config.lastfmEndpoint, built + 1, port + 1);
    config.sandboxPort = port;
    return config;
}

BuildConfig withEnvironment(BuildConfig config) {
    if (config.sandboxPort == 0) {
        return config;
    }
    const char* text = std::getenv(kSandboxPortVariable);
    if (!text || !*text) {
        return config;
    }
    if (std::optional<int> port = sandboxPortFrom(text)) {
        return withSandboxPort(std::move(config), *port);
    }
    // An unusable value is logged and the built-in port stays in force.
    log(std::string(kSandboxPortVariable) + " is not a port; the sandbox is looked for at " +
        std::to_string(config.sandboxPort));
    return config;
}

}  // namespace quorvi
