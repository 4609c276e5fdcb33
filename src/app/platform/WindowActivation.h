#pragma once

#include <string>

class QWidget;

namespace quorvi {

// Brings the window to the front and asks for the keyboard focus. Window managers refuse to raise
// a window for a program the listener did not just start; the token of the start that asked for
// it (XDG_ACTIVATION_TOKEN on Wayland, DESKTOP_STARTUP_ID on X11) shows that they did.
void bringToFront(QWidget* window, const std::string& activationToken);

// Asks the window manager to show the window on every desktop (on) or on the current one only.
// False where the window system offers no such request (Wayland lets a client place nothing).
bool showOnAllDesktops(QWidget* window, bool on);

// The user time an X11 startup id carries ("…_TIME<number>"), 0 when it has none.
unsigned long startupTimeOf(const std::string& startupId);

}  // namespace quorvi
