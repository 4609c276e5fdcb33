#pragma once

namespace quorvi {

// A key press as the key routing sees it.
struct KeyPress {
    // Page stands for Page Up and Page Down; menu for the Menu key and Shift+F10; tab for Tab and
    // Shift+Tab.
    enum class Key { returnKey, down, up, page, space, tab, menu, other };
    Key key = Key::other;
    bool command = false;       // the Command modifier (Ctrl off macOS): meant for the menus
    bool textHasFocus = false;  // a text editor (the search field) has the keyboard focus
    bool rowSelected = false;   // the playlist table has a selected row
    bool menuOpen = false;      // a menu is open: its keys are its own
    // The control with the keyboard focus uses this key itself: a button its Space and Return, a
    // slider its arrows and Page keys.
    bool focusTakesKey = false;
};

// Where a key press goes: on to the focused widget, to the playlist table, to both, a click of the
// selected row's play button, play or pause, or the main menu.
enum class KeyRoute {
    letThrough,
    toTable,
    toTableAndLetThrough,
    playSelectedRow,
    playPause,
    openMainMenu
};

// The table walks with the arrow, Page, Home and End keys and Return plays its selected row even
// while the search field has the focus; a focused control keeps the keys it uses, and Tab moves
// between the controls; Space plays or pauses where nothing else takes it; anything held with
// Command goes to the menus; the Menu key and Shift+F10 open the main menu.
KeyRoute routeKey(const KeyPress& press);

}  // namespace quorvi
