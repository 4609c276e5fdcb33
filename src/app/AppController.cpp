// AppController: creation, ownership and the hookup of its reporters. The concerns live in their
// own files: StartupAndSignIn, Playlists, PlaybackFeedback, Keys, MediaControls, VolumeAndTime,
// WindowAndPanels, StatusAndDock, StatusReports. What shows playback follows the PlaybackState
// (PlaybackViews).
#include "app/AppController.h"

#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QWindow>

#include "app/MainWindow.h"
#include "app/PlaybackState.h"
#include "app/PlaybackViews.h"
#include "app/StatusViews.h"
#include "app/platform/LastfmLane.h"
#include "app/platform/Notifier.h"
#include "app/platform/NowPlayingArtFile.h"
#include "app/platform/SleepInhibitor.h"
#include "app/platform/TrayItem.h"
#include "base/SerialWorker.h"
#include "controls/ActionWiring.h"
#include "controls/TableView.h"
#include "lastfm/LastfmSessionCalls.h"
#include "lastfm/ScrobbleDelivery.h"
#include "preferences/Preferences.h"
#include "settings/Settings.h"
#include "vk/VkCalls.h"

namespace quorvi {

AppController::AppController(AppServices services, MainWindow& window, QObject* parent)
    : QObject(parent), _services(std::move(services)), _window(window) {
    _vkAPI = std::make_unique<vkAPI>(_services.vk, _services.settings, _services.http,
                                     _services.browser);
    _vkAPI->setDelegate(this);
    _lastfmAPI = std::make_unique<LastfmAPI>(_services.lastfm, _services.settings, _services.http,
                                             _services.browser);
    _lastfmAPI->setDelegate(this);
    _PC = std::make_unique<PlayerController>(
        std::move(_services.mediaEngine), *_services.scheduler, _services.settings, _services.http,
        PlayerController::Outages{.pauses = _services.retryPauses,
                                  .probeTimeout = _services.streamProbeTimeout});
    _PC->setDelegate(this);
    _vkCalls = std::make_unique<VkCalls>(*_vkAPI, _services.http, *_services.scheduler);
    _listCache = LastListCache(_services.listFolder);
    _listCacheWorker = std::make_unique<SerialWorker>(*_services.scheduler, "quorvi-cache");
    _lastfmSessions = std::make_unique<LastfmSessionCalls>(
        *_lastfmAPI, _services.lastfm, _services.settings, _services.http, *_services.scheduler);
    _playback = std::make_unique<PlaybackState>(VolumeLevel(settings()->volume()),
                                                settings()->shuffle(), settings()->repeat());
    _lists.setTableMode(kMainRow);
    _resumeFrom = std::move(_services.leftOff);
    restoreWindow();

    // What the interface files say: which action each control and menu item sends.
    connectActions(&_window, this);
    TableView* table = outlets().tableview;
    table->setOwner(this);
    table->setDataSource(this);
    table->setDelegate(this);
    _window.installEventFilter(this);
    // Each view of playback subscribes once; the concerns only change the state.
    _playbackViews = std::make_unique<PlaybackViews>(
        *_playback, _window,
        [this](const TrackItem* track) { return _lists.shownPosition(track); });
    connect(_playback.get(), &PlaybackState::trackStarted, this,
            [this](const TrackRef& track) { announceTrack(track); });
    if (_services.sleepInhibitor) {
        connect(_playback.get(), &PlaybackState::playingChanged, this,
                [this](bool playing) { _services.sleepInhibitor->setPlaying(playing); });
    }
    _status = std::make_unique<StatusLine>();
    _statusViews = std::make_unique<StatusViews>(
        *_status, _window, [this](StatusLine::Topic topic, StatusLine::Action action) {
            statusActionChosen(topic, action);
        });
    connect(&_window, &PlayerWindow::resizedByUser, this, &AppController::windowDidResize);
    // Opening the tray item's menu is a sign of a play to come, as a pointer over the window is.
    connect(menus().statusMenu, &QMenu::aboutToShow, this, [this] { _PC->player().getReady(); });
    if (_services.notifier) {
        _services.notifier->setActivationHandler(
            [this](const std::string& token) { didActivateNotification(token); });
    }
}

AppController::~AppController() {
    _window.removeEventFilter(this);
    // No lookup or VK call in flight may come back to a controller that is going.
    _lastfmLane.reset();
    // Abandons the batch under way; what waits is on disk already.
    _scrobbles.reset();
    _vkCalls.reset();
    _lastfmSessions.reset();
    _listCacheWorker.reset();
    if (_services.notifier) {
        _services.notifier->setActivationHandler(nullptr);
    }
    // Quitting while a track plays: the computer may sleep again.
    if (_services.sleepInhibitor) {
        _services.sleepInhibitor->setPlaying(false);
    }
    outlets().tableview->setDataSource(nullptr);
    outlets().tableview->setDelegate(nullptr);
    // The player reports to us until it is gone; the clients only on our own calls.
    _PC->setDelegate(nullptr);
    _vkAPI->setDelegate(nullptr);
    _lastfmAPI->setDelegate(nullptr);
}

bool AppController::isWaitingForAnswers() const {
    return _vkCalls->outstanding() > 0 || _lastfmSessions->outstanding() > 0;
}

const MainWindowOutlets& AppController::outlets() const {
    return _window.outlets();
}

const MainMenus& AppController::menus() const {
    return _window.menus();
}

std::shared_ptr<SettingsC> AppController::settings() const {
    return _services.settings->settings();
}

bool AppController::eventFilter(QObject* watched, QEvent* event) {
    // The pointer moving over the window is the first sign of a play to come. Its arrival is not:
    // a window shown under a pointer that stays put gets it too.
    if (event->type() == QEvent::MouseMove && watched == _window.windowHandle()) {
        _PC->player().getReady();
    }
    if (watched == &_window) {
        switch (event->type()) {
            case QEvent::Show:
                // The native window, which sees every move of the pointer over it, exists now.
                _window.windowHandle()->installEventFilter(this);
                [[fallthrough]];
            case QEvent::WindowActivate:
                // Some window systems (a bare X server, a window manager that refuses focus) never
                // activate the window: being shown makes it main too.
                if (!_windowIsMain && _window.isVisible()) {
                    becameMain();
                }
                break;
            case QEvent::WindowDeactivate:
            case QEvent::Hide:
                _windowIsMain = false;
                break;
            case QEvent::Move:
            case QEvent::Resize:
                keepWindow();
                break;
            case QEvent::Close:
                // The desktop closing the window (its taskbar's menu) is our close button: with no
                // tray item to lead back, the window goes down to the taskbar. A quit's own closing
                // is not spontaneous and goes through.
                if (event->spontaneous() && !_statusItem) {
                    event->ignore();
                    _window.showMinimized();
                    return true;
                }
                break;
            case QEvent::Paint:
                if (_startAfterFirstFrame) {
                    // Once this frame is painted and shown.
                    QMetaObject::invokeMethod(
                        this, [this] { startAfterFirstFrame(); }, Qt::QueuedConnection);
                }
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AppController::becameMain() {
    _windowIsMain = true;
    if (_startAfterFirstFrame) {
        return;  // already waiting for the frame
    }
    // The first frame shows what the stored token decides: the content, or the sign-in gate that
    // the start-up sequence ends in without one. The sequence changes nothing else the window
    // shows, and its list request would hold that frame back: it waits for the frame (or, should
    // the window system show none, a moment).
    if (!_isInitialLoadingFinish) {
        if (!settings()->token()) {
            authorizationVK(true);
        }
        _startAfterFirstFrame = true;
        QTimer::singleShot(kFirstFrameWait, this, [this] { startAfterFirstFrame(); });
        return;
    }
    // Not from inside the window system's event: the start-up sequence may wait on the network.
    QMetaObject::invokeMethod(
        this, [this] { windowDidBecomeMain(); }, Qt::QueuedConnection);
}

void AppController::startAfterFirstFrame() {
    if (!_startAfterFirstFrame) {
        return;
    }
    _startAfterFirstFrame = false;
    // The standard icon, for the desktop's task list: the window draws none itself, and loading
    // the icon's renderer would hold its first frame back.
    setDockIcon(nullptr);
    windowDidBecomeMain();
    // What an earlier run could not send goes now.
    scrobbles();
}

}  // namespace quorvi
