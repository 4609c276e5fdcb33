/*
 * Paints the window's plain backgrounds, slides the search panel open and shut, and passes pointer
 * hover on to a delegate. The paint handlers hand the widget's size to static draw functions,
 * which can therefore paint through another painter too. The slide runs through the shownHeight
 * property: the animation writes it at each step, and its setter fixes the widget's height.
 */
#include "controls/Views.h"

#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

#include "controls/Palette.h"

namespace quorvi {
namespace {

void fillRounded(QPainter& painter, QSizeF size, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRoundedRect(QRectF(QPointF(0, 0), size), palette::kCornerRadius,
                        palette::kCornerRadius);
    painter.fillPath(body, color);
    painter.restore();
}

}  // namespace

PlayerView::PlayerView(QWidget* parent) : QWidget(parent) {
    setAccessibleName(tr("Player"));
}

void PlayerView::draw(QPainter& painter, QSizeF size) {
    fillRounded(painter, size, palette::kWindowBackdrop);
}

void PlayerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size());
}

PlayerOverlay::PlayerOverlay(QWidget* parent) : QWidget(parent) {
    setAccessibleName(tr("Overlay"));
}

void PlayerOverlay::draw(QPainter& painter, QSizeF size) {
    fillRounded(painter, size, palette::kOverlay);
}

void PlayerOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size());
}

// The animation finds its target by name, so "shownHeight" must match the Q_PROPERTY. The panel
// starts at height 0, hidden.
SearchView::SearchView(QWidget* parent)
    : QWidget(parent), _animation(new QPropertyAnimation(this, "shownHeight", this)) {
    setAccessibleName(tr("Search panel"));
    _animation->setDuration(palette::kSlideMilliseconds);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    applyHeight(0);
}

void SearchView::setPanelHeight(int height) {
    // A slide still running would overwrite the new height at its next step.
    _animation->stop();
    _panelHeight = height;
    applyHeight(height);
}

void SearchView::animatePanelHeight(int height) {
    _animation->stop();
    _panelHeight = height;
    // Starts from the height now on screen, not from the last target: a slide towards 30 that is
    // turned back at 12 runs from 12 to 0 without a jump.
    _animation->setStartValue(this->height());
    _animation->setEndValue(height);
    _animation->start();
}

bool SearchView::isAnimating() const {
    return _animation->state() == QAbstractAnimation::Running;
}

void SearchView::applyHeight(int height) {
    setFixedHeight(std::max(0, height));
}

void SearchView::draw(QPainter& painter, QSizeF size) {
    painter.fillRect(QRectF(QPointF(0, 0), size), palette::kSearchBackdrop);
}

void SearchView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter, size());
}

ControlsView::ControlsView(QWidget* parent) : QWidget(parent) {
    setAccessibleName(tr("Player controls"));
}

void ControlsView::mouseEntered() {
    // Without a delegate the pointer's moves go unreported.
    if (_delegate) {
        _delegate->isHovered(true);
    }
}

void ControlsView::mouseExited() {
    if (_delegate) {
        _delegate->isHovered(false);
    }
}

void ControlsView::enterEvent(QEnterEvent*) {
    mouseEntered();
}

void ControlsView::leaveEvent(QEvent*) {
    mouseExited();
}

}  // namespace quorvi
