#include <cmath>
#include <fstream>

#include "MpvFixture.h"
#include "SilentServer.h"
#include "base/CurlHttpClient.h"
#include "sandbox/Audio.h"
#include "sandbox/ToneWave.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;
using test::MpvFixture;

class MpvPlayback : public MpvFixture {};

TEST_F(MpvPlayback, ReportsLengthPositionLoadingAndTheEnd) {
    player->play(audio("tone-2s.wav"));
    ASSERT_TRUE(waitFor([&] { return firstStartingWith("duration") >= 0; }));
    EXPECT_NEAR(player->duration(), 2.0, 0.05);
    // A new track's order: its first buffering report, its length, playing once it is heard,
    // then positions.
    ASSERT_FALSE(reports.events.empty());
    EXPECT_EQ(reports.events.front(), "buffering 0");
    EXPECT_GE(firstStartingWith("playing"), 0);
    EXPECT_GT(firstStartingWith("playing"), firstStartingWith("duration"));
    EXPECT_EQ(firstStartingWith("runtime"), -1);

    ASSERT_TRUE(waitForPosition(0.5));
    ASSERT_TRUE(waitForReport("buffering 1"));  // the whole file is in the cache
    ASSERT_TRUE(waitForReport("next", 5s));
    EXPECT_LT(firstStartingWith("paused"), firstStartingWith("next"));
    EXPECT_TRUE(std::is_sorted(reports.positions.begin(), reports.positions.end()));
    EXPECT_GT(lastPosition(), 1.5);
    EXPECT_EQ(countStartingWith("duration"), 1);
    EXPECT_EQ(player->player().rate(), 0);
    EXPECT_EQ(logged.lines(), std::vector<std::string>{});
}

// An Ogg served without byte ranges: mpv only estimates its length at load and tells the real one
// later, as a length of its own (not a new track); the position runs on past the estimate, and the
// track plays to its real end.
TEST_F(MpvPlayback, AnEstimatedLengthIsRefinedAndThePositionRunsPastIt) {
    player->play(sandbox.streamsBaseUrl() + sandbox::kUnrangedOgg);
    ASSERT_TRUE(waitFor([&] { return firstStartingWith("duration") >= 0; }));
    const double estimate = player->duration();
    // mpv may better its estimate more than once as the stream comes in: each is told, the last
    // one the real length.
    ASSERT_TRUE(waitFor([&] { return std::abs(player->duration() - 10) < 0.2; }, 15s))
        << "estimated at first: " << estimate << ", now " << player->duration();
    EXPECT_GE(firstStartingWith("length"), 0);
    ASSERT_TRUE(waitForPosition(std::min(estimate, 9.0) + 0.5, 15s));
    ASSERT_TRUE(waitForReport("next", 15s));
    EXPECT_GT(lastPosition(), 9);
    EXPECT_EQ(countStartingWith("duration"), 1);
}

// HLS, as current API versions hand out: a playlist of pieces plays like any other stream, with
// its length and position, to its end.
TEST_F(MpvPlayback, AnHlsStreamPlaysWithItsLengthToItsEnd) {
    player->play(sandbox.streamsBaseUrl() + sandbox::kHlsPlaylist);
    ASSERT_TRUE(waitFor([&] { return firstStartingWith("duration") >= 0; }, 10s));
    EXPECT_NEAR(player->duration(), sandbox::kHlsSeconds, 0.5);
    ASSERT_TRUE(waitForPosition(1.0, 10s));
    ASSERT_TRUE(waitForReport("next", 20s));
    EXPECT_GT(lastPosition(), sandbox::kHlsSeconds - 1.0);
    EXPECT_EQ(countStartingWith("failed"), 0);
}

TEST_F(MpvPlayback, EveryFormatTheServicesSendPlaysToItsEnd) {
    for (const std::string format : {"mp3", "ogg", "wav"}) {
        SCOPED_TRACE(format);
        start("tone-1s." + format);
        // Compressed formats tell their length to a frame or two.
        EXPECT_NEAR(player->duration(), 1.0, 0.2);
        ASSERT_TRUE(waitForReport("next", 5s));
        EXPECT_GT(lastPosition(), 0.7);
        EXPECT_EQ(countStartingWith("next"), 1);
    }
    EXPECT_EQ(logged.lines(), std::vector<std::string>{});
}

TEST_F(MpvPlayback, PauseFadesOutThenPausesAndPlayResumes) {
    record().setVolume(0.5f);
    start("tone-3s.wav");
    ASSERT_TRUE(waitForPosition(0.3));
    auto pausedAt = std::chrono::steady_clock::now();
    player->pause();
    EXPECT_NEAR(player->player().fadeLevel(), 0.9, 1e-6);
    EXPECT_EQ(player->player().rate(), 1);  // still playing, only quieter
    ASSERT_TRUE(waitForReport("paused"));
    EXPECT_GE(std::chrono::steady_clock::now() - pausedAt, 200ms);
    EXPECT_EQ(player->player().rate(), 0);
    EXPECT_NEAR(player->player().volume(), 0.5, 1e-6);
    EXPECT_EQ(player->player().fadeLevel(), 1);

    loop.runFor(100ms);
    double held = lastPosition();
    loop.runFor(400ms);
    EXPECT_NEAR(lastPosition(), held, 0.02);

    player->play();
    ASSERT_TRUE(waitForPosition(held + 0.3));
    EXPECT_EQ(player->player().rate(), 1);
}

// From the moment it is asked, forward or back: until mpv gets there it still tells the place
// before, which must not hold the position there.
TEST_F(MpvPlayback, JumpLandsWhereAsked) {
    start("tone-3s.wav");
    ASSERT_TRUE(waitForPosition(0.1));
    player->setRuntime(2.0);
    EXPECT_EQ(reports.events.back(), "runtime 2 0:02 NO");
    ASSERT_TRUE(waitForPosition(2.1));
    for (const double to : {0.5, 1.5}) {
        SCOPED_TRACE(to);
        player->setRuntime(to);
        EXPECT_NEAR(player->player().currentTime(), to, 0.05);
        const std::size_t from = reports.positions.size();
        ASSERT_TRUE(waitFor([&] { return reports.positions.size() >= from + 4; }));
        for (std::size_t i = from; i < reports.positions.size(); ++i) {
            EXPECT_GE(reports.positions[i], to - 0.01);
            EXPECT_LT(reports.positions[i], to + 1.0);
        }
    }
}

TEST_F(MpvPlayback, RepeatRestartsTheTrackWithoutANewLength) {
    record().setRepeat(true);
    start("tone-1s.wav");
    ASSERT_TRUE(waitForPosition(0.8));
    // Back near the start.
    ASSERT_TRUE(waitFor([&] { return lastPosition() < 0.5; }, 3s));
    ASSERT_TRUE(waitForPosition(0.5));
    EXPECT_EQ(countStartingWith("duration"), 1);
    EXPECT_TRUE(reported("repeated"));
    EXPECT_FALSE(reported("next"));

    record().setRepeat(false);
    ASSERT_TRUE(waitForReport("next", 3s));
    EXPECT_EQ(countStartingWith("duration"), 1);
}

TEST_F(MpvPlayback, EachNewTrackIsReportedPlayingEvenWhenThePlayerAlreadyWas) {
    start("tone-3s.wav");
    ASSERT_TRUE(waitForReport("playing"));
    start("tone-2s.wav");
    EXPECT_TRUE(reported("playing"));
    EXPECT_NEAR(player->duration(), 2.0, 0.05);
    ASSERT_TRUE(waitForPosition(0.2));
    // The first position of the new track starts over.
    EXPECT_LT(reports.positions.front(), 0.2);

    // From a paused track too.
    record().setVolume(0.05f);  // pauses at once
    player->pause();
    ASSERT_TRUE(waitForReport("paused"));
    start("tone-1s.wav");
    EXPECT_TRUE(reported("playing"));
    ASSERT_TRUE(waitForPosition(0.2));
    EXPECT_EQ(player->player().rate(), 1);
}

TEST_F(MpvPlayback, AnAddressThatCannotBeOpenedShowsNoProgressAndLogsOneLine) {
    // A real audio file on disk: were file addresses opened, it would play.
    auto file = dir.path() / "local.wav";
    std::ofstream(file, std::ios::binary) << sandbox::toneWav(2);
    struct Case {
        std::string address;
        std::string logLine;
    };
    const Case cases[] = {
        {audio("missing.wav"), "Stream cannot be played: loading failed"},
        {audio("not-audio.wav"), "Stream cannot be played: "},
        {test::refusingBaseUrl() + "/audio/tone-1s.wav", "Stream cannot be played: loading failed"},
        {"file://" + file.string(), "Stream cannot be played: not an http or https address"},
        {file.string(), "Stream cannot be played: not an http or https address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        start("tone-3s.wav");  // playing, so the failure has a state to change
        ASSERT_TRUE(waitForReport("playing"));
        test::LogLines failure;
        reports.events.clear();
        reports.positions.clear();

        player->play(c.address);
        ASSERT_TRUE(waitForReport("failed"));
        loop.runFor(400ms);
        EXPECT_TRUE(reports.positions.empty());
        EXPECT_FALSE(reported("next"));
        EXPECT_FALSE(reported("duration nan"));
        EXPECT_EQ(countStartingWith("buffering"), countStartingWith("buffering 0"));
        EXPECT_EQ(player->player().rate(), 0);
        EXPECT_GE(firstStartingWith("paused"), 0);
        ASSERT_EQ(failure.lines().size(), 1u) << failure.joined();
        EXPECT_EQ(failure.lines()[0].rfind(c.logLine, 0), 0u) << failure.lines()[0];
    }
    // Nothing was asked of the sandbox for the refused addresses beyond the tracks themselves.
    for (const auto& request : sandbox.requests()) {
        EXPECT_EQ(request.path.rfind("/audio/", 0), 0u) << request.path;
    }
    // And the player still plays.
    start("tone-1s.wav");
    EXPECT_NEAR(player->duration(), 1.0, 0.05);
    ASSERT_TRUE(waitForPosition(0.2));
}

// mpv alone would wait a minute for a server that never answers, and for ever on one that sends a
// byte now and then.
TEST_F(MpvPlayback, AStreamThatHasNotOpenedWithinTheBoundFails) {
    using Clock = std::chrono::steady_clock;
    MpvEngine::Options options = into("null");
    options.openTimeout = 2s;
    makePlayer(options);
    test::SilentServer silent;
    struct Case {
        std::string what, address;
    };
    const Case cases[] = {
        {"trickling", audio("trickling.mp3")},
        {"never answering", silent.baseUrl() + "/audio/tone-1s.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start("tone-3s.wav");  // playing, so the failure has a state to change
        ASSERT_TRUE(waitForReport("playing"));
        test::LogLines failure;
        reports.events.clear();
        reports.positions.clear();

        const auto asked = Clock::now();
        player->play(c.address);
        ASSERT_TRUE(waitForReport("failed", 15s));
        const auto failedAfter = Clock::now() - asked;
        EXPECT_GE(failedAfter, 2s);
        EXPECT_LT(failedAfter, 10s);  // the bound, with room for a busy machine
        EXPECT_EQ(failure.lines(),
                  std::vector<std::string>{"Stream cannot be played: not opened within 2 s"});
        EXPECT_EQ(player->player().rate(), 0);
        EXPECT_GE(firstStartingWith("paused"), 0);
        loop.runFor(300ms);
        EXPECT_FALSE(reported("next"));
        for (double p : reports.positions) {
            EXPECT_EQ(p, 0);
        }
    }
    // And the player still plays.
    start("tone-1s.wav");
    ASSERT_TRUE(waitForPosition(0.2));
}

// A player that asks a failed stream's server why, trying a held track again every 0.3 s.
class MpvOutages : public MpvPlayback {
protected:
    void SetUp() override { makeProbing(into("null")); }
    void makeProbing(const MpvEngine::Options& options) {
        makePlayer(options, std::make_shared<CurlHttpClient>(),
                   PlayerController::Outages{.pauses = {.first = 300ms, .most = 300ms},
                                             .probeTimeout = 500ms});
    }
    bool after(const std::string& later, const std::string& earlier) const {
        return firstStartingWith(earlier) >= 0 &&
               firstStartingWith(later) > firstStartingWith(earlier);
    }
};

// A stream server that refuses connections, or takes them and sends nothing: the track waits for
// it, shown as not playing, and plays as soon as the server is back. Nothing is skipped.
TEST_F(MpvOutages, AServerThatIsDownHoldsTheTrackUntilItIsBack) {
    MpvEngine::Options options = into("null");
    options.openTimeout = 2s;
    makeProbing(options);
    struct Case {
        std::string outage, on, off;
    };
    for (const Case& c : {Case{"streams-refuse", "on", "off"}, Case{"streams-hold", "60", "0"}}) {
        SCOPED_TRACE(c.outage);
        reports.events.clear();
        reports.positions.clear();
        ASSERT_FALSE(sandbox.setSwitch(c.outage, c.on));
        player->play(audio("tone-3s.wav"));
        ASSERT_TRUE(waitForReport("unreachable", 10s));
        EXPECT_TRUE(player->holding());
        loop.runFor(1s);  // a few tries, all in vain
        EXPECT_FALSE(reported("playing"));
        EXPECT_FALSE(reported("failed"));
        EXPECT_LT(firstStartingWith("duration"), 0);
        EXPECT_TRUE(reports.positions.empty());

        ASSERT_FALSE(sandbox.setSwitch(c.outage, c.off));
        ASSERT_TRUE(waitForReport("hold over"));
        ASSERT_TRUE(waitFor([&] { return firstStartingWith("duration 3") >= 0; }));
        ASSERT_TRUE(waitForPosition(0.3));
        EXPECT_TRUE(after("playing", "duration"));
        EXPECT_FALSE(reported("failed"));
        EXPECT_FALSE(reported("next"));
        EXPECT_FALSE(player->holding());
    }
}

// The server answers: a refused address asks for a fresh one, which plays; a stream that is not
// audio fails as before.
TEST_F(MpvOutages, AnExpiredAddressAsksForAFreshOneAndAStreamThatIsNotAudioFails) {
    player->play(audio("tone-2s.wav?expires=1"));
    ASSERT_TRUE(waitForReport("expired"));
    loop.runFor(300ms);
    EXPECT_FALSE(reported("failed"));
    EXPECT_FALSE(reported("playing"));
    player->playFresh(audio("tone-2s.wav"));
    ASSERT_TRUE(waitFor([&] { return firstStartingWith("duration 2") >= 0; }));
    ASSERT_TRUE(waitForPosition(0.3));
    EXPECT_TRUE(reported("playing"));

    reports.events.clear();
    player->play(audio("not-audio.wav"));
    ASSERT_TRUE(waitForReport("failed"));
    EXPECT_FALSE(reported("expired"));
    EXPECT_FALSE(reported("unreachable"));
}

TEST_F(MpvPlayback, VolumeIsHeldBetweenSilentAndTwiceTheStreamsLoudness) {
    struct Case {
        double asked, held;
    };
    for (Case c : {Case{0, 0}, Case{0.5, 0.5}, Case{2, 2}, Case{2.5, 2}, Case{-1, 0},
                   Case{std::nan(""), 0}}) {
        player->player().setVolume(c.asked);
        EXPECT_EQ(player->player().volume(), c.held) << c.asked;
    }
}

TEST_F(MpvPlayback, NothingReachesTheDelegateOnceThePlayerIsGone) {
    start("tone-2s.wav");
    ASSERT_TRUE(waitForPosition(0.2));
    player.reset();
    reports.events.clear();
    loop.runFor(300ms);
    EXPECT_TRUE(reports.events.empty());
}

}  // namespace
}  // namespace quorvi
