#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "base/PrivateFile.h"
#include "lastfm/ScrobbleJournal.h"

namespace quorvi {
namespace {

namespace fs = std::filesystem;

class ScrobbleJournalTest : public ::testing::Test {
protected:
    static JournalEntry entry(int n, const std::string& account = "sandra-boxley") {
        return {"Artist " + std::to_string(n), "Track " + std::to_string(n), 1700000000 + n,
                account};
    }
    test::TempDir dir;
    fs::path file = dir.path() / "state" / ScrobbleJournal::kFileName;
    test::LogLines logged;
};

// What is added reaches the file at once, the listener's alone, and a fresh journal reads it back
// as it was: names of any script, quotes and new lines included, oldest first.
TEST_F(ScrobbleJournalTest, EachAddIsOnDiskPrivatelyAndReadsBackTheSame) {
    ScrobbleJournal journal(file);
    journal.load();
    EXPECT_EQ(journal.size(), 0u) << "no file is an empty journal";
    ASSERT_TRUE(journal.add({"Оркестр \"Песочницы\"", "Долгая\nмелодия", 1700000000, "a"}));
    ASSERT_TRUE(journal.add(entry(1, "b")));

    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ScrobbleJournal again(file);
    again.load();
    EXPECT_EQ(again.entries(), journal.entries());
    EXPECT_EQ(again.entries()[0].track, "Долгая\nмелодия");
}

// Each account's entries are its own: the oldest of one never include another's, and removing
// them leaves the other's in place, on disk too.
TEST_F(ScrobbleJournalTest, EntriesAreTakenAndRemovedPerAccount) {
    ScrobbleJournal journal(file);
    for (int i = 0; i < 6; ++i) {
        journal.add(entry(i, i % 2 == 0 ? "a" : "b"));
    }
    const ScrobbleJournal::Slice a = journal.oldestOf("a", 2);
    ASSERT_EQ(a.entries.size(), 2u);
    EXPECT_EQ(a.entries[0], entry(0, "a"));
    EXPECT_EQ(a.entries[1], entry(2, "a"));
    EXPECT_TRUE(journal.oldestOf("c", 50).entries.empty());

    ASSERT_TRUE(journal.remove(a.positions));
    ScrobbleJournal again(file);
    again.load();
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again.oldestOf("a", 50).entries, std::vector<JournalEntry>{entry(4, "a")});
    EXPECT_EQ(again.oldestOf("b", 50).entries.size(), 3u);
}

// Past its bound the journal keeps the newest, with one line in the log for each drop; a file
// written under a larger bound is cut down when read.
TEST_F(ScrobbleJournalTest, KeepsTheNewestUpToItsBound) {
    {
        ScrobbleJournal journal(file, 10);
        for (int i = 0; i < 12; ++i) {
            journal.add(entry(i));
        }
        ASSERT_EQ(journal.size(), 10u);
        EXPECT_EQ(journal.entries().front(), entry(2));
        EXPECT_EQ(journal.entries().back(), entry(11));
        EXPECT_EQ(logged.countContaining("Scrobble journal full: the oldest 1 dropped"), 2);
    }
    ScrobbleJournal smaller(file, 4);
    smaller.load();
    ASSERT_EQ(smaller.size(), 4u);
    EXPECT_EQ(smaller.entries().front(), entry(8));
    EXPECT_EQ(logged.countContaining("Scrobble journal full: the oldest 6 dropped"), 1);
    EXPECT_EQ(ScrobbleJournal::kMostEntries, 5000u);
}

// A file that is not a journal is moved aside with a log line, and the journal starts empty and
// works: nothing of it is half read.
TEST_F(ScrobbleJournalTest, ADamagedFileIsMovedAsideAndIgnored) {
    const std::string good = ScrobbleJournal::encode({entry(1), entry(2)});
    for (const std::string& damaged : {std::string("not json"), good.substr(0, good.size() / 2),
                                       std::string(R"({"version":2,"scrobbles":[]})"),
                                       std::string(R"({"version":1,"scrobbles":[{"artist":"A"}]})"),
                                       std::string(R"({"version":1,"scrobbles":{}})")}) {
        SCOPED_TRACE(damaged);
        ASSERT_TRUE(writePrivateFile(file, damaged));
        fs::remove(file.string() + ".damaged");
        const long before = logged.countContaining("is damaged and was ignored");
        ScrobbleJournal journal(file);
        journal.load();
        EXPECT_EQ(journal.size(), 0u);
        EXPECT_EQ(logged.countContaining("is damaged and was ignored"), before + 1);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(readSmallFile(file.string() + ".damaged", 1 << 20), damaged);
        ASSERT_TRUE(journal.add(entry(3)));
        ScrobbleJournal again(file);
        again.load();
        EXPECT_EQ(again.entries(), std::vector<JournalEntry>{entry(3)});
        fs::remove(file);
    }
}

}  // namespace
}  // namespace quorvi
