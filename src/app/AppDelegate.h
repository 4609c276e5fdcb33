#pragma once

#include <string>

namespace quorvi {

class AppController;
class MainWindow;

// The application's side of the desktop: what happens when Quorvi is started again.
class AppDelegate {
public:
    AppDelegate(MainWindow& window, AppController& controller);

    MainWindow& window() { return _window; }

    // Does nothing: the start-up runs when the window first becomes main.
    void applicationDidFinishLaunching() {}
    // Quorvi was started again while it runs (or its tray item clicked): the window comes to the
    // front as the main window. The launcher's activation token, when it gave one, lets the window
    // manager raise it. Answers true.
    bool applicationShouldHandleReopen(const std::string& activationToken = {});

private:
    MainWindow& _window;
    AppController& _controller;
};

}  // namespace quorvi
