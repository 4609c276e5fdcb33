#pragma once

#include <functional>
#include <string>

namespace quorvi {

class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void deliverNotification(const std::string& title,
                                     const std::string& informativeText) = 0;
    virtual void setActivationHandler(std::function<void()> handler) = 0;
};

}  // namespace quorvi
