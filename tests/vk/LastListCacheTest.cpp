/*
 * Checks the on-disk cache of a listener's last track list against real files in a temporary
 * folder. One test writes lists for two accounts, reads them back, and looks at permissions,
 * replacement and clearing. The other plants unusable contents where fileOf() points and expects
 * no list and one more log line for each. The folder, cache and log recorder belong to the
 * fixture, so each test starts with its own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "TestSupport.h"
#include "vk/LastListCache.h"

namespace quorvi::test {
namespace {

using namespace std::chrono_literals;

// The access_key and lyrics_id members are here to be missed later: the test expects them gone
// from what is read back.
std::shared_ptr<const TrackItem> track(std::int64_t id, const std::string& title) {
    return std::make_shared<const TrackItem>(Json{
        {"id", id},
        {"owner_id", 100500},
        {"artist", "Sandbox Ensemble"},
        {"title", title},
        {"duration", 31},
        {"url", "http://127.0.0.1:1/a.mp3?expires=1"},
        {"access_key", "never-kept"},
        {"lyrics_id", 7},
    });
}

class LastListCacheTest : public ::testing::Test {
protected:
    // Must stay above the cache, whose initializer takes its path from this folder.
    TempDir dir;
    LastListCache cache{dir.path() / "quorvi"};
    LogLines logged;
    // A fixed time in whole seconds, so the equality check after reading back involves no fraction
    // of a second.
    const LastListCache::Clock::time_point fetched =
        LastListCache::Clock::time_point(std::chrono::seconds(1'780'000'000));
};

// What the table shows and what names a track comes back, per account, and nothing else: the
// file is the listener's alone.
TEST_F(LastListCacheTest, KeepsWhatTheTableShowsPerAccountInAPrivateFile) {
    ASSERT_TRUE(cache.write(100500, {track(1, "One"), track(2, "Долгая мелодия")}, fetched));
    ASSERT_TRUE(cache.write(7, {track(3, "Other")}, fetched + 1h));

    const std::optional<LastListCache::Kept> kept = cache.read(100500);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->fetched, fetched);
    ASSERT_EQ(kept->tracks.size(), 2u);
    EXPECT_EQ(title(kept->tracks[1]), "Долгая мелодия");
    EXPECT_EQ(url(kept->tracks[0]), "http://127.0.0.1:1/a.mp3?expires=1");
    EXPECT_EQ(durationSeconds(kept->tracks[0]), 31);
    EXPECT_EQ(id(kept->tracks[0]), 1);
    EXPECT_EQ(owner_id(kept->tracks[0]), 100500);
    EXPECT_FALSE(kept->tracks[0].contains("access_key"));
    EXPECT_FALSE(kept->tracks[0].contains("lyrics_id"));
    EXPECT_EQ(cache.read(7)->tracks.size(), 1u);
    EXPECT_FALSE(cache.read(8));

    struct stat file {};
    ASSERT_EQ(::stat(cache.fileOf(100500).c_str(), &file), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(::stat((dir.path() / "quorvi").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    // Written again, replaced whole; nothing of the write is left beside it.
    ASSERT_TRUE(cache.write(100500, {track(4, "Four")}, fetched + 2h));
    EXPECT_EQ(cache.read(100500)->tracks.size(), 1u);
    // One file for account 100500 and one for account 7; a leftover from the rewrite would make it
    // three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "quorvi"),
                            std::filesystem::directory_iterator()),
              2);

    cache.clear();
    EXPECT_FALSE(cache.read(100500));
    EXPECT_FALSE(cache.read(7));
}

// A damaged file is not shown, and says so; it never brings down the start.
TEST_F(LastListCacheTest, ADamagedFileIsIgnoredWithALogLine) {
    const std::vector<std::pair<const char*, std::string>> cases{
        {"not JSON", "{\"version\":1,"},
        {"another account's", R"({"version":1,"user_id":7,"fetched":1,"items":[]})"},
        {"a later version", R"({"version":2,"user_id":100500,"fetched":1,"items":[]})"},
        {"no items", R"({"version":1,"user_id":100500,"fetched":1})"},
        {"items not a list", R"({"version":1,"user_id":100500,"fetched":1,"items":{}})"},
        {"empty", ""},
    };
    // Nothing has been written through the cache yet in this test, and ofstream does not create
    // folders.
    std::filesystem::create_directories(dir.path() / "quorvi");
    for (const auto& [name, contents] : cases) {
        SCOPED_TRACE(name);
        // The stream is a temporary, so the contents are flushed and closed by the end of this
        // statement, before the read. Opening it also empties the file of the previous case.
        std::ofstream(cache.fileOf(100500)) << contents;
        // The recorder keeps the lines of earlier cases, so each case is judged by the difference.
        const long before = logged.countContaining("The kept list is damaged");
        EXPECT_FALSE(cache.read(100500));
        EXPECT_EQ(logged.countContaining("The kept list is damaged"), before + 1);
    }
    // Items that are not tracks are left out of a list that is otherwise sound.
    std::ofstream(cache.fileOf(100500))
        << R"({"version":1,"user_id":100500,"fetched":1,"items":[3,{"id":1,"title":"One"}]})";
    // Of the two items the number 3 is dropped and the object stays, which leaves one track.
    ASSERT_TRUE(cache.read(100500));
    EXPECT_EQ(cache.read(100500)->tracks.size(), 1u);
}

}  // namespace
}  // namespace quorvi::test
