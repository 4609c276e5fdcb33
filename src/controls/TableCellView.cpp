#include "controls/TableCellView.h"

#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>

#include "base/Log.h"
#include "controls/DrawnButton.h"
#include "controls/Palette.h"
#include "controls/RowButtons.h"
#include "controls/TableRowView.h"

namespace quorvi {

TableCellView::TableCellView(QWidget* parent)
    : QWidget(parent), _slide(new QPropertyAnimation(this, "pos", this)) {
    // Not opaque on purpose: a repaint of the cell must repaint its row view first, whose
    // selection pass marks the cell before it draws.
    _slide->setDuration(palette::kSlideMilliseconds);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    setAccessibleName(tr("Track"));
}

bool TableCellView::isSliding() const {
    return _slide->state() == QAbstractAnimation::Running;
}

void TableCellView::slideCell(double distance) {
    _slideValue = distance;
    if (!_start) {
        _startFrame = QRectF(0, 0, width(), height());
        _endFrame = QRectF(-distance, 0, width(), height());
        log(QString::asprintf("widht %f height %f", double(width()), double(height()))
                .toStdString());
        _start = true;
        _isEnd = false;
    }
    const QRectF target = _isEnd ? _startFrame : _endFrame;
    _slide->stop();
    _slide->setStartValue(pos());
    _slide->setEndValue(target.topLeft().toPoint());
    _slide->start();
    _isEnd = !_isEnd;
}

void TableCellView::resetFrames() {
    _startFrame = QRectF(0, 0, width(), height());
    _endFrame = QRectF(-_slideValue, 0, width(), height());
    _isEnd = false;
}

void TableCellView::prepareForReuse() {
    _slide->stop();
    move(0, 0);
    _isEnd = false;
    _select = false;
    for (auto* more : findChildren<MoreButtonCell*>()) {
        more->mouseExited();
    }
}

void TableCellView::resizeEvent(QResizeEvent* event) {
    // The row changed size (the window is being resized): the table has put the cell back at
    // rest with the new width, so the slide frames follow the new width and the next slide
    // starts from the resting state.
    if (event->size() != event->oldSize()) {
        _slide->stop();
        resetFrames();
    }
    QWidget::resizeEvent(event);
}

void TableCellView::draw(QPainter& painter, QSizeF size, bool select) {
    painter.fillRect(QRectF(QPointF(0, 0), size), palette::kRowBackground);
    if (select) {
        painter.fillRect(QRectF(0, 0, palette::kSelectionWidth, palette::kSelectionHeight),
                         palette::kAccentBlue);
    }
}

void TableCellView::paintEvent(QPaintEvent*) {
    {
        QPainter painter(this);
        draw(painter, size(), _select);
    }
    _select = false;
    auto* row = qobject_cast<TableRowView*>(parentWidget());
    if (row && row->isFocusShown()) {
        draw::focusMark(*this);
    }
}

}  // namespace quorvi
