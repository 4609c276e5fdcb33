/*
 * Shows a frameless popup beside its anchor and paints its rounded panel. Showing first settles
 * the popover's size, since the placement is computed from it, then moves, shows and focuses the
 * slider. The placement itself is pure arithmetic on global rectangles.
 */
#include "controls/VolumePopover.h"

#include <QAbstractSlider>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "controls/Palette.h"

namespace quorvi {
namespace {

constexpr int kGap = 4;
constexpr double kRadius = 6;

}  // namespace

VolumePopover::VolumePopover(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) {
    // Leaves the corners outside the rounded panel see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(tr("Volume"));
}

QPoint VolumePopover::placement(const QRect& anchor, QSize popover, const QRect& screen) {
    // QRect::right() is left + width - 1, hence the + 1. An anchor at x 100, 20 wide, gives 124; a
    // popover 30 wide would then end at 154, so on a screen 150 wide it flips to 100 - 4 - 30 =
    // 66.
    int x = anchor.right() + 1 + kGap;
    if (x + popover.width() > screen.right() + 1) {
        x = anchor.left() - kGap - popover.width();
    }
    int y = anchor.top() + (anchor.height() - popover.height()) / 2;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires; a popover wider than the screen sits at its left edge.
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - popover.width()));
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - popover.height()));
    return {x, y};
}

void VolumePopover::showRelativeTo(QWidget* anchor) {
    adjustSize();
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    QScreen* screen = anchor->screen();
    // With no screen the area is just the popover's size at the anchor's corner, so the clamping
    // puts it exactly there.
    const QRect area = screen ? screen->availableGeometry() : QRect(anchorRect.topLeft(), size());
    move(placement(anchorRect, size(), area));
    show();
    // The arrows and Page keys move the volume at once, whether a click or a key opened it.
    if (auto* slider = findChild<QAbstractSlider*>()) {
        slider->setFocus(Qt::PopupFocusReason);
    }
}

void VolumePopover::draw(QPainter& painter, QSizeF size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(QPointF(0, 0), size), kRadius, kRadius);
    painter.fillPath(panel, palette::kPopoverBackground);
    painter.restore();
}

void VolumePopover::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VolumePopover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size());
}

}  // namespace quorvi
