/*
 * Hands a repeated start of the application, with its activation token, to the controller and
 * answers true every time.
 */
#include "app/AppDelegate.h"

#include "app/AppController.h"

namespace quorvi {

AppDelegate::AppDelegate(MainWindow& window, AppController& controller)
    : _window(window), _controller(controller) {}

bool AppDelegate::applicationShouldHandleReopen(const std::string& activationToken) {
    _controller.makeKeyAndMainWindow(activationToken);
    return true;
}

}  // namespace quorvi
