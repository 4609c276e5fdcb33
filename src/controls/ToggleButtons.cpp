#include "controls/ToggleButtons.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>

#include "controls/Palette.h"

namespace quorvi {

void ToggleButton::setFlag(bool flag) {
    const bool changed = flag != _flag;
    _flag = flag;
    setAccessibleDescription(flag ? tr("On") : tr("Off"));
    if (changed) {
        // A screen reader reads the toggle as checked or not.
        QAccessible::State checked;
        checked.checked = true;
        QAccessibleStateChangeEvent event(this, checked);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

QColor ToggleButton::colorFor(bool flag, bool pressed) {
    if (flag) {
        return pressed ? palette::kPressedBlue : palette::kAccentBlue;
    }
    return pressed ? palette::kOffPressedGrey : palette::kOffGrey;
}

RepeatButton::RepeatButton(QWidget* parent) : ToggleButton({20, 20}, tr("Repeat"), parent) {}

void RepeatButton::draw(QPainter& painter, QSizeF size, bool flag, bool pressed) {
    const double W = size.width() - 2;
    const double H = size.height() - 2;
    const QColor color = colorFor(flag, pressed);
    draw::prepare(painter);

    // From angle 0 towards increasing angles with y growing downward: clockwise on screen, which
    // Qt spells as a negative sweep. The arc ends at the top, (W/2, 3.55), where the arrow sits.
    const double r = H / 2 - 3.55;
    const QRectF circle(W / 2 - r, H / 2 - r, 2 * r, 2 * r);
    QPainterPath arc;
    arc.arcMoveTo(circle, 0);
    arc.arcTo(circle, 0, -270);
    painter.strokePath(arc, draw::pen(color, 2.1, Qt::RoundCap));

    draw::fillPolygon(painter, {{W / 2, 0}, {W / 2 + 6.25, 3.55}, {W / 2, 7.1}}, color);
}

void RepeatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size(), flag(), isPressed());
}

ShuffleButton::ShuffleButton(QWidget* parent) : ToggleButton({20, 20}, tr("Shuffle"), parent) {}

void ShuffleButton::draw(QPainter& painter, QSizeF size, bool flag, bool pressed) {
    const double W = size.width() - 2;
    const double H = size.height() - 2;
    const double E = W - 4.8;  // where the curves end and the arrowheads begin
    const double B = 5.1;      // one line
    const double T = H - 5.1;  // the other line
    const QColor color = colorFor(flag, pressed);
    draw::prepare(painter);

    draw::fillPolygon(painter, {{E, H - 8.4}, {W, H - 5.2}, {E, H - 2}}, color);
    draw::fillPolygon(painter, {{E, 8.4}, {W, 5.2}, {E, 2}}, color);

    const QPen line = draw::pen(color, 2.2, Qt::FlatCap);
    // The first curve leaves a gap where the second crosses it.
    QPainterPath first;
    first.moveTo(0, B);
    first.cubicTo(0.3 * E, B, 0.3 * E, B, 0.38 * E, 0.38 * H);
    first.moveTo(0.62 * E, 0.62 * H);
    first.cubicTo(0.7 * E, T, 0.7 * E, T, E, T);
    painter.strokePath(first, line);

    QPainterPath second;
    second.moveTo(0, T);
    second.cubicTo(0.3 * E, T, 0.3 * E, T, 0.5 * E, 0.5 * H);
    second.cubicTo(0.7 * E, B, 0.7 * E, B, E, B);
    painter.strokePath(second, line);
}

void ShuffleButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size(), flag(), isPressed());
}

}  // namespace quorvi
