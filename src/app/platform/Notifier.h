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
    // imagePath is a picture file to show with it (the track's art), empty for none. Never waits:
    // with no notification service nothing is shown.
    virtual void deliverNotification(const std::string& title, const std::string& informativeText,
                                     const std::string& imagePath) = 0;
    // The picture for the notification delivered last, found after it was shown: it is shown
    // anew with the picture, but only while it is still on screen; one the listener closed or
    // the desktop took away stays gone.
    virtual void showImage(const std::string& imagePath) = 0;
    // Gets ready for the first notification ahead of it (the first one does so itself too): done
    // once the start-up is past what the listener waits for.
    virtual void prepare() {}
    // Called on the main thread when the listener clicks the notification (its default action),
    // with the token the desktop gave for the click (empty when it gave none): the window it
    // brings forward shows it, so the window manager lets it come to the front.
    virtual void setActivationHandler(
        std::function<void(const std::string& activationToken)> handler) = 0;
};

}  // namespace quorvi
