/*
 * Checks how a port for the demo's sandbox is read from text, and how the addresses in a build's
 * settings follow the sandbox to that port.
 */
#include <gtest/gtest.h>

#include "base/BuildConfig.h"

namespace quorvi {
namespace {

TEST(SandboxPort, OnlyAPlainPortIsTaken) {
    // The highest port taken is 65534, because the port after the sandbox's is used too and 65535
    // has none after it. Signs, blanks and trailing letters are refused rather than skipped, and a
    // number too large for an int gives no port.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"47800", 47800},        {"1", 1},
        {"65534", 65534},        {"65535", std::nullopt},
        {"0", std::nullopt},     {"", std::nullopt},
        {nullptr, std::nullopt}, {"-5", std::nullopt},
        {"+5", std::nullopt},    {"5x", std::nullopt},
        {" 5", std::nullopt},    {"99999999999", std::nullopt},
    };
    for (const auto& [text, port] : cases) {
        // Streaming a null char pointer is undefined, so the unset case gets a text of its own.
        EXPECT_EQ(sandboxPortFrom(text), port) << (text ? text : "<unset>");
    }
}

TEST(SandboxPort, MovesTheDemosSandboxAddressesAndLastfmsToTheNextPortButNothingElse) {
    BuildConfig demo;
    demo.sandboxPort = 47800;
    demo.vkMethodEndpoint = "http://127.0.0.1:47800/method/";
    demo.vkRelayPage = "http://127.0.0.1:47800/auth/";
    demo.homePage = "http://127.0.0.1:47800/";
    demo.lastfmEndpoint = "http://127.0.0.1:47801/2.0/";
    demo.lastfmAuthorizePage = "http://127.0.0.1:47800/api/auth/";
    demo.vkWebSite = "http://127.0.0.1:478001/vk/";  // another port that begins alike
    demo.supportPage = "https://example.org:47800/support";

    // The Last.fm endpoint sits one port above the sandbox, so 47801 becomes 51001.
    const BuildConfig moved = withSandboxPort(demo, 51000);
    EXPECT_EQ(moved.sandboxPort, 51000);
    EXPECT_EQ(moved.vkMethodEndpoint, "http://127.0.0.1:51000/method/");
    EXPECT_EQ(moved.vkRelayPage, "http://127.0.0.1:51000/auth/");
    EXPECT_EQ(moved.homePage, "http://127.0.0.1:51000/");
    EXPECT_EQ(moved.lastfmEndpoint, "http://127.0.0.1:51001/2.0/");
    EXPECT_EQ(moved.lastfmAuthorizePage, "http://127.0.0.1:51000/api/auth/");
    // Replacing the bare text 47800 would turn 478001 into 510001; the port has to match as a
    // whole.
    EXPECT_EQ(moved.vkWebSite, demo.vkWebSite);
    EXPECT_EQ(moved.supportPage, demo.supportPage);

    // The real app's addresses never move.
    BuildConfig real = demo;
    // The addresses still name port 47800, so it is the zero alone that keeps them in place.
    real.sandboxPort = 0;
    EXPECT_EQ(withSandboxPort(real, 51000).vkMethodEndpoint, demo.vkMethodEndpoint);
}

}  // namespace
}  // namespace quorvi
