#pragma once

#include <QAbstractButton>
#include <QPen>
#include <initializer_list>

class QFocusEvent;
class QPainter;

namespace quorvi {

// The drawn controls take the keyboard focus from the listener (Tab, a click on nothing else),
// never from the window system: on activation the toolkit hands it to the first control that takes
// Tab, and a focused control would keep the keys the playlist walks with. A control the focus left
// only because the window went to the back takes it again when the window comes back.
class ActivationFocus {
public:
    // Called from focusInEvent: true when the control is to give the focus up at once.
    bool refuses(const QFocusEvent& event) const;
    // Called from focusOutEvent.
    void lost(const QFocusEvent& event);

private:
    bool _heldWhenDeactivated = false;
};

// A push button whose whole look is drawn in code. It never takes the keyboard focus on a click
// (the search field keeps it, so the arrow keys still walk the playlist); the window's own
// controls take it by Tab, show it with a mark, and are pressed with Space or Return. "Pressed" is
// Qt's button-down state while the mouse is held on it.
class DrawnButton : public QAbstractButton {
    Q_OBJECT
public:
    QSize sizeHint() const override { return _naturalSize; }
    // Clicks the button from code, as a press and release would: its action is sent.
    void performClick() { click(); }

    // The window the button opens (the volume's popover), which a screen reader finds under the
    // button: the toolkit lists no popup windows of its own. Not owned.
    QWidget* popup() const { return _popup; }
    void setPopup(QWidget* popup) { _popup = popup; }

protected:
    DrawnButton(QSize naturalSize, const QString& accessibleName, QWidget* parent);
    // The look the subclass paints, then the focus mark over it.
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool isPressed() const { return isDown(); }
    // What the platform draws over a drawn fill: the button's image, else its title, centred.
    void drawTitleOrImage(QPainter& painter, const QColor& textColor) const;

private:
    QSize _naturalSize;
    QWidget* _popup = nullptr;
    ActivationFocus _activationFocus;
};

// Small drawing helpers shared by the drawn controls.
namespace draw {

// An antialiased painter state for glyphs: no brush, no pen.
void prepare(QPainter& painter);
QPen pen(const QColor& color, double width, Qt::PenCapStyle cap);
// Fills the closed polygon through the points in the colour, without a stroke.
void fillPolygon(QPainter& painter, std::initializer_list<QPointF> points, const QColor& color);
void strokeLine(QPainter& painter, QPointF from, QPointF to, const QPen& pen);
// The keyboard focus's mark on a drawn control: a thin accent ring just inside its bounds.
void focusMark(QWidget& control);

}  // namespace draw
}  // namespace quorvi
