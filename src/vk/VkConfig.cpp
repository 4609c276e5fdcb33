#include "vk/VkConfig.h"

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

}  // namespace quorvi
