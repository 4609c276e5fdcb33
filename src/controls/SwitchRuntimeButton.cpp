/*
 * Paints a button as just its centred title in one fixed grey, with no fill or frame; the paint
 * event supplies the current size, text and font.
 */
#include "controls/SwitchRuntimeButton.h"

#include <QPainter>

#include "controls/Palette.h"

namespace quorvi {

SwitchRuntimeButton::SwitchRuntimeButton(QWidget* parent)
    : DrawnButton({40, 17}, tr("Elapsed or remaining time"), parent) {}

void SwitchRuntimeButton::draw(QPainter& painter, QSizeF size, const QString& title,
                               const QFont& font) {
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Set here because the painter may come from another caller with a different font.
    painter.setFont(font);
    painter.setPen(palette::kTimeGrey);
    painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, title);
}

void SwitchRuntimeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size(), text(), font());
}

}  // namespace quorvi
