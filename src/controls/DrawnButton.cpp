/*
 * Supplies what the drawn buttons share: focus handling, the Return key, title or image drawing
 * and small painting helpers. Focus events pass through ActivationFocus, which remembers on
 * focus-out whether the window's deactivation took the focus and uses that on the next focus-in.
 * Painting runs the subclass's paintEvent first and lays the focus ring over the result.
 */
#include "controls/DrawnButton.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygonF>

#include "controls/Palette.h"

namespace quorvi {

DrawnButton::DrawnButton(QSize naturalSize, const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), _naturalSize(naturalSize) {
    // A button that should be reachable by Tab needs its focus policy changed after construction.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(accessibleName);
    resize(naturalSize);
}

bool ActivationFocus::refuses(const QFocusEvent& event) const {
    // Other reasons, such as Tab, are accepted. The flag starts false, so the focus handed out at
    // the window's first activation is refused.
    return event.reason() == Qt::ActiveWindowFocusReason && !_heldWhenDeactivated;
}

void ActivationFocus::lost(const QFocusEvent& event) {
    // Overwritten at each loss: leaving by Tab clears the memory, and a later activation is then
    // refused.
    _heldWhenDeactivated = event.reason() == Qt::ActiveWindowFocusReason;
}

void DrawnButton::focusInEvent(QFocusEvent* event) {
    if (_activationFocus.refuses(*event)) {
        // This causes a focus-out with a different reason, which passes through lost() and leaves
        // the flag false.
        clearFocus();
        return;
    }
    QAbstractButton::focusInEvent(event);
}

void DrawnButton::focusOutEvent(QFocusEvent* event) {
    _activationFocus.lost(*event);
    QAbstractButton::focusOutEvent(event);
}

bool DrawnButton::event(QEvent* event) {
    // The base call must come first: it runs the subclass's paintEvent, whose painter has to be
    // finished before focusMark opens another on the same widget.
    const bool handled = QAbstractButton::event(event);
    if (event->type() == QEvent::Paint && hasFocus()) {
        draw::focusMark(*this);
    }
    return handled;
}

// Space is the toolkit's; Return presses a focused button too.
void DrawnButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        // Unlike click(), this holds the button down briefly, so the pressed look is seen.
        animateClick();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void DrawnButton::drawTitleOrImage(QPainter& painter, const QColor& textColor) const {
    if (!icon().isNull()) {
        // The icon may shrink to fit but is not enlarged: a 16 x 16 icon on a 50 x 50 button
        // starts at (17, 17).
        const QSize size = iconSize().boundedTo(this->size());
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2),
                           size);
        icon().paint(&painter, target, Qt::AlignCenter, QIcon::Normal);
        return;
    }
    if (!text().isEmpty()) {
        painter.save();
        painter.setFont(font());
        painter.setPen(textColor);
        painter.drawText(rect(), Qt::AlignCenter, text());
        painter.restore();
    }
}

namespace draw {

// Saves nothing and clears the pen and brush, so callers set their own afterwards.
void prepare(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
}

QPen pen(const QColor& color, double width, Qt::PenCapStyle cap) {
    QPen p(color, width, Qt::SolidLine, cap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

void fillPolygon(QPainter& painter, std::initializer_list<QPointF> points, const QColor& color) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(QPolygonF(QList<QPointF>(points)));
    painter.restore();
}

void strokeLine(QPainter& painter, QPointF from, QPointF to, const QPen& pen) {
    painter.save();
    painter.setPen(pen);
    painter.drawLine(from, to);
    painter.restore();
}

void focusMark(QWidget& control) {
    QPainter painter(&control);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette::kFocusMark, 1.5));
    painter.setBrush(Qt::NoBrush);
    // Inset by 1, the 1.5-wide stroke reaches to 0.25 from the edge and is not clipped.
    painter.drawRoundedRect(QRectF(control.rect()).adjusted(1, 1, -1, -1), 3, 3);
}

}  // namespace draw
}  // namespace quorvi
