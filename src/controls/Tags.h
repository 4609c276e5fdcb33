#pragma once

#include <QString>

#include "base/Log.h"

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace quorvi {

// The controller finds controls and menu items by a number the interface files give them: an
// int property "tag". It is looked up at every use, never cached, so a rebuilt view is found too.
inline constexpr const char* kTagProperty = "tag";

// Every tag the interface files give, grouped by the container or menu that holds it.
namespace Tag {
// Controls1: the track information shown at rest.
namespace TrackInfo {
inline constexpr int title = 1;
inline constexpr int artist = 2;
}  // namespace TrackInfo
// Controls2: the transport controls.
namespace Transport {
inline constexpr int play = 3;
inline constexpr int showSearch = 6;
inline constexpr int repeat = 7;
inline constexpr int shuffle = 8;
}  // namespace Transport
// BottomControls1: the time row.
namespace TimeRow {
inline constexpr int timeButton = 1;
inline constexpr int runtimeSlider = 2;
}  // namespace TimeRow
// A playlist row's cell ("MainCell").
namespace Cell {
inline constexpr int play = 1;
inline constexpr int title = 2;
inline constexpr int artist = 3;
inline constexpr int duration = 4;
}  // namespace Cell
// A row view of search results ("SearchRow").
namespace SearchRow {
inline constexpr int add = 4;
}  // namespace SearchRow
// controlsMenu, statusMenu and dockMenu.
namespace PlayerMenu {
inline constexpr int playPause = 1;
}  // namespace PlayerMenu
namespace ControlsMenu {
inline constexpr int playPause = PlayerMenu::playPause;
inline constexpr int shuffle = 5;
inline constexpr int repeat = 6;
}  // namespace ControlsMenu
namespace EditMenu {
inline constexpr int addTrack = 1;
inline constexpr int removeTrack = 2;
inline constexpr int find = 3;
}  // namespace EditMenu
namespace WindowMenu {
inline constexpr int alwaysOnTop = 4;
}  // namespace WindowMenu
// The items that send showPlaylist: the three window sizes.
namespace ViewMenu {
inline constexpr int fullSize = 1;
inline constexpr int playerStrip = 2;
inline constexpr int fillScreen = 3;
}  // namespace ViewMenu
// The Preferences window's panes, and the toolbar items that show them.
namespace PreferencesPane {
inline constexpr int general = 1;
inline constexpr int vk = 2;
inline constexpr int lastfm = 3;
}  // namespace PreferencesPane
}  // namespace Tag

// The object's tag, 0 when it has none.
int tagOf(const QObject* object);
void setTag(QObject* object, int tag);

// The nearest widget with the tag: the root itself, else its descendants depth-first. Null when
// none has it.
QWidget* viewWithTag(QWidget* root, int tag);

// The menu's item with the tag, null when none has it.
QAction* itemWithTag(const QMenu* menu, int tag);

namespace detail {
void logMissingView(const QWidget* root, int tag, const char* kind);
}

// The view with the tag under the container, as the kind of control the controller drives. A
// missing view, or one of another kind, is logged and answers null, so callers skip it.
template <class View>
View* taggedView(QWidget* container, int tag) {
    QWidget* found = viewWithTag(container, tag);
    auto* view = qobject_cast<View*>(found);
    if (!view) {
        detail::logMissingView(container, tag, View::staticMetaObject.className());
    }
    return view;
}

// The menu's item with the tag; a missing one is logged and answers null.
QAction* taggedItem(const QMenu* menu, int tag);

}  // namespace quorvi
