#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "base/Browser.h"
#include "base/HttpClient.h"
#include "lastfm/LastfmConfig.h"
#include "preferences/PreferencesDelegate.h"
#include "vk/VkConfig.h"

class QAbstractButton;
class QAction;
class QCheckBox;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QToolBar;
class QWidget;

namespace Ui {
class Preferences;
}

namespace quorvi {

class LastfmAPI;
class Settings;
class SettingsSaver;
class vkAPI;

// What the Preferences window works with. The controller hands in the same settings, service
// addresses, HTTP client and browser its own web clients use.
struct PreferencesServices {
    Settings* settings = nullptr;
    SettingsSaver* settingsSaver = nullptr;  // the save rule for what the panes change
    VkConfig vk;                             // webSite is the base of the listener's VK page
    LastfmConfig lastfm;                     // webSite is the base of the listener's Last.fm page
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<Browser> browser;
    PreferencesDelegate* delegate = nullptr;  // not owned; may be set later
    QString vkTitle;                          // the VK pane's window title: see domainName
};

// The window's parts the controller drives, loaded from resources/Preferences.ui. The window owns
// them, except the three panes: the controller owns those, and the content view shows one.
struct PreferencesOutlets {
    QToolBar* toolbar = nullptr;
    QWidget* contentView = nullptr;
    QWidget* generalPreferencesView = nullptr;
    QWidget* vkPreferencesView = nullptr;
    QWidget* lastfmPreferencesView = nullptr;
    QCheckBox* showMenubarIconGeneralBtn = nullptr;
    QCheckBox* showDockIconArtworkGeneralBtn = nullptr;
    QCheckBox* searchArtworkGeneralBtn = nullptr;
    QCheckBox* showNotaficationGeneralBtn = nullptr;
    QPushButton* authorizationVkBtn = nullptr;
    QLabel* vkNotice = nullptr;  // why the sign-in cannot start; hidden until then
    QPushButton* visitProfileVkBtn = nullptr;
    QLabel* avatarBtn = nullptr;
    QPushButton* authorizeLastfmBtn = nullptr;
    QLabel* lastfmNotice = nullptr;  // why the authorisation cannot start; hidden until then
    QCheckBox* nowPlayingLastfmBtn = nullptr;
    QCheckBox* scrobbleTracksLastfmBtn = nullptr;
    QLabel* lastfmSessionNotice = nullptr;  // Last.fm ended the session; hidden until it does
    QLabel* lastfmWaiting = nullptr;        // how many scrobbles wait; hidden while none do
    QPushButton* visitProfileLastfmBtn = nullptr;
};

// The Preferences window's controller: three panes (General, VK, Last.fm) chosen from a toolbar.
// Each option is written into the settings and saved at once; what the application controller
// owns (the tray item, the application icon, its VK client) it is asked for through the delegate.
// VK sign-in and Last.fm authorisation go through web clients of this window's own; their returns
// come back to the application controller, which then calls updateProfileVk / updateProfileLastfm.
//
// The application controller makes one, keeps it for the rest of the run, and on every request
// sets the pane (setShowViewWithTag; 0 keeps the last one) and calls showWindow. Everything runs
// on the main thread.
class Preferences : public QObject {
    Q_OBJECT
public:
    // The toolbar item identifiers, in pane-tag order.
    static const QStringList& toolbarItemIdentifiers();
    // Pane switches are animated this long; with Shift held, slowly.
    static constexpr int kResizeMilliseconds = 200;
    static constexpr int kSlowResizeMilliseconds = 1000;
    static int resizeMilliseconds(Qt::KeyboardModifiers modifiers);
    // The host of a web site's address ("https://vk.com/" gives "vk.com"): the VK pane's title.
    static QString domainName(const std::string& webSite);

    explicit Preferences(PreferencesServices services, QObject* parent = nullptr);
    ~Preferences() override;
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    PreferencesDelegate* delegate() const { return _services.delegate; }
    void setDelegate(PreferencesDelegate* delegate) { _services.delegate = delegate; }

    // The pane the next showWindow loads; 0 keeps the one shown last. Used up by showWindow.
    int showViewWithTag() const { return _showViewWithTag; }
    void setShowViewWithTag(int tag) { _showViewWithTag = tag; }

    // Shows the window in front, loading it the first time, then the requested pane if any.
    void showWindow();
    // Refresh the VK and Last.fm identity controls from the settings. Nothing to do before the
    // window is loaded: loading refreshes them.
    void updateProfileVk();
    void updateProfileLastfm();
    // What the scrobbles' delivery last said: how many wait to be sent, and whether Last.fm ended
    // the session (signing out). Kept and shown in the Last.fm pane, now or once it is loaded.
    void showScrobbleState(std::size_t waiting, bool sessionEnded);

    // The window; null until the first showWindow.
    QWidget* window() const { return _window.get(); }
    // Its parts; all null until the first showWindow.
    const PreferencesOutlets& outlets() const { return _outlets; }
    // The identifier of the toolbar's selected item; empty when none is.
    QString selectedItemIdentifier() const;
    // The pane the content view shows; null when none.
    QWidget* currentPane() const;
    // The animation of the last pane switch; null before the first.
    QPropertyAnimation* resizeAnimation() const { return _resizeAnimation; }

    // The steps of loading and switching, in the order the window runs them.
    void windowDidLoad();
    void loadViewWithTag(int tag);
    // Absent (null) for a tag that names no pane.
    std::optional<QString> titleWithTag(int tag) const;
    QWidget* viewWithTag(int tag) const;
    // The window's frame with a content area of the view's size and the same top-left corner.
    QRect newFrameForNewContentView(const QWidget* view) const;

public slots:
    // The actions the window's controls send; each logs its line first.
    void switchView(QObject* sender);
    void showMenubarIconGeneral(QObject* sender);
    void showDockIconArtworkGeneral(QObject* sender);
    void searchArtworkGeneral(QObject* sender);
    // Spelled as the interface file's action and the log line name it.
    void showNotaficationGeneral(QObject* sender);
    void nowPlayingLastfm(QObject* sender);
    void scrobbleTracksLastfm(QObject* sender);
    void authorizationVk(QObject* sender);
    void visitProfileVk(QObject* sender);
    void authorizeLastfm(QObject* sender);
    void visitProfileLastfm(QObject* sender);

private:
    void loadWindow();
    void takePanes();
    void removePanes();
    void putPane(QWidget* pane);
    void selectToolbarItem(const QString& identifier);
    QSize frameSizeForContentSize(QSize content) const;
    // Shows the line in the pane's notice label, the pane and the window growing to hold it.
    void showNotice(QWidget* pane, QLabel* notice, const QString& text);
    void updateScrobbleState();
    vkAPI& vk();
    LastfmAPI& lastfm();

    PreferencesServices _services;
    QStringList _toolbarSelectedIdentifiers;
    int _showViewWithTag = 0;
    std::size_t _scrobblesWaiting = 0;
    bool _lastfmSessionEnded = false;
    std::unique_ptr<vkAPI> _vkAPI;
    std::unique_ptr<LastfmAPI> _lastfmAPI;

    std::unique_ptr<Ui::Preferences> _ui;
    std::unique_ptr<QWidget> _window;
    // Owned here, not by the window: only the shown one sits in the content view. Declared after
    // the window so they go first, each leaving its parent as it does.
    std::unique_ptr<QWidget> _generalPreferencesView;
    std::unique_ptr<QWidget> _vkPreferencesView;
    std::unique_ptr<QWidget> _lastfmPreferencesView;
    PreferencesOutlets _outlets;
    QPropertyAnimation* _resizeAnimation = nullptr;  // the window owns it
};

}  // namespace quorvi
