/*
 * Paints the panel's glyphs from proportions of the size passed in. A paintEvent only gathers the
 * widget's current state and hands it to a static draw, which needs no widget and can paint the
 * same glyph through another painter. Draw functions work from the painter's origin and leave its
 * pen, brush and antialiasing changed.
 */
#include "controls/PanelButtons.h"

#include <QPainter>
#include <QPainterPath>

#include "controls/Palette.h"

namespace quorvi {
namespace {

QColor glyphColor(bool pressed) {
    return pressed ? palette::kGlyphPressedGrey : palette::kGlyphGrey;
}

}  // namespace

ShowSearchButton::ShowSearchButton(QWidget* parent)
    : ToggleButton({20, 20}, tr("Search"), parent) {}

void ShowSearchButton::draw(QPainter& painter, QSizeF size, bool flag, bool pressed) {
    // At 20 x 20 both are 16: the ring spans 2.1 to 11.7, and the handle runs from 10.65, just
    // outside the ring's lower right, to 13.9.
    const double A = size.width() - 4;
    const double B = size.height() - 4;
    const QPen pen = draw::pen(colorFor(flag, pressed), 2.1, Qt::RoundCap);
    draw::prepare(painter);
    // Set after prepare, which clears the pen; the ellipse has no helper that sets one for it.
    painter.setPen(pen);
    painter.drawEllipse(QRectF(2.1, 2.1, 0.6 * A, 0.6 * B));
    draw::strokeLine(painter, {0.6 * A + 1.05, 0.6 * B + 1.05}, {A - 2.1, B - 2.1}, pen);
}

void ShowSearchButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size(), flag(), isPressed());
}

ShowPlaylistButton::ShowPlaylistButton(QWidget* parent)
    : DrawnButton({20, 20}, tr("Show playlist"), parent) {}

void ShowPlaylistButton::draw(QPainter& painter, QSizeF size, bool pressed) {
    const double W = size.width() - 2;
    const double H = size.height() - 2;
    const QPen pen = draw::pen(glyphColor(pressed), 3.0, Qt::RoundCap);
    draw::prepare(painter);
    // At 20 x 20 the bars lie at y 4, 9 and 14. Being 3 thick, they leave gaps of 2.
    for (double y : {4.0, H / 2, H - 4}) {
        draw::strokeLine(painter, {5, y}, {W - 5, y}, pen);
    }
}

void ShowPlaylistButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size(), isPressed());
}

ShowVolumeButton::ShowVolumeButton(QWidget* parent) : DrawnButton({20, 20}, tr("Volume"), parent) {}

void ShowVolumeButton::draw(QPainter& painter, QSizeF size, bool pressed) {
    const double w = size.width();
    const double h = size.height();
    const QColor color = glyphColor(pressed);
    draw::prepare(painter);
    // At 20 x 20 the box spans x 2 to 5 and the cone widens from there to x 10, between y 2.8 and
    // 17.2.
    draw::fillPolygon(painter,
                      {{0.1 * w, 0.39 * h},
                       {0.1 * w, 0.61 * h},
                       {0.25 * w, 0.61 * h},
                       {0.5 * w, 0.86 * h},
                       {0.5 * w, 0.14 * h},
                       {0.25 * w, 0.39 * h}},
                      color);

    // Two 60-degree arcs around angle 0, to the right of the speaker.
    painter.setPen(draw::pen(color, 1.0, Qt::FlatCap));
    // The centre lies inside the speaker, at (3.3, 10) for 20 x 20, so radii of 15 and 10 bring
    // the arcs to x 18.3 and 13.3, clear of the cone's edge at 10.
    const QPointF centre(w / 6, h / 2);
    for (double radius : {0.75 * w, 0.5 * w}) {
        const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        QPainterPath arc;
        // Without this move, arcTo would first draw a line from the path's start at (0, 0). The
        // sweep then runs clockwise from 30 to -30 degrees.
        arc.arcMoveTo(circle, 30);
        arc.arcTo(circle, 30, -60);
        painter.drawPath(arc);
    }
}

void ShowVolumeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size(), isPressed());
}

CloseButton::CloseButton(QWidget* parent) : DrawnButton({20, 20}, tr("Close"), parent) {}

void CloseButton::draw(QPainter& painter, QSizeF size, bool pressed) {
    const double W = size.width() - 2;
    const double H = size.height() - 2;
    const QPen pen = draw::pen(glyphColor(pressed), 2.1, Qt::RoundCap);
    draw::prepare(painter);
    // The inset of 1.05 is half the pen width, so the round caps stay inside the W x H area.
    draw::strokeLine(painter, {1.05, H - 1.05}, {W - 1.05, 1.05}, pen);
    draw::strokeLine(painter, {W - 1.05, H - 1.05}, {1.05, 1.05}, pen);
}

void CloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size(), isPressed());
}

}  // namespace quorvi
