#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "player/Shuffle.h"

namespace quorvi {
namespace {

using List = std::vector<std::string>;

TEST(Shuffle, EmptyOneAndAbsentLists) {
    EXPECT_EQ(generateShufflePlaylist(List{}), List{});
    EXPECT_EQ(generateShufflePlaylist(List{"a"}), List{"a"});
    EXPECT_EQ(generateShufflePlaylist(std::optional<List>{}), std::nullopt);
    EXPECT_EQ(generateShufflePlaylist(std::optional<List>{List{"a"}}), List{"a"});
}

TEST(Shuffle, EveryOrderOfThreeOccursAndTheListIsKept) {
    List three{"a", "b", "c"};
    const List before = three;  // an independent copy, made before any call
    std::set<List> seen;
    // Each of the 6 orders is missed by 600 draws with a chance of about 1e-47.
    for (int i = 0; i < 600; ++i) {
        List order = generateShufflePlaylist(three);
        EXPECT_TRUE(std::is_permutation(order.begin(), order.end(), before.begin(), before.end()));
        seen.insert(order);
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(three, before);

    std::optional<List> maybe = before;
    const std::optional<List> order = generateShufflePlaylist(maybe);
    ASSERT_TRUE(order.has_value());
    EXPECT_TRUE(std::is_permutation(order->begin(), order->end(), before.begin(), before.end()));
    EXPECT_EQ(maybe, before);
}

TEST(Shuffle, EachCallGivesAFreshOrder) {
    List many;
    for (int i = 0; i < 64; ++i) {
        many.push_back(std::to_string(i));
    }
    // Two orders of 64 items agree by chance with a probability of 1/64!.
    EXPECT_NE(generateShufflePlaylist(many), generateShufflePlaylist(many));
}

}  // namespace
}  // namespace quorvi
