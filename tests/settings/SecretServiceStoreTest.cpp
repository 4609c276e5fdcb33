// The store against the real Secret Service of the test session (a private gnome-keyring): what
// one store wrote, a store opened afresh (as the next start opens it) reads back byte for byte,
// through the keyring's encrypted session.
#include <chrono>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "settings/SecretServiceStore.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;
using Status = CredentialStore::Status;

TEST(SecretServiceStoring, AFreshStoreReadsBackWhatAnotherStoredByteForByte) {
    const std::string schema = std::string("com.zandel.quorvi.test.") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Lengths around the cipher's 16-byte blocks (a whole block of padding after 16), text that
    // is not ASCII, a zero byte, and a token far longer than VK's.
    const std::pair<std::string, std::string> cases[] = {
        {"empty", ""},
        {"one byte", "a"},
        {"fifteen bytes", std::string(15, 'x')},
        {"a whole block", std::string(16, 'y')},
        {"not ascii", "токен ✓ 令牌"},
        {"a zero byte", std::string("before\0after", 12)},
        {"four kilobytes", std::string(4096, 'z')},
    };
    {
        SecretServiceStore earlierRun(schema, 5s);
        for (const auto& [item, secret] : cases) {
            ASSERT_TRUE(earlierRun.store(item, secret)) << item;
        }
    }

    SecretServiceStore store(schema, 5s);
    for (const auto& [item, secret] : cases) {
        CredentialStore::Lookup found = store.lookup(item);
        EXPECT_EQ(found.status, Status::found) << item;
        EXPECT_EQ(found.secret, secret) << item;
    }
    EXPECT_EQ(store.lookup("never stored").status, Status::notFound);
    // Items of another schema with the same field are not ours.
    EXPECT_EQ(SecretServiceStore(schema + ".other", 5s).lookup("one byte").status,
              Status::notFound);

    for (const auto& [item, secret] : cases) {
        EXPECT_TRUE(store.remove(item)) << item;
    }
}

}  // namespace
}  // namespace quorvi
