#include "controls/DrawnButton.h"

#include <QPainter>
#include <QPolygonF>

namespace quorvi {

DrawnButton::DrawnButton(QSize naturalSize, const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), _naturalSize(naturalSize) {
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(accessibleName);
    resize(naturalSize);
}

void DrawnButton::drawTitleOrImage(QPainter& painter, const QColor& textColor) const {
    if (!icon().isNull()) {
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

}  // namespace draw
}  // namespace quorvi
