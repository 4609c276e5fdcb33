/*
 * Paints flat row buttons by hand: a fill over the whole area first, then a title or image on top.
 * The painting of fills and of the hoverable title sits in static draw functions that get
 * everything as arguments, while the paint events pass in the button's current state. The add
 * button also has a completed state, entered by setComplete and left by resetComplete.
 */
#include "controls/RowButtons.h"

#include <QPainter>

#include "controls/Palette.h"
#include "controls/TemplateImage.h"

namespace quorvi {

MoreButtonCell::MoreButtonCell(QWidget* parent) : DrawnButton({44, 50}, tr("More"), parent) {}

void MoreButtonCell::mouseEntered() {
    setHovered(true);
}

void MoreButtonCell::mouseExited() {
    setHovered(false);
}

void MoreButtonCell::setHovered(bool hovered) {
    _hovered = hovered;
    update();
}

void MoreButtonCell::enterEvent(QEnterEvent*) {
    mouseEntered();
}

void MoreButtonCell::leaveEvent(QEvent*) {
    mouseExited();
}

void MoreButtonCell::draw(QPainter& painter, QSizeF size, const QString& title, const QFont& font,
                          bool hovered) {
    const QRectF bounds(QPointF(0, 0), size);
    painter.fillRect(bounds, palette::kRowBackdrop);
    // An empty title still gets the backdrop, so the cell covers its area either way.
    if (!title.isEmpty()) {
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(hovered ? palette::kDurationTextHovered : palette::kDurationText);
        painter.drawText(bounds, Qt::AlignCenter, title);
    }
}

void MoreButtonCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size(), text(), font(), _hovered);
}

FilledRowButton::FilledRowButton(const QString& accessibleName, QColor fill, QColor pressedFill,
                                 QWidget* parent)
    : DrawnButton({75, 50}, accessibleName, parent), _fill(fill), _pressedFill(pressedFill) {
    setIconSize({18, 18});
}

void FilledRowButton::setTemplateImage(const QString& name) {
    _templateImage = name;
    // The icon size is read at this moment, so it has to be set before the image; the constructor
    // does that with 18 by 18. An empty name clears the icon.
    setIcon(name.isEmpty() ? QIcon() : templateIcon(name, iconSize(), palette::kRowButtonText));
}

void FilledRowButton::draw(QPainter& painter, QSizeF size, const QColor& fill) {
    painter.fillRect(QRectF(QPointF(0, 0), size), fill);
}

void FilledRowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size(), isPressed() ? _pressedFill : _fill);
    drawTitleOrImage(painter, palette::kRowButtonText);
}

AddButtonCell::AddButtonCell(QWidget* parent)
    : FilledRowButton(tr("Add to my music"), palette::kAddGreen, palette::kAddGreenPressed,
                      parent) {}

void AddButtonCell::setComplete() {
    // Only the first call saves the icon. A second one would store the check mark, and
    // resetComplete would then bring that back instead of the add image.
    if (!_complete) {
        _iconBeforeComplete = icon();
        _complete = true;
    }
    setIcon(templateIcon(QStringLiteral("checkTemplate"), iconSize(), palette::kRowButtonText));
    // A disabled button emits no clicks, until resetComplete enables it again.
    setEnabled(false);
    setAccessibleName(tr("Added to my music"));
}

void AddButtonCell::resetComplete() {
    // Before any setComplete the saved icon is empty, and restoring it would wipe the button's
    // image.
    if (!_complete) {
        return;
    }
    _complete = false;
    setIcon(_iconBeforeComplete);
    setEnabled(true);
    setAccessibleName(tr("Add to my music"));
}

RemoveButtonCell::RemoveButtonCell(QWidget* parent)
    : FilledRowButton(tr("Remove from my music"), palette::kRemoveRed, palette::kRemoveRedPressed,
                      parent) {}

BuyButtonCell::BuyButtonCell(QWidget* parent)
    : FilledRowButton(tr("Buy"), palette::kBuyBlue, palette::kBuyBluePressed, parent) {}

}  // namespace quorvi
