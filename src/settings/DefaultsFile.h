#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "settings/KeyedArchive.h"

namespace quorvi {

// The per-user defaults: named data values in one file, replaced whole and atomically, so that a
// kill or a power cut at any moment leaves either the old or the new file, never a torn one.
class DefaultsFile {
public:
    using Values = std::map<std::string, Bytes>;
    enum class State { ok, missing, unreadable };
    struct Contents {
        State state = State::missing;
        Values values;
        // What was found instead of a settings file, for the log; empty unless unreadable.
        std::string problem;
    };

    // Files above this size are not read: the largest a save writes is a picture's worth.
    static constexpr std::size_t kMaxFileSize = 64u << 20;

    explicit DefaultsFile(std::filesystem::path path) : _path(std::move(path)) {}

    // $XDG_CONFIG_HOME/<dirName>/defaults, with ~/.config when the variable is unset or relative.
    static std::filesystem::path userPath(const std::string& dirName);

    // Reads only a regular file within kMaxFileSize and never blocks: whatever else is at the path
    // (a folder, a pipe, a device, a link loop) reads as unreadable. Never throws.
    Contents read() const;
    // The values in a file's bytes; nothing when they are not a defaults file. Never throws.
    static std::optional<Values> decode(std::span<const std::uint8_t> bytes);

    // Writes a new file beside the old one (mode 0600), flushes it to disk and renames it over.
    bool write(const Values& values) const;
    // Renames whatever is at the path out of the way so it is kept, not overwritten; the new name.
    std::optional<std::filesystem::path> moveAside() const;
    // Deletes the temporary files of saves that were killed half-way; how many it deleted. A save
    // still in progress in another process keeps its file.
    int removeStaleTemporaries() const;

    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

}  // namespace quorvi
