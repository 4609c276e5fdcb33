#include "app/AppDelegate.h"

#include <QtGlobal>

#include "app/AppController.h"

namespace quorvi {

AppDelegate::AppDelegate(MainWindow& window, AppController& controller)
    : _window(window), _controller(controller) {}

bool AppDelegate::applicationShouldHandleReopen(const std::string& activationToken) {
    if (!activationToken.empty()) {
        // Qt's Wayland activation takes the token from here when the window asks to be raised.
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activationToken));
    }
    _controller.makeKeyAndMainWindow();
    return true;
}

}  // namespace quorvi
