#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player/PositionClock.h"

namespace quorvi {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One thing that happens to the clock, at a time in seconds since the case began.
struct Step {
    enum Kind {
        play,        // the sound moves
        halt,        // it stands: paused, stalled, or the output not open
        told,        // mpv told this position
        seek,        // the listener asked for this position
        seekDone,    // mpv got there and this position was read
        seekLanded,  // mpv got there, and nothing could be read
        runOn,       // mpv ran on into the next item
        length,      // the item's length is now this
        reset,       // a new item
        shows,       // the position shown is this
    };
    double at;
    Kind kind;
    double value = 0;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class PositionClockCases : public ::testing::TestWithParam<Case> {};

TEST_P(PositionClockCases, ShowsWhereTheSoundIs) {
    using Seconds = std::chrono::duration<double>;
    const PositionClock::Time start{std::chrono::hours(1)};
    PositionClock clock;
    for (const Step& s : GetParam().steps) {
        const auto now =
            start + std::chrono::duration_cast<PositionClock::Time::duration>(Seconds(s.at));
        switch (s.kind) {
            case Step::play:
            case Step::halt:
                clock.setRunning(s.kind == Step::play, now);
                break;
            case Step::told:
                clock.told(s.value, now);
                break;
            case Step::seek:
                clock.seekAsked(s.value, now);
                break;
            case Step::seekDone:
                clock.seekDone(s.value, now);
                break;
            case Step::seekLanded:
                clock.seekDone(std::nullopt, now);
                break;
            case Step::runOn:
                clock.runOn();
                break;
            case Step::length:
                clock.setLength(s.value);
                break;
            case Step::reset:
                clock.reset();
                break;
            case Step::shows:
                EXPECT_NEAR(clock.position(now), s.value, 1e-9) << "at " << s.at << " s";
                break;
        }
    }
}

using S = Step;

INSTANTIATE_TEST_SUITE_P(
    Cases, PositionClockCases,
    ::testing::Values(
        Case{"NothingToldShowsTheStart", {{0, S::play}, {1, S::shows, 0}}},
        Case{"AnchorRunsOnWhilePlaying",
             {{0, S::play}, {0, S::told, 2}, {0.5, S::shows, 2.5}, {1.25, S::shows, 3.25}}},
        Case{"AnchorStandsWhileHalted", {{0, S::told, 2}, {5, S::shows, 2}}},
        Case{"PauseKeepsThePlaceAndPlayGoesOnFromIt",
             {{0, S::play},
              {0, S::told, 2},
              {1, S::halt},
              {3, S::shows, 3},
              {3, S::play},
              {3.5, S::shows, 3.5}}},
        Case{"APositionToldBehindTheClockHoldsIt",
             {{0, S::play},
              {0, S::told, 2},
              {0.9, S::shows, 2.9},
              {1, S::told, 2.5},
              {1, S::shows, 2.9},
              {1.5, S::shows, 3}}},
        Case{"APositionToldAheadIsTaken",
             {{0, S::play}, {0, S::told, 2}, {0.5, S::told, 4}, {0.5, S::shows, 4}}},
        Case{"NeverPastTheLength",
             {{0, S::length, 3}, {0, S::play}, {0, S::told, 2.5}, {2, S::shows, 3}}},
        // mpv tells the length once the last is decoded, while the server still plays a buffer.
        Case{"TheLengthToldBeforeItIsHeardIsNoNews",
             {{0, S::length, 3},
              {0, S::play},
              {0, S::told, 2},
              {0.2, S::told, 3},
              {0.5, S::shows, 2.5},
              {2, S::shows, 3}}},
        Case{"AnUnknownLengthBoundsNothing",
             {{0, S::length, kNaN}, {0, S::play}, {0, S::told, 2}, {100, S::shows, 102}}},
        Case{"AJumpStandsWhereAskedUntilMpvIsThere",
             {{0, S::play},
              {0, S::told, 2},
              {1, S::seek, 10},
              {1, S::shows, 10},
              {1.5, S::told, 3.4},  // the place before: mpv is not there yet
              {1.5, S::shows, 10},
              {1.6, S::seekDone, 10.1},
              {1.6, S::shows, 10.1},
              {2.1, S::shows, 10.6}}},
        Case{"AJumpBackIsShownAtOnce",
             {{0, S::play},
              {0, S::told, 20},
              {0.5, S::shows, 20.5},
              {1, S::seek, 5},
              {1, S::shows, 5}}},
        Case{"AJumpLandedUnreadRunsOnFromWhereAsked",
             {{0, S::play},
              {0, S::seek, 5},
              {0.5, S::seekLanded},
              {0.5, S::shows, 5},
              {1, S::shows, 5.5}}},
        Case{"AJumpPastTheLengthLandsOnIt",
             {{0, S::length, 3}, {0, S::seek, 10}, {0, S::shows, 3}}},
        // A stream mpv cannot seek in: what it tells is news again after a while.
        Case{"AJumpNeverCarriedOutGivesWay",
             {{0, S::play},
              {0, S::told, 2},
              {0, S::seek, 1},
              {1, S::told, 3},
              {1, S::shows, 1},
              {2.5, S::told, 4.5},
              {2.5, S::shows, 4.5},
              {3, S::shows, 5}}},
        Case{"RunOnTakesNoNewsAndRunsToTheLength",
             {{0, S::length, 10},
              {0, S::play},
              {0, S::told, 9},
              {0, S::runOn},
              {0.2, S::told, 0.1},  // the next item's
              {0.5, S::shows, 9.5},
              {2, S::shows, 10}}},
        Case{"RunOnWithNothingToldShowsTheLength",
             {{0, S::length, 10}, {0, S::runOn}, {0, S::shows, 10}}},
        Case{"ALengthThatChangesMovesTheBound",
             {{0, S::length, 3},
              {0, S::play},
              {0, S::told, 2.5},
              {1, S::shows, 3},
              {1, S::length, 4},
              {1, S::shows, 3.5},
              {1, S::length, 3.2},
              {1, S::shows, 3.2},
              {2, S::length, kNaN},
              {2, S::shows, 4.5}}},
        Case{"AResetForgetsThePlaceAndTheRunOn",
             {{0, S::play},
              {0, S::told, 5},
              {0, S::runOn},
              {1, S::reset},
              {1, S::shows, 0},
              {1, S::told, 0.5},
              {1.5, S::shows, 1}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvi
