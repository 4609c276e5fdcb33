/*
 * Drives vkAPI's blocking requests against the sandbox server and checks both ends: the request
 * the server recorded, and what reached the caller, the stored record, the delegate, the browser
 * and the log. Most tests sign in first, because a call without a token signs the listener out
 * before it sends anything. Canned answers stand in for the sandbox's own where a test needs an
 * odd, huge or malformed body. The last two tests use no server and check how track members are
 * compared and read.
 */
#include <chrono>
#include <functional>

#include "SilentServer.h"
#include "VkFixture.h"
#include "vk/TrackItem.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;

class VkRequests : public test::VkFixture {};

// An answer of exactly this many bytes: one track whose title fills it.
std::string answerOfSize(std::size_t bytes) {
    const std::string head = R"({"response":{"count":1,"items":[{"id":1,"owner_id":2,"title":")";
    const std::string tail = R"("}]}})";
    // The head is 62 bytes and the tail 5, so an answer of 100 bytes gets a title of 33 letters.
    // Sizes below 67 must not be asked for: the unsigned subtraction would wrap round to a huge
    // count.
    return head + std::string(bytes - head.size() - tail.size(), 't') + tail;
}

TEST_F(VkRequests, AudioGetSendsTheTokenAndVersionAndBringsTheListenersTracksAsReceived) {
    signIn();
    std::optional<Json> answer = vk->audio_get();
    ASSERT_TRUE(vk->checkForErrorResponse(answer));
    std::vector<TrackItem> tracks = trackItems(*answer);

    const Json library = server.state().with([](auto& data) { return data.library; });
    ASSERT_EQ(tracks.size(), library.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        EXPECT_EQ(tracks[i], library[i]);  // every member, the ones never read included
    }
    // A Cyrillic name shows that text beyond ASCII comes through the transfer and the parsing
    // unchanged.
    EXPECT_EQ(stringMember(tracks[5], "artist"), "Оркестр Песочницы");

    auto request = onlyRequest();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, "/method/audio.get");
    EXPECT_EQ(param(request, "access_token"), token);
    EXPECT_EQ(param(request, "v"), vkAPI::kApiVersion);
    // The exact count shows that nothing besides the token and the version was sent.
    EXPECT_EQ(request.params.size(), 2u);
}

TEST_F(VkRequests, ASearchSendsTheTextAsTypedAsOneValue) {
    signIn();
    // These hold characters with a meaning of their own in a query string. Sent unescaped, "Rock &
    // Roll" would end at the ampersand and leave a stray parameter behind, "#1" would be cut off
    // as a fragment, and a plus would come back as a space. The checks on q and on the total of
    // six parameters catch each of these.
    for (const std::string query : {"Rock & Roll", "Tom=Tom", "Loud + Clear #1", "A Question?",
                                    "Café Tacvba", "über", "100% ~pure~"}) {
        // Each round looks at its own request alone, so the record of the previous one has to go
        // first.
        server.clearRequests();
        std::optional<Json> answer = vk->audio_searchWithSearchQuery(query);
        ASSERT_TRUE(vk->checkForErrorResponse(answer)) << query;

        auto request = onlyRequest();
        EXPECT_EQ(request.path, "/method/audio.search");
        EXPECT_EQ(count(request, "q"), 1u) << query;
        EXPECT_EQ(param(request, "q"), query);
        EXPECT_EQ(param(request, "auto_complete"), "1");
        EXPECT_EQ(param(request, "sort"), "2");
        EXPECT_EQ(param(request, "count"), "150");
        EXPECT_EQ(param(request, "v"), vkAPI::kApiVersion);
        EXPECT_EQ(param(request, "access_token"), token);
        EXPECT_EQ(request.params.size(), 6u) << query;
    }
    // The sandbox's catalogue does hold tracks with these characters, so they were found whole.
    auto found = trackItems(*vk->audio_searchWithSearchQuery("Rock & Roll"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(integerMember(found[0], "id"), 2001);
}

TEST_F(VkRequests, AddingAndRemovingATrackChangeTheListAndAnswerYesOnlyWhenDone) {
    signIn();
    EXPECT_TRUE(vk->audio_addWithOwner_id(2000001, 2001));
    // Taken before the audio_get below adds another request to the server's record.
    auto request = onlyRequest();
    EXPECT_EQ(request.path, "/method/audio.add");
    EXPECT_EQ(param(request, "owner_id"), "2000001");
    EXPECT_EQ(param(request, "audio_id"), "2001");
    EXPECT_EQ(param(request, "v"), vkAPI::kApiVersion);
    EXPECT_EQ(param(request, "access_token"), token);
    // An added track comes first in the sandbox's list, so the item at index 0 tells whether the
    // add, and later the removal, took effect.
    EXPECT_EQ(integerMember(trackItems(*vk->audio_get())[0], "id"), 2001);

    EXPECT_TRUE(vk->audio_deleteWithOwner_id(2000001, 2001));
    EXPECT_EQ(server.requests().back().path, "/method/audio.delete");
    EXPECT_NE(integerMember(trackItems(*vk->audio_get())[0], "id"), 2001);
    // Not in the list any more: VK refuses, and the answer says so.
    EXPECT_FALSE(vk->audio_deleteWithOwner_id(2000001, 2001));
    EXPECT_FALSE(vk->audio_addWithOwner_id(1, 1));
}

TEST_F(VkRequests, WithNoTokenEveryMethodSignsOutThenStillSendsItsRequestWithoutOne) {
    // The two list calls return a body that still has to be checked, while add and delete already
    // return yes or no. The lambdas bring all four to one bool so that a single loop can cover
    // them.
    const std::pair<const char*, std::function<bool()>> methods[] = {
        {"audio.get", [&] { return vk->checkForErrorResponse(vk->audio_get()); }},
        {"audio.search",
         [&] { return vk->checkForErrorResponse(vk->audio_searchWithSearchQuery("a")); }},
        {"audio.add", [&] { return vk->audio_addWithOwner_id(2000001, 2001); }},
        {"audio.delete", [&] { return vk->audio_deleteWithOwner_id(kListener, 1001); }},
    };
    for (const auto& [method, call] : methods) {
        // The sign-out in each round wipes the record. It is filled again here, or the checks for
        // a zero user id and a missing name would pass without proving anything. The token is left
        // unset on purpose, as this test never calls signIn().
        record()->setUser_id(kListener);
        record()->setFirst_name("Sandra");
        delegate.calls.clear();
        server.clearRequests();

        EXPECT_FALSE(call()) << method;  // the sandbox refuses a request without a token
        EXPECT_EQ(delegate.calls, std::vector<std::string>{"beginAuthVK"}) << method;
        EXPECT_EQ(record()->user_id(), 0);
        EXPECT_FALSE(record()->first_name());
        auto request = onlyRequest();
        EXPECT_EQ(request.path, std::string("/method/") + method);
        EXPECT_EQ(count(request, "access_token"), 0u) << method;
    }
    // count() compares whole lines, so this is the exact text logged at a sign-out, once for each
    // of the four methods.
    EXPECT_EQ(logged.count("Logut"), 4);
}

TEST_F(VkRequests, UsersGetSendsTheUserIdTheTokenAndTheSameVersion) {
    signIn();
    std::optional<Json> answer = vk->users_get();
    ASSERT_TRUE(vk->checkForErrorResponse(answer));
    EXPECT_EQ(stringMember((*answer)["response"][0], "first_name"), "Sandra");
    auto request = onlyRequest();
    EXPECT_EQ(request.path, "/method/users.get");
    EXPECT_EQ(param(request, "v"), vkAPI::kApiVersion);
    EXPECT_EQ(param(request, "user_ids"), "100500");
    EXPECT_EQ(param(request, "fields"), "photo_100");
    // VK answers no method without a token any more.
    EXPECT_EQ(param(request, "access_token"), token);
    // The version, the user id, the fields and the token, and nothing more.
    EXPECT_EQ(request.params.size(), 4u);
    EXPECT_TRUE(delegate.calls.empty());

    server.clearRequests();
    // A token without a user id does not count as signed in: the token is dropped and the sign-in
    // is asked for again, yet the request still goes out, with user_ids=0.
    record()->setUser_id(0);
    EXPECT_FALSE(vk->checkForErrorResponse(vk->users_get()));
    EXPECT_EQ(delegate.calls, std::vector<std::string>{"beginAuthVK"});
    EXPECT_FALSE(record()->token());
    EXPECT_EQ(param(onlyRequest(), "user_ids"), "0");
}

TEST_F(VkRequests, OnlyAnObjectWithoutErrorIsSuccessAndNoAnswerIsNotSuccess) {
    // What decides is whether an error member is present, not what it holds: a null or a plain
    // text there is a failure too. An empty object has none and passes, while an array or a string
    // fails because it is not an object.
    const std::pair<std::optional<Json>, bool> cases[] = {
        {Json::parse(R"({"response":{"items":[]}})"), true},
        {Json::object(), true},
        {Json::parse(R"({"error":{"error_code":5,"error_msg":"no"}})"), false},
        {Json::parse(R"({"error":"text"})"), false},
        {Json::parse(R"({"error":null})"), false},
        {Json::array(), false},
        {Json("response"), false},
        {std::nullopt, false},
    };
    for (const auto& [body, success] : cases) {
        EXPECT_EQ(vk->checkForErrorResponse(body), success) << jsonText(body);
    }
    // None of these answers carries code 17, so checking them opens no page and logs no line.
    EXPECT_TRUE(browser->opened().empty());
    EXPECT_TRUE(logged.lines().empty());
}

TEST_F(VkRequests, Error17OpensOnlyASecureRedirectAndLogsTheBodyWithTheTokenMasked) {
    signIn();
    // The first redirect carries the token itself, which shows that the browser gets the address
    // in full while the log does not. The others differ in scheme, and only https is opened.
    const std::pair<std::string, bool> cases[] = {
        {"https://vk.example/validate?act=check&access_token=" + token + "&x=1", true},
        {"http://vk.example/validate", false},
        {"javascript:alert(document.cookie)", false},
        {"file:///etc/passwd", false},
    };
    for (const auto& [redirect, opens] : cases) {
        server.state().with([&](auto& data) { return data.vkValidationRedirect = redirect; });
        // The browser and the log keep what earlier rounds left, so both are judged by how much
        // they grow.
        const std::size_t openedBefore = browser->opened().size();
        const std::size_t linesBefore = logged.lines().size();

        EXPECT_FALSE(vk->checkForErrorResponse(vk->audio_get())) << redirect;

        auto opened = browser->opened();
        ASSERT_EQ(opened.size(), openedBefore + (opens ? 1 : 0)) << redirect;
        if (opens) {
            EXPECT_EQ(opened.back(), redirect);  // opened as it came, only the log is masked
        }
        auto lines = logged.lines();
        // The answer is logged once whether or not its page was opened.
        ASSERT_EQ(lines.size(), linesBefore + 1) << redirect;
        EXPECT_NE(lines.back().find("\"error_code\":17"), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find("<masked>"), std::string::npos) << lines.back();
    }
    // The sandbox echoes the request's parameters, the token among them; no line carries it.
    EXPECT_EQ(logged.countContaining(token), 0) << logged.joined();
    // The fault was one answer long.
    EXPECT_TRUE(vk->checkForErrorResponse(vk->audio_get()));
}

TEST_F(VkRequests, OnlyTrackListsMayBeLargeAndNoAnswerParsesPastTheElementCap) {
    signIn();
    struct Case {
        const char* method;
        std::string body;
        bool accepted;
    };
    std::string tinyElements = R"({"response":{"count":0,"items":[0)";
    // Each added element takes only two bytes, so the list passes twice the element limit while
    // the body stays small.
    for (std::size_t i = 0; i < 2 * kJsonElementLimit; ++i) {
        tinyElements += ",0";
    }
    tinyElements += "]}}";
    // Bodies exactly at a limit pass and those one byte over fail, so both limits are inclusive.
    // The two list methods are held to the larger one, users.get and audio.add to the smaller.
    const Case cases[] = {
        {"audio.get", answerOfSize(kTrackListBodyLimit), true},
        {"audio.get", answerOfSize(kTrackListBodyLimit + 1), false},
        {"audio.search", answerOfSize(kTrackListBodyLimit + 1), false},
        {"users.get", answerOfSize(kSmallAnswerBodyLimit), true},
        {"users.get", answerOfSize(kSmallAnswerBodyLimit + 1), false},
        {"audio.add", answerOfSize(kSmallAnswerBodyLimit + 1), false},
        // Far under the byte cap, but millions of elements would parse into hundreds of MB.
        {"audio.get", tinyElements, false},
    };
    for (const Case& c : cases) {
        cannedAnswer(c.method, c.body);
        // Called directly, as the wrappers of these methods return different types: a body from
        // some, a yes or no from audio_add.
        const std::optional<Json> answer = vk->requestVKAPI(c.method, {{"v", vkAPI::kApiVersion}});
        EXPECT_EQ(answer.has_value(), c.accepted) << c.method << " " << c.body.size();
        // An answer over a limit comes back as no value, which checkForErrorResponse() takes as a
        // failure, so both checks expect the same result.
        EXPECT_EQ(vk->checkForErrorResponse(answer), c.accepted) << c.method;
        if (c.accepted) {
            EXPECT_EQ(trackItems(*answer).size(), 1u) << c.method;
        }
    }
    // The same body again through audio_get(): with no answer to read, the caller is left with an
    // empty list.
    cannedAnswer("audio.get", tinyElements);
    EXPECT_TRUE(trackItems(vk->audio_get().value_or(Json())).empty());
}

TEST_F(VkRequests, AHugeError17AnswerIsLoggedAsOneCutLine) {
    signIn();
    std::string body = R"({"error":{"error_code":17,"redirect_uri":"https://vk.example/v",)"
                       R"("request_params":[)";
    // In a raw string the \n stays a JSON escape, so parsing turns it into a real newline. The
    // logged text has to escape it again, or one answer would spread over several lines.
    for (int i = 0; i < 100000; ++i) {
        body += R"({"key":"access_token","value":")" + token + R"("},"line\nbreak",)";
    }
    // Each round of the loop leaves a comma behind, so a last element is needed to keep the array
    // valid JSON.
    body += R"("end"]}})";
    cannedAnswer("audio.get", body);

    EXPECT_FALSE(vk->checkForErrorResponse(vk->audio_get()));
    ASSERT_EQ(logged.lines().size(), 1u);
    const std::string line = logged.lines().front();
    // The cut mark is added on top of the limit, not counted within it.
    EXPECT_EQ(line.size(), kLogLineLimit + kLogCutMark.size());
    EXPECT_TRUE(line.ends_with(kLogCutMark));
    EXPECT_NE(line.find("\"error_code\":17"), std::string::npos);
    EXPECT_NE(line.find("line\\nbreak"), std::string::npos);
    EXPECT_EQ(line.find(token), std::string::npos);
}

TEST_F(VkRequests, NoAnswerIsNothingAndNeverLooksLikeSuccess) {
    signIn();
    test::SilentServer silent;
    // One client runs into its time-out and the other finds no one to connect to. A caller must
    // not be able to take either for success, whichever method it used.
    auto hanging = clientFor(silent.baseUrl(), 300ms);
    auto refused = clientFor(test::refusingBaseUrl());
    const auto start = std::chrono::steady_clock::now();
    for (vkAPI* client : {hanging.get(), refused.get()}) {
        EXPECT_FALSE(client->audio_get());
        EXPECT_FALSE(client->checkForErrorResponse(client->audio_searchWithSearchQuery("a")));
        EXPECT_FALSE(client->audio_addWithOwner_id(2000001, 2001));
        EXPECT_FALSE(client->audio_deleteWithOwner_id(kListener, 1001));
    }
    // Four requests to the silent server, each bounded by the configured 300 ms.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    // A body that is not JSON counts as no answer at all, just like a failed connection.
    cannedAnswer("audio.get", "<html><body>Bad gateway</body></html>");
    EXPECT_FALSE(vk->audio_get());
    EXPECT_TRUE(record()->token());  // a failed request never signs out
}

TEST_F(VkRequests, MembersOfTheWrongTypeReadAsAbsentAndBadUtf8StaysPrintable) {
    signIn();
    // The two bad bytes sit in an ordinary literal between raw ones, since a raw string would keep
    // the backslashes as text. Neither 0xFF nor 0xFE can occur in valid UTF-8.
    cannedAnswer("audio.get", R"({"response":{"items":[
        {"id":"7","owner_id":{},"artist":5,"title":["x"],"duration":"long","url":null},
        3, "text", [1],
        {"id":8,"artist":"Bad )"
                              "\xff\xfe"
                              R"( Bytes","title":"t"}]}})");
    std::optional<Json> answer = vk->audio_get();
    ASSERT_TRUE(vk->checkForErrorResponse(answer));
    std::vector<TrackItem> tracks = trackItems(*answer);
    ASSERT_EQ(tracks.size(), 2u);  // only objects are tracks
    for (const char* name : {"artist", "title", "url"}) {
        EXPECT_FALSE(stringMember(tracks[0], name)) << name;
    }
    // No conversion is tried: the id "7" is a string and reads as absent, not as 7.
    for (const char* name : {"id", "owner_id", "duration"}) {
        EXPECT_FALSE(integerMember(tracks[0], name)) << name;
    }
    // Each bad byte becomes one replacement character, EF BF BD in UTF-8, so two bytes give two of
    // them and the text around them is kept.
    EXPECT_EQ(stringMember(tracks[1], "artist"), "Bad \xEF\xBF\xBD\xEF\xBF\xBD Bytes");
    EXPECT_NO_THROW(jsonText(tracks[1]));
    // The mended track is an ordinary value: equal, and hashed alike, to one read from clean text.
    const std::optional<Json> clean =
        parseJson(R"({"id":8,"artist":"Bad \uFFFD\uFFFD Bytes","title":"t"})");
    ASSERT_TRUE(clean);
    EXPECT_EQ(tracks[1], *clean);
    EXPECT_EQ(std::hash<Json>{}(tracks[1]), std::hash<Json>{}(*clean));

    // In turn: items as an object, response as an array, items as a string, and no object at the
    // top. Each has to read as no tracks instead of throwing.
    for (const char* body : {R"({"response":{"items":{}}})", R"({"response":[]})",
                             R"({"response":{"items":"none"}})", "[]"}) {
        cannedAnswer("audio.get", body);
        EXPECT_TRUE(trackItems(vk->audio_get().value_or(Json())).empty()) << body;
    }
}

TEST_F(VkRequests, CallersGetTracksOrNoneWhenVkGaveNoList) {
    signIn();
    const std::optional<std::vector<TrackItem>> own = vk->ownTracks();
    ASSERT_TRUE(own);
    EXPECT_EQ(own->size(), 8u);
    const std::optional<std::vector<TrackItem>> found = vk->foundTracks("Rock & Roll");
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(id(found->front()), 2001);

    // An empty list is a list; an error answer or no answer is none.
    cannedAnswer("audio.search", R"({"response":{"count":0,"items":[]}})");
    // An optional without a value is not equal to an empty vector, so this passes only if a list
    // came back and it was empty.
    EXPECT_EQ(vk->foundTracks("x"), std::vector<TrackItem>{});
    cannedAnswer("audio.get", R"({"error":{"error_code":5,"error_msg":"revoked"}})");
    EXPECT_FALSE(vk->ownTracks());
    cannedAnswer("audio.get", "<html>Bad gateway</html>");
    EXPECT_FALSE(vk->ownTracks());
}

TEST(TrackItems, TracksAreEqualMemberForMemberWhateverTheMemberOrder) {
    // The first two differ only in the order of their members. The third differs from the first
    // only inside the nested object, so the comparison has to reach that deep.
    const Json a = Json::parse(R"({"id":1,"owner_id":2,"artist":"A","title":"T","extra":{"x":1}})");
    const Json b = Json::parse(R"({"extra":{"x":1},"title":"T","artist":"A","owner_id":2,"id":1})");
    const Json c = Json::parse(R"({"id":1,"owner_id":2,"artist":"A","title":"T","extra":{"x":2}})");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(TrackItemReaders, ReadEachMemberByTypeAndTakeAnyOtherAsAbsent) {
    const TrackItem good = Json::parse(
        R"({"id":2001,"owner_id":-7,"artist":"A","title":"T","duration":42,"url":"http://x/1"})");
    EXPECT_EQ(title(good), "T");
    EXPECT_EQ(artist(good), "A");
    EXPECT_EQ(url(good), "http://x/1");
    EXPECT_EQ(durationSeconds(good), 42);
    EXPECT_EQ(id(good), 2001);
    // A negative owner id is an ordinary value here and must keep its sign.
    EXPECT_EQ(owner_id(good), -7);

    // The first text has every member with a wrong type and the second has none of them. The last
    // two are not objects, so the readers cannot assume there are members to look up.
    for (const char* text : {R"({"id":"2001","owner_id":[],"artist":5,"title":null,"duration":"42",
                                 "url":{}})",
                             "{}", "[]", "17"}) {
        const TrackItem odd = Json::parse(text);
        // An optional is true as soon as it holds a value, even 0 or an empty string, so these
        // fail if any one member was read.
        EXPECT_FALSE(title(odd) || artist(odd) || url(odd)) << text;
        EXPECT_FALSE(durationSeconds(odd) || id(odd) || owner_id(odd)) << text;
    }
}

}  // namespace
}  // namespace quorvi
