#include <chrono>

#include "LastfmFixture.h"
#include "base/RunLoop.h"
#include "lastfm/LastfmSessionCalls.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;

// The session exchange made from a main thread of the test's own.
class LastfmSessionCallsTest : public test::LastfmFixture {
protected:
    RunLoop mainThread;
    std::unique_ptr<LastfmSessionCalls> calls = std::make_unique<LastfmSessionCalls>(
        *lastfm, configFor(server.lastfmBaseUrl()), settings.get(), http, mainThread);
};

// The token is exchanged off the main thread; the session is stored and the authorisation told
// finished on it, when the answer comes. A callback nobody started is refused at once.
TEST_F(LastfmSessionCallsTest, TheSessionIsStoredOnTheMainThreadWhenTheAnswerComes) {
    calls->signIn("?token=" + server.state().issueLastfmToken());
    EXPECT_EQ(calls->outstanding(), 0) << "none started";

    signIns.beginLastfm();
    calls->signIn("?token=" + server.state().issueLastfmToken());
    EXPECT_EQ(calls->outstanding(), 1);
    EXPECT_FALSE(record()->sessionLastfm());
    EXPECT_EQ(delegate.finished, 0);
    ASSERT_TRUE(mainThread.runUntil([&] { return calls->outstanding() == 0; }, 10s));
    EXPECT_TRUE(record()->sessionLastfm());
    EXPECT_EQ(record()->nameLastfm(), "sandra-boxley");
    EXPECT_EQ(delegate.finished, 1);
}

TEST_F(LastfmSessionCallsTest, DestroyedWhileLastfmHoldsItsAnswerItNeitherWaitsNorFinishes) {
    ASSERT_EQ(server.setSwitch("lastfm-hold", "30"), std::nullopt);
    signIns.beginLastfm();
    calls->signIn("?token=" + server.state().issueLastfmToken());
    mainThread.runFor(300ms);
    const auto before = std::chrono::steady_clock::now();
    calls.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "not the 30 s Last.fm holds";
    mainThread.runFor(100ms);
    EXPECT_FALSE(record()->sessionLastfm());
    EXPECT_EQ(delegate.finished, 0);
}

}  // namespace
}  // namespace quorvi
