// AppController: the start-up sequence, the sign-in gate and the addresses that bring sign-ins
// back.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QWidget>

#include "app/AppController.h"
#include "app/MainWindow.h"
#include "app/PlaybackViews.h"
#include "app/StatusViews.h"
#include "app/platform/Notifier.h"
#include "app/platform/WindowActivation.h"
#include "base/Log.h"
#include "base/PercentEncoding.h"
#include "controls/Sliders.h"
#include "controls/TableView.h"
#include "controls/Tags.h"
#include "controls/ViewFitting.h"
#include "lastfm/LastfmSessionCalls.h"
#include "lastfm/ScrobbleDelivery.h"
#include "preferences/Preferences.h"
#include "settings/Settings.h"
#include "vk/VkCalls.h"

namespace quorvi {
namespace {

constexpr const char* kWindowTitle = "Quorvi";
constexpr const char* kWindowsItemName = "windowsItem";

}  // namespace

void AppController::windowDidBecomeMain() {
    log("DidBecomeMain");
    registerInWindowMenu();

    if (!_isInitialLoadingFinish) {
        const MainWindowOutlets& o = outlets();
        registerHandlerLinks();
        log(_services.settings->description());
        if (settings()->showIconMenubar()) {
            addStatusBarItem();
        }
        o.Controls0->setDelegate(this);
        addSubviewHelper(o.Controls0, o.Controls1);
        addSubviewHelper(o.BottomControls0, o.BottomControls1);
        if (settings()->alwaysOnTop()) {
            applyAlwaysOnTop();
        }
        _playbackViews->showStored();
        // The field draws its own look: no focus frame from the style where Qt draws one
        // (macOS); elsewhere the attribute is ignored.
        o.searchField->setAttribute(Qt::WA_MacShowFocusRect, false);
        // Unless the last run's full size came back with the window.
        if (_windowSize.isEmpty()) {
            _windowSize = _window.size();
        }
        switchMainMenuItems(true);
        installKeyMonitor();
        startMediaKeyListener();
        if (_services.notifier) {
            _services.notifier->prepare();
        }
        _isInitialLoadingFinish = true;
        loadMainPlaylist();
    }

    if (!settings()->token()) {
        _vkAPI->logout();
    }
}

// The window's entry in the Window menu, which brings it back; registering again keeps one entry.
void AppController::registerInWindowMenu() {
    QMenu* windowMenu = outlets().windowMenu;
    auto* item = windowMenu->findChild<QAction*>(kWindowsItemName);
    if (!item) {
        windowMenu->addSeparator();
        item = windowMenu->addAction(QString::fromUtf8(kWindowTitle));
        item->setObjectName(kWindowsItemName);
        connect(item, &QAction::triggered, this, [this] { makeKeyAndMainWindow(); });
    }
    item->setText(QString::fromUtf8(kWindowTitle));
}

void AppController::makeKeyAndMainWindow(const std::string& activationToken) {
    if (_services.windowActivation) {
        _services.windowActivation(&_window, activationToken);
    } else {
        bringToFront(&_window, activationToken);
    }
    if (!_windowIsMain) {
        becameMain();
    }
}

void AppController::authorizationVK(bool show) {
    const MainWindowOutlets& o = outlets();
    const QRect frame = _window.geometry();
    if (frame.height() < kGateMinimumSize.height() || frame.width() < kGateMinimumSize.width()) {
        _window.setGeometry(QRect(frame.topLeft(), kGateMinimumSize));
    }

    for (QObject* child : o.contentView->children()) {
        if (child->isWidgetType()) {
            static_cast<QWidget*>(child)->setVisible(!show);
        }
    }
    if (show) {
        addSubviewHelper(o.contentView, o.lockView);
        o.lockView->setVisible(true);
        _PC->pause();
    } else {
        removeFromContainer(o.lockView);
    }
    // Showing the content again showed the status line too: it shows only with a problem.
    _statusViews->refresh();
    switchMainMenuItems(!show);
}

void AppController::switchMainMenuItems(bool enable) {
    const MainMenus& m = menus();
    for (QMenu* menu : {m.controlsMenu, m.dockMenu, m.statusMenu, m.viewMenu}) {
        for (QAction* item : menu->actions()) {
            // Quit stays in reach while the gate is shown: Linux has no application menu to hold
            // it.
            if (item != m.quitItem) {
                item->setEnabled(enable);
            }
        }
    }
    if (QAction* find = taggedItem(m.editMenu, Tag::EditMenu::find)) {
        find->setEnabled(enable);
    }
}

void AppController::addSubviewHelper(QWidget* container, QWidget* view) {
    fitIntoContainer(container, view);
}

std::string AppController::URLEncodedString(const std::string& text) {
    return percentEncoded(text);
}

void AppController::registerHandlerLinks() {
    if (_handlerRegistered) {
        return;
    }
    _handlerRegistered = true;
    if (_services.registerUrlScheme) {
        _services.registerUrlScheme();
    }
    // Addresses that came before: after the start-up sequence, as a later event would.
    if (!_waitingURLs.empty()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                std::vector<std::string> waiting;
                waiting.swap(_waitingURLs);
                for (const std::string& url : waiting) {
                    getUrl(url);
                }
            },
            Qt::QueuedConnection);
    }
}

void AppController::openURL(const std::string& url) {
    if (_handlerRegistered && _waitingURLs.empty()) {
        getUrl(url);
    } else {
        _waitingURLs.push_back(url);
    }
}

void AppController::getUrl(const std::string& url) {
    const std::string prefix = _services.urlScheme + "://";
    if (url.compare(0, prefix.size(), prefix) != 0) {
        return;
    }
    const std::string remainder = url.substr(prefix.size());
    if (remainder.empty()) {
        return;
    }
    if (remainder.front() == '?') {
        _lastfmSessions->signIn(remainder);
    } else {
        _vkCalls->signIn(remainder);
    }
}

void AppController::finishAuthVK() {
    log("Finish auth vk");
    outlets().lockNotice->setVisible(false);
    // What went wrong for the account before is no more.
    forgetTheList();
    loadMainPlaylist();
    makeKeyAndMainWindow();
    authorizationVK(false);
    if (_preferences) {
        _preferences->updateProfileVk();
    }
}

// The gate that follows says why it is back.
void AppController::signInRefused(const std::string& message) {
    QLabel* notice = outlets().lockNotice;
    notice->setText(
        tr("VK signed you out. Sign in again.\n%1").arg(QString::fromStdString(message)));
    notice->setVisible(true);
}

void AppController::beginAuthVK() {
    // Signed out, nothing of the account's is fetched ahead, or kept.
    _PC->prepare({});
    forgetTheList();
    authorizationVK(true);
}

void AppController::finishAuthorizeLastfm() {
    log("FinishAuthorise lastfm");
    _lastfmSessionEnded = false;
    if (_preferences) {
        _preferences->updateProfileLastfm();
    }
    showScrobbleState();
    // Scrobbles kept for this account wait no longer.
    if (_scrobbles) {
        _scrobbles->sendNow();
    }
}

void AppController::logoutVkFromPreferences() {
    _vkAPI->logout();
}

void AppController::didActivateNotification(const std::string& activationToken) {
    gotoCurrentTrack(nullptr);
    makeKeyAndMainWindow(activationToken);
}

void AppController::loginAuthVk(QObject*) {
    log("loginAuthVk");
    if (!_services.vk.hasAppId()) {
        // VK's page would only refuse an id it never gave out: say why here instead.
        log("VK sign-in not started: this build has no VK application id");
        QLabel* notice = outlets().lockNotice;
        notice->setText(
            tr("This build has no VK application id — see the README, or try “make demo”."));
        notice->setVisible(true);
        return;
    }
    _vkAPI->login();
}

void AppController::signupAuthVk(QObject*) {
    log("signupAuthVk");
    _vkAPI->signup();
}

void AppController::supportLockScreen(QObject*) {
    log("SupportLock Screen");
    _services.browser->openURL(_services.supportPage);
}

void AppController::logout(QObject*) {
    log("Logout");
    _vkAPI->logout();
}

}  // namespace quorvi
