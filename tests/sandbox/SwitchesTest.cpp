// The faults the sandbox shows on demand, set through its control endpoint as a walk sets them,
// and what it reads back of what it was sent.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "sandbox/Audio.h"
#include "sandbox/Hls.h"
#include "sandbox/SandboxServer.h"

namespace quorvi::sandbox {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string md5(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half goes first and a leading zero is kept, so the byte 0x0a becomes "0a" and a
        // digest is always 32 lower-case digits.
        hex += {kHex[digest[i] >> 4], kHex[digest[i] & 0xf]};
    }
    return hex;
}

// One server with a client for each of its three addresses: VK, which also carries the control
// endpoint, Last.fm and the streams. GoogleTest builds the fixture anew for each test, so a switch
// left on does not reach the next one.
class SandboxSwitches : public ::testing::Test {
protected:
    // Sets a switch as a walk does; the status of the answer.
    int control(const std::string& name, const std::string& value = "on") {
        auto answer = vk.Post("/_control/" + name, value, "text/plain");
        // -1 stands for no HTTP answer at all. It equals no real status, so a lost connection
        // fails the comparison in the test instead of crashing on an empty result.
        return answer ? answer->status : -1;
    }
    // Parsing is told not to throw: a body that is not JSON gives a discarded value, and no answer
    // gives null.
    json readBack(const std::string& what) {
        auto answer = vk.Get("/_control/" + what);
        return answer ? json::parse(answer->body, nullptr, false) : json();
    }
    json vkCall(const std::string& method, const std::string& query = {}) {
        // The query is appended as it is, so it has to start with "&". The token is read at each
        // call, so a test signs in anew by assigning the field.
        auto answer = vk.Get("/method/" + method + "?v=5.199&access_token=" + token + query);
        return answer ? json::parse(answer->body, nullptr, false) : json();
    }
    // The body must hold an "error" member, since operator[] on a const json may not be asked for
    // a missing key. 0 means an error object without a code.
    static int vkError(const json& body) { return body["error"].value("error_code", 0); }

    // A signed Last.fm form for the session the listener already holds; the sandbox checks the
    // signature, so it is made here by Last.fm's rule.
    httplib::Result lastfmPost(httplib::Params params) {
        params.emplace("api_key", "sandbox-lastfm-api-key");
        params.emplace("sk", kSession);
        params.emplace("format", "json");
        std::string text;
        // The signature covers names in sorted order, each directly followed by its value, so
        // method=track.scrobble adds "methodtrack.scrobble". The map gives that order and keeps
        // one value for a name; "format" is sent but, by Last.fm's rule, not signed.
        for (const auto& [name, value] :
             std::map<std::string, std::string>(params.begin(), params.end())) {
            if (name != "format") {
                text += name + value;
            }
        }
        // Added last, so the signature is not part of the text it signs. The shared secret closes
        // that text and is never sent itself.
        params.emplace("api_sig", md5(text + "sandbox-lastfm-shared-secret"));
        return lastfm.Post("/2.0/", params);
    }

    // One scrobble, as a batch of one.
    httplib::Result scrobbleOne(const std::string& artist, const std::string& track,
                                const std::string& timestamp) {
        return lastfmPost({{"method", "track.scrobble"},
                           {"artist[0]", artist},
                           {"track[0]", track},
                           {"timestamp[0]", timestamp}});
    }

    static constexpr const char* kSession = "walk-session";
    // Has to stay above the clients and the token, whose initializers use it. It is given the same
    // session that lastfmPost signs with, so those calls need no sign-in first.
    SandboxServer server{Options{.lastfmSession = kSession}};
    httplib::Client vk{server.baseUrl()};
    httplib::Client lastfm{server.lastfmBaseUrl()};
    httplib::Client streams{server.streamsBaseUrl()};
    // Issued straight from the server's state, without going through the sign-in page.
    std::string token = server.state().issueVkToken();
};

TEST_F(SandboxSwitches, TheControlEndpointSetsAndReadsSwitchesAndRefusesWhatItDoesNotKnow) {
    EXPECT_EQ(control("vk-hold", "3"), 200);
    EXPECT_EQ(control("lastfm-error16", "2"), 200);
    EXPECT_EQ(control("huge-covers"), 200);
    json switches = readBack("switches");
    // Counted switches read back as numbers and on/off ones as booleans; one that was never set
    // reads as false.
    EXPECT_EQ(switches["vk-hold"], 3);
    EXPECT_EQ(switches["lastfm-error16"], 2);
    EXPECT_EQ(switches["huge-covers"], true);
    EXPECT_EQ(switches["streams-refuse"], false);

    // An unknown name, a word where a number belongs, a number below the range, one above it, and
    // a word that is neither on nor off.
    const std::pair<std::string, std::string> refused[] = {
        {"no-such-switch", "1"}, {"vk-hold", "soon"},      {"vk-hold", "-1"},
        {"vk-hold", "99999999"}, {"huge-covers", "maybe"},
    };
    for (const auto& [name, value] : refused) {
        EXPECT_EQ(control(name, value), 400) << name << " " << value;
    }
    EXPECT_EQ(readBack("switches"), switches);  // nothing changed by a refused one
    EXPECT_EQ(control("vk-hold", "0"), 200);
    EXPECT_EQ(readBack("switches")["vk-hold"], 0);
}

TEST_F(SandboxSwitches, AHeldVkAnswerComesAfterItsHoldOrAtOnceWhenTheHoldIsLifted) {
    ASSERT_EQ(control("vk-hold", "1"), 200);
    auto start = Clock::now();
    EXPECT_TRUE(vkCall("audio.get").contains("response"));
    // Only a lower bound: a slow machine may take longer, but an answer before one second would
    // mean that the hold was skipped.
    EXPECT_GE(Clock::now() - start, 1s);

    // Held for a minute, then let go: the answer comes at the lift, not at the minute.
    ASSERT_EQ(control("vk-hold", "60"), 200);
    start = Clock::now();
    // The held request needs a thread and a client of its own. An httplib client takes one request
    // at a time, so sharing vk would keep the control call that lifts the hold waiting behind the
    // held one.
    auto held = std::async(std::launch::async, [this] {
        httplib::Client client(server.baseUrl());
        auto answer = client.Get("/method/audio.get?v=5.199&access_token=" + token);
        return answer ? answer->status : -1;
    });
    // Half a second without an answer shows the hold at work, and gives the request time to reach
    // the server before the hold is lifted.
    EXPECT_EQ(held.wait_for(500ms), std::future_status::timeout);
    // The control endpoint answers while VK holds.
    ASSERT_EQ(control("vk-hold", "0"), 200);
    EXPECT_EQ(held.get(), 200);
    // Half of the 60-second hold: loose enough for a slow machine, yet out of reach if the answer
    // had waited for the full minute.
    EXPECT_LT(Clock::now() - start, 30s);
}

TEST_F(SandboxSwitches, VkErrorsOnDemandComeOnceOrAfterTheirCalls) {
    ASSERT_EQ(control("vk-too-many-requests"), 200);
    EXPECT_EQ(vkError(vkCall("audio.get")), 6);
    // The switch is spent by one call, so the same call right after it gets its normal answer
    // without the switch being turned off.
    EXPECT_TRUE(vkCall("audio.get").contains("response"));

    ASSERT_EQ(control("vk-captcha"), 200);
    const json captcha = vkCall("audio.search", "&q=a");
    EXPECT_EQ(vkError(captcha), 14);
    // The defaults turn a missing field into an empty string, which then fails the check without
    // an exception.
    EXPECT_FALSE(captcha["error"].value("captcha_sid", "").empty());
    EXPECT_TRUE(captcha["error"].value("captcha_img", "").starts_with("http"));
    EXPECT_TRUE(vkCall("audio.search", "&q=a").contains("response"));

    // Revoked after two more calls: the third and every later one with that token answer 5; a
    // token from a new sign-in works.
    ASSERT_EQ(control("vk-revoke-after", "2"), 200);
    // The count runs over calls of different methods: audio.get and users.get use up the two, and
    // the next audio.get is refused.
    EXPECT_TRUE(vkCall("audio.get").contains("response"));
    EXPECT_TRUE(vkCall("users.get", "&user_ids=100500").contains("response"));
    EXPECT_EQ(vkError(vkCall("audio.get")), 5);
    EXPECT_EQ(vkError(vkCall("audio.get")), 5);
    token = server.state().issueVkToken();
    EXPECT_TRUE(vkCall("audio.get").contains("response"));
}

TEST_F(SandboxSwitches, LastfmTakenAwayRefusesConnectionsAndComesBackOnItsPort) {
    const httplib::Params info{
        {"method", "track.getInfo"}, {"artist", "Sandbox Ensemble"}, {"track", "One Second"}};
    ASSERT_EQ(control("lastfm-refuse", "on"), 200);
    // A new client has to open a connection of its own, and Error::Connection tells a refused one
    // from an answer that broke off later.
    auto refused = httplib::Client(server.lastfmBaseUrl()).Get("/2.0/");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), httplib::Error::Connection);
    // VK and the streams go on.
    EXPECT_TRUE(vkCall("audio.get").contains("response"));
    EXPECT_EQ(streams.Get("/audio/tone-1s.wav")->status, 200);

    ASSERT_EQ(control("lastfm-refuse", "off"), 200);
    // The form carries no key, session or signature, so the status is not compared with 200. An
    // HTTP answer at the same address is enough to show that the listener is back.
    auto back = httplib::Client(server.lastfmBaseUrl()).Post("/2.0/", info);
    ASSERT_TRUE(back);
    EXPECT_NE(back->status, 0);
}

TEST_F(SandboxSwitches, LastfmHeldThenTakenAwayCutsTheHeldAnswer) {
    ASSERT_EQ(control("lastfm-hold", "60"), 200);
    const auto start = Clock::now();
    // This thread uses the lastfm client while the test goes on through vk, so the two never share
    // a client.
    auto held = std::async(std::launch::async, [this] {
        return lastfmPost({{"method", "track.updateNowPlaying"}, {"artist", "A"}, {"track", "T"}});
    });
    EXPECT_EQ(held.wait_for(500ms), std::future_status::timeout);
    ASSERT_EQ(control("lastfm-refuse", "on"), 200);
    httplib::Result answer = held.get();
    // Headers at most, never a whole answer: the client sees a cut transfer.
    EXPECT_TRUE(!answer || answer->status != 200 || answer->body.empty());
    EXPECT_LT(Clock::now() - start, 30s);
    // Nothing was playing before the held call, so an empty list means that the cut call was not
    // recorded.
    EXPECT_TRUE(readBack("now-playing").empty());
}

TEST_F(SandboxSwitches, LastfmAnswersError16ForItsCallsThenTakesThemAgain) {
    ASSERT_EQ(control("lastfm-error16", "2"), 200);
    // The value is the number of calls to refuse: with 2, these two answer error 16 and the third,
    // the same scrobble again, is taken.
    for (int i = 0; i < 2; ++i) {
        auto answer = scrobbleOne("A", "T", "1700000000");
        ASSERT_TRUE(answer);
        EXPECT_EQ(json::parse(answer->body)["error"], 16) << answer->body;
    }
    auto taken = scrobbleOne("A", "T", "1700000000");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 200) << taken->body;
    EXPECT_EQ(readBack("scrobbles").size(), 1u);
}

// Past the daily limit a scrobble is answered for as ignored (code 5) and not taken; a refused
// session is error 9 until the switch is off.
TEST_F(SandboxSwitches, LastfmIgnoresScrobblesPastTheDailyLimitAndRefusesSessionsWhenTold) {
    // The value counts the scrobbles to ignore, not those still allowed: with 1, the first of the
    // batch, "Over", is ignored, and the second, "Taken", is recorded.
    ASSERT_EQ(control("lastfm-daily-limit", "1"), 200);
    auto batch = lastfmPost({{"method", "track.scrobble"},
                             {"artist[0]", "A"},
                             {"track[0]", "Over"},
                             {"timestamp[0]", "1700000000"},
                             {"artist[1]", "A"},
                             {"track[1]", "Taken"},
                             {"timestamp[1]", "1700000001"}});
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->status, 200) << batch->body;
    const json answer = json::parse(batch->body)["scrobbles"];
    // The parentheses keep the preprocessor from splitting the braces at their commas into more
    // macro arguments.
    EXPECT_EQ(answer["@attr"], (json{{"accepted", 1}, {"ignored", 1}}));
    // The code is a string, unlike the counts above, which are numbers; "0" marks a scrobble that
    // was taken.
    EXPECT_EQ(answer["scrobble"][0]["ignoredMessage"]["code"], "5");
    EXPECT_EQ(answer["scrobble"][1]["ignoredMessage"]["code"], "0");
    const json taken = readBack("scrobbles");
    ASSERT_EQ(taken.size(), 1u) << taken;
    EXPECT_EQ(taken[0]["track"], "Taken");

    ASSERT_EQ(control("lastfm-session-invalid", "on"), 200);
    // Refused here, then sent again with the same timestamp once the switch is off, as a client
    // would retry it.
    auto refused = scrobbleOne("A", "T", "1700000002");
    ASSERT_TRUE(refused);
    EXPECT_EQ(json::parse(refused->body)["error"], 9) << refused->body;
    ASSERT_EQ(control("lastfm-session-invalid", "off"), 200);
    auto again = scrobbleOne("A", "T", "1700000002");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200) << again->body;
}

TEST_F(SandboxSwitches, ScrobblesAreReadBackOnceEachWithHowManyTimesTheyWereSent) {
    // A batch of one, then a batch of two that repeats it, as a client resending a kept batch
    // would.
    ASSERT_EQ(scrobbleOne("Loopback Quartet", "Just Past Thirty", "1700000100")->status, 200);
    // The first scrobble has the artist, track and timestamp of the one sent above; the second is
    // new.
    auto batch = lastfmPost({{"method", "track.scrobble"},
                             {"artist[0]", "Loopback Quartet"},
                             {"track[0]", "Just Past Thirty"},
                             {"timestamp[0]", "1700000100"},
                             {"artist[1]", "Оркестр Песочницы"},
                             {"track[1]", "Долгая мелодия"},
                             {"timestamp[1]", "1700000200"}});
    ASSERT_TRUE(batch);
    ASSERT_EQ(batch->status, 200) << batch->body;
    // The repeat counts as accepted as well, though it adds no entry of its own to the list read
    // back.
    EXPECT_EQ(json::parse(batch->body)["scrobbles"]["@attr"]["accepted"], 2);
    ASSERT_EQ(lastfmPost({{"method", "track.updateNowPlaying"},
                          {"artist", "Loopback Quartet"},
                          {"track", "The Long Tone"},
                          {"duration", "200"}})
                  ->status,
              200);

    const json scrobbles = readBack("scrobbles");
    // Three scrobbles were sent and two entries are left: the repeated one is merged and has 2
    // under "times", the other has 1.
    ASSERT_EQ(scrobbles.size(), 2u) << scrobbles;
    // The timestamp went out as text and is read back as a number, whereas the duration of the
    // playing track below stays text.
    EXPECT_EQ(scrobbles[0], (json{{"artist", "Loopback Quartet"},
                                  {"track", "Just Past Thirty"},
                                  {"timestamp", 1700000100},
                                  {"account", "sandra-boxley"},
                                  {"times", 2}}));
    EXPECT_EQ(scrobbles[1]["track"], "Долгая мелодия");
    EXPECT_EQ(scrobbles[1]["times"], 1);
    EXPECT_EQ(readBack("now-playing"), (json::array({{{"artist", "Loopback Quartet"},
                                                      {"track", "The Long Tone"},
                                                      {"duration", "200"},
                                                      {"account", "sandra-boxley"}}})));

    // A batch with one scrobble short of its time is refused whole.
    auto broken = lastfmPost({{"method", "track.scrobble"},
                              {"artist[0]", "A"},
                              {"track[0]", "T"},
                              {"timestamp[0]", "1700000300"},
                              {"artist[1]", "B"},
                              {"track[1]", "U"}});
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->status, 400);
    // The first scrobble of the refused batch was complete, but it is not recorded either: the
    // count is still the two from before.
    EXPECT_EQ(readBack("scrobbles").size(), 2u);
}

TEST_F(SandboxSwitches, StreamsTakenAwayRefuseAndAHeldStreamIsCutByIt) {
    ASSERT_EQ(control("streams-hold", "60"), 200);
    auto held = std::async(std::launch::async, [this] {
        return httplib::Client(server.streamsBaseUrl()).Get("/audio/tone-3s.wav");
    });
    EXPECT_EQ(held.wait_for(500ms), std::future_status::timeout);
    ASSERT_EQ(control("streams-refuse", "on"), 200);
    httplib::Result cut = held.get();
    // The connection may be cut before or after the headers went out, so either no result or an
    // empty body will do.
    EXPECT_TRUE(!cut || cut->body.empty());
    auto refused = httplib::Client(server.streamsBaseUrl()).Get("/audio/tone-3s.wav");
    EXPECT_EQ(refused.error(), httplib::Error::Connection);

    ASSERT_EQ(control("streams-refuse", "off"), 200);
    // The hold is lifted too, since one of 60 seconds would delay the stream asked for below.
    ASSERT_EQ(control("streams-hold", "0"), 200);
    auto back = httplib::Client(server.streamsBaseUrl()).Get("/audio/tone-3s.wav");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, 200);
}

TEST_F(SandboxSwitches, StreamAddressesHandedOutWhileExpiryIsOnAnswer403OnceExpired) {
    ASSERT_EQ(control("streams-expire", "1"), 200);
    const std::string url = vkCall("audio.get")["response"]["items"][1]["url"];
    ASSERT_TRUE(url.starts_with(server.streamsBaseUrl())) << url;
    // The list gives absolute addresses and the client wants a path, so the base is cut off;
    // whatever follows the path in the address stays with it.
    const std::string path = url.substr(server.streamsBaseUrl().size());
    EXPECT_EQ(streams.Get(path)->status, 200);
    // 1.1 seconds more than the one second asked for, so the address has surely expired by the
    // next request.
    std::this_thread::sleep_for(2100ms);
    EXPECT_EQ(streams.Get(path)->status, 403);
    // Fetched again, the list hands out fresh addresses.
    ASSERT_EQ(control("streams-expire", "0"), 200);
    const std::string fresh = vkCall("audio.get")["response"]["items"][1]["url"];
    EXPECT_EQ(streams.Get(fresh.substr(server.streamsBaseUrl().size()))->status, 200);
}

TEST_F(SandboxSwitches, TheOddTracksComeFirstInTheListAndAreServedTheirWay) {
    ASSERT_EQ(control("ogg-without-ranges"), 200);
    ASSERT_EQ(control("hls"), 200);
    const json items = vkCall("audio.get")["response"]["items"];
    // The HLS track is one of these ten: with its switch off again at the end, nine are left while
    // the Ogg one stays on.
    ASSERT_EQ(items.size(), 10u);
    // HLS leads although its switch was set second.
    EXPECT_EQ(items[0]["url"], server.streamsBaseUrl() + kHlsPlaylist);
    EXPECT_EQ(items[0]["duration"], kHlsSeconds);
    EXPECT_EQ(items[1]["url"], server.streamsBaseUrl() + kUnrangedOgg);

    // The Ogg comes whole whatever range is asked, with no word of ranges.
    auto whole = streams.Get(kUnrangedOgg, {{"Range", "bytes=100-"}});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_FALSE(whole->has_header("Accept-Ranges"));
    EXPECT_EQ(whole->body.substr(0, 4), "OggS");

    // The HLS playlist names segments of whole MP3 frames that add up to the track's length.
    auto playlist = streams.Get(kHlsPlaylist);
    ASSERT_TRUE(playlist);
    EXPECT_TRUE(playlist->body.starts_with("#EXTM3U\n"));
    EXPECT_NE(playlist->body.find("#EXT-X-ENDLIST"), std::string::npos);
    double listed = 0;
    int segments = 0;
    // Sums the length given by each #EXTINF tag. Searching from at + 1 steps past the tag just
    // read, so the loop ends after the last one.
    for (std::size_t at = playlist->body.find("#EXTINF:"); at != std::string::npos;
         at = playlist->body.find("#EXTINF:", at + 1)) {
        // "#EXTINF:" is 8 characters long, and stod stops at the comma after the number:
        // "#EXTINF:4.5," adds 4.5.
        listed += std::stod(playlist->body.substr(at + 8));
        ++segments;
    }
    // Segments are made of whole frames, so their sum need not hit the track's length exactly;
    // half a second is allowed.
    EXPECT_NEAR(listed, kHlsSeconds, 0.5);
    std::size_t frames = 0;
    const std::string folder =
        std::string(kHlsPlaylist).substr(0, std::string(kHlsPlaylist).rfind('/'));
    for (int i = 0; i < segments; ++i) {
        auto segment = streams.Get(folder + "/seg-" + std::to_string(i) + ".mp3");
        ASSERT_TRUE(segment);
        ASSERT_EQ(segment->status, 200);
        // If the frames found add up to the size of the body, no byte lies outside a frame. A
        // frame split between two segments would leave some over.
        const auto cut = mp3Frames(segment->body);
        std::size_t bytes = 0;
        for (const auto& frame : cut) {
            bytes += frame.size();
        }
        EXPECT_EQ(bytes, segment->body.size()) << "segment " << i << " is not whole frames";
        frames += cut.size();
    }
    // A frame holds 576 samples at 8000 a second, which is 0.072 s, so 100 frames make 7.2 s. The
    // tolerance is much tighter than the one above because the playlist's lengths should describe
    // these very frames.
    EXPECT_NEAR(frames * 576.0 / 8000, listed, 0.01);
    // Segments are numbered from 0, so the count itself is the first number past the end.
    EXPECT_EQ(streams.Get(folder + "/seg-" + std::to_string(segments) + ".mp3")->status, 404);

    ASSERT_EQ(control("hls", "off"), 200);
    EXPECT_EQ(vkCall("audio.get")["response"]["items"].size(), 9u);
}

}  // namespace
}  // namespace quorvi::sandbox
