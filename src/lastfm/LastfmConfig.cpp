#include "lastfm/LastfmConfig.h"

#include "base/BuildConfig.h"

namespace quorvi {

LastfmConfig LastfmConfig::fromBuild(const BuildConfig& build) {
    return LastfmConfig{
        .endpoint = build.lastfmEndpoint,
        .authorizePage = build.lastfmAuthorizePage,
        .apiKey = build.lastfmApiKey,
        .sharedSecret = build.lastfmSharedSecret,
        .webSite = build.lastfmWebSite,
    };
}

}  // namespace quorvi
