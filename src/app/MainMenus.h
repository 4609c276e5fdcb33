#pragma once

#include <QList>

class QAction;
class QMenu;
class QWidget;

namespace quorvi {

// The player's menus. The controller finds their items by the tags in controls/Tags.h
// (Tag::ControlsMenu, EditMenu, WindowMenu, ViewMenu; Tag::PlayerMenu in statusMenu and dockMenu)
// and connects them by their "action" names. Items are never enabled automatically: the controller
// enables them.
// With no global menu bar on Linux, appMenu gathers everything for the window's context menu.
struct MainMenus {
    QMenu* controlsMenu = nullptr;
    QMenu* viewMenu = nullptr;
    QMenu* editMenu = nullptr;
    QMenu* windowMenu = nullptr;
    QMenu* statusMenu = nullptr;  // the tray item's menu
    QMenu* dockMenu = nullptr;    // kept so its tags work; Linux has no dock menu to show it in
    QMenu* appMenu = nullptr;
    QAction* quitItem = nullptr;

    // Items with keyboard shortcuts: the window holds them so the shortcuts work while the
    // menus are closed.
    QList<QAction*> shortcutItems() const;
};

// Builds the menus as children of the owner.
MainMenus makeMainMenus(QWidget* owner);

}  // namespace quorvi
