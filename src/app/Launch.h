#pragma once

#include <functional>
#include <memory>

class QApplication;

namespace quorvi {

class AppController;
class MainWindow;

// What the start bench watches the app's start through; the program itself sets none.
struct LaunchHooks {
    // Makes the application object (one that watches every event, say) in place of a plain one.
    std::function<std::unique_ptr<QApplication>(int& argc, char** argv)> makeApplication;
    // The window and its controller are made; the window is not shown yet.
    std::function<void(MainWindow&, AppController&)> made;
    // The event loop has ended; the window and controller are still there.
    std::function<void(MainWindow&, AppController&)> ended;
};

// Quorvi's start and run, as main() runs it: the one-instance check, the services, the window and
// its controller, the event loop. Answers the program's exit status.
int launch(int argc, char* argv[], const LaunchHooks& hooks = {});

}  // namespace quorvi
