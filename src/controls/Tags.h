#pragma once

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace quorvi {

// The controller finds controls and menu items by a number the interface files give them: an
// int property "tag". It is looked up at every use, never cached, so a rebuilt view is found too.
inline constexpr const char* kTagProperty = "tag";

// The object's tag, 0 when it has none.
int tagOf(const QObject* object);
void setTag(QObject* object, int tag);

// The nearest widget with the tag: the root itself, else its descendants depth-first. Null when
// none has it.
QWidget* viewWithTag(QWidget* root, int tag);

// The menu's item with the tag, null when none has it.
QAction* itemWithTag(const QMenu* menu, int tag);

}  // namespace quorvi
