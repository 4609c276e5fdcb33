#include "app/MainMenus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "controls/ActionWiring.h"
#include "controls/Tags.h"

namespace quorvi {
namespace {

struct Item {
    const char* title;
    const char* action;  // the controller's action; empty for a separator
    int tag = 0;
    QKeySequence shortcut = {};
    bool checkable = false;
};

// Every shortcut holds Ctrl, so the key routing that sends plain keys and arrows to the playlist
// lets it through to the menus.
QMenu* makeMenu(QWidget* owner, const QString& name, const QString& title,
                std::initializer_list<Item> items) {
    auto* menu = new QMenu(title, owner);
    menu->setObjectName(name);
    for (const Item& i : items) {
        if (!*i.action) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(QMenu::tr(i.title));
        item->setObjectName(QString::fromLatin1(i.action) + QStringLiteral("Item"));
        item->setProperty(kActionProperty, QString::fromLatin1(i.action));
        if (i.tag) {
            setTag(item, i.tag);
        }
        item->setShortcut(i.shortcut);
        item->setCheckable(i.checkable);
    }
    return menu;
}

const Item kSeparator{"", ""};

}  // namespace

MainMenus makeMainMenus(QWidget* owner) {
    const auto ctrl = Qt::CTRL;
    MainMenus m;
    m.controlsMenu =
        makeMenu(owner, QStringLiteral("controlsMenu"), QMenu::tr("Controls"),
                 {{"Play", "play", Tag::ControlsMenu::playPause, ctrl | Qt::Key_Space},
                  {"Next", "next", 0, ctrl | Qt::Key_Right},
                  {"Previous", "previous", 0, ctrl | Qt::Key_Left},
                  kSeparator,
                  {"Increase Volume", "increaseVolume", 0, ctrl | Qt::Key_Up},
                  {"Decrease Volume", "decreaseVolume", 0, ctrl | Qt::Key_Down},
                  {"Mute", "mute", 0, ctrl | Qt::ALT | Qt::Key_Down},
                  kSeparator,
                  {"Shuffle", "shuffle", Tag::ControlsMenu::shuffle, ctrl | Qt::Key_U, true},
                  {"Repeat", "repeat", Tag::ControlsMenu::repeat, ctrl | Qt::Key_R, true},
                  kSeparator,
                  {"Go to Current Track", "gotoCurrentTrack", 0, ctrl | Qt::Key_L},
                  {"Elapsed or Remaining Time", "switchRuntime", 0, ctrl | Qt::Key_T}});
    m.viewMenu =
        makeMenu(owner, QStringLiteral("viewMenu"), QMenu::tr("View"),
                 {{"Full Size", "showPlaylist", Tag::ViewMenu::fullSize, ctrl | Qt::Key_1},
                  {"Player Strip", "showPlaylist", Tag::ViewMenu::playerStrip, ctrl | Qt::Key_2},
                  {"Fill Screen", "showPlaylist", Tag::ViewMenu::fillScreen, ctrl | Qt::Key_3}});
    m.editMenu =
        makeMenu(owner, QStringLiteral("editMenu"), QMenu::tr("Edit"),
                 {{"Add to My Music", "addTrack", Tag::EditMenu::addTrack, ctrl | Qt::Key_D},
                  {"Remove from My Music", "removeTrack", Tag::EditMenu::removeTrack,
                   ctrl | Qt::Key_Backspace},
                  kSeparator,
                  {"Find", "showSearch", Tag::EditMenu::find, ctrl | Qt::Key_F}});
    m.windowMenu = makeMenu(owner, QStringLiteral("windowMenu"), QMenu::tr("Window"),
                            {{"Minimize", "minimize", 0, ctrl | Qt::Key_M},
                             {"Close", "close", 0, ctrl | Qt::Key_W},
                             kSeparator,
                             {"Always on Top", "alwaysOnTop", Tag::WindowMenu::alwaysOnTop,
                              ctrl | Qt::SHIFT | Qt::Key_T, true}});
    m.statusMenu = makeMenu(owner, QStringLiteral("statusMenu"), QStringLiteral("Quorvi"),
                            {{"Play", "play", Tag::PlayerMenu::playPause},
                             {"Next", "next"},
                             {"Previous", "previous"},
                             kSeparator,
                             {"Preferences…", "preferences"}});
    m.dockMenu = makeMenu(
        owner, QStringLiteral("dockMenu"), QStringLiteral("Quorvi"),
        {{"Play", "play", Tag::PlayerMenu::playPause}, {"Next", "next"}, {"Previous", "previous"}});

    m.appMenu = makeMenu(owner, QStringLiteral("appMenu"), QStringLiteral("Quorvi"),
                         {{"Preferences…", "preferences", 0, ctrl | Qt::Key_Comma},
                          {"Visit Website", "visitWebsite"},
                          {"Sign Out of VK", "logout"}});
    m.appMenu->addSeparator();
    for (QMenu* menu : {m.controlsMenu, m.viewMenu, m.editMenu, m.windowMenu}) {
        m.appMenu->addMenu(menu);
    }
    m.appMenu->addSeparator();
    m.quitItem = m.appMenu->addAction(QMenu::tr("Quit Quorvi"));
    m.quitItem->setObjectName(QStringLiteral("quitItem"));
    m.quitItem->setShortcut(Qt::CTRL | Qt::Key_Q);
    m.statusMenu->addAction(m.quitItem);
    return m;
}

QList<QAction*> MainMenus::shortcutItems() const {
    QList<QAction*> items;
    for (QMenu* menu : {appMenu, controlsMenu, viewMenu, editMenu, windowMenu}) {
        for (QAction* item : menu->actions()) {
            if (!item->shortcut().isEmpty() && !items.contains(item)) {
                items.append(item);
            }
        }
    }
    return items;
}

}  // namespace quorvi
