/*
 * Checks, as tables of cases, the decisions taken around the end of a played item: what its
 * release means, how long to wait for sound not yet heard, and when the next item counts as heard.
 * The functions get all they need as arguments, so no player or clock is involved.
 */
#include <chrono>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "player/ItemEnd.h"

namespace quorvi::itemend {
namespace {

using namespace std::chrono_literals;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Names states for failure messages. With no default, a compiler that warns of unhandled
// enumerators can point out a new state; the last return serves values outside the enum.
const char* nameOf(ItemState state) {
    switch (state) {
        case ItemState::none:
            return "none";
        case ItemState::opening:
            return "opening";
        case ItemState::open:
            return "open";
        case ItemState::heldAtEnd:
            return "held at its end";
        case ItemState::runningOn:
            return "running on";
        case ItemState::ended:
            return "ended";
        case ItemState::failed:
            return "failed";
    }
    return "?";
}

TEST(ItemEnd, WhatMpvLettingGoOfTheItemMeans) {
    struct Case {
        MpvEnd why;
        ItemState state;
        bool prepared;
        Outcome outcome;
    };
    using S = ItemState;
    // A prepared stream matters only in some rows: an open item at end of file gives end without
    // one and runOn with one, but an error while open fails even with one.
    for (Case c : {
             Case{MpvEnd::error, S::opening, false, Outcome::fail},
             Case{MpvEnd::error, S::open, true, Outcome::fail},
             Case{MpvEnd::redirect, S::opening, false, Outcome::fail},
             // keep-open holds what was played: a file that ends unopened has no audio.
             Case{MpvEnd::endOfFile, S::opening, true, Outcome::fail},
             Case{MpvEnd::endOfFile, S::open, false, Outcome::end},
             Case{MpvEnd::endOfFile, S::open, true, Outcome::runOn},
             // Its end told already: not told again after the run into the next.
             Case{MpvEnd::endOfFile, S::heldAtEnd, true, Outcome::end},
             Case{MpvEnd::replaced, S::open, true, Outcome::none},
             // Nothing more is said of an item that is done with.
             Case{MpvEnd::error, S::none, false, Outcome::none},
             Case{MpvEnd::error, S::failed, false, Outcome::none},
             Case{MpvEnd::endOfFile, S::ended, true, Outcome::none},
         }) {
        EXPECT_EQ(afterMpvEnd(c.why, c.state, c.prepared), c.outcome)
            << static_cast<int>(c.why) << " while " << nameOf(c.state)
            << (c.prepared ? ", a stream prepared" : "");
    }
}

// The wait is the length less the position, up to a bound: 9.25 of 10 leaves 0.75, while 2 of 10
// would leave 8 and gets kMostUnheard instead. An unknown position or a NaN length gives no wait,
// so the end is not held up by a number nobody has.
TEST(ItemEnd, TheHeldEndWaitsForTheRestToBeHeard) {
    struct Case {
        std::optional<double> position;
        double length;
        double wait;
    };
    for (Case c : {Case{9.25, 10, 0.75}, Case{2, 10, kMostUnheard}, Case{10, 10, 0},
                   Case{std::nullopt, 10, 0}, Case{9, kNaN, 0}}) {
        EXPECT_DOUBLE_EQ(unheardSeconds(c.position, c.length), c.wait)
            << c.position.value_or(-1) << " of " << c.length;
    }
}

TEST(ItemEnd, TheRunIntoTheNextIsHeardWhenItsPositionReachesTheStart) {
    struct Case {
        bool prepared;
        // Negative while the next item's start is still ahead, empty when no position is known.
        std::optional<double> next;
        std::chrono::milliseconds waited;
        bool heard;
    };
    // The start itself counts, so 0 is heard and -0.4 is not. The same -0.4 is heard after 3100
    // ms, so a position that never arrives cannot hold things up for ever. An unknown position at
    // 100 ms still waits, but with nothing prepared there is nothing to wait for.
    for (Case c : {Case{true, -0.4, 100ms, false}, Case{true, 0, 100ms, true},
                   Case{true, 0.2, 100ms, true}, Case{true, std::nullopt, 100ms, false},
                   Case{true, -0.4, 3100ms, true}, Case{false, std::nullopt, 0ms, true}}) {
        EXPECT_EQ(runOnHeard(c.prepared, c.next, c.waited), c.heard)
            << (c.prepared ? "prepared, at " : "nothing prepared, at ") << c.next.value_or(-99)
            << " after " << c.waited.count() << " ms";
    }
}

}  // namespace
}  // namespace quorvi::itemend
