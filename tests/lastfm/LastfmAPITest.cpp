/*
 * Runs the Last.fm client against a local sandbox server and checks the requests that arrive, the
 * settings record left behind and the lines logged. A sign-in goes from a pending authorisation
 * through the callback text to a signed auth.getSession, and from its answer to the stored session
 * and the delegate. Now-playing reports, scrobbles and artwork lookups are checked in the same
 * way, with canned answers standing in where the sandbox would not give the wanted one. The
 * server's request list and the log build up during a test, so a test that counts them either
 * clears the list or compares with an earlier count.
 */
#include <chrono>
#include <functional>
#include <optional>

#include "LastfmFixture.h"
#include "SilentServer.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;

class LastfmClient : public test::LastfmFixture {
protected:
    // Every line logged so far, checked for the credentials no line may carry.
    void expectNoSecretLogged() {
        EXPECT_EQ(logged.countContaining(kSession), 0) << logged.joined();
        EXPECT_EQ(logged.countContaining(kSecret), 0) << logged.joined();
    }
};

TEST_F(LastfmClient, TheCallbackTokenIsExchangedForASessionBySignedGet) {
    // The token has to come from the sandbox: one it never issued is answered with error 4 and no
    // session.
    const std::string token = server.state().issueLastfmToken();
    signIns.beginLastfm();
    lastfm->parseTokenUsernameFormString("?token=" + token);

    auto request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/2.0/");
    EXPECT_EQ(param(request, "method"), "auth.getSession");
    EXPECT_EQ(param(request, "token"), token);
    EXPECT_EQ(param(request, "api_key"), kApiKey);
    EXPECT_EQ(param(request, "format"), "json");
    EXPECT_EQ(count(request, "api_sig"), 1u);
    // The five are method, token, api_key, format and api_sig, so nothing else is sent along.
    EXPECT_EQ(request.params.size(), 5u);

    // The sandbox checked the signature and issued a session: it is stored and announced.
    const auto sessions = server.state().with([](auto& data) { return data.lastfmSessions; });
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(record()->sessionLastfm(), sessions.begin()->first);
    EXPECT_EQ(record()->nameLastfm(), "sandra-boxley");
    // Reading the settings afresh shows that the name was written out and not just kept in the
    // live record.
    EXPECT_EQ(reopenSettings()->settings()->nameLastfm(), "sandra-boxley");
    EXPECT_EQ(delegate.finished, 1);
    // This session key was made up by the sandbox during the test, so the log is searched for that
    // value and not for kSession.
    EXPECT_EQ(logged.countContaining(sessions.begin()->first), 0);
}

TEST(LastfmCallbackToken, TheCallbackIsReadAsAQueryAfterALeadingQuestionMark) {
    // The table fixes these rules: '?' must be the very first character, '#' ends the query, names
    // are case-sensitive, and neither percent signs nor plus signs are decoded. A value stops at a
    // second '=', so "?token=a=b" gives "a". Of several tokens the last one counts even when it is
    // empty, so "?token=abc&token=" gives none.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"?token=abc", "abc"},
        {"?token=abc&foo=bar", "abc"},
        {"?foo=bar&token=abc", "abc"},
        {"?x=1&token=2", "2"},
        {"?token=abc#fragment", "abc"},
        {"?token=a=b", "a"},
        {"?token=abc&token=def", "def"},
        {"?token=%41+b", "%41+b"},
        {"?tok=abc", std::nullopt},
        {"?Token=abc", std::nullopt},
        {"?token", std::nullopt},
        {"?token=", std::nullopt},
        {"?token=&foo=bar", std::nullopt},
        {"?token=abc&token=", std::nullopt},
        {"?#token=abc", std::nullopt},
        {"?", std::nullopt},
        {"", std::nullopt},
        {"token=abc", std::nullopt},
        {"xtoken=abc", std::nullopt},
        {"&token=abc", std::nullopt},
        {"??token=abc", std::nullopt},
    };
    for (const auto& [text, token] : cases) {
        EXPECT_EQ(LastfmAPI::callbackToken(text), token) << text;
    }
}

TEST_F(LastfmClient, ACallbackWithMoreMembersSendsOnlyItsToken) {
    const std::string token = server.state().issueLastfmToken();
    signIns.beginLastfm();
    lastfm->parseTokenUsernameFormString("?foo=bar&token=" + token + "&state=x");
    EXPECT_EQ(param(onlyRequest(), "token"), token);
    EXPECT_EQ(delegate.finished, 1);
}

// Any web page can open our scheme; only an authorisation started here is called back, once.
TEST_F(LastfmClient, ACallbackIsTakenOnlyWhileAnAuthorisationStartedHereIsPending) {
    const std::string token = server.state().issueLastfmToken();
    lastfm->parseTokenUsernameFormString("?token=" + token);  // none started
    EXPECT_TRUE(server.requests().empty());

    lastfm->authorize();
    // The clock is moved by exactly kLifetime, so this also fixes the boundary: at that age an
    // authorisation is already over.
    signInTime += PendingSignIns::kLifetime;  // started, but long ago
    lastfm->parseTokenUsernameFormString("?token=" + token);
    EXPECT_TRUE(server.requests().empty());

    lastfm->authorize();
    lastfm->parseTokenUsernameFormString("?token=" + token);
    lastfm->parseTokenUsernameFormString("?token=" + token);  // a replay
    // The first callback uses up the pending authorisation, so the second one with the same token
    // sends nothing.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(delegate.finished, 1);
    // One refusal each for the callback with nothing started, the expired one and the replay.
    EXPECT_EQ(logged.countContaining("Last.fm sign-in refused"), 3);
    EXPECT_EQ(logged.countContaining(token), 0);
}

TEST_F(LastfmClient, ACallbackWithoutATokenSendsNothing) {
    // A sign-in is begun so that the missing token, and not a missing authorisation, is what holds
    // the request back.
    signIns.beginLastfm();
    for (const char* text :
         {"?tok=abc", "?token", "?token=", "?", "", "?Token=abc", "xtoken=abc"}) {
        lastfm->parseTokenUsernameFormString(text);
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(record()->sessionLastfm());
    EXPECT_EQ(delegate.finished, 0);
}

TEST_F(LastfmClient, ASessionIsStoredOnlyWithBothKeyAndName) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"token never issued", [] {}},  // the sandbox answers error 4
        {"no name", [&] { cannedAnswer("auth.getSession", R"({"session":{"key":"k"}})"); }},
        {"no key", [&] { cannedAnswer("auth.getSession", R"({"session":{"name":"n"}})"); }},
        {"wrong types",
         [&] { cannedAnswer("auth.getSession", R"({"session":{"key":5,"name":["n"]}})"); }},
        {"session not an object", [&] { cannedAnswer("auth.getSession", R"({"session":"k"})"); }},
        {"not JSON", [&] { cannedAnswer("auth.getSession", "<lfm status=\"ok\"/>"); }},
    };
    for (const Case& c : cases) {
        c.arrange();
        // A callback uses up the pending sign-in, so each case needs one of its own. Without it
        // the later cases would be refused before any answer was read.
        signIns.beginLastfm();
        lastfm->parseTokenUsernameFormString("?token=abc");
        EXPECT_FALSE(record()->sessionLastfm()) << c.what;
        EXPECT_FALSE(record()->nameLastfm()) << c.what;
    }
    EXPECT_EQ(delegate.finished, 0);
    // One request per case shows that each callback really reached the exchange, so it was the
    // answer that kept the session from being stored.
    EXPECT_EQ(server.requests().size(), std::size(cases));
}

TEST_F(LastfmClient, AuthorizeOpensThePageWithTheKeyAndUnAuthorizeForgetsTheSessionOnly) {
    lastfm->authorize();
    EXPECT_EQ(browser->opened(),
              std::vector<std::string>{server.baseUrl() + "/api/auth/?api_key=" + kApiKey});

    // authorise() is the fixture's helper, which signs the record in without a request;
    // authorize() above is the client's own call, which opens the browser.
    authorise();
    record()->setToken("vk-token");
    record()->setUser_id(100500);
    lastfm->unAuthorize();
    // The live record and a freshly read one are both checked, so the session must be gone from
    // the stored settings as well.
    for (const auto& s : {record(), reopenSettings()->settings()}) {
        EXPECT_FALSE(s->sessionLastfm());
        EXPECT_FALSE(s->nameLastfm());
        EXPECT_EQ(s->user_id(), 100500);
    }
    EXPECT_EQ(record()->token(), "vk-token");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(delegate.finished, 0);
}

TEST_F(LastfmClient, ReportsArriveAsSignedPostsWithEveryValueWhole) {
    authorise();
    // '&', '=', '+' and '#' would split or alter a form body if they were not percent-encoded, and
    // the last two names add characters outside ASCII.
    for (const std::string artist :
         {"Rock & Roll Band", "Tom=Tom", "Loud + Clear", "#1 Hits", "Café Tacvba", "Оркестр"}) {
        server.clearRequests();
        lastfm->track_updateNowPlaying(artist, "Track & Title = 1 + 1", 31);
        // 2100-01-01: past 32 bits, still written as it is.
        lastfm->track_scrobbleBatch(
            {{artist, "Track & Title = 1 + 1", 4102444800, "sandra-boxley"}}, kSession);

        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u) << artist;
        struct Expected {
            const char* method;
            const char* index;  // a batch names each scrobble's values with its index
            const char* extra;
            const char* extraValue;
        };
        const Expected expected[] = {{"track.updateNowPlaying", "", "duration", "31"},
                                     {"track.scrobble", "[0]", "timestamp[0]", "4102444800"}};
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& request = requests[i];
            const std::string index = expected[i].index;
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.path, "/2.0/");
            // The values travel in the POST body, so none of them may show up in the address.
            EXPECT_EQ(request.query, "");
            EXPECT_EQ(param(request, "method"), expected[i].method);
            EXPECT_EQ(count(request, "artist" + index), 1u) << artist;
            EXPECT_EQ(param(request, "artist" + index), artist);
            EXPECT_EQ(param(request, "track" + index), "Track & Title = 1 + 1");
            EXPECT_EQ(param(request, "sk"), kSession);
            EXPECT_EQ(param(request, "api_key"), kApiKey);
            EXPECT_EQ(param(request, "format"), "json");
            EXPECT_EQ(count(request, expected[i].extra), 1u);
            EXPECT_EQ(param(request, expected[i].extra), expected[i].extraValue);
            // Both reports come to eight: method, artist, track, api_key, sk, api_sig and format,
            // plus duration for now-playing or timestamp for a scrobble. The user name given with
            // the scrobble is not sent.
            EXPECT_EQ(request.params.size(), 8u);
        }
    }
    // The sandbox accepts a report only when its own check of the signature agrees.
    EXPECT_EQ(nowPlayingReports(), 6u);
    EXPECT_EQ(scrobbles(), 6u);
    EXPECT_EQ(logged.countContaining("Lastfm response {\"nowplaying\""), 6);
    expectNoSecretLogged();
}

TEST_F(LastfmClient, AHugeAnswerIsLoggedCutAndAnAddressWithControlsStaysOneLine) {
    authorise();
    // The filler leaves 100 bytes of the cap for the JSON and the key around it, so the body is
    // still accepted although it is far longer than one log line may be.
    cannedAnswer("track.updateNowPlaying",
                 R"({"nowplaying":{"echo":"sk=)" + std::string(kSession) + R"(","text":")" +
                     std::string(kSmallAnswerBodyLimit - 100, 's') + R"("}})");
    lastfm->track_updateNowPlaying("A", "T", 1);
    ASSERT_EQ(logged.lines().size(), 1u);
    const std::string line = logged.lines().front();
    EXPECT_TRUE(line.starts_with("Lastfm response {\"nowplaying\":{\"echo\":\"sk=<masked>\""))
        << line.substr(0, 100);
    // The line is compared with its own first kLogLineLimit bytes plus the mark, which holds only
    // if it was cut at exactly that length.
    EXPECT_EQ(line, line.substr(0, kLogLineLimit) + std::string(kLogCutMark));

    // Three empty entries put the address at index 3, the one asked for below.
    cannedAnswer("track.getInfo",
                 R"({"track":{"album":{"image":[{},{},{},)"
                 R"({"#text":"ftp://covers.example/a.png\nLastfm response {}"}]}}})");
    EXPECT_FALSE(lastfm->getImageWithArtist("A", "T", 3));
    // Parsing turns the JSON escape into a real line break, and the log writes it back as a
    // backslash and an n, so the address stays a single entry.
    EXPECT_EQ(logged.lines().back(), "ftp://covers.example/a.png\\nLastfm response {}");
    expectNoSecretLogged();
}

TEST_F(LastfmClient, AnAnswerPastTheSmallCapIsNoAnswer) {
    const std::string padding(kSmallAnswerBodyLimit, 't');
    // The JSON around the name takes 21 bytes, so this body is 21 bytes over the cap, while the
    // next one, with 30 bytes less padding, ends 9 bytes under it.
    cannedAnswer("track.getInfo", R"({"track":{"name":")" + padding + R"("}})");
    EXPECT_FALSE(lastfm->track_getInfo("A", "T"));
    cannedAnswer("track.getInfo", R"({"track":{"name":")" +
                                      padding.substr(0, kSmallAnswerBodyLimit - 30) + R"("}})");
    EXPECT_TRUE(lastfm->track_getInfo("A", "T"));
}

TEST_F(LastfmClient, NowPlayingIsSentOnlyWhileAuthorisedAndSwitchedOn) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"switched off", [&] { record()->setNowPlayingTrackLastfm(false); }},
        {"no session", [&] { record()->setSessionLastfm(std::nullopt); }},
        {"empty session", [&] { record()->setSessionLastfm(""); }},
    };
    for (const Case& c : cases) {
        // Signing in again undoes what the case before changed, so that each round breaks just one
        // condition.
        authorise();
        c.arrange();
        lastfm->track_updateNowPlaying("A", "T", 10);
        EXPECT_TRUE(server.requests().empty()) << c.what;
        EXPECT_TRUE(logged.lines().empty()) << c.what;
    }

    // The scrobble switch does not hold it back.
    authorise();
    record()->setScrobbleTrackLastfm(false);
    // This is sent only because authorise() has also turned the now-playing switch back on after
    // the first case turned it off.
    lastfm->track_updateNowPlaying("A", "T", 10);
    EXPECT_EQ(param(onlyRequest(), "method"), "track.updateNowPlaying");
}

TEST_F(LastfmClient, ARefusedOrMissingAnswerIsOnlyLoggedAndTheSessionStays) {
    authorise();
    // Only the sandbox forgets the session; the client's record still holds it, so the report goes
    // out and is answered with error 9.
    server.state().with([](auto& data) { return data.lastfmSessions.erase(kSession); });  // revoked
    lastfm->track_updateNowPlaying("A", "T", 1);
    EXPECT_EQ(logged.countContaining("Lastfm response {\"error\":9"), 1) << logged.joined();

    test::SilentServer silent;
    // Two ways to get no answer at all: a server that stays silent until the 300 ms given here run
    // out, and an address that refuses the connection. Both are logged as (null).
    auto hanging = clientFor(silent.baseUrl(), 300ms);
    auto refused = clientFor(test::refusingBaseUrl());
    const auto start = std::chrono::steady_clock::now();
    hanging->track_updateNowPlaying("A", "T", 1);
    refused->track_updateNowPlaying("A", "T", 1);
    // The calls block until they finish, so this bound catches one that would wait on the silent
    // server without its time limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(logged.count("Lastfm response (null)"), 2);

    // An answer that repeats the session key, or anything else, is logged without it.
    cannedAnswer("track.updateNowPlaying", std::string(R"({"echo":"sk=)") + kSession + R"("})");
    lastfm->track_updateNowPlaying("A", "T", 1);
    EXPECT_EQ(record()->sessionLastfm(), kSession);
    expectNoSecretLogged();
}

TEST_F(LastfmClient, TheTransportAddsFormatJsonAndChoosesTheVerbFromTheMethodName) {
    // With a capital G this method is sent as a POST, while track.getInfo further down goes as a
    // GET: the match on the method name is case-sensitive.
    LastfmParams params{{"method", "track.GetInfo"}, {"artist", "A"}, {"api_key", kApiKey}};
    EXPECT_TRUE(lastfm->requestAPILastfmWithParams(params));  // an error answer is still an answer
    EXPECT_EQ(params.at("format"), "json");
    // The transport writes into the caller's own map: three entries went in, and format makes
    // four. No signature is added at this level.
    EXPECT_EQ(params.size(), 4u);
    EXPECT_EQ(onlyRequest().method, "POST");

    server.clearRequests();
    LastfmParams info{{"method", "track.getInfo"}, {"artist", "A"}, {"track", "B"}};
    lastfm->requestAPILastfmWithParams(info);
    auto request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.body, "");
    EXPECT_NE(request.query.find("format=json"), std::string::npos);
}

class LastfmArtwork : public LastfmClient {
protected:
    // A track.getInfo answer whose album image list holds these addresses.
    static std::string imageList(const std::vector<std::string>& addresses) {
        Json images = Json::array();
        for (const auto& address : addresses) {
            // A braced list made up of name and value pairs becomes an object in this JSON
            // library, so each entry reads {"#text": address}.
            images.push_back({{"#text", address}});
        }
        return Json{{"track", {{"album", {{"image", images}}}}}}.dump();
    }

    static std::string fetched(const std::string& address) {
        // Downloads outside the Last.fm client, which gives independent bytes to compare its image
        // with.
        return CurlHttpClient().get(address, {std::chrono::seconds(5), 1 << 24}).body;
    }

    std::string cover() const { return server.baseUrl() + "/avatars/listener.png"; }
};

TEST_F(LastfmArtwork, TheImageAtTheIndexIsFetchedAfterAnUnsignedGetWithAutocorrect) {
    // The sandbox's own answer for a track it knows: four sizes, the last the largest.
    std::optional<Json> info = lastfm->track_getInfo("Sandbox Ensemble", "One Second");
    ASSERT_TRUE(info);
    // This is a reference into info, which must outlive it. A missing member would read as null,
    // whose size of 0 fails the next check.
    const Json& images = (*info)["track"]["album"]["image"];
    ASSERT_EQ(images.size(), 4u);
    EXPECT_EQ(images[3]["size"], "extralarge");
    auto request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(param(request, "method"), "track.getInfo");
    EXPECT_EQ(param(request, "autocorrect"), "1");
    EXPECT_EQ(param(request, "artist"), "Sandbox Ensemble");
    EXPECT_EQ(param(request, "track"), "One Second");
    EXPECT_EQ(param(request, "api_key"), kApiKey);
    EXPECT_EQ(count(request, "api_sig"), 0u);
    EXPECT_EQ(count(request, "sk"), 0u);

    const std::string largest = images[3]["#text"];
    auto image = lastfm->getImageWithArtist("Sandbox Ensemble", "One Second", 3);
    ASSERT_TRUE(image);
    EXPECT_EQ(std::string(image->begin(), image->end()), fetched(largest));
    EXPECT_EQ(logged.count(largest), 1);

    // Names with the characters a query treats specially arrive whole.
    server.clearRequests();
    EXPECT_TRUE(lastfm->getImageWithArtist("Rock & Roll Band", "Loud + Clear #1", 0));
    // The lookup has to come first, since its answer supplies the picture's address; a download
    // from the same server may follow it in the list.
    EXPECT_EQ(param(server.requests().front(), "artist"), "Rock & Roll Band");
    EXPECT_EQ(param(server.requests().front(), "track"), "Loud + Clear #1");
}

TEST_F(LastfmArtwork, NoAddressOrNoPictureBehindItIsNoImage) {
    struct Case {
        const char* what;
        std::string answer;
        // True where no address text can be read at index 3, which is logged as (null). An address
        // that is empty or leads to no picture was still read, so it does not count as null.
        bool logsNull;
    };
    auto list = imageList;
    const Case cases[] = {
        {"three images", list({cover(), cover(), cover()}), true},
        {"empty address", list({"", "", "", ""}), false},
        {"not a web address", list({"", "", "", "file:///etc/passwd"}), false},
        {"not a picture", list({"", "", "", server.streamsBaseUrl() + "/audio/not-audio.wav"}),
         false},
        {"no album", R"({"track":{"name":"x"}})", true},
        {"image not a list", R"({"track":{"album":{"image":{"#text":"x"}}}})", true},
        {"address not text", R"({"track":{"album":{"image":[1,2,3,{"#text":5}]}}})", true},
        {"error", R"({"error":6,"message":"Track not found"})", true},
        {"not JSON", "<lfm/>", true},
    };
    for (const Case& c : cases) {
        cannedAnswer("track.getInfo", c.answer);
        // The log keeps growing across the cases, so only the difference made by this one is
        // compared.
        const std::size_t before = logged.count("(null)");
        EXPECT_FALSE(lastfm->getImageWithArtist("A", "T", 3)) << c.what;
        EXPECT_EQ(logged.count("(null)") - before, c.logsNull ? 1 : 0) << c.what;
    }
    // With four good covers only the index can decide: -1 gives no image, and 0 shows that the
    // list itself works.
    cannedAnswer("track.getInfo", list({cover(), cover(), cover(), cover()}));
    EXPECT_FALSE(lastfm->getImageWithArtist("A", "T", -1));
    EXPECT_TRUE(lastfm->getImageWithArtist("A", "T", 0));
}

}  // namespace
}  // namespace quorvi
