#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvi {

// Writes all of `bytes` to the descriptor, through interruptions; false on any failure.
bool writeAll(int fd, std::string_view bytes);
// Makes a rename in the folder durable: the folder itself reaches the disk.
void syncDirectory(const std::filesystem::path& folder);

// Replaces the file with `bytes` as one step: a reader sees the old contents or the new, never a
// part. The file is the user's alone (0600) and so is a folder made for it (0700). False when it
// could not be written; the old contents then stay.
bool writePrivateFile(const std::filesystem::path& path, std::string_view bytes);

// The file's bytes when it is a regular file of at most `most` bytes; none otherwise (absent,
// another kind of file, larger, or unreadable).
std::optional<std::string> readSmallFile(const std::filesystem::path& path, std::uintmax_t most);

}  // namespace quorvi
