#include "controls/TableRowView.h"

#include <QPaintEvent>
#include <QResizeEvent>

#include "controls/RowButtons.h"
#include "controls/TableCellView.h"

namespace quorvi {

TableRowView::TableRowView(QWidget* parent) : QWidget(parent) {
    setAccessibleName(tr("Playlist row"));
}

void TableRowView::setFocusShown(bool shown) {
    if (_focusShown == shown) {
        return;
    }
    _focusShown = shown;
    if (TableCellView* cell = cellView()) {
        cell->update();
    }
}

void TableRowView::setSelected(bool selected) {
    if (_selected == selected) {
        return;
    }
    _selected = selected;
    if (!selected) {
        // A mark left by a pass whose cell did not draw must not outlive the selection.
        if (TableCellView* cell = cellView()) {
            cell->setSelect(false);
        }
    }
    update();
}

TableCellView* TableRowView::cellView() const {
    const QObjectList& kids = children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        if ((*it)->isWidgetType()) {
            // A hidden cell is one put away for reuse, no longer this row's.
            auto* cell = qobject_cast<TableCellView*>(*it);
            return cell && !cell->isHidden() ? cell : nullptr;
        }
    }
    return nullptr;
}

void TableRowView::setCellView(TableCellView* cell) {
    if (cell->parentWidget() != this) {
        cell->setParent(this);
    }
    cell->raise();
    cell->setGeometry(rect());
    cell->show();
}

void TableRowView::drawSelectionInRect() {
    if (TableCellView* cell = cellView()) {
        cell->setSelect(true);
    }
}

void TableRowView::prepareForReuse() {
    setSelected(false);
    setFocusShown(false);
    for (auto* add : findChildren<AddButtonCell*>(Qt::FindDirectChildrenOnly)) {
        add->resetComplete();
    }
}

void TableRowView::paintEvent(QPaintEvent* event) {
    // Qt paints a parent before its children, as the platform runs the selection pass before
    // the row's subviews draw. Only a pass the cell takes part in marks it (a slid cell may lie
    // outside a small repainted area).
    TableCellView* cell = cellView();
    if (_selected && cell && event->region().intersects(cell->geometry())) {
        drawSelectionInRect();
    }
}

void TableRowView::resizeEvent(QResizeEvent* event) {
    // The table puts the cell at rest over the whole row whenever the row changes size.
    if (TableCellView* cell = cellView()) {
        cell->setGeometry(rect());
    }
    QWidget::resizeEvent(event);
}

}  // namespace quorvi
