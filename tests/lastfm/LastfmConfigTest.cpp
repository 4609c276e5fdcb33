/*
 * Checks when a LastfmConfig counts as having an API account, first for hand-made key and secret
 * pairs, then for the values that fromBuild takes from buildConfig().
 */
#include <gtest/gtest.h>

#include "base/BuildConfig.h"
#include "lastfm/LastfmConfig.h"

namespace quorvi {
namespace {

// Both values must hold: an empty one or an "unset-" default on either side gives false, so
// KeyOnly fails although its key is well formed. The sandbox's readable values pass, so hex form
// is not required.
TEST(LastfmConfigApiAccount, NeedsAKeyAndASecretThatAreNoPlaceholders) {
    const std::string hex = "0123456789abcdef0123456789abcdef";
    const struct {
        const char* name;
        std::string apiKey, sharedSecret;
        bool account;
    } cases[] = {
        {"Registered", hex, hex, true},
        {"TheSandboxs", "sandbox-lastfm-api-key", "sandbox-lastfm-shared-secret", true},
        {"TheRealBuildsDefaults", "unset-lastfm-api-key", "unset-lastfm-shared-secret", false},
        {"KeyOnly", hex, "unset-lastfm-shared-secret", false},
        {"SecretOnly", "unset-lastfm-api-key", hex, false},
        {"EmptyKey", "", hex, false},
        {"EmptySecret", hex, "", false},
    };
    for (const auto& c : cases) {
        LastfmConfig config;
        config.apiKey = c.apiKey;
        config.sharedSecret = c.sharedSecret;
        EXPECT_EQ(config.hasApiAccount(), c.account) << c.name;
    }
}

TEST(LastfmConfigApiAccount, TheDemosBuildHasOne) {
    EXPECT_TRUE(LastfmConfig::fromBuild(buildConfig()).hasApiAccount());
}

}  // namespace
}  // namespace quorvi
