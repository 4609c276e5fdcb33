// AppController: the tray item and the window icon.
#include "app/AppController.h"
#include "base/Log.h"

namespace quorvi {

void AppController::addStatusBarItem() {
    log("Tray item: not shown yet");
}

}  // namespace quorvi
