#pragma once

#include "base/Browser.h"

namespace quorvi {

// Opens addresses in the listener's default browser through the desktop (QDesktopServices).
class DesktopBrowser : public Browser {
public:
    void openURL(const std::string& address) override;
};

}  // namespace quorvi
