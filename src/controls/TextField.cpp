/*
 * Paints one line of text, and a tinted square image, straight from the widgets' own fields.
 * Setters store the value and call update(), so the drawing waits for the next paint event and
 * several changes in a row can share it.
 */
#include "controls/TextField.h"

#include <QPainter>

#include "controls/Palette.h"
#include "controls/TemplateImage.h"

namespace quorvi {

TextField::TextField(QWidget* parent) : QWidget(parent), _color(palette::kTitleText) {
    // A tight row takes the padding above and below the line first, never the line itself.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void TextField::setStringValue(const QString& text) {
    // Unchanged text costs neither a repaint nor a new accessible name.
    if (text == _text) {
        return;
    }
    _text = text;
    setAccessibleName(text);
    update();
}

void TextField::setTextColor(const QColor& color) {
    _color = color;
    update();
}

void TextField::setAlignment(Qt::Alignment alignment) {
    _alignment = alignment;
    update();
}

QSize TextField::sizeHint() const {
    return {fontMetrics().horizontalAdvance(_text) + 2, fontMetrics().height() + 2};
}

QSize TextField::minimumSizeHint() const {
    // Two pixels lower than sizeHint, the padding a tight row may take. Zero width lets the field
    // narrow freely, since paintEvent shortens the text.
    return {0, fontMetrics().height()};
}

void TextField::paintEvent(QPaintEvent*) {
    if (_text.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setPen(_color);
    const QString shown = fontMetrics().elidedText(_text, Qt::ElideRight, width());
    painter.drawText(rect(), int(_alignment) | Qt::TextSingleLine, shown);
}

TemplateImageView::TemplateImageView(QWidget* parent)
    : QWidget(parent), _tint(palette::kIdleGrey) {}

void TemplateImageView::setTemplateName(const QString& name) {
    _name = name;
    update();
}

void TemplateImageView::setTint(const QColor& tint) {
    _tint = tint;
    update();
}

void TemplateImageView::paintEvent(QPaintEvent*) {
    if (_name.isEmpty()) {
        return;
    }
    // The largest square that fits, centred: a 30 by 20 widget gives side 20, drawn from (5, 0).
    const int side = std::min(width(), height());
    const QPixmap image = templatePixmap(_name, {side, side}, _tint, devicePixelRatioF());
    if (image.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(QPoint((width() - side) / 2, (height() - side) / 2), image);
}

}  // namespace quorvi
