/*
 * Runs the Preferences window: builds it on the first showWindow, then shows one of three panes
 * and resizes the window to fit. The panes are detached from the loaded interface and held here;
 * switching moves one into the content view, and the widget tree itself tells which is shown.
 * Check boxes go through writeFlag into the shared settings, and the delegate is told where the
 * application has to follow. The account buttons start or end a sign-in depending on what the
 * settings hold, and the updateProfile methods redraw names, labels and notices from those same
 * settings. Refreshes do nothing until the window exists, and loading runs them once.
 */
#include "preferences/Preferences.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPalette>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <climits>

#include "base/Log.h"
#include "base/PercentEncoding.h"
#include "controls/ActionWiring.h"
#include "controls/Palette.h"
#include "controls/Tags.h"
#include "controls/TemplateImage.h"
#include "lastfm/LastfmAPI.h"
#include "settings/Settings.h"
#include "settings/SettingsSaver.h"
#include "ui_Preferences.h"
#include "vk/vkAPI.h"

namespace quorvi {
namespace {

constexpr QSize kToolbarIconSize{24, 24};
// Size of the service's logo that stands on a profile button while no account name is known.
constexpr QSize kLogoSize{28, 28};

// A check box in the mixed state counts as on.
bool isOn(const QObject* sender) {
    // A null sender fails both casts, so it reads as off.
    if (const auto* box = qobject_cast<const QCheckBox*>(sender)) {
        return box->checkState() != Qt::Unchecked;
    }
    // Other kinds of button have no mixed state; their checked flag is enough. An object that is
    // no button at all counts as off.
    const auto* button = qobject_cast<const QAbstractButton*>(sender);
    return button && button->isChecked();
}

// A button shows "&" as the mark of its shortcut letter: a name from a server is written with
// each "&" doubled.
QString buttonTitle(const std::string& text) {
    // "R&B" becomes "R&&B", which the button draws as "R&B"; undoubled, the "&" would vanish and
    // underline the B.
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The page at the path under a site's base address.
std::string pageUnder(const std::string& site, const std::string& path) {
    // Adds a slash only between two non-empty parts where the base does not end in one: a base
    // with or without its final slash gives the same address for "id5". An empty path leaves the
    // base untouched. A slash at the start of the path is not looked for, so callers pass paths
    // without one.
    if (path.empty() || site.empty() || site.back() == '/') {
        return site + path;
    }
    return site + '/' + path;
}

// The player's dark colours, inherited by every control of the window.
void applyDarkLook(QWidget* window) {
    // Starts from the window's present palette, so roles not named below keep their colours.
    QPalette dark = window->palette();
    dark.setColor(QPalette::Window, palette::kWindowBackdrop);
    dark.setColor(QPalette::WindowText, palette::kTitleText);
    dark.setColor(QPalette::Base, palette::kTableBackground);
    dark.setColor(QPalette::AlternateBase, palette::kRowBackground);
    dark.setColor(QPalette::Text, palette::kTitleText);
    dark.setColor(QPalette::Button, palette::kRowBackground);
    dark.setColor(QPalette::ButtonText, palette::kTitleText);
    dark.setColor(QPalette::Highlight, palette::kAccentBlue);
    dark.setColor(QPalette::HighlightedText, palette::kWhite);
    // Setting a role without a group, as above, writes it for all groups, the disabled one
    // included. The dimmed text for disabled controls therefore has to come after those lines, or
    // it would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(QPalette::Disabled, role, palette::kArtistText);
    }
    window->setPalette(dark);
    window->setAutoFillBackground(true);
}

}  // namespace

const QStringList& Preferences::toolbarItemIdentifiers() {
    // These strings must equal the object names of the toolbar's actions, since selectToolbarItem
    // compares them, and their order must match the tags: the pane with tag 1 takes the first
    // entry.
    static const QStringList identifiers{QStringLiteral("GeneralPreferences"),
                                         QStringLiteral("VkPreferences"),
                                         QStringLiteral("LastfmPreferences")};
    return identifiers;
}

int Preferences::resizeMilliseconds(Qt::KeyboardModifiers modifiers) {
    // Tests Shift alone, so other keys held along with it make no difference.
    return modifiers.testFlag(Qt::ShiftModifier) ? kSlowResizeMilliseconds : kResizeMilliseconds;
}

QString Preferences::domainName(const std::string& webSite) {
    // An address needs its scheme for this: without one, the whole text is parsed as a path and
    // the host comes back empty.
    return QUrl(QString::fromStdString(webSite)).host();
}

// No widget is made here; the window waits for the first showWindow, so the outlets and the
// animation are null until then.
Preferences::Preferences(PreferencesServices services, QObject* parent)
    : QObject(parent), _services(std::move(services)) {}

// Defined here, where the interface and the web clients are complete types; the header only
// declares them, and their unique_ptr members need the full types to destroy them.
Preferences::~Preferences() = default;

// --- Loading and showing

void Preferences::showWindow() {
    // Loading already puts the General pane in place, so a first call without a requested tag
    // still shows something.
    if (!_window) {
        loadWindow();
    }
    _window->show();
    _window->raise();
    _window->activateWindow();
    // Only a tag that names a pane is acted on; any request is used up here.
    const int tag = _showViewWithTag;
    _showViewWithTag = 0;
    // Without a valid request the pane shown last stays where it is, as nothing has taken it out
    // of the content view.
    if (tag <= 0 || !viewWithTag(tag)) {
        return;
    }
    // loadViewWithTag only adds a pane, so the present one must leave first; otherwise two would
    // lie in the content view and currentPane would report the older.
    removePanes();
    loadViewWithTag(tag);
}

// The order matters: actions are connected while the controls are still under the window, the
// outlets are filled, the animation is made, the panes are taken, and windowDidLoad comes last
// because it uses all of these.
void Preferences::loadWindow() {
    initResources();
    _ui = std::make_unique<Ui::Preferences>();
    _window = std::make_unique<QWidget>();
    _ui->setupUi(_window.get());
    // Before the panes leave the window: their controls are found under it.
    connectActions(_window.get(), this);

    // The pane pointers stay good after takePanes, which changes the panes' parent and owner but
    // not the widgets themselves.
    _outlets = PreferencesOutlets{
        .toolbar = _ui->toolbar,
        .contentView = _ui->contentView,
        .generalPreferencesView = _ui->generalPreferencesView,
        .vkPreferencesView = _ui->vkPreferencesView,
        .lastfmPreferencesView = _ui->lastfmPreferencesView,
        .showMenubarIconGeneralBtn = _ui->showMenubarIconGeneralBtn,
        .showDockIconArtworkGeneralBtn = _ui->showDockIconArtworkGeneralBtn,
        .searchArtworkGeneralBtn = _ui->searchArtworkGeneralBtn,
        .showNotaficationGeneralBtn = _ui->showNotaficationGeneralBtn,
        .authorizationVkBtn = _ui->authorizationVkBtn,
        .vkNotice = _ui->vkNotice,
        .visitProfileVkBtn = _ui->visitProfileVkBtn,
        .avatarBtn = _ui->avatarBtn,
        .authorizeLastfmBtn = _ui->authorizeLastfmBtn,
        .lastfmNotice = _ui->lastfmNotice,
        .nowPlayingLastfmBtn = _ui->nowPlayingLastfmBtn,
        .scrobbleTracksLastfmBtn = _ui->scrobbleTracksLastfmBtn,
        .lastfmSessionNotice = _ui->lastfmSessionNotice,
        .lastfmWaiting = _ui->lastfmWaiting,
        .visitProfileLastfmBtn = _ui->visitProfileLastfmBtn,
    };

    applyDarkLook(_window.get());
    // One pane at a time: the toolbar's items select like radio buttons.
    auto* items = new QActionGroup(_window.get());
    const std::pair<QAction*, const char*> toolbarItems[] = {
        {_ui->GeneralPreferences, "generalTemplate"},
        {_ui->VkPreferences, "vkTemplate"},
        {_ui->LastfmPreferences, "lastfmLogoTemplate"},
    };
    for (const auto& [item, image] : toolbarItems) {
        items->addAction(item);
        item->setIcon(
            templateIcon(QString::fromLatin1(image), kToolbarIconSize, palette::kTitleText));
        // widgetForAction returns null for an action that is not in the toolbar, so the three
        // items must already have been placed there by setupUi.
        _ui->toolbar->widgetForAction(item)->setAccessibleName(item->text());
    }
    _ui->toolbar->setIconSize(kToolbarIconSize);
    // Right clicks stop at the toolbar and are not passed on to the window.
    _ui->toolbar->setContextMenuPolicy(Qt::PreventContextMenu);

    // Made before windowDidLoad, whose loadViewWithTag stops it without a null check. It has the
    // window as both target and parent, so it goes when the window goes.
    _resizeAnimation = new QPropertyAnimation(_window.get(), "geometry", _window.get());
    takePanes();
    windowDidLoad();
}

void Preferences::takePanes() {
    // Pairs each pane with the member that is to own it, so all three go through the same steps.
    for (auto [pane, owner] : {std::pair{_ui->generalPreferencesView, &_generalPreferencesView},
                               std::pair{_ui->vkPreferencesView, &_vkPreferencesView},
                               std::pair{_ui->lastfmPreferencesView, &_lastfmPreferencesView}}) {
        // Each pane keeps the size the interface file gives it, whatever the window's size.
        pane->setFixedSize(pane->size());
        // A widget without a parent is a window of its own, so a pane is kept hidden while it is
        // outside the content view.
        pane->hide();
        pane->setParent(nullptr);
        // Ownership passes only after the parent is cleared: a pane that still had a parent would
        // be deleted by it as well.
        owner->reset(pane);
    }
}

void Preferences::windowDidLoad() {
    // Must be filled before loadViewWithTag below, which turns the tag into an index into this
    // list.
    _toolbarSelectedIdentifiers = toolbarItemIdentifiers();
    // A setting that is off leaves its check box as the interface file has it.
    const std::shared_ptr<SettingsC> s = _services.settings->settings();
    const std::pair<bool, QCheckBox*> boxes[] = {
        {s->showArtworkDock(), _outlets.showDockIconArtworkGeneralBtn},
        {s->showIconMenubar(), _outlets.showMenubarIconGeneralBtn},
        {s->searchArtwork(), _outlets.searchArtworkGeneralBtn},
        {s->showNotafications(), _outlets.showNotaficationGeneralBtn},
        {s->scrobbleTrackLastfm(), _outlets.scrobbleTracksLastfmBtn},
        {s->nowPlayingTrackLastfm(), _outlets.nowPlayingLastfmBtn},
    };
    // The boxes are only ever ticked here, never cleared.
    for (const auto& [on, box] : boxes) {
        if (on) {
            box->setCheckState(Qt::Checked);
        }
    }
    // This also brings up the scrobble notices from whatever showScrobbleState stored before the
    // window existed. A notice may make the Last.fm pane taller; the pane is not in the content
    // view yet, so the window's size is left alone.
    updateProfileLastfm();
    updateProfileVk();
    // Comes last, so the window is sized after any notice has had its effect on the panes.
    loadViewWithTag(Tag::PreferencesPane::general);
}

// --- Panes

std::optional<QString> Preferences::titleWithTag(int tag) const {
    // The same tags are known here as in viewWithTag, so a tag that has a view also has a title.
    switch (tag) {
        case Tag::PreferencesPane::general:
            return tr("General");
        case Tag::PreferencesPane::vk:
            return _services.vkTitle;
        case Tag::PreferencesPane::lastfm:
            return QStringLiteral("Last.fm");
        default:
            return std::nullopt;
    }
}

// The pane remains owned by its member; callers only borrow it. The result is null for an unknown
// tag, and for every tag until takePanes has run, which lets callers use it as the test for a
// usable tag.
QWidget* Preferences::viewWithTag(int tag) const {
    switch (tag) {
        case Tag::PreferencesPane::general:
            return _generalPreferencesView.get();
        case Tag::PreferencesPane::vk:
            return _vkPreferencesView.get();
        case Tag::PreferencesPane::lastfm:
            return _lastfmPreferencesView.get();
        default:
            return nullptr;
    }
}

QWidget* Preferences::currentPane() const {
    if (!_outlets.contentView) {
        return nullptr;
    }
    // Direct children only, or the controls inside the pane would be counted too. Asking the
    // widget tree means there is no separate record of the shown pane to keep in step with putPane
    // and removePanes.
    const auto shown = _outlets.contentView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return shown.isEmpty() ? nullptr : shown.front();
}

QString Preferences::selectedItemIdentifier() const {
    if (!_outlets.toolbar) {
        return {};
    }
    // The items share an exclusive group, so the first checked one is the only one.
    for (const QAction* item : _outlets.toolbar->actions()) {
        if (item->isChecked()) {
            return item->objectName();
        }
    }
    return {};
}

void Preferences::selectToolbarItem(const QString& identifier) {
    for (QAction* item : _outlets.toolbar->actions()) {
        if (item->objectName() == identifier) {
            // The exclusive group unchecks the item selected before; an identifier that matches
            // nothing leaves the selection as it was.
            item->setChecked(true);
        }
    }
}

// Puts a pane in at once, without animation. The content view must be empty beforehand, since
// nothing is removed here.
void Preferences::loadViewWithTag(int tag) {
    // A pane switch still under way must not carry the window on to its old size.
    _resizeAnimation->stop();
    // With three identifiers, tags 1 to 3 map to indexes 0 to 2; a tag of 0 or 4 fails the test
    // and leaves the toolbar's selection alone.
    if (tag >= 1 && tag <= _toolbarSelectedIdentifiers.size()) {
        selectToolbarItem(_toolbarSelectedIdentifiers[tag - 1]);
    }
    QWidget* view = viewWithTag(tag);
    // With no pane for the tag, the window shrinks to the toolbar and margins around an empty
    // content area.
    _window->resize(frameSizeForContentSize(view ? view->size() : QSize(0, 0)));
    if (view) {
        putPane(view);
    }
}

void Preferences::putPane(QWidget* pane) {
    // Changing the parent hides a widget, so show() has to come after it.
    pane->setParent(_outlets.contentView);
    pane->move(0, 0);
    pane->show();
}

void Preferences::removePanes() {
    // Clearing the parent takes the pane out of the content view, so currentPane moves on and the
    // loop ends. Nothing is deleted: the panes belong to this object's members.
    while (QWidget* pane = currentPane()) {
        pane->hide();
        pane->setParent(nullptr);
    }
}

QSize Preferences::frameSizeForContentSize(QSize content) const {
    // The content view sits under the toolbar in the window's one column.
    const QLayout* column = _window->layout();
    const QMargins margins = column->contentsMargins();
    // The column holds two things, the toolbar and the content, hence one spacing. With no
    // margins, a toolbar 40 high and a spacing of 6, a pane of 400 by 300 needs a window of 400 by
    // 346.
    return {content.width() + margins.left() + margins.right(),
            content.height() + _outlets.toolbar->sizeHint().height() + column->spacing() +
                margins.top() + margins.bottom()};
}

void Preferences::showNotice(QWidget* pane, QLabel* notice, const QString& text) {
    notice->setText(text);
    // If the pane itself is hidden, this only marks the label to appear together with it.
    notice->show();
    // The panes keep the fixed size of the interface file, which has no room for the line.
    pane->layout()->activate();
    // This is -1 when the pane's layout does not tie height to width; the test below then returns
    // and the size stays.
    const int needed = pane->heightForWidth(pane->width());
    if (needed <= pane->height()) {
        return;
    }
    // Panes grow but do not shrink: one 300 high that needs 324 becomes 324, and keeps that when a
    // later text needs 310 or the notice is hidden.
    pane->setFixedHeight(needed);
    // A pane that is not shown needs no more than its own new size; the window is fitted from it
    // when the pane is next loaded or switched to.
    if (currentPane() == pane) {
        // A running animation would set its own geometry at the next tick and undo the resize
        // below.
        _resizeAnimation->stop();
        _window->resize(frameSizeForContentSize(pane->size()));
    }
}

QRect Preferences::newFrameForNewContentView(const QWidget* view) const {
    // Setting the size of a window's rectangle keeps its top-left corner where it is.
    QRect frame = _window->geometry();
    frame.setSize(frameSizeForContentSize(view->size()));
    return frame;
}

void Preferences::switchView(QObject* sender) {
    log("switchView");
    const int tag = tagOf(sender);
    QWidget* view = viewWithTag(tag);
    // Before loading, the animation and the outlets are null as well, so this one test covers the
    // uses below.
    if (!_window || !view) {
        return;
    }
    QWidget* previous = currentPane();
    _window->setWindowTitle(titleWithTag(tag).value_or(QString()));

    // Stopping leaves the window at whatever size it had reached, and the start value is read
    // after that, so a quick second click carries on from there without a jump.
    _resizeAnimation->stop();
    _resizeAnimation->setDuration(resizeMilliseconds(QGuiApplication::keyboardModifiers()));
    _resizeAnimation->setStartValue(_window->geometry());
    _resizeAnimation->setEndValue(newFrameForNewContentView(view));
    // Returns at once: the panes are swapped below while the window is still moving to its new
    // size.
    _resizeAnimation->start();

    // Choosing the pane already shown keeps it in place, yet the animation above still runs, which
    // completes a resize that an earlier switch had begun.
    if (previous != view) {
        removePanes();
        putPane(view);
    }
}

// --- The General pane and the Last.fm switches: written, saved, then the controller told

namespace {

// The setter is passed as a member pointer, so the check box slots share one path from the control
// to the settings.
void writeFlag(const PreferencesServices& services, void (SettingsC::*set)(bool),
               const QObject* sender) {
    (services.settings->settings().get()->*set)(isOn(sender));
    // Called after the write, so the settings already hold the new value when the saver hears of
    // the change.
    services.settingsSaver->changed();
}

}  // namespace

void Preferences::showMenubarIconGeneral(QObject* sender) {
    log("showMenubarIconGeneral");
    writeFlag(_services, &SettingsC::setShowIconMenubar, sender);
    // The delegate may still be unset, and the option is stored either way. It is told last, so
    // that it finds the new value in the settings.
    if (_services.delegate) {
        _services.delegate->updateMenuBarIcon();
    }
}

void Preferences::showDockIconArtworkGeneral(QObject* sender) {
    log("showDockIconArtworkGeneral");
    writeFlag(_services, &SettingsC::setShowArtworkDock, sender);
    // Same order as for the menu bar icon: the flag is stored first, then the application icon is
    // brought into line.
    if (_services.delegate) {
        _services.delegate->updateDockIcon();
    }
}

void Preferences::searchArtworkGeneral(QObject* sender) {
    log("searchArtworkGeneral");
    // The delegate is not called: this slot and the three after it change nothing but the stored
    // setting.
    writeFlag(_services, &SettingsC::setSearchArtwork, sender);
}

void Preferences::showNotaficationGeneral(QObject* sender) {
    log("showNotaficationGeneral");
    writeFlag(_services, &SettingsC::setShowNotafications, sender);
}

void Preferences::nowPlayingLastfm(QObject* sender) {
    log("nowPlayngLastfm");
    writeFlag(_services, &SettingsC::setNowPlayingTrackLastfm, sender);
}

void Preferences::scrobbleTracksLastfm(QObject* sender) {
    log("scrobbleTracksLastfm");
    writeFlag(_services, &SettingsC::setScrobbleTrackLastfm, sender);
}

// --- The accounts

vkAPI& Preferences::vk() {
    // Built on first use and then kept, so repeated clicks reach the same client.
    if (!_vkAPI) {
        // No delegate: the sign-in's return reaches the controller's own client.
        _vkAPI = std::make_unique<vkAPI>(_services.vk, _services.settings, _services.http,
                                         _services.browser);
    }
    return *_vkAPI;
}

LastfmAPI& Preferences::lastfm() {
    // Kept between clicks like the VK client, so the client that begins an authorisation is also
    // the one later asked to end it.
    if (!_lastfmAPI) {
        _lastfmAPI = std::make_unique<LastfmAPI>(_services.lastfm, _services.settings,
                                                 _services.http, _services.browser);
    }
    return *_lastfmAPI;
}

void Preferences::updateProfileVk() {
    if (!_window) {
        return;
    }
    const std::shared_ptr<SettingsC> s = _services.settings->settings();
    // The token alone decides this label, while the name and picture below depend on the stored
    // first name; the two are judged separately.
    _outlets.authorizationVkBtn->setText(s->token() ? tr("Logout") : tr("Login"));
    if (const std::optional<std::string> first = s->first_name()) {
        const std::optional<std::string> last = s->last_name();
        // The last name is optional: with none stored, the first name stands alone and no trailing
        // space is left. Doubling "&" is done on the joined text.
        _outlets.visitProfileVkBtn->setText(buttonTitle(last ? *first + " " + *last : *first));
        _outlets.visitProfileVkBtn->setIcon(QIcon());
        // Stays empty when there is no avatar or its bytes cannot be read as an image, and setting
        // it then clears a picture left from before.
        QPixmap picture;
        if (const std::shared_ptr<const ImageData> avatar = s->avatar()) {
            picture.loadFromData(avatar->data(), static_cast<uint>(avatar->size()));
        }
        _outlets.avatarBtn->setPixmap(picture);
        _outlets.avatarBtn->show();
    } else {
        // Undoes what the named branch sets, the icon, the text and the picture, so a refresh
        // after signing out leaves nothing of the old account on show.
        _outlets.visitProfileVkBtn->setIcon(
            templateIcon(QStringLiteral("vkTemplate"), kLogoSize, palette::kTitleText));
        _outlets.visitProfileVkBtn->setText(QString());
        _outlets.avatarBtn->hide();
    }
}

void Preferences::updateProfileLastfm() {
    if (!_window) {
        return;
    }
    const std::shared_ptr<SettingsC> s = _services.settings->settings();
    _outlets.authorizeLastfmBtn->setText(s->sessionLastfm() ? tr("Unauthorize") : tr("Authorize"));
    // The logo and the name take turns on the button: each branch clears what the other sets.
    if (const std::optional<std::string> name = s->nameLastfm()) {
        _outlets.visitProfileLastfmBtn->setText(buttonTitle(*name));
        _outlets.visitProfileLastfmBtn->setIcon(QIcon());
    } else {
        _outlets.visitProfileLastfmBtn->setText(QString());
        _outlets.visitProfileLastfmBtn->setIcon(
            templateIcon(QStringLiteral("lastfmLogoTemplate"), kLogoSize, palette::kTitleText));
    }
    // Whether the ended-session notice shows depends on the stored session, so it is judged again
    // with every refresh of the account.
    updateScrobbleState();
}

void Preferences::showScrobbleState(std::size_t waiting, bool sessionEnded) {
    // Stored before anything is drawn, because the window may not exist yet; updateScrobbleState
    // then returns early and loading shows the values later.
    _scrobblesWaiting = waiting;
    _lastfmSessionEnded = sessionEnded;
    updateScrobbleState();
}

void Preferences::updateScrobbleState() {
    if (!_window) {
        return;
    }
    // Once signed in again the session is no longer the ended one.
    if (_lastfmSessionEnded && !_services.settings->settings()->sessionLastfm()) {
        showNotice(_lastfmPreferencesView.get(), _outlets.lastfmSessionNotice,
                   tr("Last.fm ended the session — authorize again to send the scrobbles that "
                      "wait."));
    } else {
        _outlets.lastfmSessionNotice->hide();
    }
    // The translation call takes an int for its plural form, so the count is capped: 3,000,000,000
    // waiting would be shown as 2,147,483,647 instead of wrapping to a negative number.
    if (_scrobblesWaiting > 0) {
        showNotice(_lastfmPreferencesView.get(), _outlets.lastfmWaiting,
                   tr("%n scrobble(s) waiting to be sent", "",
                      static_cast<int>(std::min<std::size_t>(_scrobblesWaiting, INT_MAX))));
    } else {
        _outlets.lastfmWaiting->hide();
    }
}

void Preferences::authorizationVk(QObject*) {
    log("authorizationVk");
    vkAPI& client = vk();
    // The stored token decides what the click means: without one it starts a sign-in, with one it
    // signs out, matching the label updateProfileVk gives the button.
    if (!_services.settings->settings()->token()) {
        if (!_services.vk.hasAppId()) {
            // VK's page would only refuse an id it never gave out: say why here instead.
            log("VK sign-in not started: this build has no VK application id");
            showNotice(
                _vkPreferencesView.get(), _outlets.vkNotice,
                tr("This build has no VK application id — see the README, or try “make demo”."));
            return;
        }
        // The return comes through the address scheme; the controller then refreshes this pane.
        client.login();
        return;
    }
    if (_services.delegate) {
        _services.delegate->logoutVkFromPreferences();
    }
    // The delegate's sign-out clears the identity in the settings, so this refresh turns the
    // button back to "Login" and the name back to the logo.
    updateProfileVk();
}

void Preferences::authorizeLastfm(QObject*) {
    log("AuthorizeLastfm");
    LastfmAPI& client = lastfm();
    if (!_services.settings->settings()->sessionLastfm()) {
        if (!_services.lastfm.hasApiAccount()) {
            // Last.fm's page would only refuse a key it never gave out: say why here instead.
            log("Last.fm authorisation not started: this build has no Last.fm API key");
            showNotice(
                _lastfmPreferencesView.get(), _outlets.lastfmNotice,
                tr("This build has no Last.fm API key — see the README, or try “make demo”."));
            return;
        }
        // There is nothing to redraw yet: the session is stored only once the listener has agreed
        // in the browser, and the application controller refreshes the pane then.
        client.authorize();
        return;
    }
    // Unlike the VK sign-out, this goes through the window's own client and not the delegate.
    client.unAuthorize();
    updateProfileLastfm();
}

void Preferences::visitProfileVk(QObject*) {
    log("VisitVk");
    const std::int64_t id = _services.settings->settings()->user_id();
    // An id of 0 stands for no account and opens the site's base page; an id of 5 opens "id5"
    // under it.
    _services.browser->openURL(
        pageUnder(_services.vk.webSite, id != 0 ? "id" + std::to_string(id) : std::string()));
}

void Preferences::visitProfileLastfm(QObject*) {
    log("VisitProfileLastfm");
    // The name as the settings keep it, not as the button shows it: a title is for reading, and
    // a translation or the desktop's shortcut marks may change it. It came from Last.fm's server:
    // it goes into the address as one encoded path piece.
    const std::string name = _services.settings->settings()->nameLastfm().value_or(std::string());
    // With no stored name the base page opens; the name "abc" opens "user/abc" under it.
    _services.browser->openURL(pageUnder(
        _services.lastfm.webSite, name.empty() ? std::string() : "user/" + percentEncoded(name)));
}

}  // namespace quorvi
