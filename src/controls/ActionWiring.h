#pragma once

class QObject;

namespace quorvi {

// The interface files say which of the controller's actions each control and menu item sends,
// with a string property "action" (as a menu item or button is connected to an action by name).
inline constexpr const char* kActionProperty = "action";

// Connects every object under the roots (and the roots) that names an action to the target's
// slot of that name taking the sender, `void play(QObject* sender)`: buttons when clicked, menu
// items when triggered, drawn sliders when the listener moves them, a line edit on Return and
// when it is cleared. A name with no such slot is logged and left unconnected. Answers the
// number of connections made.
int connectActions(QObject* root, QObject* target);

}  // namespace quorvi
