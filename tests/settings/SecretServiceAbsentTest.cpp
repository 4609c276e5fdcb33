// Run with the session bus pointing nowhere: the store must answer at once and the settings must
// come up with credentials in memory.
#include <chrono>

#include "SettingsFixture.h"
#include "settings/SecretServiceStore.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;
using NoSecretService = test::SettingsFixture;

TEST_F(NoSecretService, LookupFailsAndTheSettingsKeepCredentialsInMemory) {
    auto keyring = std::make_shared<SecretServiceStore>("com.zandel.quorvi.test.Absent", 5s);
    EXPECT_EQ(keyring->lookup("token").status, CredentialStore::Status::failed);

    auto store = open(keyring);
    store->settings()->setToken("vk-token-without-keyring");
    store->saveSettings();
    EXPECT_EQ(store->settings()->token(), "vk-token-without-keyring");
    EXPECT_EQ(fileBytes().find("vk-token-without-keyring"), std::string::npos);
    EXPECT_EQ(logged.countContaining("kept in memory for this run only"), 1);
}

}  // namespace
}  // namespace quorvi
