#pragma once

class QWidget;

namespace quorvi {

// Puts the view into the container, filling it, and keeps it filling the container as the
// container's size changes (the view follows its container's width and height).
void fitIntoContainer(QWidget* container, QWidget* view);

// Takes a fitted view out of sight: hidden, no longer following its container. The container
// keeps owning it, so it can be fitted again.
void removeFromContainer(QWidget* view);

}  // namespace quorvi
