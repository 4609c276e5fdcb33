// The start's own reader against the real Secret Service of the test session (a private
// gnome-keyring): it must read back, byte for byte, what libsecret stored, through the encrypted
// session, and read the plain case without loading libsecret.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "settings/SecretServiceReader.h"
#include "settings/SecretServiceStore.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;
using Outcome = SecretServiceReader::Outcome;

std::string schemaOfThisTest() {
    return std::string("com.zandel.quorvi.test.") +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

bool libsecretIsLoaded() {
    std::ifstream maps("/proc/self/maps");
    const std::string text{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
    return text.find("libsecret") != std::string::npos;
}

TEST(SecretServiceReading, ReadsBackWhatLibsecretStoredByteForByte) {
    const std::string schema = schemaOfThisTest();
    SecretServiceStore store(schema, 5s);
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
    for (const auto& [item, secret] : cases) {
        ASSERT_TRUE(store.store(item, secret)) << item;
    }

    // One reader reads them all over one session, as a start reads its two items.
    SecretServiceReader reader(schema, 5s);
    for (const auto& [item, secret] : cases) {
        SecretServiceReader::Read read = reader.read(item);
        EXPECT_EQ(read.outcome, Outcome::found) << item;
        EXPECT_EQ(read.secret, secret) << item;
    }
    EXPECT_EQ(reader.read("never stored").outcome, Outcome::notFound);
    // Items of another schema with the same field are not ours.
    EXPECT_EQ(SecretServiceReader(schema + ".other", 5s).read("one byte").outcome,
              Outcome::notFound);

    for (const auto& [item, secret] : cases) {
        EXPECT_TRUE(store.remove(item)) << item;
    }
}

TEST(SecretServiceReading, AStartsLookupsLeaveLibsecretUnloaded) {
    const std::string schema = schemaOfThisTest();
    ASSERT_FALSE(libsecretIsLoaded());
    // Stored by another process, as the previous run of the app did.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        SecretServiceStore earlierRun(schema, 5s);
        ::_exit(earlierRun.store("token", "vk-token-from-the-last-run") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    SecretServiceStore store(schema, 5s);
    CredentialStore::Lookup token = store.lookup("token");
    EXPECT_EQ(token.status, CredentialStore::Status::found);
    EXPECT_EQ(token.secret, "vk-token-from-the-last-run");
    EXPECT_EQ(store.lookup("sessionLastfm").status, CredentialStore::Status::notFound);
    EXPECT_FALSE(libsecretIsLoaded());

    EXPECT_TRUE(store.remove("token"));
    EXPECT_TRUE(libsecretIsLoaded());
}

}  // namespace
}  // namespace quorvi
