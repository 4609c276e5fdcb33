/*
 * Checks which application ids hasAppId() accepts, over literal strings and over the configuration
 * this test was built with.
 */
#include <gtest/gtest.h>

#include "base/BuildConfig.h"
#include "vk/VkConfig.h"

namespace quorvi {
namespace {

TEST(VkConfigAppId, OnlyAPlainDecimalNumberIsAnIdVkGaveOut) {
    // Several rejected forms are ones a lenient number parser would take: a leading space, a sign,
    // and 0x1092, which is 4242 in hexadecimal.
    const std::pair<const char*, bool> cases[] = {
        {"4242", true},
        {"51234567", true},
        // The real build's default.
        {"unset-vk-app-id", false},
        {"", false},
        {" 4242", false},
        {"4242\n", false},
        {"-4242", false},
        {"+4242", false},
        {"42a42", false},
        {"0x1092", false},
    };
    for (const auto& [appId, registered] : cases) {
        VkConfig config;
        config.appId = appId;
        EXPECT_EQ(config.hasAppId(), registered) << '"' << appId << '"';
    }
}

TEST(VkConfigAppId, TheDemosBuildHasOne) {
    EXPECT_TRUE(VkConfig::fromBuild(buildConfig()).hasAppId());
}

}  // namespace
}  // namespace quorvi
