#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "FakeMediaEngine.h"
#include "RecordingDelegate.h"
#include "SilentServer.h"
#include "TestSupport.h"
#include "base/CurlHttpClient.h"
#include "base/ManualClock.h"
#include "player/PlayerController.h"
#include "sandbox/SandboxServer.h"
#include "settings/Settings.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

class PlayerControllerTest : public ::testing::Test {
protected:
    PlayerControllerTest() {
        auto owned = std::make_unique<test::FakeMediaEngine>(clock);
        engine = owned.get();
        player = std::make_unique<PlayerController>(std::move(owned), clock, &settings);
        player->setDelegate(&reports);
    }

    SettingsC& record() { return *settings.settings(); }

    // A track of this length, loaded and playing, its start reports already taken.
    void startTrack(double duration, const std::string& address = "http://127.0.0.1/a.mp3") {
        player->play(address);
        clock.runPosted();
        engine->finishOpening(duration);
        reports.take();
    }

    test::TempDir dir;
    Settings settings{
        Settings::Options{dir.path() / "defaults", nullptr, "0123456789abcdef0123456789abcdef"}};
    ManualClock clock;
    test::RecordingDelegate reports;
    test::FakeMediaEngine* engine = nullptr;
    std::unique_ptr<PlayerController> player;
};

// Playing is told once the stream has opened: while it opens nothing is heard, even though the
// engine already runs at rate 1.
TEST_F(PlayerControllerTest, NewTrackReportsBufferingThenLengthAndPlayingOnceOpenThenPosition) {
    player->play("http://127.0.0.1/a.mp3");
    EXPECT_EQ(engine->opened, Strings{"http://127.0.0.1/a.mp3"});
    EXPECT_EQ(reports.take(), Strings{"buffering 0"});
    clock.runPosted();
    EXPECT_EQ(engine->rate(), 1);
    EXPECT_TRUE(player->isPlaying());
    // No position before the length is known.
    clock.advance(500ms);
    EXPECT_EQ(reports.take(), Strings{});

    engine->finishOpening(100);
    EXPECT_EQ(reports.take(), (Strings{"duration 100", "buffering 0", "playing"}));
    clock.advance(99ms);
    EXPECT_EQ(reports.take(), Strings{});
    clock.advance(1ms);
    EXPECT_EQ(reports.take(), Strings{"runtime 0 0:00 NO"});
    engine->position = 61.5;
    clock.advance(300ms);
    EXPECT_EQ(reports.take(), Strings(3, "runtime 61.5 1:01 YES"));
}

TEST_F(PlayerControllerTest, NextTrackStopsTheOldPositionReportsAndReportsPlayingAgain) {
    startTrack(100);
    clock.advance(250ms);
    reports.take();

    player->play("http://127.0.0.1/b.mp3");
    clock.advance(1s);
    EXPECT_EQ(reports.take(), (Strings{"paused", "buffering 0"}));
    engine->finishOpening(42);
    clock.advance(100ms);
    EXPECT_EQ(reports.take(),
              (Strings{"duration 42", "buffering 0", "playing", "runtime 0 0:00 NO"}));
}

TEST_F(PlayerControllerTest, PositionReportsScrobbleVerdictAtEachTick) {
    struct Case {
        double duration;
        double position;
        bool scrobble;
    };
    for (Case c : {Case{30, 29, false}, Case{30, 30, false}, Case{100, 50, false},
                   Case{100, 50.1, true}, Case{600, 240, false}, Case{600, 240.1, true}}) {
        startTrack(c.duration);
        engine->position = c.position;
        clock.advance(100ms);
        ASSERT_EQ(reports.events.size(), 1u);
        EXPECT_EQ(reports.take()[0].ends_with(c.scrobble ? "YES" : "NO"), true)
            << c.duration << " s track at " << c.position;
    }
}

TEST_F(PlayerControllerTest, RemainingTimeIsReadFromTheSettingsAtEachTick) {
    startTrack(200);
    engine->position = 65;
    clock.advance(100ms);
    record().setRunTime(true);
    clock.advance(100ms);
    engine->position = 200.4;  // a hair past the end
    clock.advance(100ms);
    EXPECT_EQ(reports.take(),
              (Strings{"runtime 65 1:05 NO", "runtime 65 -2:15 NO", "runtime 200.4 -0:00 YES"}));
}

TEST_F(PlayerControllerTest, JumpReportsTheNewPositionWithoutVerdictAndTheNextTickDecides) {
    startTrack(100);
    player->setRuntime(75);
    EXPECT_EQ(engine->seeks, std::vector<double>{75});
    EXPECT_EQ(reports.take(), Strings{"runtime 75 1:15 NO"});
    clock.advance(100ms);
    EXPECT_EQ(reports.take(), Strings{"runtime 75 1:15 YES"});

    record().setRunTime(true);
    player->setRuntime(10);
    EXPECT_EQ(reports.take(), Strings{"runtime 10 -1:30 NO"});
}

// Where the listener left off: ready, its stream opened ahead but not played, its place shown and
// movable; play starts it there. A track resumed past the point where it counts as heard was
// scrobbled in the run that heard it, and is not again; one resumed before it is, once past.
TEST_F(PlayerControllerTest, CuedTrackStartsWhereItWasLeft) {
    const std::string address = "http://127.0.0.1/left.mp3";
    player->cue(address, 130, 200);
    EXPECT_TRUE(player->cued());
    EXPECT_EQ(engine->prepared.back(), address);
    EXPECT_TRUE(engine->opened.empty());
    EXPECT_FALSE(player->isPlaying());
    player->setRuntime(150);
    EXPECT_TRUE(engine->seeks.empty());
    clock.advance(1s);
    EXPECT_EQ(reports.take(), (Strings{"runtime 130 2:10 NO", "runtime 150 2:30 NO"}));

    player->play();
    EXPECT_FALSE(player->cued());
    EXPECT_EQ(engine->opened, Strings{address});
    clock.runPosted();
    engine->finishOpening(200);
    EXPECT_EQ(engine->seeks, std::vector<double>{150});
    engine->position = 150;
    clock.advance(100ms);
    EXPECT_EQ(reports.take(), (Strings{"buffering 0", "duration 200", "buffering 0", "playing",
                                       "runtime 150 2:30 NO"}));

    player->cue(address, 60, 200);
    player->play();
    clock.runPosted();
    engine->finishOpening(200);
    engine->position = 101;
    clock.advance(100ms);
    EXPECT_EQ(reports.take().back(), "runtime 101 1:41 YES");

    // Another track drops the cue: it starts from its beginning.
    player->cue(address, 60, 200);
    player->play("http://127.0.0.1/other.mp3");
    engine->finishOpening(100);
    EXPECT_EQ(engine->seeks.size(), 2u);
    EXPECT_FALSE(player->cued());
}

// A stream nobody hears is not a track start: no length (which would start the now-playing
// report and the notification), no position, just the failure.
TEST_F(PlayerControllerTest, TrackThatCannotBeOpenedIsReportedAsFailedNotStarted) {
    player->play("http://127.0.0.1/missing.mp3");
    clock.runPosted();
    reports.take();
    engine->failOpening();
    EXPECT_EQ(reports.take(), (Strings{"failed"}));
    clock.advance(300ms);
    EXPECT_EQ(reports.take(), Strings{});
    EXPECT_TRUE(std::isnan(player->duration()));
}

TEST_F(PlayerControllerTest, FailureAfterOpeningStopsThePositionAndReportsNoSecondLength) {
    startTrack(100);
    engine->failOpening();
    EXPECT_EQ(reports.take(), (Strings{"paused", "failed"}));
    clock.advance(300ms);
    EXPECT_EQ(reports.take(), Strings{});
    EXPECT_EQ(player->duration(), 100);
}

TEST_F(PlayerControllerTest, BufferingIsTheEndOfTheFirstLoadedSpanOverTheLength) {
    player->play("http://127.0.0.1/a.mp3");
    clock.runPosted();
    reports.take();
    // Loaded before the length is known: not yet a fraction of anything.
    engine->load({0, 30});
    EXPECT_EQ(reports.take(), Strings{"buffering 0"});
    // Told again once the length is known.
    engine->finishOpening(120);
    EXPECT_EQ(reports.take(), (Strings{"duration 120", "buffering 0.25", "playing"}));
    engine->load({60, 60});
    EXPECT_EQ(reports.take(), Strings{"buffering 1"});
}

TEST_F(PlayerControllerTest, EndOfTrackAsksForTheNextOrRepeatsAsTheSettingSaysAtThatMoment) {
    startTrack(100);
    engine->position = 100;
    engine->reachEnd();
    EXPECT_EQ(reports.take(), (Strings{"paused", "next"}));
    EXPECT_TRUE(engine->seeks.empty());

    record().setRepeat(true);
    engine->reachEnd();
    clock.runPosted();
    // The same item from its start: playing again, no new length. Paused already since the end
    // before: that is not told twice.
    EXPECT_EQ(reports.take(), (Strings{"repeated", "playing"}));
    EXPECT_EQ(engine->seeks, std::vector<double>{0});
    EXPECT_EQ(engine->opened.size(), 1u);
    clock.advance(100ms);
    EXPECT_EQ(reports.take(), Strings{"runtime 0 0:00 NO"});
}

// A prepared next track only reaches the engine: the end of a track still goes by the setting.
TEST_F(PlayerControllerTest, PreparedNextChangesNothingAtTheEnd) {
    startTrack(100);
    player->prepare("http://127.0.0.1/b.mp3");
    EXPECT_EQ(engine->prepared, Strings{"http://127.0.0.1/b.mp3"});
    EXPECT_TRUE(reports.take().empty());

    record().setRepeat(true);
    engine->reachEnd();
    clock.runPosted();
    EXPECT_EQ(reports.take(), (Strings{"paused", "repeated", "playing"}));
    EXPECT_EQ(engine->opened, Strings{"http://127.0.0.1/a.mp3"});

    record().setRepeat(false);
    engine->reachEnd();
    EXPECT_EQ(reports.take(), (Strings{"paused", "next"}));
    EXPECT_EQ(engine->opened.size(), 1u);  // opening is the delegate's choice
}

TEST_F(PlayerControllerTest, EachNewTrackTakesTheStoredVolume) {
    record().setVolume(0.7f);
    player->play("http://127.0.0.1/a.mp3");
    EXPECT_FLOAT_EQ(engine->volume(), 0.7f);
    record().setVolume(1.5f);
    player->play("http://127.0.0.1/b.mp3");
    EXPECT_FLOAT_EQ(engine->volume(), 1.5f);
}

// The fade: the sound down in tenths of the volume every 0.03 s, pausing at the step that finds it
// at 0.1 or less, then the fade level back to full and the volume to the stored one. The steps go
// through the fade level, which the output applies at once; the volume itself stays.
TEST_F(PlayerControllerTest, PauseFadesOutInTenthsEveryThirtyMillisecondsThenPauses) {
    struct Case {
        float stored;
        int steps;
    };
    for (Case c : {Case{0.5f, 8}, Case{1.0f, 9}, Case{2.0f, 10}, Case{0.1f, 0}, Case{0.05f, 0},
                   Case{0.0f, 0}}) {
        record().setVolume(c.stored);
        startTrack(100);
        engine->volumes.clear();
        engine->fadeSteps.clear();
        engine->pausedAt.clear();
        Scheduler::Duration start = clock.now();

        player->pause();
        clock.advance(1s);

        ASSERT_EQ(engine->fadeSteps.size(), static_cast<size_t>(c.steps + 1)) << c.stored;
        for (int i = 0; i < c.steps; ++i) {
            EXPECT_EQ(engine->fadeSteps[i].at - start, i * 30ms) << c.stored;
            EXPECT_NEAR(engine->fadeSteps[i].level, 1 - 0.1 * (i + 1), 1e-6) << c.stored;
        }
        ASSERT_EQ(engine->pausedAt.size(), 1u);
        EXPECT_EQ(engine->pausedAt[0] - start, c.steps * 30ms) << c.stored;
        EXPECT_EQ(engine->fadeSteps.back().level, 1);
        EXPECT_EQ(engine->fadeSteps.back().at, engine->pausedAt[0]);
        // The volume is never stepped, only set back to the stored one.
        for (const auto& change : engine->volumes) {
            EXPECT_FLOAT_EQ(change.volume, c.stored);
        }
    }
}

TEST_F(PlayerControllerTest, FadeEndsEvenWhenThePlayerIsLouderThanTheStoredVolume) {
    record().setVolume(0);
    startTrack(100);
    player->player().setVolume(1);
    player->pause();
    clock.advance(1s);
    ASSERT_EQ(engine->pausedAt.size(), 1u);
    EXPECT_EQ(engine->volume(), 0);
}

TEST_F(PlayerControllerTest, PauseDuringAFadeKeepsItsPace) {
    record().setVolume(0.5f);
    startTrack(100);
    Scheduler::Duration start = clock.now();
    player->pause();
    clock.advance(45ms);
    player->pause();
    clock.advance(1s);
    ASSERT_EQ(engine->pausedAt.size(), 1u);
    EXPECT_EQ(engine->pausedAt[0] - start, 240ms);
}

TEST_F(PlayerControllerTest, PlayingDuringAFadeCancelsItAndRestoresTheStoredVolume) {
    record().setVolume(0.5f);
    for (bool newTrack : {true, false}) {
        startTrack(100);
        engine->pausedAt.clear();
        player->pause();
        clock.advance(60ms);
        ASSERT_LT(engine->fadeLevel(), 1);

        if (newTrack) {
            player->play("http://127.0.0.1/b.mp3");
        } else {
            player->play();
        }
        EXPECT_FLOAT_EQ(engine->volume(), 0.5f);
        EXPECT_EQ(engine->fadeLevel(), 1);
        clock.advance(1s);
        EXPECT_TRUE(engine->pausedAt.empty()) << (newTrack ? "play:" : "play");
        EXPECT_FLOAT_EQ(engine->volume(), 0.5f);
        EXPECT_EQ(engine->fadeLevel(), 1);
        EXPECT_EQ(engine->rate(), 1);
    }
}

// The listener pauses in a track's last moment: the end comes during the fade, and the next track
// the list gives comes paused rather than playing on.
TEST_F(PlayerControllerTest, APauseUnderWayAtTheEndHoldsForTheNextTrack) {
    struct PlayingOn : test::RecordingDelegate {
        PlayerController* player = nullptr;
        void nextTrack() override {
            RecordingDelegate::nextTrack();
            player->play("http://127.0.0.1/b.mp3");
        }
    } listener;
    listener.player = player.get();
    player->setDelegate(&listener);
    record().setVolume(0.5f);
    startTrack(100);
    player->pause();
    clock.advance(60ms);
    engine->reachEnd();
    clock.advance(1s);
    EXPECT_EQ(engine->opened.back(), "http://127.0.0.1/b.mp3");
    EXPECT_EQ(engine->rate(), 0);
    EXPECT_EQ(engine->pausedAt.size(), 1u);
    EXPECT_EQ(engine->fadeLevel(), 1);
    EXPECT_FLOAT_EQ(engine->volume(), 0.5f);
    player->setDelegate(&reports);
}

TEST_F(PlayerControllerTest, NothingRunsAfterTheControllerIsGone) {
    record().setVolume(0.5f);
    startTrack(100);
    player->pause();
    clock.advance(30ms);
    reports.take();
    player.reset();
    clock.advance(1s);
    EXPECT_TRUE(reports.take().empty());
}

// A failed stream's server asked for real, the sandbox's over loopback; the engine and the clock
// stay the test's, so the pauses between tries pass at once.
class PlayerOutageTest : public PlayerControllerTest {
protected:
    PlayerOutageTest() {
        auto owned = std::make_unique<test::FakeMediaEngine>(clock);
        engine = owned.get();
        player = std::make_unique<PlayerController>(
            std::move(owned), clock, &settings, std::make_shared<CurlHttpClient>(),
            PlayerController::Outages{.pauses = {.first = 2s, .most = 60s}, .probeTimeout = 2s});
        player->setDelegate(&reports);
    }

    std::string audio(const std::string& name) const {
        return sandbox.streamsBaseUrl() + "/audio/" + name;
    }
    // Runs what the probe hands back, as it comes, until the report is there.
    bool waitForReport(const std::string& event) {
        return runPostedUntil([&] {
            return std::find(reports.events.begin(), reports.events.end(), event) !=
                   reports.events.end();
        });
    }
    bool runPostedUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until) {
            clock.runPosted();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // Lets a probe under way come back: a refused connection is answered at once.
    void letProbeAnswer() {
        const auto until = std::chrono::steady_clock::now() + 300ms;
        runPostedUntil([&] { return std::chrono::steady_clock::now() >= until; });
    }
    // The track playing at this position, its reports taken.
    void playingAt(const std::string& address, double seconds) {
        startTrack(200, address);
        engine->position = seconds;
        clock.advance(100ms);
        reports.take();
    }

    sandbox::SandboxServer sandbox;
};

TEST_F(PlayerOutageTest, EachCauseOfAFailureHasItsReport) {
    struct Case {
        std::string address;
        std::string report;
    };
    const Case cases[] = {
        {test::refusingBaseUrl() + "/audio/tone-200s.wav", "unreachable"},
        {audio("tone-200s.wav?expires=1"), "expired"},
        {audio("missing.wav"), "expired"},
        {audio("not-audio.wav"), "failed"},
    };
    for (const Case& c : cases) {
        playingAt(c.address, 10);
        engine->failOpening();
        ASSERT_TRUE(waitForReport(c.report)) << c.address;
        EXPECT_EQ(reports.take(), (Strings{"paused", c.report})) << c.address;
        EXPECT_EQ(player->holding(), c.report == "unreachable");
    }
}

TEST_F(PlayerOutageTest, AServerThatIsDownHoldsTheTrackWhichPlaysOnWhereItWasWhenItAnswers) {
    const std::string address = audio("tone-200s.wav");
    playingAt(address, 42);
    ASSERT_FALSE(sandbox.setSwitch("streams-refuse", "on"));
    engine->failOpening();
    ASSERT_TRUE(waitForReport("unreachable"));
    EXPECT_EQ(reports.take(), (Strings{"paused", "unreachable"}));

    // Still down at the first try, 2 s on: the next waits twice as long.
    clock.advance(2s);
    letProbeAnswer();
    EXPECT_EQ(engine->opened.size(), 1u);
    ASSERT_FALSE(sandbox.setSwitch("streams-refuse", "off"));
    clock.advance(3900ms);
    letProbeAnswer();
    EXPECT_EQ(engine->opened.size(), 1u);
    EXPECT_TRUE(reports.take().empty());
    clock.advance(100ms);
    ASSERT_TRUE(runPostedUntil([&] { return engine->opened.size() == 2; }));
    EXPECT_EQ(engine->opened.back(), address);
    EXPECT_EQ(reports.take(), Strings{"hold over"});
    EXPECT_FALSE(player->holding());

    // The same track, not a new one: no length, and on from where it was.
    engine->finishOpening(200);
    EXPECT_EQ(engine->seeks, std::vector<double>{42});
    clock.advance(100ms);
    EXPECT_EQ(reports.take(), (Strings{"buffering 0", "playing", "runtime 42 0:42 NO"}));
}

// The listener's own choice ends a hold, and nothing is tried behind their back after it; play
// tries the held track again at once.
TEST_F(PlayerOutageTest, TheListenersChoiceEndsAHold) {
    ASSERT_FALSE(sandbox.setSwitch("streams-refuse", "on"));
    for (bool pause : {true, false}) {
        SCOPED_TRACE(pause ? "pause" : "another track");
        engine->opened.clear();
        playingAt(audio("tone-200s.wav"), 5);
        engine->failOpening();
        ASSERT_TRUE(waitForReport("unreachable"));
        reports.take();

        if (pause) {
            player->pause();
        } else {
            player->play(audio("tone-2s.wav"));
        }
        EXPECT_EQ(reports.take().front(), "hold over");
        EXPECT_FALSE(player->holding());
        clock.advance(120s);
        letProbeAnswer();
        EXPECT_EQ(engine->opened.size(), pause ? 1u : 2u);
        if (pause) {
            player->play();
            EXPECT_EQ(engine->opened.size(), 2u);
            EXPECT_EQ(engine->opened.back(), audio("tone-200s.wav"));
        }
    }
}

TEST_F(PlayerOutageTest, AnExpiredAddressIsReplacedByAFreshOneOnceOnly) {
    playingAt(audio("tone-200s.wav?expires=1"), 30);
    engine->failOpening();
    ASSERT_TRUE(waitForReport("expired"));
    reports.take();

    // The fresh address plays on from where the old one was, as the same track.
    const std::string fresh = audio("tone-200s.wav?expires=2");
    player->playFresh(fresh);
    EXPECT_EQ(engine->opened.back(), fresh);
    engine->finishOpening(200);
    EXPECT_EQ(engine->seeks, std::vector<double>{30});
    clock.advance(100ms);
    EXPECT_EQ(reports.take(), (Strings{"buffering 0", "playing", "runtime 30 0:30 NO"}));

    // Expired again: no more fresh addresses, the track fails.
    engine->failOpening();
    ASSERT_TRUE(waitForReport("failed"));
    EXPECT_EQ(reports.take(), (Strings{"paused", "failed"}));

    // A track resumed with an address that expired meanwhile starts, with its fresh one, where it
    // was left.
    player->cue(audio("tone-200s.wav?expires=1"), 77, 200);
    player->play();
    engine->failOpening();
    ASSERT_TRUE(waitForReport("expired"));
    reports.take();
    engine->seeks.clear();
    player->playFresh(fresh);
    engine->finishOpening(200);
    EXPECT_EQ(engine->seeks, std::vector<double>{77});
    EXPECT_EQ(reports.take().front(), "duration 200") << "the track's start, once it is heard";

    // A fresh address that comes after the listener moved on is dropped.
    playingAt(audio("tone-200s.wav?expires=1"), 30);
    engine->failOpening();
    ASSERT_TRUE(waitForReport("expired"));
    player->play(audio("tone-2s.wav"));
    player->playFresh(fresh);
    EXPECT_EQ(engine->opened.back(), audio("tone-2s.wav"));
}

}  // namespace
}  // namespace quorvi
