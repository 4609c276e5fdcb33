#include <gtest/gtest.h>
#include <httplib.h>

#include <set>
#include <stdexcept>
#include <string>

#include "sandbox/FormPosts.h"
#include "sandbox/SandboxServer.h"

namespace quorvi::sandbox {
namespace {

// The "<absent>" text keeps a missing key apart from one with an empty value. Keys are compared
// exactly, so a header name must be given in the same case as it was recorded.
std::string value(const std::multimap<std::string, std::string>& map, const std::string& key) {
    auto found = map.find(key);
    return found == map.end() ? "<absent>" : found->second;
}

TEST(SandboxServer, ListensOnLoopbackOnThreePortsInARowFreeOrAsked) {
    // Default options let each server find its own free ports, so two can run side by side.
    SandboxServer first;
    SandboxServer second;
    EXPECT_GT(first.port(), 0);
    EXPECT_NE(first.port(), second.port());
    const std::string host = "http://127.0.0.1:";
    EXPECT_EQ(first.baseUrl(), host + std::to_string(first.port()));
    EXPECT_EQ(first.lastfmBaseUrl(), host + std::to_string(first.port() + 1));
    EXPECT_EQ(first.streamsBaseUrl(), host + std::to_string(first.port() + 2));

    // Any of the three taken: the one asked cannot be had.
    for (int taken : {first.port() - 2, first.port() - 1, first.port()}) {
        // With the first server on p to p+2, asking for p-2 collides on the third port, p-1 on the
        // second and p on the first.
        EXPECT_THROW(SandboxServer(Options{.port = taken}), std::runtime_error) << taken;
    }

    { SandboxServer(Options{.port = 0}); }  // starts and stops at once, without hanging
    // The first server must still work after the failed attempts to share its ports.
    auto answer = httplib::Client(first.streamsBaseUrl()).Get("/audio/tone-1s.wav");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    // Each service answers on its own port only.
    EXPECT_EQ(httplib::Client(first.baseUrl()).Get("/audio/tone-1s.wav")->status, 404);
    EXPECT_EQ(httplib::Client(first.baseUrl()).Get("/2.0/")->status, 404);
}

TEST(SandboxServer, RecordsEveryRequestToEveryServiceInOrderButTheControlOnes) {
    SandboxServer server;
    httplib::Client client(server.baseUrl());
    ASSERT_TRUE(client.Get("/method/audio.search?q=a%26b%3Dc%2B%23&count=150&v=5.199"));
    ASSERT_TRUE(httplib::Client(server.lastfmBaseUrl())
                    .Post("/2.0/", "method=track.scrobble&artist=%D0%AF+%26+you",
                          "application/x-www-form-urlencoded"));
    // This request is answered but must stay out of the journal.
    ASSERT_TRUE(client.Get("/_control/switches"));
    ASSERT_TRUE(client.Get("/nowhere", {{"X-Probe", "1"}}));

    // Each request is in the journal as soon as its answer has arrived.
    auto requests = server.requests();
    // Four requests were sent and the control one is left out. The entries are read by index
    // below, so the count must hold first.
    ASSERT_EQ(requests.size(), 3u);

    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/method/audio.search");
    // The query is kept as it was sent, while params holds the decoded fields: %26, %3D, %2B and
    // %23 become &, =, + and #.
    EXPECT_EQ(requests[0].query, "q=a%26b%3Dc%2B%23&count=150&v=5.199");
    EXPECT_EQ(value(requests[0].params, "q"), "a&b=c+#");
    EXPECT_EQ(value(requests[0].params, "count"), "150");

    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, "/2.0/");
    EXPECT_EQ(requests[1].query, "");
    EXPECT_EQ(requests[1].body, "method=track.scrobble&artist=%D0%AF+%26+you");
    // Fields of a posted form land in params as well, and there a plain + becomes a space.
    EXPECT_EQ(value(requests[1].params, "artist"), "Я & you");

    EXPECT_EQ(requests[2].path, "/nowhere");
    EXPECT_EQ(value(requests[2].headers, "X-Probe"), "1");

    server.clearRequests();
    EXPECT_TRUE(server.requests().empty());
    // Covers the third service, which the requests above did not touch.
    ASSERT_TRUE(httplib::Client(server.streamsBaseUrl())
                    .Get("/audio/tone-1s.wav", {{"Range", "bytes=0-1"}}));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(value(server.requests()[0].headers, "Range"), "bytes=0-1");
}

TEST(SandboxForms, FieldsAreDecodedAsBrowsersSendThem) {
    using Fields = std::multimap<std::string, std::string>;
    // The second case splits at the first "=" alone, gives a field without "=" an empty value, and
    // drops nameless fields and empty pieces. In the fourth, %25 becomes "%" while "%zz" and "%4"
    // stay, which gives "100%%zz%4".
    const std::pair<const char*, Fields> cases[] = {
        {"artist=%D0%AF+%26+you&track=T", {{"artist", "Я & you"}, {"track", "T"}}},
        {"a=b=c&flag&=nameless&&x=", {{"a", "b=c"}, {"flag", ""}, {"x", ""}}},
        {"a=1&a=2", {{"a", "1"}, {"a", "2"}}},
        // A "%" without two hexadecimal digits after it stays as sent.
        {"a=100%25%zz%4", {{"a", "100%%zz%4"}}},
        {"", {}},
    };
    for (const auto& [body, fields] : cases) {
        // Multimaps compare in order, so repeated names must also keep the order in which they
        // were sent.
        EXPECT_EQ(formFields(body), fields) << body;
    }
}

// The library alone refuses forms past 8 KB; Last.fm's 50 scrobbles with long names are more.
TEST(SandboxForms, LongFormsAreTakenAndRecordedWholeUpToTheirBound) {
    SandboxServer server;
    const std::string title(12000, 'x');
    // 23 bytes of names and 12000 of title make 12023, well past 8192.
    const std::string form = "method=users.get&title=" + title;
    const std::pair<std::string, std::string> routes[] = {{server.baseUrl(), "/method/users.get"},
                                                          {server.lastfmBaseUrl(), "/2.0/"}};
    for (const auto& [site, path] : routes) {
        auto answer = httplib::Client(site).Post(path, form, "application/x-www-form-urlencoded");
        ASSERT_TRUE(answer) << path;
        // The method may still refuse the request for other reasons, such as a missing token; what
        // counts is that the size is accepted.
        EXPECT_NE(answer->status, 413) << path;
        ASSERT_FALSE(server.requests().empty());
        EXPECT_EQ(server.requests().back().body, form) << path;
        EXPECT_EQ(value(server.requests().back().params, "title"), title) << path;
    }
    // One byte over the bound must be refused.
    auto tooLong = httplib::Client(server.lastfmBaseUrl())
                       .Post("/2.0/", std::string(kMostFormBytes + 1, 'a'),
                             "application/x-www-form-urlencoded");
    ASSERT_TRUE(tooLong);
    EXPECT_EQ(tooLong->status, 413);
}

TEST(SandboxServer, LibraryStreamsAreServedByTheSandbox) {
    SandboxServer server;
    // A snapshot is taken once, so the loop and the counts after it look at the same data.
    auto data = server.state().snapshot();
    ASSERT_GE(data.library.size(), 8u);
    httplib::Client client(server.streamsBaseUrl());

    std::set<int> statuses;
    std::set<long long> ids;
    std::size_t playable = 0;
    for (const auto& item : data.library) {
        SCOPED_TRACE(item.dump());
        EXPECT_EQ(item.at("owner_id").get<long long>(), data.userId);
        ids.insert(item.at("id").get<long long>());
        const std::string url = item.at("url");
        // Stops the test on a foreign address, because the substr() below relies on this prefix.
        ASSERT_EQ(url.rfind(server.streamsBaseUrl() + "/audio/", 0), 0u);
        // Four bytes are enough to recognise a wave file, and the answer's Content-Range still
        // tells the full size.
        auto answer = client.Get(url.substr(server.streamsBaseUrl().size()).c_str(),
                                 {{"Range", "bytes=0-3"}});
        ASSERT_TRUE(answer);
        statuses.insert(answer->status);
        if (answer->body == "RIFF") {
            ++playable;
            // Skips the ten characters of "bytes 0-3/" and reads the total. One second gives 1 * 2
            // * 8000 + 44 = 16044, so the listed duration must match the real file.
            EXPECT_EQ(item.at("duration").get<int>() * 2 * 8000 + 44,
                      std::stoi(answer->get_header_value("Content-Range").substr(10)));
        }
    }
    EXPECT_EQ(ids.size(), data.library.size());    // ids are unique
    EXPECT_EQ(playable, data.library.size() - 2);  // all but the missing one and the noise
    // The noise is served as partial content like the tones, so 404 can come from the missing
    // track alone.
    EXPECT_EQ(statuses, (std::set<int>{206, 404}));
    EXPECT_GT(data.catalogue.size(), data.library.size());
}

TEST(SandboxServer, StandsInForThePagesTheDemoOpens) {
    SandboxServer server;
    httplib::Client client(server.baseUrl());
    // The track's title decodes to a <b> tag, which would show up in the page if the server copied
    // the query into it. The Last.fm pages are on the main port; just its methods have their own.
    for (const char* path : {"/", "/track?artist=A%26B&title=%3Cb%3E", "/support", "/vk/",
                             "/vk/id100500", "/lastfm/", "/lastfm/user/sandra-boxley"}) {
        SCOPED_TRACE(path);
        auto answer = client.Get(path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->body.find("<b>"), std::string::npos);  // nothing echoed
    }
}

TEST(SandboxState, IssuedTokensAreDistinctAndRemembered) {
    // The state works without a server, so no ports are opened here.
    SandboxState state;
    auto vk1 = state.issueVkToken();
    auto vk2 = state.issueVkToken();
    auto lastfm = state.issueLastfmToken();
    EXPECT_NE(vk1, vk2);
    auto data = state.snapshot();
    // Comparing whole sets also shows that a new state starts without tokens and that the two
    // services' tokens are kept apart.
    EXPECT_EQ(data.vkTokens, (std::set<std::string>{vk1, vk2}));
    EXPECT_EQ(data.lastfmTokens, (std::set<std::string>{lastfm}));
}

}  // namespace
}  // namespace quorvi::sandbox
