#pragma once

#include "controls/DrawnButton.h"

namespace quorvi {

// The three circular transport buttons: a one-point ring with a glyph, idle grey, accent blue
// while pressed. Each glyph lies in a W x H area at the origin, W = w - 2 and H = h - 2.

class RewindButton : public DrawnButton {
    Q_OBJECT
public:
    explicit RewindButton(QWidget* parent = nullptr);
    static void draw(QPainter& painter, QSizeF size, bool pressed);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class PlayButton : public DrawnButton {
    Q_OBJECT
public:
    explicit PlayButton(QWidget* parent = nullptr);

    // True while a track plays: the button shows the pause glyph.
    bool pause() const { return _pause; }
    void setPauseState(bool pause);

    static void draw(QPainter& painter, QSizeF size, bool pressed, bool pause);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _pause = false;
};

class FfwdButton : public DrawnButton {
    Q_OBJECT
public:
    explicit FfwdButton(QWidget* parent = nullptr);
    static void draw(QPainter& painter, QSizeF size, bool pressed);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvi
