/*
 * Tests VK sign-in against a sandbox server, from the page that login opens to the stored
 * identity, and logout after it. A login puts a state into the page address; the returned text is
 * split into pairs, the pairs are read as an identity, and the state decides whether it is
 * accepted. An accepted return stores token and user id, asks for the profile, fetches the picture
 * and tells the delegate. The fixture tests judge the outcome by the live record, the settings
 * reopened from disk, the delegate's calls, the server's requests and the log. Two table tests
 * check the parsing functions alone.
 */
#include <map>
#include <optional>
#include <ostream>

#include "VkFixture.h"

namespace quorvi {

// GoogleTest finds this by argument-dependent lookup when it prints a value in a failed
// expectation, so a wrong row of the identity table reads as a token and an id.
void PrintTo(const vkAPI::SignInIdentity& identity, std::ostream* out) {
    *out << identity.access_token << " as " << identity.user_id;
}

namespace {

class VkSignIn : public test::VkFixture {
protected:
    // The Last.fm account is stored before each test so that the logout test can show it survives
    // when the VK identity is wiped.
    void SetUp() override {
        record()->setSessionLastfm("lastfm-session");
        record()->setNameLastfm("sandra-boxley");
        settings->saveSettings();
    }

    // The listener's picture as the sandbox serves it behind "photo_100".
    std::string sandboxAvatar() {
        // The lambda returns by value, so the address is a copy that stays valid after with() has
        // returned.
        const std::string address = server.state().with([](auto& data) { return data.photo100; });
        HttpResponse answer = CurlHttpClient().get(address, {std::chrono::seconds(5), 1 << 20});
        // This has to be EXPECT: the ASSERT macros return without a value, which does not compile
        // in a function that returns a string.
        EXPECT_TRUE(answer.successful());
        return answer.body;
    }
};

TEST_F(VkSignIn, LoginOpensTheAuthorisationPageWithTheRelayPageUnescapedAndAFreshState) {
    vk->login();
    vk->login();
    vk->signup();
    const std::string site = server.baseUrl();
    // Everything up to the value of state, which comes last, so whatever follows this prefix in an
    // opened address is the state itself. The colon and slashes of redirect_uri are expected as
    // they are, not percent-encoded.
    const std::string page = site +
                             "/authorize?client_id=4242&scope=audio,offline&redirect_uri=" + site +
                             "/auth/&v=" + vkAPI::kApiVersion + "&response_type=token&state=";
    const auto opened = browser->opened();
    // Stops the test here if a page is missing, since the lines below index the list.
    ASSERT_EQ(opened.size(), 3u);
    std::string states[2];
    for (int i = 0; i < 2; ++i) {
        // rfind with position 0 can match only at the start, which makes it a prefix test. It must
        // be an ASSERT because substr below throws if the address is shorter than the prefix.
        ASSERT_EQ(opened[i].rfind(page, 0), 0u) << opened[i];
        states[i] = opened[i].substr(page.size());
        EXPECT_EQ(states[i].size(), 32u);
        EXPECT_EQ(states[i].find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    EXPECT_NE(states[0], states[1]);
    EXPECT_EQ(opened[2], site + "/vk/");
    // Whole lines are compared, so the spelling here has to stay identical to the logged text.
    EXPECT_EQ(logged.lines(), (std::vector<std::string>{"Login", "Login", "Singup"}));
}

// Any web page can open our scheme; only the return of a sign-in started here signs in.
TEST_F(VkSignIn, AReturnIsTakenOnlyWithTheStateOfASignInStartedHereAndOnlyOnce) {
    const std::string issued = server.state().issueVkToken();
    const std::string identity = "access_token=" + issued + "&expires_in=0&user_id=100500";
    vk->login();
    vk->login();  // a second try, while the first page is still open somewhere
    // Pages are listed in the order they were opened, so index 0 is the first login. The 6 skips
    // the length of "state=", and the rest of the address is the state.
    auto stateOf = [&](std::size_t i) {
        const std::string address = browser->opened().at(i);
        return address.substr(address.rfind("state=") + 6);
    };
    const std::string first = stateOf(0), second = stateOf(1);

    struct Case {
        std::string text;
        bool taken;
    };
    // The rows share the two pending sign-ins, so their order matters. The 31-character piece must
    // leave the first state usable, the full one then uses it up, and the replay fails for that
    // reason. The last row shows that using one state leaves the other pending.
    const Case cases[] = {
        {identity, false},                                              // no state: forged
        {identity + "&state=0123456789abcdef0123456789abcdef", false},  // a state of no sign-in
        {identity + "&state=" + first.substr(0, 31), false},            // a piece of one
        {identity + "&state=" + first, true},
        {identity + "&state=" + first, false},  // the same again: a replay
        {identity + "&state=" + second, true},  // the other try still counts
    };
    for (const Case& c : cases) {
        // Clearing the token and the calls makes each row's result its own; otherwise the token
        // from the accepted row would make the replay look accepted too.
        record()->setToken(std::nullopt);
        delegate.calls.clear();
        // The log keeps growing across rows, so the row is judged by the difference in the count.
        const long refusedBefore = logged.countContaining("VK sign-in refused");
        vk->parseAccessTokenAndUserIdFormString(c.text);
        EXPECT_EQ(record()->token().has_value(), c.taken) << c.text;
        EXPECT_EQ(delegate.calls,
                  std::vector<std::string>{c.taken ? "finishAuthVK" : "signInReturnRefused"})
            << c.text;
        EXPECT_EQ(logged.countContaining("VK sign-in refused") - refusedBefore, c.taken ? 0 : 1)
            << c.text;
    }
    // What a refused return carried is never logged.
    EXPECT_EQ(logged.joined().find(issued), std::string::npos);
}

TEST_F(VkSignIn, AStartedSignInExpiresAfterItsLifetime) {
    const std::string text =
        started("access_token=" + server.state().issueVkToken() + "&user_id=100500");
    // The clock moves by exactly the lifetime, so this pins the boundary: a return at that very
    // moment is already too late. The text is made first, so that the sign-in starts before the
    // move.
    now += PendingSignIns::kLifetime;
    vk->parseAccessTokenAndUserIdFormString(text);
    EXPECT_FALSE(record()->token());
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"signInReturnRefused"});
}

TEST(VkParseStringURL, PairsAreTakenLiterallyAndPiecesWithoutEqualsAreSkipped) {
    using Table = std::map<std::string, std::string>;
    // A value ends at a second equals sign, so "a=b=c" gives a the value b. A repeated key keeps
    // its last value, and an empty key or value is kept as long as there is an equals sign.
    // Percent and plus signs are not decoded.
    const std::pair<const char*, Table> cases[] = {
        {"access_token=t1&expires_in=0&user_id=42",
         {{"access_token", "t1"}, {"expires_in", "0"}, {"user_id", "42"}}},
        {"a=b=c&user_id=5", {{"a", "b"}, {"user_id", "5"}}},
        {"user_id=42&access_token=t&user_id=7", {{"access_token", "t"}, {"user_id", "7"}}},
        {"", {}},
        {"&", {}},
        {"lonely&x=1&", {{"x", "1"}}},
        {"a=&=b", {{"a", ""}, {"", "b"}}},
        {"q=%41+b", {{"q", "%41+b"}}},
    };
    for (const auto& [text, table] : cases) {
        EXPECT_EQ(vkAPI::parseStringURL(text), table) << text;
    }
}

TEST_F(VkSignIn, ACompleteResultStoresTheIdentityAndProfileThenFinishes) {
    const std::string issued = server.state().issueVkToken();
    vk->parseAccessTokenAndUserIdFormString(
        started("access_token=" + issued + "&expires_in=0&user_id=100500"));

    EXPECT_EQ(record()->token(), issued);
    EXPECT_EQ(record()->user_id(), 100500);
    EXPECT_EQ(record()->first_name(), "Sandra");
    EXPECT_EQ(record()->last_name(), "Boxley");
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"finishAuthVK"});
    // Copied before sandboxAvatar() runs, because that helper makes a download of its own.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(param(requests[0], "user_ids"), "100500");
    EXPECT_EQ(requests[1].path, "/avatars/listener.png");
    ASSERT_TRUE(record()->avatar());
    EXPECT_EQ(std::string(record()->avatar()->begin(), record()->avatar()->end()), sandboxAvatar());

    // Reading the settings anew shows that the sign-in saved them, not only changed the record in
    // memory.
    auto saved = reopenSettings()->settings();
    EXPECT_EQ(saved->user_id(), 100500);
    EXPECT_EQ(saved->first_name(), "Sandra");
    EXPECT_TRUE(saved->avatar());
    EXPECT_EQ(logged.countContaining(issued), 0);
}

TEST(VkSignInIdentity, OnlyANonEmptyTokenWithAPlainPositiveDecimalUserIdIsAnIdentity) {
    using Identity = vkAPI::SignInIdentity;
    // The id must be digits only, with a value from 1 to INT64_MAX. Leading zeros are allowed and
    // still decimal, so "0042" is 42, while "000" is refused as zero. One above INT64_MAX is
    // refused, not wrapped. "%31" fails because the parser leaves escapes alone.
    const std::pair<const char*, std::optional<Identity>> cases[] = {
        {"access_token=t1&expires_in=0&user_id=100500", Identity{"t1", 100500}},
        {"user_id=42&access_token=t&user_id=7", Identity{"t", 7}},  // the later value wins
        {"access_token=t&user_id=9223372036854775807", Identity{"t", INT64_MAX}},
        {"access_token=t&user_id=0042", Identity{"t", 42}},
        {"access_token=a=b&user_id=1", Identity{"a", 1}},
        {"access_token=abc&expires_in=0", std::nullopt},
        {"user_id=42&state=x", std::nullopt},
        {"", std::nullopt},
        {"&&", std::nullopt},
        {"access_token=&user_id=42", std::nullopt},
        {"access_token&user_id=42", std::nullopt},
        {"access_token=t&user_id=", std::nullopt},
        {"access_token=t&user_id=0", std::nullopt},
        {"access_token=t&user_id=000", std::nullopt},
        {"access_token=t&user_id=-15", std::nullopt},
        {"access_token=t&user_id=+8", std::nullopt},
        {"access_token=t&user_id= 8", std::nullopt},
        {"access_token=t&user_id=8 ", std::nullopt},
        {"access_token=t&user_id=15abc", std::nullopt},
        {"access_token=t&user_id=x", std::nullopt},
        {"access_token=t&user_id=0x10", std::nullopt},
        {"access_token=t&user_id=1e3", std::nullopt},
        {"access_token=t&user_id=%31", std::nullopt},
        {"access_token=t&user_id=9223372036854775808", std::nullopt},
        {"access_token=t&user_id=99999999999999999999999", std::nullopt},
        {"access_token=t&user_id=\xd9\xa1", std::nullopt},  // an Arabic-Indic one
    };
    for (const auto& [text, identity] : cases) {
        EXPECT_EQ(vkAPI::signInIdentity(vkAPI::parseStringURL(text)), identity) << text;
    }
}

// Unlike a full identity with a wrong state, which reports signInReturnRefused, text that holds no
// valid identity leaves the delegate uncalled. The earlier sign-in must survive every row, in
// memory and on disk.
TEST_F(VkSignIn, ARefusedResultStoresNothingAsksNothingAndTellsNoOne) {
    signIn();
    for (const char* text :
         {"access_token=abc&expires_in=0", "user_id=42&state=x", "", "&&",
          "access_token=&user_id=42", "access_token=t&user_id=x", "access_token=t&user_id=0",
          "access_token=t&user_id=-15abc", "access_token=t&user_id=99999999999999999999999"}) {
        vk->parseAccessTokenAndUserIdFormString(text);
        for (const auto& s : {record(), reopenSettings()->settings()}) {
            EXPECT_EQ(s->user_id(), kListener) << text;
        }
        EXPECT_EQ(record()->token(), token) << text;
    }
    EXPECT_TRUE(delegate.calls.empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(VkSignIn, AFailedProfileKeepsTheIdentityWithoutNamesOrPicture) {
    const std::string issued = server.state().issueVkToken();
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    // The first row arranges nothing and needs the sandbox's own reply, so it has to stay ahead of
    // the rows that set canned answers.
    const Case cases[] = {
        {"unknown user", [] {}},  // the sandbox answers error 113 for anyone but its listener
        {"wrong types",
         [&] {
             cannedAnswer("users.get",
                          R"({"response":[{"first_name":5,"last_name":{},"photo_100":[1]}]})");
         }},
        {"empty list", [&] { cannedAnswer("users.get", R"({"response":[]})"); }},
        {"not JSON", [&] { cannedAnswer("users.get", "<html>"); }},
        {"picture not http",
         [&] {
             cannedAnswer("users.get", R"({"response":[{"photo_100":"file:///etc/passwd"}]})");
         }},
        {"picture not a picture", [&] {
             cannedAnswer("users.get", R"({"response":[{"photo_100":")" + server.streamsBaseUrl() +
                                           R"(/audio/not-audio.wav"}]})");
         }}};
    for (const Case& c : cases) {
        // Old values are planted so that the empty fields below prove they were cleared; a new
        // user must not be shown with the previous one's name or picture.
        record()->setFirst_name("Old");
        record()->setAvatar(std::make_shared<const ImageData>(3, 1));
        delegate.calls.clear();
        c.arrange();

        vk->parseAccessTokenAndUserIdFormString(started("access_token=" + issued + "&user_id=7"));

        EXPECT_EQ(record()->token(), issued) << c.what;
        EXPECT_EQ(record()->user_id(), 7) << c.what;
        EXPECT_FALSE(record()->first_name()) << c.what;
        EXPECT_FALSE(record()->last_name()) << c.what;
        EXPECT_FALSE(record()->avatar()) << c.what;
        // The sign-in still finishes, because the token and id are enough without a profile.
        EXPECT_EQ(delegate.calls, std::vector<std::string>{"finishAuthVK"}) << c.what;
    }
}

TEST_F(VkSignIn, LogoutForgetsTheVkIdentityOnlyAndSaysSo) {
    signIn();
    record()->setFirst_name("Sandra");
    record()->setLast_name("Boxley");
    record()->setAvatar(std::make_shared<const ImageData>(8, 0x89));
    // Saved first, so that the reopened settings hold a VK identity for logout to remove;
    // otherwise the check on disk would pass without it.
    settings->saveSettings();

    vk->logout();

    // The same checks run on the live record and on the reopened settings, so a logout that forgot
    // to save would fail on the second pass.
    for (const auto& s : {record(), reopenSettings()->settings()}) {
        EXPECT_FALSE(s->token());
        EXPECT_EQ(s->user_id(), 0);
        EXPECT_FALSE(s->first_name() || s->last_name() || s->avatar());
        EXPECT_EQ(s->nameLastfm(), "sandra-boxley");
    }
    EXPECT_EQ(record()->sessionLastfm(), "lastfm-session");
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"beginAuthVK"});
    EXPECT_EQ(logged.count("Logut"), 1);
    // Logout is purely local: it sends nothing to the server.
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace quorvi
