// AppController: keyboard shortcuts and the media keys.
#include "app/AppController.h"
#include "base/Log.h"

namespace quorvi {

void AppController::installKeyMonitor() {
    log("Key monitor: the menus' shortcuts only");
}

void AppController::startMediaKeyListener() {
    log("Media key monitoring disabled");
}

}  // namespace quorvi
