#include "settings/WhereLeftOff.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "TestSupport.h"

namespace quorvi::test {
namespace {

class WhereLeftOffTest : public ::testing::Test {
protected:
    TempDir dir;
    WhereLeftOffFile file{dir.path() / "quorvi" / "where-left-off.json"};
    LogLines logged;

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

    ASSERT_TRUE(file.write(WhereLeftOff{}));
    EXPECT_EQ(file.read(), WhereLeftOff{});
}

// A damaged file is not used and says so; members of the wrong shape are left out one by one.
TEST_F(WhereLeftOffTest, DamagedFilesAndMembersAreLeftOut) {
    for (const char* damaged : {"", "{\"version\":", "[]", R"({"version":2,"position":3})"}) {
        put(damaged);
        const long before = logged.countContaining("is damaged");
        EXPECT_FALSE(file.read()) << damaged;
        EXPECT_EQ(logged.countContaining("is damaged"), before + 1) << damaged;
    }
    put(R"({"version":1,"track":[1],"position":-5,"shuffle_order":[[1,2],"x",[3,4.5],[5,6]],)"
        R"("window":{"mode":"full","x":0,"y":0,"width":0,"height":600}})");
    const std::optional<WhereLeftOff> state = file.read();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->track);
    EXPECT_EQ(state->position, 0);
    EXPECT_EQ(state->shuffleOrder, (std::vector<TrackKey>{{1, 2}, {5, 6}}));
    EXPECT_FALSE(state->window);
}

}  // namespace
}  // namespace quorvi::test
