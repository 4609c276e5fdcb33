/*
 * Writes files by way of a temporary one and reads them back under a size limit.
 * writePrivateFile() fills and syncs a temporary file beside the target, renames it over the
 * target, then syncs the folder. readSmallFile() checks the kind and size before it opens the
 * file. Failures come back as false or nullopt, not as exceptions from the file system calls.
 */
#include "base/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>

namespace quorvi {
namespace fs = std::filesystem;

bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        // write() may accept fewer bytes than it was given; the next round sends the rest from
        // here.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void syncDirectory(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool writePrivateFile(const fs::path& path, std::string_view bytes) {
    const fs::path folder = path.parent_path();
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        ::chmod(folder.c_str(), 0700);
    }
    // The temporary file sits in the target's own folder because rename() cannot move a file
    // across file systems.
    std::string temporary = path.string() + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The contents must reach the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    ::close(fd);
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncDirectory(folder);
    return true;
}

std::optional<std::string> readSmallFile(const fs::path& path, std::uintmax_t most) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status)) {
        return std::nullopt;
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > most) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file may have grown since its size was asked, so the limit is checked again on what was
    // really read.
    if (in.bad() || bytes.size() > most) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace quorvi
