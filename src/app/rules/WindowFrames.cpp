/*
 * Computes the window's frame for each size and picks the size a menu tag or the playlist button
 * asks for, from its arguments alone.
 */
#include "app/rules/WindowFrames.h"

#include <algorithm>

namespace quorvi {
namespace {

// Moved inside the area along one axis; longer than the area, it starts where the area does.
double within(double start, double length, double areaStart, double areaLength) {
    // In an area from 0 to 1000, a length of 250 at 900 moves to 750; a length of 1200 gives -200,
    // which the outer max raises to 0.
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

}  // namespace

double stripHeight(bool searchShown, double grown) {
    return kStripHeight + grown + (searchShown ? kSearchPanelHeight : 0.0);
}

std::optional<WindowSize> windowSizeOfTag(int tag) {
    switch (tag) {
        case 1:
            return WindowSize::full;
        case 2:
            return WindowSize::strip;
        case 3:
            return WindowSize::screen;
        default:
            return std::nullopt;
    }
}

WindowSize toggledWindowSize(double width, double height, bool searchShown, double grown) {
    // An exact comparison: a window even slightly off the strip's size goes to the strip first.
    return width == kStripWidth && height == stripHeight(searchShown, grown) ? WindowSize::full
                                                                             : WindowSize::strip;
}

Frame targetFrame(WindowSize size, const Frame& window, double fullWidth, double fullHeight,
                  bool searchShown, const Frame& screen, double grown) {
    if (size == WindowSize::screen) {
        return screen;
    }
    const double width = size == WindowSize::full ? fullWidth : kStripWidth;
    const double height = size == WindowSize::full ? fullHeight : stripHeight(searchShown, grown);
    // A window at x 100, 800 wide, has its right edge at 900, so the strip starts at 650.
    Frame frame{window.right() - width, window.y, width, height};
    if (screen.width > 0 && screen.height > 0) {
        frame.x = within(frame.x, width, screen.x, screen.width);
        frame.y = within(frame.y, height, screen.y, screen.height);
    }
    return frame;
}

}  // namespace quorvi
