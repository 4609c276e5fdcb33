#include "app/rules/KeyRouting.h"

namespace quorvi {

KeyRoute routeKey(const KeyPress& press) {
    using Key = KeyPress::Key;
    if (press.command || press.menuOpen) {
        return KeyRoute::letThrough;
    }
    if (press.key == Key::returnKey && press.rowSelected) {
        return KeyRoute::playSelectedRow;
    }
    if (!press.textHasFocus) {
        return KeyRoute::toTable;
    }
    if (press.key == Key::down || press.key == Key::up) {
        return KeyRoute::toTableAndLetThrough;
    }
    return KeyRoute::letThrough;
}

}  // namespace quorvi
