#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vk/TrackItem.h"

namespace quorvi {

// Where the listener left off, kept between runs: the track and how far into it, the shuffle order
// of the list it came from, and the window's mode, size and place. Not settings: nothing here is
// chosen, and losing it loses no choice.
struct WhereLeftOff {
    struct Window {
        std::string mode;  // "full", "strip" or "screen"
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Window&) const = default;
    };

    std::optional<TrackKey> track;
    double position = 0;  // seconds into the track
    std::vector<TrackKey> shuffleOrder;
    std::optional<Window> window;

    bool operator==(const WhereLeftOff&) const = default;
};

// The file that keeps it, the user's alone and replaced in one step. Touches the disk: call it off
// the main thread.
class WhereLeftOffFile {
public:
    explicit WhereLeftOffFile(std::filesystem::path path) : _path(std::move(path)) {}

    // What was kept; none when nothing was, or when the file is damaged (logged). Members of the
    // wrong shape are left out, the rest is kept.
    std::optional<WhereLeftOff> read() const;
    // False when it could not be written; the old contents then stay.
    bool write(const WhereLeftOff& state) const;

    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

}  // namespace quorvi
