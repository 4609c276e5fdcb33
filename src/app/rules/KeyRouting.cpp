/*
 * Turns a key press into its destination by a chain of early returns, so the order of the tests is
 * the priority between the rules.
 */
#include "app/rules/KeyRouting.h"

namespace quorvi {

KeyRoute routeKey(const KeyPress& press) {
    using Key = KeyPress::Key;
    if (press.menuOpen) {
        return KeyRoute::letThrough;
    }
    if (press.key == Key::menu) {
        return KeyRoute::openMainMenu;
    }
    if (press.command || press.key == Key::tab || press.focusTakesKey) {
        return KeyRoute::letThrough;
    }
    if (press.key == Key::returnKey && press.rowSelected) {
        return KeyRoute::playSelectedRow;
    }
    if (press.key == Key::space && !press.textHasFocus) {
        return KeyRoute::playPause;
    }
    // Return without a selected row falls through to here and, outside a text editor, goes to the
    // table.
    if (!press.textHasFocus || press.key == Key::page) {
        return KeyRoute::toTable;
    }
    if (press.key == Key::down || press.key == Key::up) {
        return KeyRoute::toTableAndLetThrough;
    }
    return KeyRoute::letThrough;
}

}  // namespace quorvi
