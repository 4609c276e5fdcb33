#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvi {

// One scrobble waiting for Last.fm to account for it.
struct JournalEntry {
    std::string artist, track;
    // When it was first tried, in whole seconds since 1970 UTC: Last.fm counts a scrobble sent
    // again with the same time once.
    std::int64_t timestamp = 0;
    // The Last.fm user name it was made under; it is sent under that account only.
    std::string account;

    bool operator==(const JournalEntry&) const = default;
};

// The scrobbles not yet accounted for by Last.fm, oldest first, kept in a file of the listener's
// own (0600) that each change replaces as one step, so that a kill at any moment leaves either the
// old list or the new. Bounded: past `most` entries the oldest are dropped, with a log line.
//
// Not thread-safe: its owner uses it from one thread at a time.
class ScrobbleJournal {
public:
    static constexpr std::size_t kMostEntries = 5000;
    // The file's name in its folder.
    static constexpr const char* kFileName = "scrobbles.json";

    // An empty path keeps the entries in memory only.
    explicit ScrobbleJournal(std::filesystem::path file, std::size_t most = kMostEntries);

    // Reads the file. A file that cannot be read as a journal is moved aside (".damaged") with a
    // log line, and the journal starts empty; no file is an empty journal.
    void load();

    // Appends the entry and writes the file; false when the file could not be written (the entry
    // is still kept for this run).
    bool add(JournalEntry entry);
    // The oldest entries of the account, at most `count`, with their positions in entries().
    struct Slice {
        std::vector<std::size_t> positions;
        std::vector<JournalEntry> entries;
    };
    Slice oldestOf(const std::string& account, std::size_t count) const;
    // Removes the entries at these positions (as oldestOf gave them) and writes the file.
    bool remove(const std::vector<std::size_t>& positions);

    const std::vector<JournalEntry>& entries() const { return _entries; }
    std::size_t size() const { return _entries.size(); }
    const std::filesystem::path& file() const { return _file; }

    // The file's bytes for these entries, and the entries of such bytes (none when they are not a
    // journal's).
    static std::string encode(const std::vector<JournalEntry>& entries);
    static std::optional<std::vector<JournalEntry>> decode(const std::string& bytes);

private:
    bool write() const;

    const std::filesystem::path _file;
    const std::size_t _most;
    std::vector<JournalEntry> _entries;
};

}  // namespace quorvi
