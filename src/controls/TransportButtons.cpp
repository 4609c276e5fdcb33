/*
 * Paints the round previous, play and next buttons. Each paintEvent hands its size and pressed
 * state to a draw function, which calls drawRing first. That prepares the painter, strokes the
 * circle and returns the colour for the glyph, so both change colour together.
 */
#include "controls/TransportButtons.h"

#include <QPainter>

#include "base/Log.h"
#include "controls/Palette.h"

namespace quorvi {
namespace {

// The shared ring; answers the colour the glyph is drawn in.
QColor drawRing(QPainter& painter, QSizeF size, bool pressed) {
    // The draw functions take off the same 2 pixels; ring and glyph share a centre only while
    // these agree.
    const double W = size.width() - 2;
    const double H = size.height() - 2;
    const QColor color = pressed ? palette::kAccentBlue : palette::kIdleGrey;
    draw::prepare(painter);
    painter.setPen(draw::pen(color, 1.0, Qt::FlatCap));
    // Inset by half the pen's width, so the stroke stays within 0 to W: at size 30, W is 28 and
    // the outline runs from 0.5 to 27.5.
    painter.drawEllipse(QRectF(0.5, 0.5, W - 1, H - 1));
    return color;
}

}  // namespace

RewindButton::RewindButton(QWidget* parent) : DrawnButton({30, 30}, tr("Previous track"), parent) {}

void RewindButton::draw(QPainter& painter, QSizeF size, bool pressed) {
    const double W = size.width() - 2;
    const double H = size.height() - 2;
    const QColor color = drawRing(painter, size, pressed);
    // At size 30 the triangles point left, with tips at (14, 14) and (10, 14). The insets are
    // fixed, so at a height of 24 they collapse to lines.
    draw::fillPolygon(painter, {{W - 10, H - 11}, {W - 10, 11}, {W / 2, H / 2}}, color);
    draw::fillPolygon(painter, {{W / 2, 11}, {W / 2, H - 11}, {10, H / 2}}, color);
}

void RewindButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size(), isPressed());
}

PlayButton::PlayButton(QWidget* parent) : DrawnButton({36, 36}, tr("Play"), parent) {}

void PlayButton::setPauseState(bool pause) {
    _pause = pause;
    // The name follows the glyph, so a screen reader hears the action shown.
    setAccessibleName(pause ? tr("Pause") : tr("Play"));
    update();
}

void PlayButton::draw(QPainter& painter, QSizeF size, bool pressed, bool pause) {
    const double W = size.width() - 2;
    const double H = size.height() - 2;
    const QColor color = drawRing(painter, size, pressed);
    if (pause) {
        const QPen line = draw::pen(color, 1.0, Qt::FlatCap);
        draw::strokeLine(painter, {W / 2 - 2, 10}, {W / 2 - 2, H - 10}, line);
        draw::strokeLine(painter, {W / 2 + 2, 10}, {W / 2 + 2, H - 10}, line);
    } else {
        draw::fillPolygon(painter, {{10, 10}, {10, H - 10}, {W - 100.0 / 11.0, H / 2}}, color);
    }
}

void PlayButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size(), isPressed(), _pause);
}

FfwdButton::FfwdButton(QWidget* parent) : DrawnButton({30, 30}, tr("Next track"), parent) {
    // Reachable with Tab, like the platform button it stands for; a click still takes no focus.
    setFocusPolicy(Qt::TabFocus);
    log("Init ffwd");
}

void FfwdButton::draw(QPainter& painter, QSizeF size, bool pressed) {
    const double W = size.width() - 2;
    const double H = size.height() - 2;
    const QColor color = drawRing(painter, size, pressed);
    // RewindButton's glyph mirrored: at size 30 the tips are at (14, 14) and (18, 14).
    draw::fillPolygon(painter, {{10, 11}, {10, H - 11}, {W / 2, H / 2}}, color);
    draw::fillPolygon(painter, {{W / 2, H - 11}, {W / 2, 11}, {W - 10, H / 2}}, color);
}

void FfwdButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size(), isPressed());
}

}  // namespace quorvi
