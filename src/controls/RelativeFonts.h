#pragma once

#include <functional>

class QWidget;

namespace quorvi {

// The interface files give their texts point sizes for a desktop font of this size: Qt's own
// default (9 pt) on a desktop that names no font of its own, as under the tests and the demo. At
// that size every text keeps the size its file gives it.
inline constexpr double kReferencePointSize = 9.0;

// A text designed at `designed` points, shown with the desktop font at `desktop` points: it keeps
// its ratio to the desktop font (10 pt stays 10 at 9, becomes 12.2 at 11).
double relativePointSize(double designed, double desktop);

// A frame designed `designed` pixels long (tall or wide) that must hold something `needed` pixels
// long: its own length while that fits, else just enough. Frames never shrink below their design,
// so at the default font nothing moves.
int lengthToHold(int designed, int needed);

// Makes the view's fixed text sizes (set in its interface file) relative to the application font,
// now and whenever that font changes; then calls `refit`, if given, so the view can grow its
// frames for the new text. Safe to call once per view made from an interface file.
void followApplicationFont(QWidget* view, std::function<void()> refit = {});

}  // namespace quorvi
