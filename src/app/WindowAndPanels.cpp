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

void AppController::shuffle(QObject*) {
    const bool on = !settings()->shuffle();
    settings()->setShuffle(on);
    showShuffleAndRepeat();
    _services.settings->saveSettings();
    // A new order each time it is turned on; turned off, the order waits as it is.
    if (on) {
        _lists.reshuffle();
    }
    if (_mpris) {
        _mpris->setShuffle(on);
    }
}

// The player reads the setting when a track ends.
void AppController::repeat(QObject*) {
    const bool on = !settings()->repeat();
    settings()->setRepeat(on);
    showShuffleAndRepeat();
    _services.settings->saveSettings();
    if (_mpris) {
        _mpris->setRepeat(on);
    }
}

}  // namespace quorvi
