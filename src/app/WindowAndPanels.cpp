// AppController: window sizes, the search panel, the hover swap, toggles and menus.
#include <QAction>

#include "app/AppController.h"
#include "app/MainWindow.h"
#include "base/Log.h"
#include "controls/Tags.h"
#include "controls/ToggleButtons.h"
#include "settings/Settings.h"

namespace quorvi {

void AppController::isHovered(bool) {
    // The swap of track information and transport controls comes with the window's panels.
}

void AppController::applyAlwaysOnTop() {
    log("Always on top: not applied yet");
}

void AppController::showShuffleAndRepeat() {
    const MainWindowOutlets& o = outlets();
    const bool shuffle = settings()->shuffle();
    const bool repeat = settings()->repeat();
    if (auto* button = taggedView<ShuffleButton>(o.Controls2, Tag::Transport::shuffle)) {
        button->setFlag(shuffle);
    }
    if (QAction* item = taggedItem(o.controlsMenu, Tag::ControlsMenu::shuffle)) {
        item->setChecked(shuffle);
    }
    if (auto* button = taggedView<RepeatButton>(o.Controls2, Tag::Transport::repeat)) {
        button->setFlag(repeat);
    }
    if (QAction* item = taggedItem(o.controlsMenu, Tag::ControlsMenu::repeat)) {
        item->setChecked(repeat);
    }
}

}  // namespace quorvi
