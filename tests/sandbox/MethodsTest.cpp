/*
 * Checks the sandbox's VK and Last.fm methods by the error codes and JSON they answer with. The
 * fixture's get() and post() pick the right port, check the HTTP status and hand back the parsed
 * body. Tokens are issued straight through the server's state, without a login, and faults are
 * planted there too. Two tests outside the fixture start servers of their own, one with a large
 * library and one with the default.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <set>
#include <string>

#include "sandbox/Audio.h"
#include "sandbox/SandboxServer.h"

namespace quorvi::sandbox {
namespace {

using nlohmann::json;

// The helpers return a value, which googletest's ASSERT macros do not allow, so they use EXPECT
// and return a null json when no answer came. The server is declared first because both clients
// take their addresses from it.
class SandboxMethods : public ::testing::Test {
protected:
    // Last.fm's methods are asked on its own port.
    json get(const std::string& target, int expectedStatus = 200) {
        // Both clients are objects of the same type, so the choice yields a reference and copies
        // neither.
        auto answer = (target.starts_with("/2.0/") ? lastfm : client).Get(target);
        EXPECT_TRUE(answer);
        if (!answer) {
            return json();
        }
        EXPECT_EQ(answer->status, expectedStatus) << target;
        // The false turns exceptions off: a body that is not JSON, such as XML, becomes a
        // discarded value that a test can ask about.
        return json::parse(answer->body, nullptr, false);
    }
    json post(const std::string& form, int expectedStatus) {
        auto answer = lastfm.Post("/2.0/", form, "application/x-www-form-urlencoded");
        EXPECT_TRUE(answer);
        if (!answer) {
            return json();
        }
        EXPECT_EQ(answer->status, expectedStatus) << form;
        return json::parse(answer->body, nullptr, false);
    }
    // Expects a body that has "error", since looking up an absent key in a const json is
    // undefined. An error without a code reads as 0.
    static json vkError(const json& body) { return body["error"].value("error_code", 0); }

    SandboxServer server;
    httplib::Client client{server.baseUrl()};
    httplib::Client lastfm{server.lastfmBaseUrl()};
};

TEST_F(SandboxMethods, VkMethodsWantAnIssuedTokenAndACurrentVersionAndAnswerErrorsInVksEnvelope) {
    const std::string token = server.state().issueVkToken();
    // Pairs each request with the expected error code, 0 meaning a normal response. Versions are
    // compared part by part, not as decimals: 5.199 passes because 199 is above 81, though as a
    // decimal it would be less than 5.81, and 4.99 fails on its first part.
    const std::pair<std::string, int> cases[] = {
        {"/method/audio.get?v=5.199&access_token=" + token, 0},
        {"/method/audio.get?v=5.81&access_token=" + token, 0},
        {"/method/audio.get?v=5.199", 5},
        {"/method/audio.get?v=5.199&access_token=made-up", 5},
        {"/method/audio.get?access_token=" + token, 8},
        // VK refuses every version below 5.81, and anything that is not a version.
        {"/method/audio.get?v=5.2&access_token=" + token, 8},
        {"/method/audio.get?v=5.80&access_token=" + token, 8},
        {"/method/audio.get?v=4.99&access_token=" + token, 8},
        {"/method/audio.get?v=five&access_token=" + token, 8},
        {"/method/users.get?v=5.3&user_ids=100500&access_token=" + token, 8},
        {"/method/audio.steal?v=5.199&access_token=" + token, 3},
        {"/method/audio.search?v=5.199&access_token=" + token, 100},
        {"/method/audio.delete?v=5.199&owner_id=1&audio_id=x&access_token=" + token, 100},
        {"/method/users.get?v=5.199&user_ids=100500&access_token=" + token, 0},
        {"/method/users.get?v=5.199&user_ids=100500", 5},
        {"/method/users.get?v=5.199&user_ids=0&access_token=" + token, 113},
    };
    for (const auto& [target, code] : cases) {
        // The default status of 200 applies to the error cases too: VK reports failures in the
        // body.
        json body = get(target);
        if (code == 0) {
            EXPECT_TRUE(body.contains("response")) << target;
        } else {
            EXPECT_EQ(vkError(body), code) << target;
        }
    }
}

TEST_F(SandboxMethods, TheValidationFaultAnswersError17WithItsAddressOnce) {
    const std::string token = server.state().issueVkToken();
    // with() works on the live data, whereas changing a snapshot would not reach the server.
    server.state().with(
        [](SandboxData& data) { return data.vkValidationRedirect = "https://v/x"; });
    json body = get("/method/audio.get?v=5.199&access_token=" + token);
    EXPECT_EQ(vkError(body), 17);
    EXPECT_EQ(body["error"]["redirect_uri"], "https://v/x");
    // The first answer used the fault up, so the same request now succeeds.
    EXPECT_TRUE(get("/method/audio.get?v=5.199&access_token=" + token).contains("response"));
}

TEST_F(SandboxMethods, LastfmChecksTheKeyTheSignatureAndTheVerb) {
    // md5("api_keysandbox-lastfm-api-keymethodauth.getSessiontokenT" + the sandbox's secret)
    const std::string good = "b2a039160079ee30d670d79b947d2d22";
    // Leaves out format, so that cases can add it or do without it.
    const std::string base = "/2.0/?method=auth.getSession&api_key=sandbox-lastfm-api-key&token=T";
    // A right signature gets as far as the token, which was never issued.
    EXPECT_EQ(get(base + "&format=json&api_sig=" + good, 403)["error"], 4);
    // A signature of the right length but the wrong value gets the same error as a missing one.
    EXPECT_EQ(get(base + "&format=json&api_sig=" + std::string(32, '0'), 403)["error"], 13);
    EXPECT_EQ(get(base + "&format=json", 403)["error"], 13);
    // Extra parameters take part in the signature; format does not.
    EXPECT_EQ(get(base + "&format=json&extra=1&api_sig=" + good, 403)["error"], 13);
    // There is no signature here either, yet the answer is 10 and not 13: the key is checked
    // before the signature.
    EXPECT_EQ(get("/2.0/?method=auth.getSession&api_key=other&token=T&format=json", 403)["error"],
              10);
    // The method name is checked earlier still, since this request has no key at all.
    EXPECT_EQ(get("/2.0/?method=nothing.here&format=json", 400)["error"], 3);
    // Reports must be posted.
    EXPECT_EQ(get("/2.0/?method=track.scrobble&format=json", 400)["error"], 3);
    // Posted, the method is recognised and gets as far as the missing signature. The missing
    // artist and track are not what it reports.
    EXPECT_EQ(
        post("method=track.scrobble&format=json&api_key=sandbox-lastfm-api-key", 403)["error"], 13);
    // Without format=json the answer is XML, which is not JSON.
    EXPECT_TRUE(get(base + "&api_sig=" + good, 403).is_discarded());
}

TEST_F(SandboxMethods, TrackGetInfoFindsAKnownTrackIgnoringCaseWithFourImageSizes) {
    // Needs a key but no signature, unlike the session and scrobble calls.
    json body =
        get("/2.0/?method=track.getInfo&api_key=sandbox-lastfm-api-key&format=json"
            "&artist=sandbox%20ensemble&track=ONE%20SECOND");
    const json& images = body["track"]["album"]["image"];
    ASSERT_EQ(images.size(), 4u);
    EXPECT_EQ(images[0]["size"], "small");
    EXPECT_EQ(images[3]["size"], "extralarge");
    // rfind with position 0 looks at the start alone, so a result of 0 means the address begins
    // with this prefix.
    EXPECT_EQ(images[3]["#text"].get<std::string>().rfind(server.baseUrl() + "/covers/", 0), 0u);
    EXPECT_EQ(get("/2.0/?method=track.getInfo&api_key=sandbox-lastfm-api-key&format=json"
                  "&artist=Nobody&track=Nothing",
                  400)["error"],
              6);
}

TEST(SandboxLibrarySize, TheListenersListIsThatManyDistinctTracksOnTheGeneratedStreams) {
    constexpr std::size_t kTracks = 10000;
    // Sets the library size alone; the other options keep their defaults.
    SandboxServer server(Options{.librarySize = kTracks});
    httplib::Client client(server.baseUrl());
    // The request names no count and still expects the whole list in one answer.
    auto answer =
        client.Get("/method/audio.get?v=5.199&access_token=" + server.state().issueVkToken());
    ASSERT_TRUE(answer);
    const json body = json::parse(answer->body);
    const json& items = body["response"]["items"];
    ASSERT_EQ(items.size(), kTracks);
    EXPECT_EQ(body["response"]["count"], kTracks);

    // Sets drop duplicates, so a set as large as the list proves that no value repeats.
    std::set<std::int64_t> ids;
    std::set<std::string> artists, titles, streams;
    for (const json& item : items) {
        ids.insert(item["id"].get<std::int64_t>());
        artists.insert(item["artist"].get<std::string>());
        titles.insert(item["title"].get<std::string>());
        streams.insert(item["url"].get<std::string>());
        EXPECT_EQ(item["owner_id"], 100500);
        EXPECT_GT(item["duration"].get<int>(), 0);
    }
    EXPECT_EQ(ids.size(), kTracks);
    EXPECT_EQ(artists.size(), kTracks);
    EXPECT_EQ(titles.size(), kTracks);
    // The streams cycle through the generated tracks, none of the broken ones.
    std::set<std::string> generated;
    for (const AudioFile& file : audioFiles()) {
        generated.insert(server.streamsBaseUrl() + "/audio/" + file.name);
    }
    // Equality works both ways: no stream from outside the generated tracks, and none of those
    // left unused.
    EXPECT_EQ(streams, generated);

    // A track deep in the list has its album art, as the short list's tracks do.
    const json& last = items.back();
    // Passed as parameters so that the client encodes the generated names for the address.
    httplib::Params query{{"method", "track.getInfo"},
                          {"api_key", "sandbox-lastfm-api-key"},
                          {"format", "json"},
                          {"artist", last["artist"]},
                          {"track", last["title"]}};
    auto info = httplib::Client(server.lastfmBaseUrl()).Get("/2.0/", query, {});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->status, 200) << info->body;
}

TEST(SandboxLibrarySize, WithoutItTheListIsTheUsualEight) {
    SandboxServer server;
    // Reads the size inside with(), which avoids copying the library.
    EXPECT_EQ(server.state().with([](const SandboxData& data) { return data.library.size(); }), 8u);
}

}  // namespace
}  // namespace quorvi::sandbox
