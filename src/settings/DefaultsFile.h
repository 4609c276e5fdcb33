#pragma once

#include <filesystem>
#include <map>
#include <optional>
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
    };

    explicit DefaultsFile(std::filesystem::path path) : _path(std::move(path)) {}

    // $XDG_CONFIG_HOME/<dirName>/defaults, with ~/.config when the variable is unset or relative.
    static std::filesystem::path userPath(const std::string& dirName);

    Contents read() const;
    // Writes a new file beside the old one (mode 0600), flushes it to disk and renames it over.
    bool write(const Values& values) const;
    // Renames an unreadable file out of the way so it is kept, not overwritten; the new name.
    std::optional<std::filesystem::path> moveAside() const;

    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

}  // namespace quorvi
