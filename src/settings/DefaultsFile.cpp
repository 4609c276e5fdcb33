#include "settings/DefaultsFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

namespace quorvi {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

fs::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        return pw->pw_dir;
    }
    return fs::current_path();
}

bool writeAll(int fd, const Bytes& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The rename is only durable once the folder itself reaches the disk.
void syncDirectory(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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
    std::ifstream in(_path, std::ios::binary);
    if (!in) {
        std::error_code ec;
        bool exists = fs::exists(_path, ec);
        return {exists ? State::unreadable : State::missing, {}};
    }
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return {State::unreadable, {}};
    }
    json root = json::from_cbor(bytes, /*strict=*/true, /*allow_exceptions=*/false);
    if (!root.is_object()) {
        return {State::unreadable, {}};
    }
    Contents contents{State::ok, {}};
    for (auto& [key, value] : root.items()) {
        if (!value.is_binary()) {
            return {State::unreadable, {}};
        }
        const auto& bin = value.get_binary();
        contents.values.emplace(key, Bytes(bin.begin(), bin.end()));
    }
    return contents;
}

bool DefaultsFile::write(const Values& values) const {
    json root = json::object();
    for (const auto& [key, data] : values) {
        root[key] = json::binary(data);
    }
    const Bytes bytes = json::to_cbor(root);

    const fs::path dir = _path.parent_path();
    std::error_code ec;
    fs::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);

    std::string temp = (dir / (_path.filename().string() + ".XXXXXX")).string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), _path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    syncDirectory(dir);
    return true;
}

std::optional<fs::path> DefaultsFile::moveAside() const {
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path aside = _path;
        aside += ".unreadable-" + std::to_string(stamp) +
                 (attempt ? "-" + std::to_string(attempt) : std::string());
        std::error_code ec;
        if (fs::exists(aside, ec)) {
            continue;
        }
        if (::rename(_path.c_str(), aside.c_str()) == 0) {
            syncDirectory(_path.parent_path());
            return aside;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace quorvi
