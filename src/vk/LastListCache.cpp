/*
 * Keeps each account's last track list as a JSON file in a folder and gives it back later. write
 * builds the text by hand, putting a version, the account's id and the fetch time ahead of the
 * items; read accepts a file only when these are there, the version and id match, and the items
 * are an array. Both cut a track down to the members in kKept, so a change to that table alters
 * what is written and what is read. The object holds only the folder's path, so no list is
 * remembered between calls.
 */
#include "vk/LastListCache.h"

#include "base/Log.h"
#include "base/PrivateFile.h"

namespace quorvi {
namespace fs = std::filesystem;
namespace {

// Raise this when the layout changes: read turns away a file with another number, and the
// account's next write replaces it.
constexpr int kVersion = 1;
// fileOf and clear must agree on this prefix: account 42 gets list-42.json, and clear removes by
// prefix alone.
constexpr const char* kPrefix = "list-";
// Far above a list of tens of thousands of tracks; a file larger is not ours.
constexpr std::uintmax_t kMostBytes = 64u << 20;
// The members kept of each track: what the table shows and what names it.
constexpr const char* kKept[] = {"id", "owner_id", "artist", "title", "duration", "url"};

bool isKept(const std::string& name) {
    for (const char* kept : kKept) {
        if (name == kept) {
            return true;
        }
    }
    return false;
}

// One track's kept members as JSON text, written straight out: a document of the whole list
// would cost many times the file's size in memory, for a moment, on every fetch.
void appendKept(std::string& out, const TrackItem& track) {
    out += '{';
    bool first = true;
    for (const char* name : kKept) {
        if (const Json* value = member(track, name)) {
            if (!first) {
                out += ',';
            }
            first = false;
            out += '"';
            out += name;
            out += "\":";
            // With the default handler dump throws on text that is not valid UTF-8; replace puts
            // U+FFFD there, so one bad title does not lose the list.
            out += value->dump(-1, ' ', false, Json::error_handler_t::replace);
        }
    }
    out += '}';
}

}  // namespace

fs::path LastListCache::fileOf(std::int64_t userId) const {
    return _folder / (kPrefix + std::to_string(userId) + ".json");
}

std::optional<LastListCache::Kept> LastListCache::read(std::int64_t userId) const {
    if (_folder.empty() || userId <= 0) {
        return std::nullopt;
    }
    const fs::path path = fileOf(userId);
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return std::nullopt;
    }
    const std::optional<std::string> bytes = readSmallFile(path, kMostBytes);
    // Parsing without exceptions yields a discarded value for malformed text. It is not an object,
    // so it ends at the same check as a file that gave no bytes.
    Json root = bytes ? Json::parse(*bytes, nullptr, false) : Json();
    const Json* items = root.is_object() ? member(root, "items") : nullptr;
    const std::optional<std::int64_t> fetched =
        root.is_object() ? integerMember(root, "fetched") : std::nullopt;
    if (!items || !items->is_array() || !fetched || integerMember(root, "version") != kVersion ||
        integerMember(root, "user_id") != userId) {
        log("The kept list is damaged and is not shown: " + path.string());
        return std::nullopt;
    }
    Kept kept{.tracks = {}, .fetched = Clock::time_point(std::chrono::seconds(*fetched))};
    kept.tracks.reserve(items->size());
    for (Json& item : root["items"]) {
        if (!item.is_object()) {
            continue;
        }
        // Only what a list keeps, whatever else the file holds.
        for (auto member = item.begin(); member != item.end();) {
            member = isKept(member.key()) ? std::next(member) : item.erase(member);
        }
        kept.tracks.push_back(std::move(item));
    }
    return kept;
}

bool LastListCache::write(std::int64_t userId,
                          const std::vector<std::shared_ptr<const TrackItem>>& tracks,
                          Clock::time_point fetched) const {
    if (_folder.empty() || userId <= 0) {
        return false;
    }
    // The time is cut to whole seconds: 10.9 s after the epoch reads back as 10 s.
    std::string text =
        "{\"version\":" + std::to_string(kVersion) + ",\"user_id\":" + std::to_string(userId) +
        ",\"fetched\":" +
        std::to_string(
            std::chrono::duration_cast<std::chrono::seconds>(fetched.time_since_epoch()).count()) +
        ",\"items\":[";
    bool first = true;
    for (const std::shared_ptr<const TrackItem>& track : tracks) {
        // A null entry is passed over before its comma is written, so a, null, b becomes a,b.
        if (track) {
            if (!first) {
                text += ',';
            }
            first = false;
            appendKept(text, *track);
        }
    }
    text += "]}";
    if (!writePrivateFile(fileOf(userId), text)) {
        log("The list could not be kept in " + _folder.string());
        return false;
    }
    return true;
}

void LastListCache::clear() const {
    std::error_code ec;
    // A folder that cannot be opened sets ec, and the loop does not run.
    for (fs::directory_iterator entries(_folder, ec); !ec && entries != fs::directory_iterator();
         entries.increment(ec)) {
        const std::string name = entries->path().filename().string();
        if (name.rfind(kPrefix, 0) == 0) {
            std::error_code removal;
            fs::remove(entries->path(), removal);
        }
    }
}

}  // namespace quorvi
