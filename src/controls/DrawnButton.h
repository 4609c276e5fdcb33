#pragma once

#include <QAbstractButton>
#include <QPen>
#include <initializer_list>

class QPainter;

namespace quorvi {

// A push button whose whole look is drawn in code. It never takes the keyboard focus on a click
// (the search field keeps it, so the arrow keys still walk the playlist), and "pressed" is Qt's
// button-down state while the mouse is held on it.
class DrawnButton : public QAbstractButton {
    Q_OBJECT
public:
    QSize sizeHint() const override { return _naturalSize; }
    // Clicks the button from code, as a press and release would: its action is sent.
    void performClick() { click(); }

protected:
    DrawnButton(QSize naturalSize, const QString& accessibleName, QWidget* parent);
    bool isPressed() const { return isDown(); }
    // What the platform draws over a drawn fill: the button's image, else its title, centred.
    void drawTitleOrImage(QPainter& painter, const QColor& textColor) const;

private:
    QSize _naturalSize;
};

// Small drawing helpers shared by the drawn controls.
namespace draw {

// An antialiased painter state for glyphs: no brush, no pen.
void prepare(QPainter& painter);
QPen pen(const QColor& color, double width, Qt::PenCapStyle cap);
// Fills the closed polygon through the points in the colour, without a stroke.
void fillPolygon(QPainter& painter, std::initializer_list<QPointF> points, const QColor& color);
void strokeLine(QPainter& painter, QPointF from, QPointF to, const QPen& pen);

}  // namespace draw
}  // namespace quorvi
