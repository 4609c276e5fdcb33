/*
 * Keeps a list of entries in memory, oldest at the front, and mirrors it to a JSON file. Loading
 * replaces the list with what the file decodes to; adding and removing change the list first and
 * then rewrite the whole file from it. A sender takes a slice of one account's entries and later
 * hands back the positions to remove. Those positions are plain indices into the list, so the list
 * must not be reloaded, trimmed or reduced between the two calls.
 */
#include "lastfm/ScrobbleJournal.h"

#include <system_error>

#include "base/Json.h"
#include "base/Log.h"
#include "base/PrivateFile.h"

namespace quorvi {

namespace fs = std::filesystem;

namespace {

// Written by encode and demanded by decode: raising it makes load set aside every file written
// under the old number.
constexpr int kVersion = 1;
// 5,000 entries take about half a megabyte; titles of any length fit well within this.
constexpr std::uintmax_t kMostFileBytes = 64u << 20;

}  // namespace

// A limit of 0 becomes 1, since otherwise add would drop each entry it had just appended.
ScrobbleJournal::ScrobbleJournal(fs::path file, std::size_t most)
    : _file(std::move(file)), _most(most == 0 ? 1 : most) {}

std::string ScrobbleJournal::encode(const std::vector<JournalEntry>& entries) {
    Json list = Json::array();
    for (const JournalEntry& entry : entries) {
        list.push_back({{"artist", entry.artist},
                        {"track", entry.track},
                        {"timestamp", entry.timestamp},
                        {"account", entry.account}});
    }
    // One entry a line: a reader with a text editor can see what waits.
    std::string text = "{\"version\":" + std::to_string(kVersion) + ",\"scrobbles\":[";
    // The comma goes before each entry but the first, so the last has none after it; dump escapes
    // line breaks inside titles, which keeps an entry on its line.
    for (std::size_t i = 0; i < list.size(); ++i) {
        text += (i == 0 ? "\n" : ",\n") + list[i].dump();
    }
    text += "\n]}\n";
    return text;
}

// All or nothing: one entry lacking a member rejects the whole text, and a missing version is
// rejected like a wrong one.
std::optional<std::vector<JournalEntry>> ScrobbleJournal::decode(const std::string& bytes) {
    std::optional<Json> parsed = parseJson(bytes);
    if (!parsed || !parsed->is_object() || integerMember(*parsed, "version") != kVersion) {
        return std::nullopt;
    }
    const Json* list = member(*parsed, "scrobbles");
    if (!list || !list->is_array()) {
        return std::nullopt;
    }
    std::vector<JournalEntry> entries;
    entries.reserve(list->size());
    for (const Json& item : *list) {
        std::optional<std::string> artist = stringMember(item, "artist");
        std::optional<std::string> track = stringMember(item, "track");
        std::optional<std::int64_t> timestamp = integerMember(item, "timestamp");
        std::optional<std::string> account = stringMember(item, "account");
        if (!artist || !track || !timestamp || !account) {
            return std::nullopt;
        }
        entries.push_back({std::move(*artist), std::move(*track), *timestamp, std::move(*account)});
    }
    return entries;
}

void ScrobbleJournal::load() {
    _entries.clear();
    if (_file.empty()) {
        return;
    }
    std::error_code error;
    // Looks at the link itself, so a symlink whose target is gone counts as present and goes on to
    // the read.
    if (!fs::exists(fs::symlink_status(_file, error))) {
        return;
    }
    std::optional<std::string> bytes = readSmallFile(_file, kMostFileBytes);
    std::optional<std::vector<JournalEntry>> entries =
        bytes ? decode(*bytes) : std::optional<std::vector<JournalEntry>>();
    if (!entries) {
        // Kept aside rather than deleted: whoever looks into it may still find the scrobbles.
        fs::path aside = _file;
        aside += ".damaged";
        fs::rename(_file, aside, error);
        log("Scrobble journal " + _file.string() + " is damaged and was ignored" +
            (error ? " (" + error.message() + ")" : " (moved to " + aside.string() + ")"));
        return;
    }
    _entries = std::move(*entries);
    // The file may have been written under a higher limit. The trim stays in memory until the next
    // add or remove writes the list.
    if (_entries.size() > _most) {
        const std::size_t dropped = _entries.size() - _most;
        _entries.erase(_entries.begin(), _entries.begin() + static_cast<std::ptrdiff_t>(dropped));
        log("Scrobble journal full: the oldest " + std::to_string(dropped) + " dropped");
    }
}

bool ScrobbleJournal::add(JournalEntry entry) {
    _entries.push_back(std::move(entry));
    if (_entries.size() > _most) {
        const std::size_t dropped = _entries.size() - _most;
        _entries.erase(_entries.begin(), _entries.begin() + static_cast<std::ptrdiff_t>(dropped));
        log("Scrobble journal full: the oldest " + std::to_string(dropped) + " dropped");
    }
    return write();
}

ScrobbleJournal::Slice ScrobbleJournal::oldestOf(const std::string& account,
                                                 std::size_t count) const {
    Slice slice;
    // For entries of accounts A, B, A, A, asking for 2 of A gives positions 0 and 2.
    for (std::size_t i = 0; i < _entries.size() && slice.entries.size() < count; ++i) {
        if (_entries[i].account == account) {
            slice.positions.push_back(i);
            slice.entries.push_back(_entries[i]);
        }
    }
    return slice;
}

bool ScrobbleJournal::remove(const std::vector<std::size_t>& positions) {
    if (positions.empty()) {
        return true;
    }
    // Marking first keeps the indices steady, as erasing one by one would shift those after it.
    // Repeated or unordered positions do no harm, and those past the end are ignored.
    std::vector<bool> gone(_entries.size(), false);
    for (std::size_t position : positions) {
        if (position < gone.size()) {
            gone[position] = true;
        }
    }
    std::vector<JournalEntry> kept;
    kept.reserve(_entries.size());
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        if (!gone[i]) {
            kept.push_back(std::move(_entries[i]));
        }
    }
    _entries = std::move(kept);
    return write();
}

// After a failure the list in memory is ahead of the file; the next successful write catches up,
// as it carries every entry.
bool ScrobbleJournal::write() const {
    if (_file.empty()) {
        return true;
    }
    if (!writePrivateFile(_file, encode(_entries))) {
        log("Scrobble journal " + _file.string() + " could not be written");
        return false;
    }
    return true;
}

}  // namespace quorvi
