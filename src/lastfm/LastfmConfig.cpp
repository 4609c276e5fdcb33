/*
 * Copies the build's Last.fm values into a configuration and tells whether its keys are real or
 * placeholders.
 */
#include "lastfm/LastfmConfig.h"

#include <string_view>

#include "base/BuildConfig.h"

namespace quorvi {
namespace {

bool isPlaceholder(std::string_view value) {
    return value.empty() || value.starts_with("unset-");
}

}  // namespace

LastfmConfig LastfmConfig::fromBuild(const BuildConfig& build) {
    // The two time-outs are not named here, so they keep the defaults given in the struct.
    return LastfmConfig{
        .endpoint = build.lastfmEndpoint,
        .authorizePage = build.lastfmAuthorizePage,
        .apiKey = build.lastfmApiKey,
        .sharedSecret = build.lastfmSharedSecret,
        .webSite = build.lastfmWebSite,
    };
}

bool LastfmConfig::hasApiAccount() const {
    return !isPlaceholder(apiKey) && !isPlaceholder(sharedSecret);
}

}  // namespace quorvi
