// The stream prepared as the next one: opened ahead by mpv, taken over without a new request when
// it is chosen, run into at the end of the current track, and dropped when it is not wanted.
#include <fstream>

#include "MpvFixture.h"

namespace quorvi {
namespace {

using namespace std::chrono_literals;
using test::MpvFixture;

// Chooses what plays after a track ends, as the app does: an address, or nothing.
class ChoosingDelegate : public test::RecordingDelegate {
public:
    void nextTrack() override {
        RecordingDelegate::nextTrack();
        if (player && !choice.empty()) {
            player->play(choice);
        }
    }

    PlayerController* player = nullptr;
    std::string choice;
};

class MpvPrepare : public MpvFixture {
protected:
    void SetUp() override {
        MpvFixture::SetUp();
        chooser.player = player.get();
        player->setDelegate(&chooser);
    }

    // The fixture's own waits, over the reports this delegate keeps.
    bool reportedHere(const std::string& event) const { return count(event) > 0; }
    bool waitForReport(const std::string& event, Duration timeout = std::chrono::seconds(5)) {
        return waitFor([&] { return reportedHere(event); }, timeout);
    }
    double lastPosition() const {
        return chooser.positions.empty() ? -1 : chooser.positions.back();
    }
    bool waitForPosition(double atLeast, Duration timeout = std::chrono::seconds(5)) {
        return waitFor([&] { return lastPosition() >= atLeast; }, timeout);
    }

    // The sandbox's requests for this track so far.
    long requestsFor(const std::string& name) const {
        long n = 0;
        for (const auto& request : sandbox.requests()) {
            n += request.path == "/audio/" + name;
        }
        return n;
    }
    bool waitForRequest(const std::string& name) {
        return waitFor([&] { return requestsFor(name) > 0; });
    }
    long count(const std::string& event) const {
        return std::count(chooser.events.begin(), chooser.events.end(), event);
    }
    long indexOf(const std::string& event) const {
        auto at = std::find(chooser.events.begin(), chooser.events.end(), event);
        return at == chooser.events.end() ? -1 : at - chooser.events.begin();
    }
    // Plays the track and waits until its length is reported; forgets the reports before.
    void begin(const std::string& name) {
        chooser.events.clear();
        chooser.positions.clear();
        player->play(audio(name));
        ASSERT_TRUE(waitFor([&] { return count("duration " + durationOf(name)) > 0; })) << name;
    }
    static std::string durationOf(const std::string& name) {
        // "tone-2s.wav" is 2 seconds long.
        return name.substr(5, name.find('s', 5) - 5);
    }
    // Whether the positions reported since the mark went back to a new start.
    bool restartedAfter(std::size_t mark) const {
        for (std::size_t i = mark + 1; i < chooser.positions.size(); ++i) {
            if (chooser.positions[i] < chooser.positions[i - 1] - 0.3) {
                return true;
            }
        }
        return false;
    }

    ChoosingDelegate chooser;
};

TEST_F(MpvPrepare, ChosenNextPlaysFromTheStreamOpenedAheadWithoutANewRequest) {
    begin("tone-3s.wav");
    player->prepare(audio("tone-2s.wav"));
    // The current stream is small and fully read at once, so mpv opens the next one.
    ASSERT_TRUE(waitForRequest("tone-2s.wav"));
    loop.runFor(200ms);
    const long asked = requestsFor("tone-2s.wav");
    chooser.events.clear();
    chooser.positions.clear();

    player->play(audio("tone-2s.wav"));
    ASSERT_TRUE(waitFor([&] { return count("duration 2") > 0; }));
    EXPECT_NEAR(player->duration(), 2.0, 0.05);
    ASSERT_TRUE(waitForPosition(0.3));
    EXPECT_LT(chooser.positions.front(), 0.2);  // from its start
    EXPECT_EQ(requestsFor("tone-2s.wav"), asked);
    EXPECT_EQ(count("duration 2"), 1);
    EXPECT_EQ(count("playing"), 1);
    // Not heard until it opens, opened ahead or not: not playing, then its first buffering report.
    ASSERT_GE(chooser.events.size(), 2u);
    EXPECT_EQ(chooser.events[0], "paused");
    EXPECT_EQ(chooser.events[1], "buffering 0");
    EXPECT_EQ(player->player().rate(), 1);

    // It plays to its own end, reported once, like any track.
    ASSERT_TRUE(waitForReport("next", 5s));
    EXPECT_EQ(count("next"), 1);
    EXPECT_GT(lastPosition(), 1.5);
    EXPECT_EQ(logged.lines(), std::vector<std::string>{});
}

TEST_F(MpvPrepare, TheEndRunsIntoThePreparedTrackReportedOnceEach) {
    begin("tone-1s.wav");
    player->prepare(audio("tone-2s.wav"));
    ASSERT_TRUE(waitForRequest("tone-2s.wav"));
    const long asked = requestsFor("tone-2s.wav");
    chooser.choice = audio("tone-2s.wav");

    ASSERT_TRUE(waitFor([&] { return count("duration 2") > 0; }, 5s));
    const std::size_t mark = chooser.positions.size();
    ASSERT_TRUE(waitForPosition(1.2));
    EXPECT_EQ(count("next"), 1);
    EXPECT_LT(indexOf("next"), indexOf("duration 2"));
    EXPECT_EQ(count("duration 2"), 1);
    EXPECT_EQ(requestsFor("tone-2s.wav"), asked);
    // The new track's positions start over and then only grow.
    ASSERT_GT(chooser.positions.size(), mark);
    EXPECT_LT(chooser.positions[mark], 0.5);
    EXPECT_FALSE(restartedAfter(mark));
    EXPECT_NEAR(player->duration(), 2.0, 0.05);
    EXPECT_EQ(player->player().rate(), 1);

    // The next end is held as usual: nothing more is prepared.
    chooser.choice.clear();
    ASSERT_TRUE(waitFor([&] { return count("next") == 2; }, 5s));
    loop.runFor(300ms);
    EXPECT_EQ(player->player().rate(), 0);
    EXPECT_EQ(count("duration 2"), 1);
    EXPECT_EQ(logged.lines(), std::vector<std::string>{});
}

TEST_F(MpvPrepare, WhatIsNotChosenIsNotPlayed) {
    struct Case {
        std::string what;
        std::function<void()> prepare;  // after the current track started
        std::string choice;             // what the listener chooses at its end; empty: nothing
        std::string expectDuration;     // of the track heard after the end; empty: none
    };
    const Case cases[] = {
        {"dropped",
         [&] {
             player->prepare(audio("tone-2s.wav"));
             player->prepare("");
         },
         "", ""},
        {"replaced, the new one chosen",
         [&] {
             player->prepare(audio("tone-2s.wav"));
             player->prepare(audio("tone-3s.wav"));
         },
         audio("tone-3s.wav"), "3"},
        {"prepared, nothing chosen", [&] { player->prepare(audio("tone-2s.wav")); }, "", ""},
        {"prepared, another chosen", [&] { player->prepare(audio("tone-2s.wav")); },
         audio("tone-3s.wav"), "3"},
        {"not a stream address", [&] { player->prepare("file:///dev/zero"); }, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chooser.choice.clear();
        begin("tone-1s.wav");
        c.prepare();
        chooser.choice = c.choice;
        ASSERT_TRUE(waitForReport("next", 5s));
        loop.runFor(600ms);
        EXPECT_EQ(count("next"), 1);
        EXPECT_EQ(count("duration 2"), 0);
        if (c.expectDuration.empty()) {
            EXPECT_EQ(count("duration 1"), 1);
            EXPECT_EQ(player->player().rate(), 0);
            const std::size_t mark = chooser.positions.size();
            loop.runFor(300ms);
            EXPECT_FALSE(restartedAfter(mark ? mark - 1 : 0));
        } else {
            EXPECT_EQ(count("duration " + c.expectDuration), 1);
            EXPECT_NEAR(player->duration(), std::stod(c.expectDuration), 0.05);
            EXPECT_EQ(player->player().rate(), 1);
        }
    }
    EXPECT_EQ(logged.lines(), std::vector<std::string>{});
    // And a new track still plays.
    chooser.choice.clear();
    begin("tone-2s.wav");
    ASSERT_TRUE(waitForPosition(0.3));
}

TEST_F(MpvPrepare, AnotherAddressOpenedIgnoresThePreparedOne) {
    begin("tone-3s.wav");
    player->prepare(audio("tone-2s.wav"));
    ASSERT_TRUE(waitForRequest("tone-2s.wav"));
    begin("tone-1s.wav");
    chooser.choice.clear();
    ASSERT_TRUE(waitForReport("next", 5s));
    loop.runFor(500ms);
    EXPECT_EQ(count("duration 2"), 0);
    EXPECT_EQ(count("next"), 1);
    EXPECT_EQ(player->player().rate(), 0);
}

TEST_F(MpvPrepare, APreparedStreamThatCannotBeOpenedFailsWhenChosen) {
    for (bool atTheEnd : {false, true}) {
        SCOPED_TRACE(atTheEnd ? "at the end" : "chosen while playing");
        test::LogLines failure;
        chooser.choice.clear();
        begin("tone-1s.wav");
        player->prepare(audio("missing.wav"));
        if (atTheEnd) {
            chooser.choice = audio("missing.wav");
        } else {
            player->play(audio("missing.wav"));
        }
        ASSERT_TRUE(waitForReport("failed", 5s));
        loop.runFor(300ms);
        EXPECT_EQ(count("failed"), 1);
        EXPECT_EQ(player->player().rate(), 0);
        ASSERT_EQ(failure.lines().size(), 1u) << failure.joined();
        EXPECT_EQ(failure.lines()[0].rfind("Stream cannot be played: loading failed", 0), 0u)
            << failure.lines()[0];
    }
}

// The app prepares nothing while repeat is on; this is repeat turned on as the track ended, after
// mpv had run on into the prepared track.
TEST_F(MpvPrepare, RepeatChosenAtTheEndReplaysTheTrackThatEnded) {
    begin("tone-1s.wav");
    player->prepare(audio("tone-2s.wav"));
    ASSERT_TRUE(waitForRequest("tone-2s.wav"));
    record().setRepeat(true);
    ASSERT_TRUE(waitForReport("repeated", 5s));
    const std::size_t mark = chooser.positions.size();
    ASSERT_TRUE(waitFor([&] { return chooser.positions.size() > mark + 5; }));
    record().setRepeat(false);
    EXPECT_EQ(count("duration 2"), 0);
    EXPECT_EQ(count("duration 1"), 1);
    EXPECT_NEAR(player->duration(), 1.0, 0.05);
    ASSERT_TRUE(waitFor([&] { return count("next") > 0; }, 5s));
    EXPECT_EQ(count("next"), 1);
    EXPECT_EQ(count("duration 2"), 0);
}

// A dead current track: mpv moves on into the prepared one by itself, which only the listener's
// choice may let play.
TEST_F(MpvPrepare, AFailedTrackDoesNotLetThePreparedOnePlayUnchosen) {
    chooser.events.clear();
    player->play(audio("missing.wav"));
    player->prepare(audio("tone-2s.wav"));
    ASSERT_TRUE(waitForReport("failed", 5s));
    loop.runFor(600ms);
    EXPECT_EQ(count("duration 2"), 0);
    EXPECT_TRUE(chooser.positions.empty());
    EXPECT_EQ(player->player().rate(), 0);

    // Chosen after the failure, as the app's move on does, it plays.
    player->play(audio("missing.wav"));
    player->prepare(audio("tone-2s.wav"));
    ASSERT_TRUE(waitFor([&] { return count("failed") == 2; }, 5s));
    player->play(audio("tone-2s.wav"));
    ASSERT_TRUE(waitFor([&] { return count("duration 2") == 1; }, 5s));
    ASSERT_TRUE(waitForPosition(0.3));
}

}  // namespace
}  // namespace quorvi
