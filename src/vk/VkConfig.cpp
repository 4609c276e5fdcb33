/*
 * Fills a VkConfig from the build's values, leaving both time-outs at their defaults, and checks
 * the application id's form.
 */
#include "vk/VkConfig.h"

#include <algorithm>

#include "base/BuildConfig.h"

namespace quorvi {

VkConfig VkConfig::fromBuild(const BuildConfig& build) {
    return VkConfig{
        .methodEndpoint = build.vkMethodEndpoint,
        .authorizePage = build.vkAuthorizePage,
        .appId = build.vkAppId,
        .relayPage = build.vkRelayPage,
        .webSite = build.vkWebSite,
    };
}

bool VkConfig::hasAppId() const {
    // all_of is true of an empty range, so emptiness needs its own test.
    return !appId.empty() &&
           std::all_of(appId.begin(), appId.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace quorvi
