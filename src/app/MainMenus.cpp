/*
 * Builds the player's menus from short tables of rows and hands them back as one struct of
 * pointers. Each row passes through makeMenu(), which turns it into an action that carries its
 * behaviour as data: an action name, an optional tag and an optional shortcut. Nothing is
 * connected to behaviour here; MainWindow connects the quit item itself and takes the result of
 * shortcutItems() as its own actions. The application menu nests four of the others, so they have
 * to exist before it is filled.
 */
#include "app/MainMenus.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>

#include "controls/ActionWiring.h"
#include "controls/Tags.h"

namespace quorvi {
namespace {

// The menus' texts are marked for translation where they are listed, and translated as the menus
// are made.
QString translated(const char* text) {
    // The context has to match the one in the QT_TRANSLATE_NOOP marks below; under another context
    // the lookup finds nothing and the English text is shown.
    return QCoreApplication::translate("MainMenus", text);
}

// Rows are filled by position, so the order of the fields matters: {"Next", "next"} leaves the tag
// 0, the shortcut empty and the item not checkable.
struct Item {
    const char* title;   // untranslated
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
        // Only the action decides what is a separator, and its first character is read, so it must
        // never be null.
        if (!*i.action) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(translated(i.title));
        // "play" gives "playItem". The name is not unique: the same action in two menus, or in
        // three rows of one menu, repeats it.
        item->setObjectName(QString::fromLatin1(i.action) + QStringLiteral("Item"));
        item->setProperty(kActionProperty, QString::fromLatin1(i.action));
        // 0 stands for no tag, so such a row gets none set.
        if (i.tag) {
            setTag(item, i.tag);
        }
        item->setShortcut(i.shortcut);
        item->setCheckable(i.checkable);
    }
    return menu;
}

// Its other fields are never read, as makeMenu() moves on to the next row first.
const Item kSeparator{"", ""};

}  // namespace

// The owner is the parent of each menu, so the returned pointers are good only as long as it
// lives.
MainMenus makeMainMenus(QWidget* owner) {
    const auto ctrl = Qt::CTRL;
    MainMenus m;
    m.controlsMenu = makeMenu(
        owner, QStringLiteral("controlsMenu"),
        translated(QT_TRANSLATE_NOOP("MainMenus", "Controls")),
        {{QT_TRANSLATE_NOOP("MainMenus", "Play"), "play", Tag::ControlsMenu::playPause,
          ctrl | Qt::Key_Space},
         {QT_TRANSLATE_NOOP("MainMenus", "Next"), "next", 0, ctrl | Qt::Key_Right},
         {QT_TRANSLATE_NOOP("MainMenus", "Previous"), "previous", 0, ctrl | Qt::Key_Left},
         kSeparator,
         {QT_TRANSLATE_NOOP("MainMenus", "Increase Volume"), "increaseVolume", 0,
          ctrl | Qt::Key_Up},
         {QT_TRANSLATE_NOOP("MainMenus", "Decrease Volume"), "decreaseVolume", 0,
          ctrl | Qt::Key_Down},
         {QT_TRANSLATE_NOOP("MainMenus", "Mute"), "mute", 0, ctrl | Qt::ALT | Qt::Key_Down},
         kSeparator,
         {QT_TRANSLATE_NOOP("MainMenus", "Shuffle"), "shuffle", Tag::ControlsMenu::shuffle,
          ctrl | Qt::Key_U, true},
         {QT_TRANSLATE_NOOP("MainMenus", "Repeat"), "repeat", Tag::ControlsMenu::repeat,
          ctrl | Qt::Key_R, true},
         kSeparator,
         {QT_TRANSLATE_NOOP("MainMenus", "Go to Current Track"), "gotoCurrentTrack", 0,
          ctrl | Qt::Key_L},
         {QT_TRANSLATE_NOOP("MainMenus", "Elapsed or Remaining Time"), "switchRuntime", 0,
          ctrl | Qt::Key_T}});
    // All three rows send the same action; only the tag tells which size was chosen.
    m.viewMenu = makeMenu(owner, QStringLiteral("viewMenu"),
                          translated(QT_TRANSLATE_NOOP("MainMenus", "View")),
                          {{QT_TRANSLATE_NOOP("MainMenus", "Full Size"), "showPlaylist",
                            Tag::ViewMenu::fullSize, ctrl | Qt::Key_1},
                           {QT_TRANSLATE_NOOP("MainMenus", "Player Strip"), "showPlaylist",
                            Tag::ViewMenu::playerStrip, ctrl | Qt::Key_2},
                           {QT_TRANSLATE_NOOP("MainMenus", "Fill Screen"), "showPlaylist",
                            Tag::ViewMenu::fillScreen, ctrl | Qt::Key_3}});
    m.editMenu = makeMenu(owner, QStringLiteral("editMenu"),
                          translated(QT_TRANSLATE_NOOP("MainMenus", "Edit")),
                          {{QT_TRANSLATE_NOOP("MainMenus", "Add to My Music"), "addTrack",
                            Tag::EditMenu::addTrack, ctrl | Qt::Key_D},
                           {QT_TRANSLATE_NOOP("MainMenus", "Remove from My Music"), "removeTrack",
                            Tag::EditMenu::removeTrack, ctrl | Qt::Key_Backspace},
                           kSeparator,
                           {QT_TRANSLATE_NOOP("MainMenus", "Find"), "showSearch",
                            Tag::EditMenu::find, ctrl | Qt::Key_F}});
    m.windowMenu = makeMenu(
        owner, QStringLiteral("windowMenu"), translated(QT_TRANSLATE_NOOP("MainMenus", "Window")),
        {{QT_TRANSLATE_NOOP("MainMenus", "Minimize"), "minimize", 0, ctrl | Qt::Key_M},
         {QT_TRANSLATE_NOOP("MainMenus", "Close"), "close", 0, ctrl | Qt::Key_W},
         kSeparator,
         {QT_TRANSLATE_NOOP("MainMenus", "Always on Top"), "alwaysOnTop",
          Tag::WindowMenu::alwaysOnTop, ctrl | Qt::SHIFT | Qt::Key_T, true}});
    // Play, Next and Previous are separate actions from those in controlsMenu and go without
    // shortcuts; shortcutItems() does not look in this menu.
    m.statusMenu =
        makeMenu(owner, QStringLiteral("statusMenu"), QStringLiteral("Quorvi"),
                 {{QT_TRANSLATE_NOOP("MainMenus", "Play"), "play", Tag::PlayerMenu::playPause},
                  {QT_TRANSLATE_NOOP("MainMenus", "Next"), "next"},
                  {QT_TRANSLATE_NOOP("MainMenus", "Previous"), "previous"},
                  kSeparator,
                  {QT_TRANSLATE_NOOP("MainMenus", "Preferences…"), "preferences"}});
    m.dockMenu =
        makeMenu(owner, QStringLiteral("dockMenu"), QStringLiteral("Quorvi"),
                 {{QT_TRANSLATE_NOOP("MainMenus", "Play"), "play", Tag::PlayerMenu::playPause},
                  {QT_TRANSLATE_NOOP("MainMenus", "Next"), "next"},
                  {QT_TRANSLATE_NOOP("MainMenus", "Previous"), "previous"}});

    m.appMenu = makeMenu(
        owner, QStringLiteral("appMenu"), QStringLiteral("Quorvi"),
        {{QT_TRANSLATE_NOOP("MainMenus", "Preferences…"), "preferences", 0, ctrl | Qt::Key_Comma},
         {QT_TRANSLATE_NOOP("MainMenus", "Visit Website"), "visitWebsite"},
         {QT_TRANSLATE_NOOP("MainMenus", "Sign Out of VK"), "logout"}});
    m.appMenu->addSeparator();
    // Nesting does not change the parent: the four menus remain the owner's children and can still
    // be reached on their own.
    for (QMenu* menu : {m.controlsMenu, m.viewMenu, m.editMenu, m.windowMenu}) {
        m.appMenu->addMenu(menu);
    }
    m.appMenu->addSeparator();
    // Made without makeMenu(), so it has no action name; the window connects it through the
    // quitItem pointer.
    m.quitItem = m.appMenu->addAction(translated(QT_TRANSLATE_NOOP("MainMenus", "Quit Quorvi")));
    m.quitItem->setObjectName(QStringLiteral("quitItem"));
    m.quitItem->setShortcut(Qt::CTRL | Qt::Key_Q);
    // The same action is listed in a second menu, not copied; appMenu remains its parent.
    m.statusMenu->addAction(m.quitItem);
    return m;
}

// Submenus are not searched through appMenu, so each is named in the loop. With the rows above,
// appMenu gives 2 items (Preferences and Quit), controlsMenu 10 and the other three 3 each: 21 in
// all.
QList<QAction*> MainMenus::shortcutItems() const {
    QList<QAction*> items;
    for (QMenu* menu : {appMenu, controlsMenu, viewMenu, editMenu, windowMenu}) {
        for (QAction* item : menu->actions()) {
            // The entries that open submenus and the separators have no shortcut and drop out
            // here; the second test keeps an action listed in two menus from being returned twice.
            if (!item->shortcut().isEmpty() && !items.contains(item)) {
                items.append(item);
            }
        }
    }
    return items;
}

}  // namespace quorvi
