/*
 * Checks which track next, previous, play and a row's button choose, and what becomes of the
 * current track and the shuffle order as lists are loaded, searched, trimmed and resumed. Lists
 * are built from bare ids and choices are read back as ids, so a case fits on a few lines. The
 * injected shuffle reverses the list and counts its calls, which makes shuffled walks predictable
 * and shows when a new order is made. The walk and look-ahead rules run as tables of cases;
 * sequences of several steps have tests of their own. Setup may itself make an order, so the
 * counter is zeroed after it and before the command under test.
 */
#include "app/rules/TrackLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace quorvi {
namespace {

// Every member follows from the id, so two calls with the same id give equal but separate items.
// Passing a url makes an item that differs in its address alone, which the tests of content
// equality rely on.
TrackItem item(int id, const std::string& url = {}) {
    return TrackItem{{"id", id},
                     {"owner_id", 7},
                     {"artist", "Artist"},
                     {"title", "Track " + std::to_string(id)},
                     {"duration", 60},
                     {"url", url.empty() ? "http://127.0.0.1/audio/" + std::to_string(id) : url}};
}

// Makes new items at each call: tracks({1, 2, 3}) called twice gives two lists that are equal by
// content but share no item.
TrackList tracks(std::initializer_list<int> ids) {
    std::vector<TrackItem> items;
    for (int id : ids) {
        items.push_back(item(id));
    }
    return trackList(std::move(items));
}

// Stands in -1 for a null reference. The ids used here are positive, so -1 cannot be mistaken for
// a track. The id itself is dereferenced unchecked, so the item must carry one.
int idOf(const TrackRef& track) {
    return track ? static_cast<int>(*quorvi::id(*track)) : -1;
}

// A fixed "random" order: reversed, so the shuffle order's first is the played list's last. Each
// new order is counted.
struct CountingShuffle {
    // Points at a counter outside the object, because the shuffle is handed over as a temporary
    // and a count kept inside it would be out of the test's reach. It is not owned and must
    // outlive the shuffle.
    int* made;
    TrackList operator()(const TrackList& list) const {
        ++*made;
        // Copies the references and not the items, so the order shares its items with the list it
        // was made from.
        return TrackList(list.rbegin(), list.rend());
    }
};

class TrackListsTest : public ::testing::Test {
protected:
    // The own list loaded, and optionally a track made current by playing its row.
    void load(std::initializer_list<int> ids, bool shuffle, int currentRow = -1) {
        // Shuffle is passed on at loading because the order is prepared there, before a command
        // asks for it.
        lists.loadOwnList(tracks(ids), shuffle);
        if (currentRow >= 0) {
            lists.playRow(currentRow);
        }
        // Loading may have made an order already; from here on only what the test itself causes is
        // counted.
        ordersMade = 0;
    }

    // Declared before lists, whose shuffle holds its address: it is initialised first and
    // destroyed last.
    int ordersMade = 0;
    TrackLists lists{CountingShuffle{&ordersMade}};
};

using Kind = TrackLists::Choice::Kind;

// Next, previous and play over the walked list; -1 for "no current track" and "nothing chosen".
struct WalkCase {
    // Also becomes the last part of the test's name, so it must be unique within the suite and
    // made of letters, digits or underscores.
    const char* name;
    std::vector<int> list;
    // Given both to the load and to the command, so a case never switches shuffle half way.
    bool shuffle;
    // Counts rows as shown, not places in the shuffle order: in [1,2,3] row 2 is track 3, which is
    // the first of the order 3, 2, 1.
    int currentRow;  // a row of the own list played first; -1 none
    enum Command { next, previous, play } command;
    Kind kind;
    // Expected to be -1 for a toggle too: the choice then carries no track, as the current one
    // simply goes on or pauses.
    int chosenId;
    // Whether the command itself makes an order. With [1,2,3] shuffled and row 0 played, track 1
    // is the last of 3, 2, 1, so next makes a new order and starts its first, 3. Going back from
    // the order's first restarts that track and makes none.
    bool newOrder;
};

// GoogleTest finds this through the argument's namespace and prints the case's name in messages
// instead of its raw bytes.
void PrintTo(const WalkCase& c, std::ostream* out) {
    *out << c.name;
}

class Walk : public TrackListsTest, public ::testing::WithParamInterface<WalkCase> {};

// Builds the list by hand instead of calling load(), whose initializer list cannot be made from a
// vector at run time.
TEST_P(Walk, ChoosesTheTrack) {
    const WalkCase& c = GetParam();
    lists.loadOwnList(trackList([&] {
                          std::vector<TrackItem> items;
                          for (int id : c.list) {
                              items.push_back(item(id));
                          }
                          return items;
                      }()),
                      c.shuffle);
    if (c.currentRow >= 0) {
        lists.playRow(c.currentRow);
    }
    // Clears the orders made by loading and by playing the row, so the check below sees the
    // command's own.
    ordersMade = 0;

    TrackLists::Choice choice = c.command == WalkCase::next       ? lists.next(c.shuffle)
                                : c.command == WalkCase::previous ? lists.previous(c.shuffle)
                                                                  : lists.play(c.shuffle);
    EXPECT_EQ(choice.kind, c.kind);
    EXPECT_EQ(idOf(choice.track), c.chosenId);
    EXPECT_EQ(ordersMade, c.newOrder ? 1 : 0);
    // A start takes effect at once: the chosen track is already the current one when the command
    // returns.
    if (choice.kind == Kind::start) {
        EXPECT_EQ(lists.current(), choice.track);
    }
}

// With shuffle on the fixed order is the list reversed: [1,2,3] walks 3, 2, 1.
INSTANTIATE_TEST_SUITE_P(
    TrackLists, Walk,
    ::testing::Values(
        WalkCase{"NextFromTheMiddle", {1, 2, 3}, false, 1, WalkCase::next, Kind::start, 3, false},
        WalkCase{"NextAtTheLastWraps", {1, 2, 3}, false, 2, WalkCase::next, Kind::start, 1, false},
        WalkCase{"NextAtTheLastShuffledMakesANewOrder",
                 {1, 2, 3},
                 true,
                 0,
                 WalkCase::next,
                 Kind::start,
                 3,
                 true},
        WalkCase{"NextShuffledFollowsTheOrder",
                 {1, 2, 3},
                 true,
                 2,
                 WalkCase::next,
                 Kind::start,
                 2,
                 false},
        WalkCase{"NextWithoutACurrentTrackPlaysTheFirst",
                 {1, 2, 3},
                 false,
                 -1,
                 WalkCase::next,
                 Kind::start,
                 1,
                 false},
        WalkCase{
            "NextInAOneTrackListRestartsIt", {5}, false, 0, WalkCase::next, Kind::start, 5, false},
        WalkCase{"NextInAnEmptyListDoesNothing",
                 {},
                 false,
                 -1,
                 WalkCase::next,
                 Kind::nothing,
                 -1,
                 false},
        WalkCase{"PreviousFromTheMiddle",
                 {1, 2, 3},
                 false,
                 1,
                 WalkCase::previous,
                 Kind::start,
                 1,
                 false},
        WalkCase{"PreviousAtTheFirstRestartsIt",
                 {1, 2, 3},
                 false,
                 0,
                 WalkCase::previous,
                 Kind::start,
                 1,
                 false},
        WalkCase{"PreviousShuffledAtTheOrdersFirstMakesNoNewOrder",
                 {1, 2, 3},
                 true,
                 2,
                 WalkCase::previous,
                 Kind::start,
                 3,
                 false},
        WalkCase{"PreviousInAnEmptyListDoesNothing",
                 {},
                 true,
                 -1,
                 WalkCase::previous,
                 Kind::nothing,
                 -1,
                 false},
        WalkCase{"PlayWithoutACurrentTrackStartsTheFirst",
                 {1, 2, 3},
                 false,
                 -1,
                 WalkCase::play,
                 Kind::start,
                 1,
                 false},
        WalkCase{"PlayShuffledStartsTheOrdersFirst",
                 {1, 2, 3},
                 true,
                 -1,
                 WalkCase::play,
                 Kind::start,
                 3,
                 false},
        WalkCase{"PlayWithACurrentTrackToggles",
                 {1, 2, 3},
                 false,
                 1,
                 WalkCase::play,
                 Kind::toggle,
                 -1,
                 false},
        WalkCase{"PlayInAnEmptyListDoesNothing",
                 {},
                 false,
                 -1,
                 WalkCase::play,
                 Kind::nothing,
                 -1,
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// What next would start, known ahead so its stream can be opened early: -1 for none.
struct UpcomingCase {
    // Names the test as well, under the same rules as a walk case's name.
    const char* name;
    std::vector<int> list;
    bool shuffle;
    // Repeat comes before the walk: from track 1 of [1,2,3] nothing is upcoming, although next
    // would start 2.
    bool repeat;
    int currentRow;  // a row of the own list played first; -1 none
    // Also -1 at the end of a shuffled walk. With the order 3, 2, 1 and track 1 current, what
    // follows depends on an order not made yet, whereas the plain walk from 3 is known to wrap to
    // 1.
    int upcomingId;
};

void PrintTo(const UpcomingCase& c, std::ostream* out) {
    *out << c.name;
}

class Upcoming : public TrackListsTest, public ::testing::WithParamInterface<UpcomingCase> {};

// Asks for the upcoming track first and only then calls next, since next moves the current track
// and would change the answer.
TEST_P(Upcoming, IsWhatNextStartsWhenThatIsKnown) {
    const UpcomingCase& c = GetParam();
    std::vector<TrackItem> items;
    for (int id : c.list) {
        items.push_back(item(id));
    }
    lists.loadOwnList(trackList(std::move(items)), c.shuffle);
    if (c.currentRow >= 0) {
        lists.playRow(c.currentRow);
    }
    ordersMade = 0;

    const TrackRef upcoming = lists.upcoming(c.shuffle, c.repeat);
    EXPECT_EQ(idOf(upcoming), c.upcomingId);
    EXPECT_EQ(ordersMade, 0);  // asking changes nothing
    // Compares the references rather than the ids, so next has to hand out the very item that was
    // announced. Where nothing is known ahead, next is not called.
    if (upcoming) {
        EXPECT_EQ(lists.next(c.shuffle).track, upcoming);
    }
}

// With shuffle on the fixed order is the list reversed: [1,2,3] walks 3, 2, 1.
INSTANTIATE_TEST_SUITE_P(
    TrackLists, Upcoming,
    ::testing::Values(UpcomingCase{"PlainWalk", {1, 2, 3}, false, false, 0, 2},
                      UpcomingCase{"PlainWrapIsKnown", {1, 2, 3}, false, false, 2, 1},
                      UpcomingCase{"ShuffledWalk", {1, 2, 3}, true, false, 2, 2},
                      UpcomingCase{"ShuffledWrapMakesANewOrder", {1, 2, 3}, true, false, 0, -1},
                      UpcomingCase{"WithoutACurrentTrackTheFirst", {1, 2, 3}, false, false, -1, 1},
                      UpcomingCase{"OneTrackComesAgain", {5}, false, false, 0, 5},
                      UpcomingCase{"EmptyList", {}, false, false, -1, -1},
                      UpcomingCase{"RepeatPlaysTheSameAgain", {1, 2, 3}, false, true, 0, -1},
                      UpcomingCase{"RepeatWhileShuffled", {1, 2, 3}, true, true, 2, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// No list has been loaded at all, which is a different state from an empty list; both walks must
// cope with it.
TEST_F(TrackListsTest, NothingIsUpcomingBeforeAListArrives) {
    EXPECT_EQ(lists.upcoming(false, false), nullptr);
    EXPECT_EQ(lists.upcoming(true, false), nullptr);
}

TEST_F(TrackListsTest, NothingIsChosenBeforeAListArrives) {
    EXPECT_EQ(lists.next(false).kind, Kind::nothing);
    EXPECT_EQ(lists.previous(true).kind, Kind::nothing);
    EXPECT_EQ(lists.play(false).kind, Kind::nothing);
    // Row 0 does not exist yet, so the row has to be checked against a list that may be absent.
    EXPECT_EQ(lists.playRow(0).kind, Kind::nothing);
    EXPECT_EQ(lists.current(), nullptr);
    EXPECT_EQ(lists.tableMode(), TrackLists::kMainRow);
}

TEST_F(TrackListsTest, ShownAndPlayedListsShareTheirItems) {
    load({1, 2, 3}, true);
    // Stops the test if a list is absent, since the lines below dereference all three.
    ASSERT_TRUE(lists.shown() && lists.played() && lists.shuffled());
    // Compares addresses, not contents: the lists hold the same items. Track 1 is first in the
    // shown list and so at index 2 of the reversed order.
    EXPECT_EQ((*lists.shown())[0].get(), (*lists.played())[0].get());
    EXPECT_EQ((*lists.shown())[0].get(), (*lists.shuffled())[2].get());
}

TEST_F(TrackListsTest, ARowsButtonStartsItsTrackAndTogglesTheCurrentOne) {
    load({1, 2, 3}, false);
    TrackLists::Choice first = lists.playRow(1);
    EXPECT_EQ(first.kind, Kind::start);
    EXPECT_EQ(idOf(first.track), 2);
    // The row of the current track toggles it; starting it again would lose the listener's place.
    EXPECT_EQ(lists.playRow(1).kind, Kind::toggle);
    EXPECT_EQ(idOf(lists.playRow(2).track), 3);
    // Three tracks have rows 0 to 2, so row 3 is the first one past the end.
    EXPECT_EQ(lists.playRow(3).kind, Kind::nothing);
    // The own list was already the played one: no new order.
    EXPECT_EQ(ordersMade, 0);
}

TEST_F(TrackListsTest, SearchResultsChangeWhatIsPlayedOnlyWhenARowOfThemIsPlayed) {
    // Track 2 of the own list is current when the results come in.
    load({1, 2, 3}, false, 1);
    lists.showSearchResults(tracks({7, 8, 9}));
    // Next still walks the own list.
    EXPECT_EQ(idOf(lists.next(false).track), 3);
    // The current track is now 3, which is not among 7, 8 and 9, so no shown row is marked as
    // playing.
    EXPECT_EQ(lists.shownPosition(lists.current().get()), -1);

    // Playing a row is what turns the results into the played list, and an order for them is made
    // at that moment.
    EXPECT_EQ(idOf(lists.playRow(0).track), 7);
    EXPECT_EQ(ordersMade, 1);  // made whether or not shuffle is on
    EXPECT_TRUE(sameItems(lists.played(), lists.shown()));
    EXPECT_EQ(idOf(lists.next(false).track), 8);
    // Track 8 is in the middle of the order made when the results began to play, so switching
    // shuffle on now walks on from there.
    EXPECT_EQ(idOf(lists.next(true).track), 7);  // the reversed results: 9, 8, 7
}

TEST_F(TrackListsTest, AReloadedListFindsThePlayingTrackOnlyWhenEveryMemberIsEqual) {
    load({1, 2, 3}, false, 1);
    // The same list again, with fresh items: found by content.
    lists.loadOwnList(tracks({1, 2, 3}), false);
    // The current track still refers to an item of the earlier load, so it can be found at row 1
    // only by comparing contents.
    EXPECT_EQ(lists.shownPosition(lists.current().get()), 1);
    // This moves the current track to 3, so row 1 has to be played again before the next step.
    EXPECT_EQ(idOf(lists.next(false).track), 3);

    // The playing track comes back with another stream address: it is not in the list any more,
    // so next starts at the first.
    lists.playRow(1);
    std::vector<TrackItem> items{item(1), item(2, "http://127.0.0.1/audio/moved"), item(3)};
    lists.loadOwnList(trackList(std::move(items)), false);
    EXPECT_EQ(lists.shownPosition(lists.current().get()), -1);
    // Track 2 stays current although the new list has no equal item; a reload does not stop what
    // is playing.
    EXPECT_EQ(idOf(lists.current()), 2);
    EXPECT_EQ(idOf(lists.next(false).track), 1);
}

TEST_F(TrackListsTest, RemovingTheCurrentTrackKeepsItPlayingAndNextStartsAtTheFirst) {
    // Shuffle is on at loading so that there is an order to look at after the removal.
    load({1, 2, 3}, true, 1);
    lists.removeShownRow(1);
    // The own list is both shown and played here, so the removal shortens both.
    EXPECT_EQ(lists.shownCount(), 2);
    EXPECT_EQ(lists.played()->size(), 2u);
    EXPECT_EQ(idOf(lists.current()), 2);
    // The shuffle order keeps the removed track until a new order is made.
    EXPECT_EQ(positionOf(lists.shuffled(), lists.current().get()), 1);
    // Track 2 has no position in [1,3], so the plain walk begins at the first track instead of
    // going on to 3.
    EXPECT_EQ(idOf(lists.next(false).track), 1);
}

TEST_F(TrackListsTest, RemovingAResultLeavesThePlayedListAlone) {
    load({1, 2, 3}, false, 0);
    // Track 1 is in both lists and is the current one, so the removal could reach the played list
    // if the two were mixed up.
    lists.showSearchResults(tracks({1, 8}));
    lists.removeShownRow(0);
    EXPECT_EQ(lists.shownCount(), 1);
    EXPECT_EQ(lists.played()->size(), 3u);
    lists.removeShownRow(5);  // no such row
    EXPECT_EQ(lists.shownCount(), 1);
}

// Where the listener left off, found again in a list whose addresses have all changed: the track
// is current without starting, and the kept shuffle order comes back only for the same tracks.
TEST_F(TrackListsTest, ResumeFindsTheTrackByItsKeyAndKeepsTheOrderOfTheSameTracks) {
    // Kept as a vector and copied at each load, because the same tracks are loaded again several
    // times below.
    std::vector<TrackItem> fresh;
    for (int id : {1, 2, 3, 4}) {
        fresh.push_back(item(id, "http://127.0.0.1/fresh/" + std::to_string(id)));
    }
    lists.loadOwnList(trackList(fresh), true);  // the reversed order: 4 3 2 1
    // A key is the owner followed by the track's id; item() gives every track the owner 7.
    const std::vector<TrackKey> kept{{7, 2}, {7, 4}, {7, 1}, {7, 3}};
    ASSERT_TRUE(lists.resume({7, 1}, kept));
    EXPECT_EQ(idOf(lists.current()), 1);
    EXPECT_EQ(lists.shuffleOrderKeys(), kept);
    // Track 1 is third in the kept order 2, 4, 1, 3, so 3 follows. The reversed order would have
    // wrapped from 1 to 4.
    EXPECT_EQ(idOf(lists.next(true).track), 3) << "next walks on in the kept order";
    EXPECT_EQ(lists.shuffleOrderKeys(), kept);

    // Orders that are not of exactly these tracks leave the new one.
    const std::vector<std::vector<TrackKey>> others{
        {{7, 2}, {7, 4}, {7, 1}},          // one short
        {{7, 2}, {7, 4}, {7, 1}, {7, 9}},  // another track
        {{7, 2}, {7, 2}, {7, 1}, {7, 3}},  // one twice
        {},
    };
    // Loads anew each time so that every round starts from the reversed order and not from one
    // left by the round before.
    for (const auto& order : others) {
        lists.loadOwnList(trackList(fresh), true);
        // An order that does not fit does not make resuming fail: the track is still found and
        // made current.
        ASSERT_TRUE(lists.resume({7, 1}, order));
        EXPECT_EQ(lists.shuffleOrderKeys(),
                  (std::vector<TrackKey>{{7, 4}, {7, 3}, {7, 2}, {7, 1}}));
    }

    // A track no longer in the list: nothing changes.
    lists.loadOwnList(trackList(fresh), false);
    // Taken before the failed resume, so the check holds whatever was current at that point.
    const TrackRef before = lists.current();
    EXPECT_FALSE(lists.resume({7, 9}, kept));
    EXPECT_EQ(lists.current(), before);
    EXPECT_FALSE(lists.resume({8, 1}, kept)) << "another owner's track of the same id";
}

TEST(TrackPosition, IsTheFirstEqualItem) {
    TrackList list = trackList({item(1), item(2), item(1)});
    // A separate object with equal contents, which sits at index 0 and index 2; the search must
    // stop at the first.
    const TrackItem copy = item(1);
    EXPECT_EQ(positionOf(list, &copy), 0);
    EXPECT_EQ(positionOf(list, nullptr), -1);
    EXPECT_EQ(positionOf(std::nullopt, &copy), -1);
    const TrackItem other = item(1, "http://elsewhere/1");
    // A different address alone makes the item another one, even with the same id.
    EXPECT_EQ(positionOf(list, &other), -1);
    // Two absent lists count as the same, while an absent one differs from any list that is there.
    EXPECT_TRUE(sameItems(std::nullopt, std::nullopt));
    EXPECT_FALSE(sameItems(list, std::nullopt));
    EXPECT_TRUE(sameItems(list, trackList({item(1), item(2), item(1)})));
}

}  // namespace
}  // namespace quorvi
