#pragma once

#include <string>

namespace quorvi {

// Opens an address in the listener's default web browser. The app supplies the real one.
class Browser {
public:
    virtual ~Browser() = default;
    virtual void openURL(const std::string& address) = 0;
};

}  // namespace quorvi
