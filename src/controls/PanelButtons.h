#pragma once

#include "controls/DrawnButton.h"
#include "controls/ToggleButtons.h"

namespace quorvi {

// The panel buttons draw a small grey glyph (glyph grey, a darker grey while pressed) in a W x H
// area at the origin, W = w - 2 and H = h - 2.

// Opens and closes the search panel; a magnifier. It is a toggle (its flag is true while the
// panel is open) with the toggles' colours: their off greys are the glyph greys.
class ShowSearchButton : public ToggleButton {
    Q_OBJECT
public:
    explicit ShowSearchButton(QWidget* parent = nullptr);
    static void draw(QPainter& painter, QSizeF size, bool flag, bool pressed);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Shows or hides the playlist: three bars.
class ShowPlaylistButton : public DrawnButton {
    Q_OBJECT
public:
    explicit ShowPlaylistButton(QWidget* parent = nullptr);
    static void draw(QPainter& painter, QSizeF size, bool pressed);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Opens the volume popover: a loudspeaker with two sound arcs, drawn from the bounds.
class ShowVolumeButton : public DrawnButton {
    Q_OBJECT
public:
    explicit ShowVolumeButton(QWidget* parent = nullptr);
    static void draw(QPainter& painter, QSizeF size, bool pressed);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Closes the main window: a cross.
class CloseButton : public DrawnButton {
    Q_OBJECT
public:
    explicit CloseButton(QWidget* parent = nullptr);
    static void draw(QPainter& painter, QSizeF size, bool pressed);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvi
