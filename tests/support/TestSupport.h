/*
 * Gives tests a scratch folder that lasts as long as its object, and a recorder of log lines that
 * can be asked at any moment what has been logged. The recorder's searches start from a copy that
 * lines() takes under the lock, so they never hold up a thread that is logging.
 */
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/Log.h"

namespace quorvi::test {

// A fresh folder under $TMPDIR, removed with its contents when the test ends.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable
        // string.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quorvi-test-XXXXXX").string();
        _path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        // With an error code remove_all reports a failure instead of throwing it out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

// Collects every line logged while it lives.
class LogLines {
public:
    LogLines()
        : _capture([this](std::string_view line) {
              std::lock_guard lock(_mutex);
              _lines.emplace_back(line);
          }) {}

    std::vector<std::string> lines() const {
        std::lock_guard lock(_mutex);
        return _lines;
    }
    long count(const std::string& line) const {
        auto all = lines();
        return std::count(all.begin(), all.end(), line);
    }
    // Lines that contain the given text.
    long countContaining(const std::string& text) const {
        auto all = lines();
        return std::count_if(all.begin(), all.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        });
    }
    std::string joined() const {
        std::string all;
        for (const auto& l : lines()) {
            all += l + "\n";
        }
        return all;
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
    // Declared last, so it is built after the mutex and the lines its callback uses, and destroyed
    // before them.
    LogCapture _capture;
};

}  // namespace quorvi::test
