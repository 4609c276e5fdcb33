#pragma once

#include "controls/DrawnButton.h"

namespace quorvi {

// A button that shows whether a mode is on: accent blue when on, off grey when off, each with a
// darker shade while pressed.
class ToggleButton : public DrawnButton {
    Q_OBJECT
public:
    bool flag() const { return _flag; }
    void setFlag(bool flag);

    static QColor colorFor(bool flag, bool pressed);

protected:
    using DrawnButton::DrawnButton;

private:
    bool _flag = false;
};

// Repeat: three quarters of a circle with an arrowhead at its end.
class RepeatButton : public ToggleButton {
    Q_OBJECT
public:
    explicit RepeatButton(QWidget* parent = nullptr);
    static void draw(QPainter& painter, QSizeF size, bool flag, bool pressed);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Shuffle: two crossing S-shaped lines, each ending in an arrowhead at the right.
class ShuffleButton : public ToggleButton {
    Q_OBJECT
public:
    explicit ShuffleButton(QWidget* parent = nullptr);
    static void draw(QPainter& painter, QSizeF size, bool flag, bool pressed);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvi
