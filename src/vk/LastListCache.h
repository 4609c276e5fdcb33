#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "vk/TrackItem.h"

namespace quorvi {

// The listener's last list as VK gave it, kept per account so that a start shows it at once, and
// shows it at all with no network. Only what the table shows and what names a track are kept: the
// ids, artist, title and length, and the stream address as a hint that may have expired. No
// credentials. One file per account in the folder, the user's alone, replaced in one step.
// Reading and writing touch the disk: call them off the main thread.
class LastListCache {
public:
    using Clock = std::chrono::system_clock;

    struct Kept {
        std::vector<TrackItem> tracks;
        Clock::time_point fetched;  // when VK gave the list
    };

    // An empty folder keeps nothing.
    explicit LastListCache(std::filesystem::path folder) : _folder(std::move(folder)) {}

    // The account's kept list; none when there is none, or when the file is damaged (logged).
    std::optional<Kept> read(std::int64_t userId) const;
    // Keeps the list as the account's; false when it could not be written.
    bool write(std::int64_t userId, const std::vector<std::shared_ptr<const TrackItem>>& tracks,
               Clock::time_point fetched) const;
    // Forgets every account's list: at sign-out.
    void clear() const;

    std::filesystem::path fileOf(std::int64_t userId) const;

private:
    std::filesystem::path _folder;
};

}  // namespace quorvi
