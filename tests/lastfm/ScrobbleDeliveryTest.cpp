#include <atomic>
#include <chrono>

#include "LastfmFixture.h"
#include "base/PrivateFile.h"
#include "base/RunLoop.h"
#include "lastfm/ScrobbleDelivery.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Delivery from a main thread of the test's own, over real HTTP to the sandbox's Last.fm, with a
// journal in the test's folder and short pauses between tries.
class ScrobbleDeliveryTest : public test::LastfmFixture {
protected:
    static constexpr const char* kOther = "0123456789abcdef0123456789abcde0";

    void start(std::size_t most = ScrobbleJournal::kMostEntries) {
        delivery = std::make_unique<ScrobbleDelivery>(
            configFor(server.lastfmBaseUrl()), settings.get(), http, mainThread,
            ScrobbleDelivery::Options{.file = journalFile,
                                      .pauses = {.first = 50ms, .most = 200ms},
                                      .most = most,
                                      .now = [this] { return now.load(); }});
        delivery->setSessionEnded([this] { ++sessionsEnded; });
    }

    void scrobbleAt(std::int64_t time, const std::string& track) {
        now = time;
        delivery->scrobble("Loopback Quartet", track);
    }

    // Runs the main thread until nothing is out or due and the journal holds `waiting`.
    bool settle(std::size_t waiting) {
        return mainThread.runUntil(
            [&] { return !delivery->busy() && delivery->waiting() == waiting; }, 20s);
    }

    std::vector<sandbox::TakenScrobble> taken() {
        return server.state().with([](auto& data) { return data.scrobblesTaken; });
    }

    std::vector<JournalEntry> onDisk() {
        ScrobbleJournal journal(journalFile);
        journal.load();
        return journal.entries();
    }

    // The journal as an earlier run left it: `count` scrobbles "Track <i>", a second apart.
    void leaveInJournal(int count, std::int64_t firstTime) {
        ScrobbleJournal journal(journalFile);
        for (int i = 0; i < count; ++i) {
            journal.add(
                {"Loopback Quartet", "Track " + std::to_string(i), firstTime + i, "sandra-boxley"});
        }
    }

    void signInAs(const std::string& key, const std::string& name) {
        server.state().with(
            [&](sandbox::SandboxData& data) { return data.lastfmSessions[key] = name; });
        record()->setSessionLastfm(key);
        record()->setNameLastfm(name);
        settings->saveSettings();
    }

    // The time a scrobble is handed over, as the test sets it.
    std::atomic<std::int64_t> now{1700000000};
    RunLoop mainThread;
    std::filesystem::path journalFile = dir.path() / "state" / ScrobbleJournal::kFileName;
    std::unique_ptr<ScrobbleDelivery> delivery;
    int sessionsEnded = 0;
};

// Last.fm unreachable while three tracks are scrobbled: each is kept, and once it is back each
// arrives exactly once, with the time it was first tried, under the account it was made in.
TEST_F(ScrobbleDeliveryTest, ScrobblesMadeWhileLastfmIsAwayArriveOnceWithTheirOwnTimes) {
    start();
    // Nothing is kept while Last.fm is not authorised.
    scrobbleAt(1700000050, "Unauthorised");
    ASSERT_TRUE(settle(0));
    authorise();
    // Nor while scrobbling is switched off.
    record()->setScrobbleTrackLastfm(false);
    scrobbleAt(1700000060, "Switched Off");
    ASSERT_TRUE(settle(0));
    record()->setScrobbleTrackLastfm(true);

    ASSERT_EQ(server.setSwitch("lastfm-refuse", "on"), std::nullopt);
    scrobbleAt(1700000100, "One");
    scrobbleAt(1700000200, "Two");
    mainThread.runFor(300ms);
    scrobbleAt(1700000300, "Three");
    mainThread.runFor(300ms);
    EXPECT_EQ(delivery->waiting(), 3u);
    EXPECT_TRUE(delivery->busy()) << "a try again is due";
    EXPECT_EQ(onDisk().size(), 3u);
    EXPECT_TRUE(taken().empty());

    ASSERT_EQ(server.setSwitch("lastfm-refuse", "off"), std::nullopt);
    ASSERT_TRUE(settle(0));
    const std::vector<sandbox::TakenScrobble> all = taken();
    ASSERT_EQ(all.size(), 3u);
    const char* tracks[] = {"One", "Two", "Three"};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].track, tracks[i]);
        EXPECT_EQ(all[i].timestamp, 1700000100 + 100 * static_cast<std::int64_t>(i));
        EXPECT_EQ(all[i].account, "sandra-boxley");
        EXPECT_EQ(all[i].times, 1) << tracks[i];
    }
    EXPECT_TRUE(onDisk().empty());
}

// Answers that say "later" keep every entry and are tried again: error 16, and a scrobble ignored
// past the daily limit (code 5), even when the rest of its batch is taken.
TEST_F(ScrobbleDeliveryTest, LaterAnswersAndTheDailyLimitKeepTheEntries) {
    authorise();
    ASSERT_EQ(server.setSwitch("lastfm-error16", "3"), std::nullopt);
    start();
    scrobbleAt(1700000100, "Error Sixteen");
    ASSERT_TRUE(settle(0));
    ASSERT_EQ(taken().size(), 1u);
    EXPECT_EQ(taken()[0].times, 1);

    ASSERT_EQ(server.setSwitch("lastfm-daily-limit", "1000"), std::nullopt);
    scrobbleAt(1700000200, "Over The Limit");
    scrobbleAt(1700000300, "Also Over");
    mainThread.runFor(600ms);
    EXPECT_EQ(delivery->waiting(), 2u);
    EXPECT_EQ(onDisk().size(), 2u);
    EXPECT_EQ(taken().size(), 1u);
    EXPECT_TRUE(delivery->busy()) << "tried again later";

    // The next day's limit takes one more; the other stays until Last.fm takes it too.
    ASSERT_EQ(server.setSwitch("lastfm-daily-limit", "1"), std::nullopt);
    ASSERT_TRUE(settle(0));
    const auto all = taken();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].track, "Also Over") << "the first of the batch was the one over the limit";
    EXPECT_EQ(all[2].track, "Over The Limit");
    EXPECT_EQ(all[2].timestamp, 1700000200);
    for (const auto& one : all) {
        EXPECT_EQ(one.times, 1) << one.track;
    }
}

// A scrobble Last.fm refuses for good (here with no artist: error 6 for the whole call) cannot hold
// the others: the batch is tried one by one, and the one refused alone is dropped once Last.fm took
// another. Alone in the journal it has nothing to be told from, and waits.
TEST_F(ScrobbleDeliveryTest, AScrobbleRefusedForGoodIsDroppedOnceAnotherIsTakenBesideIt) {
    {
        ScrobbleJournal journal(journalFile);
        journal.add({"", "No Artist", 1700000100, "sandra-boxley"});
    }
    authorise();
    start();
    mainThread.runFor(300ms);
    EXPECT_EQ(delivery->waiting(), 1u);
    EXPECT_TRUE(delivery->busy()) << "tried again later";
    EXPECT_TRUE(taken().empty());
    EXPECT_GE(logged.countContaining("Last.fm error 6"), 1);

    scrobbleAt(1700000200, "Company");
    scrobbleAt(1700000300, "More Company");
    ASSERT_TRUE(settle(0));
    const auto all = taken();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].track, "Company");
    EXPECT_EQ(all[1].track, "More Company");
    for (const auto& one : all) {
        EXPECT_EQ(one.times, 1) << one.track;
    }
    EXPECT_EQ(logged.countContaining("refused the scrobble  — No Artist @1700000100 for good"), 1)
        << logged.joined();
    EXPECT_TRUE(onDisk().empty());
}

// A refusal of every scrobble alike (a suspended key) is about the client, not the scrobbles:
// tried one by one, none is taken, and none is dropped.
TEST_F(ScrobbleDeliveryTest, ARefusalOfEveryScrobbleKeepsThemAll) {
    leaveInJournal(3, 1700000100);
    authorise();
    cannedAnswer("track.scrobble", R"({"error":26,"message":"Suspended API key"})");
    start();
    mainThread.runFor(300ms);
    EXPECT_EQ(delivery->waiting(), 3u);
    EXPECT_EQ(onDisk().size(), 3u);
    EXPECT_TRUE(delivery->busy()) << "tried again later";
    EXPECT_EQ(logged.countContaining("for good"), 0);

    server.state().with(
        [](auto& data) { return data.lastfmCannedAnswers.erase("track.scrobble"); });
    ASSERT_TRUE(settle(0));
    ASSERT_EQ(taken().size(), 3u);
}

// A session Last.fm no longer knows signs Last.fm out and keeps the journal; nothing is tried
// again until the next sign-in, which sends what waited.
TEST_F(ScrobbleDeliveryTest, AnEndedSessionSignsOutAndKeepsTheJournalForTheNextSignIn) {
    authorise();
    start();
    ASSERT_EQ(server.setSwitch("lastfm-session-invalid", "on"), std::nullopt);
    scrobbleAt(1700000100, "Kept");
    ASSERT_TRUE(mainThread.runUntil([&] { return sessionsEnded == 1; }, 20s));
    EXPECT_FALSE(record()->sessionLastfm());
    EXPECT_FALSE(record()->nameLastfm());
    EXPECT_FALSE(reopenSettings()->settings()->nameLastfm()) << "saved";
    EXPECT_EQ(delivery->waiting(), 1u);
    EXPECT_FALSE(delivery->busy());
    EXPECT_EQ(logged.countContaining("session is no longer valid"), 1);
    // Signed out: no new scrobble is kept, and the kept one is not sent.
    scrobbleAt(1700000200, "Signed Out");
    mainThread.runFor(300ms);
    EXPECT_EQ(delivery->waiting(), 1u);

    ASSERT_EQ(server.setSwitch("lastfm-session-invalid", "off"), std::nullopt);
    authorise();
    delivery->sendNow();
    ASSERT_TRUE(settle(0));
    ASSERT_EQ(taken().size(), 1u);
    EXPECT_EQ(taken()[0].track, "Kept");
    EXPECT_EQ(taken()[0].timestamp, 1700000100);
}

// Entries made under another account wait in the journal for it and never go out under the one
// signed in; once that account signs in they are sent under it.
TEST_F(ScrobbleDeliveryTest, AnotherAccountsScrobblesWaitForThatAccount) {
    {
        ScrobbleJournal journal(journalFile);
        journal.add({"Loopback Quartet", "Theirs", 1700000100, "someone-else"});
        journal.add({"Loopback Quartet", "Mine", 1700000200, "sandra-boxley"});
    }
    authorise();
    start();
    ASSERT_TRUE(settle(1));
    ASSERT_EQ(taken().size(), 1u);
    EXPECT_EQ(taken()[0].track, "Mine");
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.body.find("Theirs"), std::string::npos) << request.body;
    }
    ASSERT_EQ(onDisk().size(), 1u);
    EXPECT_EQ(onDisk()[0].account, "someone-else");

    signInAs(kOther, "someone-else");
    delivery->sendNow();
    ASSERT_TRUE(settle(0));
    ASSERT_EQ(taken().size(), 2u);
    EXPECT_EQ(taken()[1].track, "Theirs");
    EXPECT_EQ(taken()[1].account, "someone-else");
}

// However long Last.fm stays away, the journal holds the newest scrobbles up to its bound.
TEST_F(ScrobbleDeliveryTest, TheJournalKeepsTheNewestWhileLastfmIsAway) {
    authorise();
    ASSERT_EQ(server.setSwitch("lastfm-refuse", "on"), std::nullopt);
    start(5);
    for (int i = 0; i < 8; ++i) {
        scrobbleAt(1700000000 + i, "Track " + std::to_string(i));
    }
    mainThread.runFor(300ms);
    EXPECT_EQ(delivery->waiting(), 5u);
    ASSERT_EQ(server.setSwitch("lastfm-refuse", "off"), std::nullopt);
    ASSERT_TRUE(settle(0));
    const auto all = taken();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all.front().track, "Track 3");
    EXPECT_EQ(all.back().track, "Track 7");
}

// Killed while a batch is out (here: destroyed while Last.fm holds its answer, which it then
// takes): the next run sends that batch again and nothing else twice, and a scrobble handed over
// meanwhile is on disk. The main thread waits neither on the silent Last.fm nor on the quit.
TEST_F(ScrobbleDeliveryTest, AKillDuringABatchRepeatsAtMostThatBatchAndLosesNothing) {
    leaveInJournal(60, 1700000000);
    authorise();
    ASSERT_EQ(server.setSwitch("lastfm-hold", "30"), std::nullopt);
    start();
    // The batch reaches the sandbox at once over loopback; the client waits 2 s for the answer.
    mainThread.runFor(700ms);
    ASSERT_TRUE(delivery->busy());
    ASSERT_TRUE(taken().empty());
    const auto before = Clock::now();
    scrobbleAt(1700001000, "Handed Over");
    EXPECT_LT(Clock::now() - before, 100ms) << "the main thread only hands the scrobble over";
    delivery.reset();
    EXPECT_LT(Clock::now() - before, 5s) << "not the 30 s Last.fm holds";

    // Last.fm takes the abandoned batch all the same.
    ASSERT_EQ(server.setSwitch("lastfm-hold", "0"), std::nullopt);
    const auto deadline = Clock::now() + 10s;
    server.state().waitUntil([&](const sandbox::SandboxData& data) {
        return data.scrobblesTaken.size() >= ScrobbleDelivery::kBatch ? std::nullopt
                                                                      : std::optional(deadline);
    });
    ASSERT_EQ(taken().size(), ScrobbleDelivery::kBatch);
    const std::vector<JournalEntry> kept = onDisk();
    ASSERT_EQ(kept.size(), 61u) << "the batch under way stays until its answer is read";
    EXPECT_EQ(kept.back().track, "Handed Over");

    start();
    ASSERT_TRUE(settle(0));
    const auto all = taken();
    ASSERT_EQ(all.size(), 61u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].times, i < ScrobbleDelivery::kBatch ? 2 : 1) << all[i].track;
    }
}

TEST(ScrobbleReplyReading, EachAnswerIsReadAsWhatItMeansForTheEntries) {
    using Kind = ScrobbleReply::Kind;
    struct Case {
        const char* what;
        const char* answer;  // null: nothing arrived
        std::size_t sent;
        Kind kind;
        std::vector<std::optional<std::int64_t>> ignored = {};
    };
    const Case cases[] = {
        {"nothing", nullptr, 1, Kind::none},
        {"operation failed", R"({"error":8,"message":"Operation failed"})", 2, Kind::later},
        {"offline, as text", R"({"error":"11","message":"Service Offline"})", 2, Kind::later},
        {"temporary", R"({"error":16})", 2, Kind::later},
        {"rate limit", R"({"error":29})", 2, Kind::later},
        {"session", R"({"error":9,"message":"Invalid session key"})", 2, Kind::sessionEnded},
        {"parameters", R"({"error":6,"message":"Invalid parameters"})", 2, Kind::refused},
        {"signature", R"({"error":13})", 2, Kind::refused},
        {"suspended key", R"({"error":26})", 2, Kind::refused},
        {"unreadable code", R"({"error":"six"})", 2, Kind::refused},
        {"one, as an object",
         R"({"scrobbles":{"scrobble":{"ignoredMessage":{"code":"0","#text":""}}}})",
         1,
         Kind::answered,
         {0}},
        {"codes as text and number, one missing",
         R"({"scrobbles":{"scrobble":[{"ignoredMessage":{"code":"5"}},)"
         R"({"ignoredMessage":{"code":1}},{}]}})",
         3,
         Kind::answered,
         {5, 1, 0}},
        {"an unreadable code",
         R"({"scrobbles":{"scrobble":[{"ignoredMessage":{"code":"x"}}]}})",
         1,
         Kind::answered,
         {std::nullopt}},
        {"fewer than sent", R"({"scrobbles":{"scrobble":[{},{}]}})", 3, Kind::later},
        {"no list", R"({"scrobbles":{}})", 1, Kind::later},
    };
    for (const Case& c : cases) {
        const std::optional<Json> answer =
            c.answer ? std::optional<Json>(Json::parse(c.answer)) : std::nullopt;
        const ScrobbleReply reply = readScrobbleReply(answer, c.sent);
        EXPECT_EQ(reply.kind, c.kind) << c.what;
        std::vector<std::optional<std::int64_t>> ignored;
        for (const auto& item : reply.items) {
            ignored.push_back(item.ignored);
        }
        EXPECT_EQ(ignored, c.ignored) << c.what;
    }
}

}  // namespace
}  // namespace quorvi
