#pragma once

#include <string>

namespace quorvi {

// What vkAPI tells its owner about sign-in.
class vkAPIDelegate {
public:
    virtual ~vkAPIDelegate() = default;
    // A VK identity has been stored: load the listener's list and hide the sign-in view.
    virtual void finishAuthVK() = 0;
    // No VK identity is stored any more: show the sign-in view.
    virtual void beginAuthVK() = 0;
    // VK refused the stored sign-in (it expired or was revoked), with VK's own words; beginAuthVK
    // follows at once.
    virtual void signInRefused(const std::string& /*message*/) {}
    // A sign-in's return came that no sign-in started here is waiting for (started elsewhere, or
    // already used): nothing was stored.
    virtual void signInReturnRefused() {}
};

}  // namespace quorvi
