// AppController: the tray item and the window icon.
#include <QApplication>

#include "app/AppController.h"
#include "app/ArtworkImages.h"
#include "app/MainWindow.h"
#include "app/PlaybackViews.h"
#include "app/platform/TrayItem.h"
#include "base/Log.h"
#include "settings/Settings.h"

namespace quorvi {
namespace {

// Our own icon, the one installed with the program. Asking the icon theme for it instead would
// scan the theme's folders on the way to the first window, some 5 to 10 ms.
QIcon standardIcon() {
    return QIcon(QStringLiteral(":/icons/com.zandel.quorvi.svg"));
}

}  // namespace

void AppController::addStatusBarItem() {
    if (!TrayItem::available()) {
        log("No system tray: the tray item is not shown");
        return;
    }
    // A new item replaces the one before: never two in the tray.
    _statusItem.reset();
    _statusItem = std::make_unique<TrayItem>(
        menus().statusMenu, TrayItem::Actions{.activate = [this] { trayClicked(); },
                                              .playPause = [this] { play(nullptr); }});
    followPlayback(*_statusItem, *_playback);
}

// The window comes forward, or goes when it is already in front: the item shows and hides it.
void AppController::trayClicked() {
    if (_window.isVisible() && !_window.isMinimized() && _window.isActiveWindow()) {
        log("Close");
        _window.hide();
        return;
    }
    makeKeyAndMainWindow();
}

void AppController::removeStatusBarItem() {
    _statusItem.reset();
}

void AppController::updateMenuBarIcon() {
    if (settings()->showIconMenubar()) {
        addStatusBarItem();
    } else {
        removeStatusBarItem();
    }
}

void AppController::updateDockIcon() {
    std::shared_ptr<const ImageData> image;
    if (settings()->showArtworkDock() && _lists.current()) {
        image = _imageList.find(*_lists.current());
    }
    setDockIcon(image);
}

void AppController::setDockIcon(const std::shared_ptr<const ImageData>& image) {
    QIcon icon = ArtworkImages::windowIcon(image);
    if (icon.isNull()) {
        icon = standardIcon();
    }
    QApplication::setWindowIcon(icon);
    _window.setWindowIcon(icon);
}

}  // namespace quorvi
