/*
 * Checks how the place where the listener left off is kept on disk, first through WhereLeftOffFile
 * alone and then through the keeper that decides when to write. The file tests write a state or
 * plant text with put(), then read it back. The keeper test uses the fixture's file as an
 * independent reader of the path the keeper writes to, so it sees what has really reached the
 * disk.
 */
#include "settings/WhereLeftOff.h"

#include "settings/WhereLeftOffKeeper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "TestSupport.h"

namespace quorvi::test {
namespace {

// Polls until the condition holds, for at most a few seconds.
template <typename Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 500 && !condition(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asked once more after the loop, so a condition that comes true during the last sleep still
    // counts. 500 sleeps of 10 ms bound the wait at about five seconds, plus the time the
    // condition itself takes.
    return condition();
}

class WhereLeftOffTest : public ::testing::Test {
protected:
    TempDir dir;
    WhereLeftOffFile file{dir.path() / "quorvi" / "where-left-off.json"};
    LogLines logged;

    // Replaces whatever the file held, since an ofstream truncates by default.
    void put(const std::string& text) {
        std::filesystem::create_directories(file.path().parent_path());
        std::ofstream(file.path()) << text;
    }
};

TEST_F(WhereLeftOffTest, WhatIsWrittenIsReadBackFromAPrivateFile) {
    EXPECT_FALSE(file.read()) << "nothing kept yet";
    const WhereLeftOff state{
        .track = TrackKey{100500, 1005},
        .position = 73.25,
        .shuffleOrder = {{100500, 1003}, {-42, 7}, {100500, 1005}},
        .window = WhereLeftOff::Window{"strip", -20, 35, 250, 70},
    };
    ASSERT_TRUE(file.write(state));
    EXPECT_EQ(file.read(), state);
    struct stat info {};
    ASSERT_EQ(::stat(file.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // An empty state written over a full one must leave nothing of the old one behind.
    ASSERT_TRUE(file.write(WhereLeftOff{}));
    EXPECT_EQ(file.read(), WhereLeftOff{});
}

// A damaged file is not used and says so; members of the wrong shape are left out one by one.
TEST_F(WhereLeftOffTest, DamagedFilesAndMembersAreLeftOut) {
    for (const char* damaged : {"", "{\"version\":", "[]", R"({"version":2,"position":3})"}) {
        put(damaged);
        // The log spans all rounds of the loop, so each round compares with the count just before
        // its own read.
        const long before = logged.countContaining("is damaged");
        EXPECT_FALSE(file.read()) << damaged;
        EXPECT_EQ(logged.countContaining("is damaged"), before + 1) << damaged;
    }
    // Version 1 is accepted, so a state comes back with the bad members dropped: the track has one
    // number instead of two, position -5 becomes 0, and a window of width 0 is refused. Of the
    // four shuffle entries "x" and [3,4.5] go, while [1,2] and [5,6] stay in order.
    put(R"({"version":1,"track":[1],"position":-5,"shuffle_order":[[1,2],"x",[3,4.5],[5,6]],)"
        R"("window":{"mode":"full","x":0,"y":0,"width":0,"height":600}})");
    const std::optional<WhereLeftOff> state = file.read();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->track);
    EXPECT_EQ(state->position, 0);
    EXPECT_EQ(state->shuffleOrder, (std::vector<TrackKey>{{1, 2}, {5, 6}}));
    EXPECT_FALSE(state->window);
}

// A change is written after the quiet time; a position alone waits for the next change or the
// quit, and the quit writes the newest one.
TEST_F(WhereLeftOffTest, KeeperWritesChangesByTheSaveRuleAndPositionsAtTheLatestAtQuit) {
    WhereLeftOff kept;
    kept.window = WhereLeftOff::Window{"full", 10, 20, 800, 600};
    WhereLeftOffKeeper keeper(file.path(), kept, std::chrono::milliseconds(20));
    keeper.change([](WhereLeftOff& state) {
        state.track = TrackKey{1, 2};
        state.position = 0;
    });
    ASSERT_TRUE(eventually([&] { return file.read() && file.read()->track == TrackKey{1, 2}; }));
    EXPECT_EQ(file.read()->window, kept.window) << "what was not changed stays as it was read";

    keeper.note([](WhereLeftOff& state) { state.position = 42.5; });
    // Five times the keeper's quiet time of 20 ms: a note that was scheduled like a change would
    // be in the file by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(file.read()->position, 0) << "a position alone is not written at once";

    EXPECT_TRUE(keeper.flush(std::chrono::seconds(2)));
    EXPECT_EQ(file.read()->position, 42.5);
    EXPECT_EQ(file.read(), keeper.kept());
}

}  // namespace
}  // namespace quorvi::test
