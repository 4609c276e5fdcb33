#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/Browser.h"

namespace quorvi::test {

// A browser that only remembers the addresses it was asked to open.
class RecordingBrowser : public Browser {
public:
    void openURL(const std::string& address) override {
        std::lock_guard lock(_mutex);
        _opened.push_back(address);
    }
    std::vector<std::string> opened() const {
        std::lock_guard lock(_mutex);
        return _opened;
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _opened;
};

}  // namespace quorvi::test
