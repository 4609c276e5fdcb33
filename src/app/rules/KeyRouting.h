#pragma once

namespace quorvi {

// A key press as the key routing sees it.
struct KeyPress {
    enum class Key { returnKey, down, up, other };
    Key key = Key::other;
    bool command = false;       // the Command modifier (Ctrl off macOS): meant for the menus
    bool textHasFocus = false;  // a text editor (the search field) has the keyboard focus
    bool rowSelected = false;   // the playlist table has a selected row
    bool menuOpen = false;      // a menu is open: its keys are its own
};

// Where a key press goes: on to the focused widget, to the playlist table, to both, or a click of
// the selected row's play button.
enum class KeyRoute { letThrough, toTable, toTableAndLetThrough, playSelectedRow };

// The table walks with the arrow keys and Return plays its selected row even while the search
// field has the focus; anything held with Command goes to the menus.
KeyRoute routeKey(const KeyPress& press);

}  // namespace quorvi
