#pragma once

#include <QObject>
#include <QSizeF>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ArtworkImages.h"
#include "app/StatusLine.h"
#include "app/platform/MprisService.h"
#include "app/rules/ArtworkMap.h"
#include "app/rules/TrackLists.h"
#include "base/Browser.h"
#include "base/HttpClient.h"
#include "base/RetryPauses.h"
#include "base/Scheduler.h"
#include "controls/TableView.h"
#include "controls/Views.h"
#include "lastfm/LastfmAPI.h"
#include "lastfm/LastfmConfig.h"
#include "player/MediaEngine.h"
#include "player/PlayerController.h"
#include "player/VolumeLevel.h"
#include "preferences/PreferencesDelegate.h"
#include "settings/WhereLeftOff.h"
#include "vk/LastListCache.h"
#include "vk/VkConfig.h"
#include "vk/vkAPI.h"

class QKeyEvent;
class QTimer;
class QPropertyAnimation;

namespace quorvi {

class LastfmLane;
class MainWindow;
class Notifier;
class NowPlayingArtFile;
class PlaybackState;
class PlaybackViews;
class ScrobbleDelivery;
class SleepInhibitor;
class SerialWorker;
class StatusViews;
struct VkFailure;
class Preferences;
class TrayItem;
class VkCalls;
class LastfmSessionCalls;
struct MainWindowOutlets;
struct MainMenus;
class Settings;
class SettingsC;
class SettingsSaver;
class WhereLeftOffKeeper;

// What the composition root hands the controller: every service that reaches outside the process.
// The app passes the real ones; tests pass the sandbox's addresses, mpv with a null output and a
// private keyring.
struct AppServices {
    Settings* settings = nullptr;
    // Saves the settings after the listener's changes (the save rule); outlives the controller.
    SettingsSaver* settingsSaver = nullptr;
    Scheduler* scheduler = nullptr;  // the main thread's; outlives the controller
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<Browser> browser;
    std::unique_ptr<MediaEngine> mediaEngine;
    VkConfig vk;
    LastfmConfig lastfm;
    std::string urlScheme;    // addresses of this scheme carry the sign-ins back
    std::string homePage;     // the maker's home page
    std::string supportPage;  // the maker's support page
    std::string trackPage;    // the maker's page for one track, path /track
    // Searching for exactly this name (a person's full name) opens their profile page as well.
    std::string authorCredit;
    std::string authorProfilePage;
    // Desktop notifications; null shows none.
    std::shared_ptr<Notifier> notifier;
    // Brings the window to the front, showing the window manager the token of what asked for it;
    // empty brings it as the window system does (WindowActivation).
    std::function<void(QWidget* window, const std::string& activationToken)> windowActivation;
    // Keeps the computer from suspending while a track plays; null keeps nothing from it.
    std::shared_ptr<SleepInhibitor> sleepInhibitor;
    // The desktop's media controls: org.mpris.MediaPlayer2.<mprisName>, naming the desktop entry
    // (without ".desktop") that raises us. An empty name offers none.
    std::string mprisName;
    std::string desktopEntry;
    // Where the playing track's art is written for them to show; empty writes none.
    std::filesystem::path artFolder;
    // Where the listener's last list is kept for the next start; empty keeps none.
    std::filesystem::path listFolder;
    // Where the scrobbles Last.fm has not yet taken are kept, across restarts; empty keeps them
    // for this run only.
    std::filesystem::path journalFolder;
    // Where the listener left off at the last run (read before the window shows), and what keeps
    // it for the next; null keeps nothing. Outlives the controller.
    std::optional<WhereLeftOff> leftOff;
    WhereLeftOffKeeper* whereLeftOff = nullptr;
    // How long to wait before asking again for what failed for want of the network: the list, and
    // a held track's stream.
    RetryPauses retryPauses;
    // Makes sure the desktop hands this program the addresses of its scheme. Called once, when the
    // start-up registers the address handler; may be empty.
    std::function<void()> registerUrlScheme;
    // How long a failed stream's server has to answer before it counts as down.
    std::chrono::milliseconds streamProbeTimeout{std::chrono::seconds(5)};
};

// The one controller behind the main window. It owns the player and both web clients, answers
// their reports, and drives the window's controls and menus. It is written across several files,
// one per concern; this header groups the members the same way.
class AppController : public QObject,
                      public PlayerDelegate,
                      public vkAPIDelegate,
                      public LastfmAPIDelegate,
                      public ControlsViewDelegate,
                      public TableViewDataSource,
                      public TableViewDelegate,
                      public MprisPlayerDelegate,
                      public PreferencesDelegate {
    Q_OBJECT
public:
    static constexpr const char* kMainRow = TrackLists::kMainRow;
    static constexpr const char* kSearchRow = TrackLists::kSearchRow;
    // The sign-in gate never shows in less than this.
    static constexpr QSize kGateMinimumSize{223, 343};
    // How long the first start-up sequence waits for the window's first frame, for a window
    // system that paints none (a window shown behind others).
    static constexpr std::chrono::milliseconds kFirstFrameWait{300};

    // Creates the VK client, the Last.fm client and the player, in that order, each reporting here.
    AppController(AppServices services, MainWindow& window, QObject* parent = nullptr);
    ~AppController() override;
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    PlayerController& PC() { return *_PC; }
    // What plays, where, and how loud: what every view of playback follows.
    const PlaybackState& playback() const { return *_playback; }
    // What went wrong that the listener can see and act on.
    StatusLine& status() { return *_status; }
    vkAPI& vk() { return *_vkAPI; }
    LastfmAPI& lastfm() { return *_lastfmAPI; }
    const std::string& currentTableRow() const { return _lists.tableMode(); }
    const TrackLists& lists() const { return _lists; }
    const ArtworkMap& imageList() const { return _imageList; }
    bool scrobbleIndicator() const { return _scrobbleIndicator; }
    // The scrobbles' delivery; null until the first frame or the first scrobble.
    ScrobbleDelivery* scrobbleDelivery() const { return _scrobbles.get(); }
    bool isInitialLoadingFinish() const { return _isInitialLoadingFinish; }
    // True while a VK call or a Last.fm session exchange made from the window has not come back.
    bool isWaitingForAnswers() const;
    QSizeF windowSize() const { return _windowSize; }

    // --- Start-up, the sign-in gate and the address scheme (StartupAndSignIn.cpp)

    // The start-up sequence, run each time the main window becomes the main window.
    void windowDidBecomeMain();
    // Brings the window to the front and makes it the active, main window; the token of the start
    // that asked for it lets the window manager raise it.
    void makeKeyAndMainWindow(const std::string& activationToken = {});
    // Shows (true) or removes (false) the sign-in gate over the window's content.
    void authorizationVK(bool show);
    void switchMainMenuItems(bool enable);
    // Puts the view into the container, filling it and following its size.
    static void addSubviewHelper(QWidget* container, QWidget* view);
    // Percent-encodes one query value: letters, digits and "-._~" stay, every other UTF-8 byte
    // becomes %XX.
    static std::string URLEncodedString(const std::string& text);
    void registerHandlerLinks();
    // An address the desktop handed over (a sign-in coming back): routed by getUrl once the handler
    // is registered, in the order they came.
    void openURL(const std::string& url);
    // Routes an address of our scheme: "?…" to Last.fm, anything else to VK.
    void getUrl(const std::string& url);
    // vkAPIDelegate
    void finishAuthVK() override;
    void beginAuthVK() override;
    void signInRefused(const std::string& message) override;
    void signInReturnRefused() override;
    // LastfmAPIDelegate
    void finishAuthorizeLastfm() override;
    // PreferencesDelegate: the Preferences window's sign-out.
    void logoutVkFromPreferences() override;
    // The listener clicked a track's notification: its row, and the window in front, raised with
    // the token the click came with.
    void didActivateNotification(const std::string& activationToken);

public slots:
    // The sign-in gate's three buttons and the menu's sign-out; the sender is not looked at.
    void loginAuthVk(QObject* sender);
    void signupAuthVk(QObject* sender);
    void supportLockScreen(QObject* sender);
    void logout(QObject* sender);

public:
    // --- The lists and the table (Playlists.cpp)
    void loadMainPlaylist();
    // TableViewDataSource, TableViewDelegate
    int numberOfRows(TableView& table) override;
    TableCellView* viewForRow(TableView& table, int row) override;
    TableRowView* rowViewForRow(TableView& table, int row) override;
    void selectionDidChange(TableView& table) override;
    TableRowDescription describeRow(TableView& table, int row) override;
    void pressRowButton(TableView& table, int row) override;

public slots:
    // Transport: the sender matters only for a row's play button.
    void play(QObject* sender);
    void next(QObject* sender);
    void previous(QObject* sender);
    // A row's button, or the Edit menu's item for the selected row.
    void addTrack(QObject* sender);
    void removeTrack(QObject* sender);
    // The search field: its text is the query; an empty one shows the own list again.
    void search(QObject* sender);
    void gotoCurrentTrack(QObject* sender);
    // A row's duration button: slides the row open to its buttons, or shut.
    void more(QObject* sender);
    // A row's buy button: the maker's page for the row's track. Spelled as the row templates'
    // action names it.
    void buyInItunec(QObject* sender);

public:
    // --- The player's reports (PlaybackFeedback.cpp): PlayerDelegate
    void durationTrack(double seconds) override;
    void lengthRefined(double seconds) override;
    void isPlayerPlaying(bool playing) override;
    void bufferingTrack(double fraction) override;
    void runtimeTrack(double seconds, const std::string& secondsString, bool scrobble) override;
    void nextTrack() override;
    void repeatedTrack() override;
    void failedTrack() override;
    // The track is held while its stream server does not answer (down), or no longer.
    void streamUnreachable(bool down) override;
    // The track's address expired: the list is asked again for a fresh one.
    void addressExpired() override;

    // --- Keys (Keys.cpp)
    void installKeyMonitor();
    void startMediaKeyListener();
    // A key press of any of the application's windows: true lets it go on to the focused widget,
    // false consumes it.
    bool localMonitorKeydownEvents(QKeyEvent* event);
    // One media-key event, in the media keys' data layout (MediaKeyEvent.h).
    void mediaKeyTap(std::uint64_t data);

    // --- The desktop's media controls (MediaControls.cpp): MprisPlayerDelegate
    void mediaKey(std::uint64_t data1) override;
    void mprisPlay() override;
    void mprisPause() override;
    void mprisSetPosition(double seconds) override;
    void mprisSetVolume(double volume) override;
    void mprisSetShuffle(bool shuffle) override;
    void mprisSetRepeat(bool repeat) override;
    void mprisRaise() override;
    void mprisQuit() override;
    // Null while the desktop offers no media controls.
    MprisService* mediaControls() const { return _mpris.get(); }

public slots:
    // --- Volume and time (VolumeAndTime.cpp)
    void decreaseVolume(QObject* sender);
    void increaseVolume(QObject* sender);
    void mute(QObject* sender);
    // The volume slider: applied at once, saved when the mouse lets go of it.
    void volume(QObject* sender);
    void showVolume(QObject* sender);
    // The time slider: the player jumps when the mouse lets go of it.
    void runtime(QObject* sender);
    void switchRuntime(QObject* sender);

public:
    // --- Window, panels and toggles (WindowAndPanels.cpp)
    // ControlsViewDelegate
    void isHovered(bool hovered) override;
    // Start-up: the stored always-on-top shown.
    void applyAlwaysOnTop();
    // The listener resized the window by dragging its edge: that is the full size from now on.
    void windowDidResize(QSize size);
    // The window's mode, size and place as the listener left them at the last run; before it shows.
    void restoreWindow();
    // The Preferences window, made on first use and kept, showing the pane of the tag (0: the
    // pane shown last). The name is spelled as the controller's interface has always had it.
    void showPreferencesWichTag(int tag);
    // Null until the Preferences window is first asked for.
    Preferences* preferencesWindow() const { return _preferences.get(); }

public slots:
    // The playlist button toggles between the strip and the full size; the View menu's items
    // choose full size, strip or screen by their tag.
    void showPlaylist(QObject* sender);
    void showSearch(QObject* sender);
    // The toggles and their menu items.
    void shuffle(QObject* sender);
    void repeat(QObject* sender);
    void alwaysOnTop(QObject* sender);
    void preferences(QObject* sender);
    void minimize(QObject* sender);
    // The window goes away; Quorvi keeps playing.
    void close(QObject* sender);
    void visitWebsite(QObject* sender);

public:
    // --- Where the listener left off (LeftOff.cpp)
    // The quit: where the listener is now, kept for the next start (the caller writes it out).
    void applicationWillTerminate();

    // --- Tray item and window icon (StatusAndDock.cpp)
    void addStatusBarItem();
    // A click on the tray item: the window comes forward, or goes when it is already in front.
    void trayClicked();
    void removeStatusBarItem();
    // PreferencesDelegate. The tray item as the settings say: shown or not.
    void updateMenuBarIcon() override;
    // The window icon as the settings say: the current track's art, or the standard icon.
    void updateDockIcon() override;
    // The application's and the window's icon: the album art, or the standard icon for none.
    void setDockIcon(const std::shared_ptr<const ImageData>& image);
    // Null while no tray item is shown.
    const TrayItem* statusItem() const { return _statusItem.get(); }

protected:
    // The window becoming main: shown, or activated after another window was.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const MainWindowOutlets& outlets() const;
    const MainMenus& menus() const;
    std::shared_ptr<SettingsC> settings() const;
    void becameMain();
    // The first start-up sequence, once the window's first frame is painted.
    void startAfterFirstFrame();
    void registerInWindowMenu();
    // Playlists.cpp
    void reloadTableSoon();
    void apply(const TrackLists::Choice& choice);
    // Hands the player the stream next would start, or none, whenever that may have changed.
    void prepareNext();
    void toggle();
    void playNext(const char* logLine);
    int rowOfSender(QObject* sender) const;
    // Asks VK to add the track of the sender's row to the own list, or to remove it; `done` runs
    // with the track once VK did it. The sender is disabled while the request is out.
    void changeOwnListAtRowOf(QObject* sender, bool add, std::function<void(const TrackRef&)> done);
    // StatusReports.cpp: why a VK call failed, in a few words for the status line; none for a
    // failure the sign-in gate explains.
    QString reasonOf(const VkFailure& failure) const;
    // The list could not be loaded: said, with Retry; without the network, asked for again after
    // a pause.
    void listNotLoaded(const VkFailure& failure);
    // The kept list is shown for want of the network: said, with when it was fetched.
    void showOffline();
    void askForTheListAgainLater();
    // At sign-out: the kept list deleted, and nothing waited for any more.
    void forgetTheList();
    // Playlists.cpp: the fresh list from VK shown, and kept for the next start.
    void showFreshList(TrackList tracks);
    // The list kept at the last start, shown while VK's answer is awaited.
    void showKeptList();
    // The status line's button.
    void statusActionChosen(StatusLine::Topic topic, StatusLine::Action action);
    // PlaybackFeedback.cpp
    void startLastfmLane(const TrackRef& track);
    // Made when first needed; it sends what an earlier run left as it is made.
    ScrobbleDelivery& scrobbles();
    // The delivery's news shown in the Preferences, when they are made.
    void showScrobbleState();
    void artworkArrived(const TrackRef& track, std::shared_ptr<const ImageData> image);
    // VolumeAndTime.cpp: the volume from any source (keys, slider, wheel, the desktop) set,
    // shown, played at and saved by the save rule.
    void setVolume(VolumeLevel volume);
    // A setting changed: saved by the save rule.
    void settingsChanged();
    // The player jumped within the track: the media controls hear of it.
    void jumpedTo(double seconds);
    // LeftOff.cpp: the track left off at the last run, found again in the own list just loaded:
    // current, selected, shown and ready at its place, not started.
    void resumeWhereLeftOff();
    // The current track, its place and the shuffle order, to keep: written soon, or only noted
    // (the position, ten times a second) until the next write.
    void keepTrack(bool soon);
    // The window's mode, full size and place, to keep (not while the sign-in gate shows).
    void keepWindow();
    void selectCurrentRow();
    // WindowAndPanels.cpp
    void removeSubviews();
    void showAlwaysOnTop(bool on);
    // MediaControls.cpp: the current track as the media controls show it, its art included.
    void showTrackInMediaControls();
    void showArtInMediaControls(const TrackRef& track, const ImageData& image);
    // The track's art as a file for the desktop to show (the one the media controls point to);
    // empty while none is known.
    std::string nowPlayingArtPath(const TrackItem& track);
    // PlaybackFeedback.cpp: the notification of a track start, and its art once found.
    void announceTrack(const TrackRef& track);
    void showArtInNotification(const TrackRef& track);

    // Hands the key presses of every window of the application to localMonitorKeydownEvents.
    class KeyMonitor : public QObject {
    public:
        explicit KeyMonitor(AppController& controller) : _controller(controller) {}
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        AppController& _controller;
    };

    AppServices _services;
    MainWindow& _window;

    // Owned services.
    std::unique_ptr<vkAPI> _vkAPI;
    std::unique_ptr<LastfmAPI> _lastfmAPI;
    std::unique_ptr<PlayerController> _PC;
    // VK's calls off the main thread; gone before the client it answers through.
    std::unique_ptr<VkCalls> _vkCalls;
    std::unique_ptr<LastfmSessionCalls> _lastfmSessions;
    // What plays, and the window's views that follow it. The tray item and the media controls
    // follow it from their own creation.
    std::unique_ptr<PlaybackState> _playback;
    std::unique_ptr<PlaybackViews> _playbackViews;
    // The status line and where it shows.
    std::unique_ptr<StatusLine> _status;
    std::unique_ptr<StatusViews> _statusViews;

    // Start-up.
    bool _isInitialLoadingFinish = false;
    bool _windowIsMain = false;
    bool _startAfterFirstFrame = false;
    bool _handlerRegistered = false;
    std::vector<std::string> _waitingURLs;

    // The shown, played and shuffled lists, the current track and the table mode.
    TrackLists _lists;
    // Requests of the own list and searches made so far: only the newest one's answer is shown.
    // VK's calls go one after another, so a list asked for after a removal never brings its row
    // back, and one asked for before it comes before the removal's answer takes the row away.
    int _listRequests = 0;
    int _searches = 0;
    // The own list as kept at the last fetch: read and written on a worker of its own. Whether VK's
    // list has been shown since the start or the sign-in (a kept one is never shown over it), and
    // when the list shown was fetched, if it is a kept one.
    LastListCache _listCache{std::filesystem::path()};
    std::unique_ptr<SerialWorker> _listCacheWorker;
    bool _freshListShown = false;
    std::optional<std::chrono::system_clock::time_point> _keptListFetched;
    // How many times the list has been asked for again while the network is down; 0 when it is
    // not.
    int _listRetries = 0;
    QTimer* _listRetry = nullptr;
    // Where the listener left off at the last run, until the listener starts a track.
    std::optional<WhereLeftOff> _resumeFrom;
    // Tracks that could not be played one after another since the listener last chose one or a
    // track played to its end: the list goes round at most once.
    int _failedInARow = 0;

    // Playback feedback.
    bool _scrobbleIndicator = false;
    // The album art found for each played track, as encoded bytes.
    ArtworkMap _imageList;
    // The rows' pictures decoded from it, the last few kept.
    ArtworkImages _artworkImages;
    std::unique_ptr<LastfmLane> _lastfmLane;
    // Scrobbles kept on disk until Last.fm takes them, sent off the main thread. Made after the
    // first frame, so that the start pays nothing for it.
    std::unique_ptr<ScrobbleDelivery> _scrobbles;
    // Last.fm ended the session: said in the Preferences until the next authorisation.
    bool _lastfmSessionEnded = false;
    // The track the last notification announced, which its art may still join.
    TrackRef _announcedTrack;

    // Keys and the desktop's media controls.
    KeyMonitor _keyMonitor{*this};
    std::unique_ptr<MprisService> _mpris;
    std::unique_ptr<NowPlayingArtFile> _artFile;
    // The window's size as the listener left it.
    QSizeF _windowSize;
    QPropertyAnimation* _frameAnimation = nullptr;
    // True while the hover swap changes the views.
    bool _swappingControls = false;
    std::unique_ptr<TrayItem> _statusItem;
    std::unique_ptr<Preferences> _preferences;
};

}  // namespace quorvi
