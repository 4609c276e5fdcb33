// AppController: window sizes, the search panel, the hover swap, toggles and menus.
#include <QAction>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScopedValueRollback>
#include <QScreen>
#include <QWindow>

#include "app/AppController.h"
#include "app/MainWindow.h"
#include "app/PlaybackState.h"
#include "app/platform/WindowActivation.h"
#include "app/rules/WindowFrames.h"
#include "base/Log.h"
#include "controls/PanelButtons.h"
#include "controls/Tags.h"
#include "controls/ToggleButtons.h"
#include "controls/ViewFitting.h"
#include "controls/Views.h"
#include "controls/VolumePopover.h"
#include "preferences/Preferences.h"
#include "settings/Settings.h"

namespace quorvi {
namespace {

constexpr int kFrameAnimationMs = 200;

Frame frameOf(const QRect& r) {
    return {double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

QRect rectOf(const Frame& f) {
    return QRect(qRound(f.x), qRound(f.y), qRound(f.width), qRound(f.height));
}

}  // namespace

void AppController::showPlaylist(QObject* sender) {
    log("ShowPlaylist");
    const bool searchShown = outlets().searchView->panelHeight() > 0;
    const QRect frame = _window.geometry();
    std::optional<WindowSize> size;
    if (qobject_cast<QAction*>(sender)) {
        size = windowSizeOfTag(tagOf(sender));
    } else {
        size = toggledWindowSize(frame.width(), frame.height(), searchShown, _window.stripGrowth());
    }
    if (!size) {
        return;
    }
    const QScreen* screen = _window.screen();
    const Frame screenArea = screen ? frameOf(screen->availableGeometry()) : Frame{};
    const Frame target =
        targetFrame(*size, frameOf(frame), _windowSize.width(), _windowSize.height(), searchShown,
                    screenArea, _window.stripGrowth());
    if (!_frameAnimation) {
        _frameAnimation = new QPropertyAnimation(&_window, "geometry", this);
        _frameAnimation->setDuration(kFrameAnimationMs);
        _frameAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    }
    _frameAnimation->stop();
    _frameAnimation->setStartValue(frame);
    _frameAnimation->setEndValue(rectOf(target));
    _frameAnimation->start();
}

// Only the listener's own drag sets the full size: the program's resizes come without one.
void AppController::windowDidResize(QSize size) {
    _windowSize = QSizeF(size);
}

void AppController::showSearch(QObject*) {
    log("ShowSearch");
    const MainWindowOutlets& o = outlets();
    auto* button = taggedView<ShowSearchButton>(o.Controls2, Tag::Transport::showSearch);
    const bool show = o.searchView->panelHeight() == 0;
    const QSize size = _window.size();
    // A strip stays a strip: it grows by the panel rather than letting the panel cover the time
    // row, and gives the height back when the panel goes.
    const int grown = _window.stripGrowth();
    _window.setMinimumHeight(int(stripHeight(show, grown)));
    if (!show && size == QSize(int(kStripWidth), int(stripHeight(true, grown)))) {
        _window.resize(int(kStripWidth), int(stripHeight(false, grown)));
    }
    if (show) {
        o.searchView->animatePanelHeight(int(kSearchPanelHeight));
        o.searchField->setEnabled(true);
        o.searchField->selectAll();
        o.searchField->setFocus(Qt::ShortcutFocusReason);
    } else {
        o.searchView->animatePanelHeight(0);
        o.searchField->setEnabled(false);
    }
    if (button) {
        button->setFlag(show);
    }
}

void AppController::isHovered(bool hovered) {
    const MainWindowOutlets& o = outlets();
    // The popover's slider sits over the controls: the view under it stays. Showing a view under
    // the pointer makes the toolkit tell of the pointer again, from inside the swap: that is no
    // new hover.
    if (o.popoverVolume->isShown() || _swappingControls) {
        return;
    }
    QWidget* shown = hovered ? o.Controls2 : o.Controls1;
    QWidget* other = hovered ? o.Controls1 : o.Controls2;
    if (!shown->isHidden() && other->isHidden() && shown->parentWidget() == o.Controls0) {
        return;
    }
    const QScopedValueRollback swapping(_swappingControls, true);
    removeSubviews();
    addSubviewHelper(o.Controls0, shown);
}

void AppController::removeSubviews() {
    removeFromContainer(outlets().Controls1);
    removeFromContainer(outlets().Controls2);
}

void AppController::alwaysOnTop(QObject*) {
    log("Always On top");
    const bool on = !settings()->alwaysOnTop();
    showAlwaysOnTop(on);
    settings()->setAlwaysOnTop(on);
    settingsChanged();
}

void AppController::applyAlwaysOnTop() {
    showAlwaysOnTop(true);
}

void AppController::showAlwaysOnTop(bool on) {
    // On the window's handle: the widget's own flag would hide the window and make it anew.
    if (QWindow* handle = _window.windowHandle()) {
        handle->setFlag(Qt::WindowStaysOnTopHint, on);
    } else {
        _window.setWindowFlag(Qt::WindowStaysOnTopHint, on);
    }
    if (!showOnAllDesktops(&_window, on) && on) {
        log("Always on top: this window system does not put a window on every desktop");
    }
    if (QAction* item = taggedItem(outlets().windowMenu, Tag::WindowMenu::alwaysOnTop)) {
        item->setChecked(on);
    }
}

void AppController::preferences(QObject*) {
    log("Preferences");
    showPreferencesWichTag(0);
}

void AppController::showPreferencesWichTag(int tag) {
    if (!_preferences) {
        _preferences = std::make_unique<Preferences>(PreferencesServices{
            .settings = _services.settings,
            .settingsSaver = _services.settingsSaver,
            .vk = _services.vk,
            .lastfm = _services.lastfm,
            .http = _services.http,
            .browser = _services.browser,
            .delegate = this,
            .vkTitle = Preferences::domainName(_services.vk.webSite),
        });
        showScrobbleState();
    }
    _preferences->setShowViewWithTag(tag);
    _preferences->showWindow();
}

void AppController::minimize(QObject*) {
    log("Minimize");
    _window.showMinimized();
}

// The window goes; Quorvi plays on. The tray item or a new start brings it back. With no tray
// item to lead back, the window only goes down to the taskbar or dock.
void AppController::close(QObject*) {
    log("Close");
    if (!_statusItem) {
        _window.showMinimized();
        return;
    }
    _window.close();
}

void AppController::visitWebsite(QObject*) {
    log("visitwebsite");
    _services.browser->openURL(_services.homePage);
}

void AppController::shuffle(QObject*) {
    log("Shuffle");
    const bool on = !settings()->shuffle();
    settings()->setShuffle(on);
    settingsChanged();
    _playback->setShuffle(on);
    // A new order each time it is turned on; turned off, the order waits as it is.
    if (on) {
        _lists.reshuffle();
        keepTrack(true);
    }
    prepareNext();
}

// The player reads the setting when a track ends.
void AppController::repeat(QObject*) {
    log("Repeat");
    const bool on = !settings()->repeat();
    settings()->setRepeat(on);
    settingsChanged();
    _playback->setRepeat(on);
    // Repeating, the end of the track runs into nothing.
    prepareNext();
}

}  // namespace quorvi
