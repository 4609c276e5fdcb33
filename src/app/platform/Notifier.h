#pragma once

#include <functional>
#include <string>

namespace quorvi {

// Desktop notifications as the controller sees them: one visible at a time, and a click that
// comes back. No D-Bus here; DbusNotifier is the real one.
class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows one notification; it replaces this program's previous one rather than stacking.
    // Never waits: with no notification service nothing is shown.
    virtual void deliverNotification(const std::string& title,
                                     const std::string& informativeText) = 0;
    // Gets ready for the first notification ahead of it (the first one does so itself too): done
    // once the start-up is past what the listener waits for.
    virtual void prepare() {}
    // Called on the main thread when the listener clicks the notification (its default action).
    virtual void setActivationHandler(std::function<void()> handler) = 0;
};

}  // namespace quorvi
