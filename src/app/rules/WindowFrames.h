#pragma once

#include <optional>

namespace quorvi {

// A window's frame in screen coordinates, y growing downward.
struct Frame {
    double x = 0, y = 0, width = 0, height = 0;
    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool operator==(const Frame&) const = default;
};

// The window's three sizes: the listener's full size, the small player strip, the whole screen.
enum class WindowSize { full, strip, screen };

inline constexpr double kStripWidth = 250.0;
inline constexpr double kStripHeight = 70.0;
inline constexpr double kSearchPanelHeight = 30.0;

// The strip's height: the search panel adds its own when shown, and `grown` is what its controls
// grew by to hold the text of a desktop font larger than the default (0 at the default).
double stripHeight(bool searchShown, double grown = 0.0);

// The size a View menu item asks for by its tag (1 full, 2 strip, 3 screen); none for another.
std::optional<WindowSize> windowSizeOfTag(int tag);

// The playlist button's choice: a window of exactly the strip's size goes back to full size,
// any other to the strip.
WindowSize toggledWindowSize(double width, double height, bool searchShown, double grown = 0.0);

// What the window's frame becomes. The full size and the strip keep the window's top-right
// corner where it is, then come back inside the screen's visible area as far as they fit: a
// window grown beside the screen's edge does not open partly out of reach. The screen size is the
// visible area itself.
Frame targetFrame(WindowSize size, const Frame& window, double fullWidth, double fullHeight,
                  bool searchShown, const Frame& screen, double grown = 0.0);

}  // namespace quorvi
