/*
 * Runs a sandbox server inside the test process and asks its VK and Last.fm sign-in pages for
 * redirects over plain HTTP. A test gets a path, takes the token or error out of the Location
 * header, and compares it with what the server's state holds. Each test gets a fixture, and with
 * it a server, of its own, so exact token sets and counts can be compared. The client must not
 * follow redirects, which is httplib's default: the 302 and its Location are the things under
 * test.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <string>

#include "sandbox/SandboxServer.h"

namespace quorvi::sandbox {
namespace {

// name=value pairs joined by "&".
std::map<std::string, std::string> pairs(const std::string& text) {
    std::map<std::string, std::string> result;
    std::size_t start = 0;
    // The bound includes text.size() so that empty text, or text ending in "&", gets one last
    // pass; its piece is empty and is dropped. "a=1&b=x=y&c" gives a → 1 and b → x=y, while c has
    // no "=" and is left out.
    while (start <= text.size()) {
        auto end = text.find('&', start);
        auto piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (auto eq = piece.find('='); eq != std::string::npos) {
            // The split is at the first "=", values stay percent-encoded, and a repeated name
            // keeps its last value.
            result[piece.substr(0, eq)] = piece.substr(eq + 1);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return result;
}

class SignInPagesTest : public ::testing::Test {
protected:
    httplib::Result get(const std::string& path) { return client.Get(path.c_str()); }
    std::string relayPage() const { return server.baseUrl() + "/auth/"; }
    // The query the app sends; redirect_uri written unescaped, as the app writes it.
    std::string vkQuery(const std::string& appId, const std::string& redirect,
                        const std::string& responseType = "token") const {
        return "/authorize?client_id=" + appId + "&scope=audio,offline&redirect_uri=" + redirect +
               "&v=5.199&response_type=" + responseType;
    }
    std::size_t tokensIssued() {
        // Counts the tokens of both services, so a zero rules out a token from either sign-in
        // page.
        return server.state().with([](const SandboxData& data) {
            return data.vkTokens.size() + data.lastfmTokens.size();
        });
    }

    // Declared before the client, whose initializer asks the server for its base address. These
    // two ids are the registered ones; the refusal test sends others.
    SandboxServer server{Options{.vkAppId = "777", .lastfmApiKey = "the-api-key"}};
    httplib::Client client{server.baseUrl()};
};

TEST_F(SignInPagesTest, VkSendsTheBrowserToTheRelayPageWithAnAcceptedToken) {
    auto answer = get(vkQuery("777", relayPage()));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 302);
    const std::string location = answer->get_header_value("Location");
    const std::string prefix = relayPage() + "#";
    // rfind with position 0 matches only at the start, so this is a "starts with" check. It has to
    // be an ASSERT: the substr below throws when the location is shorter than the prefix.
    ASSERT_EQ(location.rfind(prefix, 0), 0u) << location;

    auto result = pairs(location.substr(prefix.size()));
    auto data = server.state().snapshot();
    // Comparing whole sets shows two things at once: one token was issued, and it is the one in
    // the redirect.
    EXPECT_EQ(data.vkTokens, std::set<std::string>{result["access_token"]});
    EXPECT_EQ(result["user_id"], std::to_string(data.userId));
    EXPECT_EQ(result["expires_in"], "0");  // the offline scope: never expires

    // A second sign-in is another token; both stay valid.
    auto again = get(vkQuery("777", relayPage()));
    ASSERT_TRUE(again);
    EXPECT_EQ(server.state().snapshot().vkTokens.size(), 2u);
}

TEST_F(SignInPagesTest, VkHandsTheStateBackWithTheResult) {
    const std::string state = "0123456789abcdef0123456789abcdef";
    // The two types end differently, "token" with a token and "code" with an error, and the state
    // has to come back in both.
    for (const char* responseType : {"token", "code"}) {
        SCOPED_TRACE(responseType);
        auto answer = get(vkQuery("777", relayPage(), responseType) + "&state=" + state);
        ASSERT_TRUE(answer);
        // The extra 1 skips the "#" between the relay address and the pairs.
        auto result = pairs(answer->get_header_value("Location").substr(relayPage().size() + 1));
        EXPECT_EQ(result["state"], state);
    }
    // Without a state, none comes back.
    auto plain = get(vkQuery("777", relayPage()));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->get_header_value("Location").find("state="), std::string::npos);
}

TEST_F(SignInPagesTest, RefusalsSendTheBrowserNowhereAndIssueNothing) {
    // In order: an unknown app, no app at all, a foreign host, a path that only begins like the
    // relay page, an empty address, a wrong Last.fm key and none. The second is spelled out
    // because vkQuery always sends a client_id.
    const std::string refused[] = {
        vkQuery("778", relayPage()),
        "/authorize?scope=audio,offline&redirect_uri=" + relayPage() +
            "&v=5.199&response_type=token",
        vkQuery("777", "https://elsewhere.example/auth/"),
        vkQuery("777", server.baseUrl() + "/auth/x"),
        vkQuery("777", ""),
        "/api/auth/?api_key=another-key",
        "/api/auth/",
    };
    for (const auto& path : refused) {
        SCOPED_TRACE(path);
        auto answer = get(path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400);
        EXPECT_FALSE(answer->has_header("Location"));
    }
    EXPECT_EQ(tokensIssued(), 0u);

    // A registered address hears of other errors, without a token.
    auto code = get(vkQuery("777", relayPage(), "code"));
    ASSERT_TRUE(code);
    EXPECT_EQ(code->status, 302);
    EXPECT_EQ(code->get_header_value("Location").rfind(relayPage() + "#error=", 0), 0u);
    EXPECT_EQ(tokensIssued(), 0u);
}

TEST_F(SignInPagesTest, LastfmCallsTheAppBackWithAToken) {
    auto answer = get("/api/auth/?api_key=the-api-key");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 302);
    const std::string location = answer->get_header_value("Location");
    const std::string prefix = "com.zandel.quorvi.sandbox://?token=";
    ASSERT_EQ(location.rfind(prefix, 0), 0u) << location;
    const std::string token = location.substr(prefix.size());
    // The token was cut out of the address as it stands, so it may hold no character that would
    // end the value or need escaping there.
    EXPECT_EQ(token.find_first_of("&=#?/ "), std::string::npos);
    EXPECT_EQ(server.state().snapshot().lastfmTokens, std::set<std::string>{token});

    // Only the registered callback, whatever the request names.
    auto withCallback = get("/api/auth/?api_key=the-api-key&cb=https://elsewhere.example/");
    ASSERT_TRUE(withCallback);
    EXPECT_EQ(withCallback->get_header_value("Location").rfind(prefix, 0), 0u);
}

TEST_F(SignInPagesTest, RelayPageIsServedAtTheRelayAddress) {
    auto page = get("/auth/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(page->body.find("<script src=\"relay.js\""), std::string::npos);
    EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");

    auto script = get("/auth/relay.js");
    ASSERT_TRUE(script);
    EXPECT_EQ(script->status, 200);
    // The demo's scheme, not the published page's.
    EXPECT_NE(script->body.find("\"com.zandel.quorvi.sandbox://\" + fragment"), std::string::npos);
    // The sandbox scheme has ".sandbox" before "://", so it cannot match this text by accident.
    EXPECT_EQ(script->body.find("\"com.zandel.quorvi://\""), std::string::npos);

    // The slash matters to the page's relative script address: from /auth "relay.js" would resolve
    // to /relay.js, from /auth/ to /auth/relay.js.
    auto bare = get("/auth");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->status, 301);
    EXPECT_EQ(bare->get_header_value("Location"), "/auth/");
}

}  // namespace
}  // namespace quorvi::sandbox
