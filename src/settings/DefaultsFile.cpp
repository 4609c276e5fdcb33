/*
 * Keeps named byte values in one CBOR file and reads them back, or tells why it cannot. read
 * checks what is at the path, takes the bytes and hands them to decode; write fills a locked
 * temporary file in the same folder and renames it over the old one. moveAside keeps what is at
 * the path under another name, and removeStaleTemporaries deletes temporaries whose lock nobody
 * holds. The sweep knows its files by the name pattern and the lock that write uses, so those
 * change together.
 */
#include "settings/DefaultsFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "base/PrivateFile.h"
#include "settings/BoundedCbor.h"

namespace quorvi {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A save writes "defaults.tmp-XXXXXX" and renames it over "defaults". Earlier versions wrote
// "defaults.XXXXXX".
constexpr std::string_view kTemporaryInfix = ".tmp-";
// mkostemp needs its template to end in six X characters and replaces those, so the name write
// builds and the suffix the sweep accepts share this length.
constexpr std::size_t kTemporaryRandomLength = 6;

fs::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        return pw->pw_dir;
    }
    std::error_code ec;
    return fs::current_path(ec);
}

const char* kindOf(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFDIR:
            return "a folder";
        case S_IFIFO:
            return "a named pipe";
        case S_IFCHR:
        case S_IFBLK:
            return "a device";
        case S_IFSOCK:
            return "a socket";
        default:
            return "not a regular file";
    }
}

std::string openProblem(int error) {
    switch (error) {
        case ELOOP:
            return "a symbolic link loop";
        // From read's stat, ENOENT gets here only when lstat still found something at the path: a
        // link whose target is gone.
        case ENOENT:
            return "a symbolic link to nothing";
        default:
            return std::strerror(error);
    }
}

DefaultsFile::Contents unreadable(std::string problem) {
    return {DefaultsFile::State::unreadable, {}, std::move(problem)};
}

// The bytes of what the descriptor opened, when that is a regular file within the size limit; else
// nothing, with the reason in `problem`.
std::optional<Bytes> readRegularFile(int fd, std::string& problem) {
    // Asked of the descriptor rather than the path, so the answer is about the very file that is
    // read, even if the path has changed since.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        problem = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        problem = kindOf(info.st_mode);
        return std::nullopt;
    }
    const std::string tooLarge = "larger than any settings file";
    if (static_cast<std::uint64_t>(info.st_size) > DefaultsFile::kMaxFileSize) {
        problem = tooLarge;
        return std::nullopt;
    }
    Bytes bytes;
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            problem = std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) {
            return bytes;
        }
        // It may grow while being read.
        if (bytes.size() + static_cast<std::size_t>(n) > DefaultsFile::kMaxFileSize) {
            problem = tooLarge;
            return std::nullopt;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

bool isRandomSuffix(std::string_view text) {
    if (text.size() != kTemporaryRandomLength) {
        return false;
    }
    for (unsigned char c : text) {
        if (!std::isalnum(c)) {
            return false;
        }
    }
    return true;
}

// Names a save of ours gave its temporary file. The older form is taken only with an upper-case
// letter or a digit in it, as almost every random suffix has: a copy a person made by hand
// ("defaults.backup", "defaults.before") is never taken for one.
bool isTemporaryName(const std::string& name, const std::string& base) {
    // With base "defaults", "defaults.tmp-a1B2c3" leaves ".tmp-a1B2c3", whose last six characters
    // pass. "defaults.Ab3dE9" takes the older route and passes for its capitals and digits. Names
    // from moveAside, such as "defaults.unreadable-1700000000", have more than six characters
    // after the dot and stay.
    if (!name.starts_with(base + '.')) {
        return false;
    }
    const std::string_view rest = std::string_view(name).substr(base.size());
    if (rest.starts_with(kTemporaryInfix)) {
        return isRandomSuffix(rest.substr(kTemporaryInfix.size()));
    }
    const std::string_view older = rest.substr(1);
    if (!isRandomSuffix(older)) {
        return false;
    }
    for (unsigned char c : older) {
        if (std::isupper(c) || std::isdigit(c)) {
            return true;
        }
    }
    return false;
}

}  // namespace

fs::path DefaultsFile::userPath(const std::string& dirName) {
    fs::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        base = homeDirectory() / ".config";
    }
    return base / dirName / "defaults";
}

DefaultsFile::Contents DefaultsFile::read() const {
    struct stat info {};
    if (::stat(_path.c_str(), &info) != 0) {
        const int error = errno;
        struct stat link {};
        // Missing means that nothing is at the path itself. stat follows links and so fails with
        // ENOENT on a link to nothing too; lstat then succeeds, and the link is reported as
        // unreadable instead of missing.
        if ((error == ENOENT || error == ENOTDIR) && ::lstat(_path.c_str(), &link) != 0) {
            return {State::missing, {}, {}};
        }
        return unreadable(openProblem(error));
    }
    // Only a regular file is opened at all: opening a pipe or a device may block or act.
    if (!S_ISREG(info.st_mode)) {
        return unreadable(kindOf(info.st_mode));
    }
    // Non-blocking in case the path turned into a pipe since the look above.
    const int fd = ::open(_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return unreadable(openProblem(errno));
    }
    std::string problem;
    std::optional<Bytes> bytes = readRegularFile(fd, problem);
    ::close(fd);
    if (!bytes) {
        return unreadable(problem);
    }
    std::optional<Values> values = decode(*bytes);
    if (!values) {
        return unreadable("not a settings file");
    }
    return {State::ok, std::move(*values), {}};
}

std::optional<DefaultsFile::Values> DefaultsFile::decode(std::span<const std::uint8_t> bytes) {
    std::optional<json> root = decodeBoundedCbor(bytes);
    if (!root || !root->is_object()) {
        return std::nullopt;
    }
    Values values;
    for (auto& [key, value] : root->items()) {
        // One value that is not binary rejects the whole file, so a caller never gets a partial
        // set of values.
        if (!value.is_binary()) {
            return std::nullopt;
        }
        const auto& bin = value.get_binary();
        values.emplace(key, Bytes(bin.begin(), bin.end()));
    }
    return values;
}

bool DefaultsFile::write(const Values& values) const {
    // Starts as an object so that no values at all still give an empty CBOR map, which decode
    // accepts; a default json would be written as null.
    json root = json::object();
    for (const auto& [key, data] : values) {
        root[key] = json::binary(data);
    }
    const Bytes bytes = json::to_cbor(root);

    const fs::path dir = _path.parent_path();
    std::error_code ec;
    fs::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);

    // The same folder normally means the same file system, without which rename could not replace
    // the file in one step.
    std::string temp = (dir / (_path.filename().string() + std::string(kTemporaryInfix) +
                               std::string(kTemporaryRandomLength, 'X')))
                           .string();
    // mkostemp writes the random characters into this string, so `temp` names the real file
    // afterwards.
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Locked until renamed, so that another process's start-up sweep leaves it alone.
    ::flock(fd, LOCK_EX);
    // The order matters: the bytes are flushed before the rename, since otherwise a power cut
    // could leave the final name on a file whose content never reached the disk. The first failing
    // step skips the rest; the temporary is then unlinked and the old file stays.
    bool ok =
        ::fchmod(fd, 0600) == 0 &&
        writeAll(fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) &&
        ::fsync(fd) == 0;
    ok = ok && ::rename(temp.c_str(), _path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
    }
    ::close(fd);
    // The rename is a change to the folder, which is flushed separately from the file; how that
    // goes does not alter the result.
    if (ok) {
        syncDirectory(dir);
    }
    return ok;
}

std::optional<fs::path> DefaultsFile::moveAside() const {
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // The first try uses the bare time stamp, as in ".unreadable-1700000000"; when that name is
    // taken the next ones add "-1", "-2" and so on up to "-99".
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path aside = _path;
        aside += ".unreadable-" + std::to_string(stamp) +
                 (attempt ? "-" + std::to_string(attempt) : std::string());
        // Never over an earlier kept copy, whatever that copy is.
        int moved = ::renameat2(AT_FDCWD, _path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system that cannot refuse to replace: look first.
            struct stat info {};
            if (::lstat(aside.c_str(), &info) == 0) {
                continue;
            }
            moved = ::rename(_path.c_str(), aside.c_str());
        }
        if (moved == 0) {
            syncDirectory(_path.parent_path());
            return aside;
        }
        // Only a taken name is worth another try. Any other error, such as nothing being at the
        // path, ends the attempt.
        if (errno != EEXIST) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

int DefaultsFile::removeStaleTemporaries() const {
    const fs::path dir = _path.parent_path();
    const std::string base = _path.filename().string();
    std::error_code ec;
    fs::directory_iterator entries(dir, ec);
    int removed = 0;
    for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
        const fs::path candidate = entries->path();
        if (!isTemporaryName(candidate.filename().string(), base)) {
            continue;
        }
        const int fd =
            ::open(candidate.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat info {};
        // A save in progress holds the lock, so the non-blocking try fails and its file stays. If
        // the saver renamed the file after it was opened here, the lock may succeed later, but
        // unlink then finds no such name and nothing is counted.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(candidate.c_str()) == 0) {
            ++removed;
        }
        ::close(fd);
    }
    return removed;
}

}  // namespace quorvi
