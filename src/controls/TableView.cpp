/*
 * Shows a data source's rows in a scroll area, keeping row views only for the part on screen and a
 * small margin around it. Scrolling, resizing, reloading and removing rows all lead to
 * layoutRows(), which compares the wanted range with _visible, the map from row number to laid-out
 * view, recycles what fell outside and asks the delegate for what is new. Recycled views wait in
 * pools by identifier, where makeRowView() and makeCellView() find them. A removal's slide holds
 * views away from their places for a while, so finishAnimation() has to settle it before the
 * layout changes again.
 */
#include "controls/TableView.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <algorithm>

#include "base/Log.h"
#include "controls/ActionWiring.h"
#include "controls/Palette.h"
#include "controls/TableAccessibility.h"
#include "controls/TableCellView.h"
#include "controls/TableRowView.h"

namespace quorvi {
namespace {

// Rows kept laid out above and below the screen, so a small scroll shows no blank edge.
constexpr int kOverscan = 2;

// The style below repeats this width as 7px; the two must change together.
constexpr int kScrollerWidth = 7;
constexpr const char* kScrollerStyle =
    "QScrollBar:vertical { background: transparent; width: 7px; margin: 0; }"
    "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 60); border-radius: 2px;"
    " min-height: 24px; margin: 2px 2px 2px 1px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }";

}  // namespace

TableView::TableView(QWidget* parent)
    : QAbstractScrollArea(parent),
      _animation(new QParallelAnimationGroup(this)),
      _scroller(new QScrollBar(Qt::Vertical, this)) {
    // A click leaves the focus in the search field, the key routing bringing the arrows here; Tab
    // brings the focus itself (see resizeEvent).
    setFocusPolicy(Qt::TabFocus);
    viewport()->setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows keep the whole width: the scroll area's own bar stays hidden (it still holds the
    // position) and a thin one floats over the rows' right edge.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One step of either bar moves by exactly one row and its gap.
    verticalScrollBar()->setSingleStep(pitch());
    _scroller->setStyleSheet(QString::fromLatin1(kScrollerStyle));
    _scroller->setFocusPolicy(Qt::NoFocus);
    _scroller->setSingleStep(pitch());
    _scroller->hide();
    // The two bars drive each other. This does not loop, because setValue() emits nothing when the
    // value is already the same.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, _scroller, &QScrollBar::setValue);
    connect(_scroller, &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    QPalette dark = viewport()->palette();
    dark.setColor(QPalette::Window, backgroundColor());
    dark.setColor(QPalette::Base, backgroundColor());  // what a scroll area's viewport fills with
    viewport()->setPalette(dark);
    viewport()->setAutoFillBackground(true);
    setAccessibleName(tr("Playlist"));
    // Queued, so that the group is not cleared, and its animations deleted, while it is still
    // emitting its own signal.
    connect(
        _animation, &QAbstractAnimation::finished, this, [this] { finishAnimation(); },
        Qt::QueuedConnection);
}

TableView::~TableView() {
    finishAnimation();
}

QColor TableView::backgroundColor() {
    return palette::kTableBackground;
}

// The distance from one row's top to the next: the row height plus the gap. Layout, hit testing
// and paging all divide or multiply by it.
int TableView::pitch() const {
    return palette::kRowHeight + palette::kRowSpacing;
}

int TableView::rowTop(int row) const {
    return row * pitch();
}

// In viewport coordinates and without a range check, so the result may lie outside the viewport.
// Were the pitch 50 and the scroll value 120, row 3 would stand at y = 30.
QRect TableView::rowRect(int row) const {
    return {0, rowTop(row) - verticalScrollBar()->value(), viewport()->width(),
            palette::kRowHeight};
}

int TableView::rowAt(int viewportY) const {
    const int y = viewportY + verticalScrollBar()->value();
    // With rows 48 high and a gap of 2, y = 99 leaves 49 and falls in the gap, while y = 100 is
    // row 2. The test for negatives is needed because -10 / 50 truncates to 0 and would pass for
    // the first row.
    if (y < 0 || y % pitch() >= palette::kRowHeight) {
        return -1;  // above the rows or in the gap between two
    }
    const int row = y / pitch();
    return row < _rowCount ? row : -1;
}

void TableView::registerCellTemplate(const QString& identifier, CellTemplate make) {
    _cellTemplates.insert(identifier, std::move(make));
}

void TableView::registerRowTemplate(const QString& identifier, RowTemplate make) {
    _rowTemplates.insert(identifier, std::move(make));
}

template <class View>
View* TableView::makeView(const QString& identifier,
                          const QHash<QString, std::function<View*(QWidget*)>>& templates,
                          QHash<QString, std::vector<View*>>& pools) {
    // A pooled view is handed back as it is, still hidden: recycle() has already reset it, and
    // makeRow() shows it again.
    auto& pool = pools[identifier];
    if (!pool.empty()) {
        View* view = pool.back();
        pool.pop_back();
        return view;
    }
    const auto make = templates.constFind(identifier);
    if (make == templates.cend()) {
        log("No table template " + identifier.toStdString());
        return nullptr;
    }
    // The viewport is the new view's parent and so owns it; the pools and _visible hold plain
    // pointers.
    View* view = (*make)(viewport());
    view->setIdentifier(identifier);
    view->hide();
    // Done once, when a view is made; a view from the pool has returned above and is not wired
    // again.
    if (_owner) {
        connectActions(view, _owner);
    }
    return view;
}

TableCellView* TableView::makeCellView(const QString& identifier) {
    return makeView(identifier, _cellTemplates, _cellPool);
}

TableRowView* TableView::makeRowView(const QString& identifier) {
    return makeView(identifier, _rowTemplates, _rowPool);
}

int TableView::rowViewCount() const {
    // Hidden views waiting in the pool are counted too, as they stay children of the viewport.
    return int(viewport()->findChildren<TableRowView*>(Qt::FindDirectChildrenOnly).size());
}

void TableView::reloadData() {
    finishAnimation();
    // Every view is given back, even for rows that remain, because the same number may now stand
    // for different data.
    for (auto& [row, view] : _visible) {
        recycle(view);
    }
    _visible.clear();
    _rowCount = _dataSource ? std::max(0, _dataSource->numberOfRows(*this)) : 0;
    // The selection keeps its number, not its data: going from 10 rows to 4, row 2 stays selected
    // while row 6 is dropped and the delegate told.
    if (_selectedRow >= _rowCount) {
        setSelection(-1, true);
    }
    updateScrollRange();
    layoutRows();
    tableAccessibility::rowsChanged(*this);
}

void TableView::updateScrollRange() {
    // The last row has no gap below it. With a pitch of 50 and a gap of 2, three rows take 148
    // pixels, so a viewport of 100 scrolls to 48 at most.
    const int content = _rowCount > 0 ? _rowCount * pitch() - palette::kRowSpacing : 0;
    const int height = viewport()->height();
    const int maximum = std::max(0, content - height);
    for (QScrollBar* bar : {verticalScrollBar(), _scroller}) {
        bar->setPageStep(std::max(1, height));
        // Narrowing the range can pull the scroll value back, which is why callers set the range
        // before they lay out rows.
        bar->setRange(0, maximum);
    }
    placeScroller();
}

void TableView::placeScroller() {
    const QRect rows = viewport()->geometry();
    // QRect::right() is the last pixel inside, hence the + 1: a viewport 300 wide from 0 puts the
    // bar at 293 to 299.
    _scroller->setGeometry(rows.right() + 1 - kScrollerWidth, rows.top(), kScrollerWidth,
                           rows.height());
    _scroller->setVisible(_scroller->maximum() > 0);
    _scroller->raise();
}

std::pair<int, int> TableView::laidOutRows() const {
    if (_visible.empty()) {
        // An empty range, written so that a loop from first to last runs zero times.
        return {0, -1};
    }
    return {_visible.begin()->first, _visible.rbegin()->first};
}

void TableView::layoutRows() {
    finishAnimation();
    const int top = verticalScrollBar()->value();
    const int height = viewport()->height();
    int first = 0;
    int last = -1;
    if (_rowCount > 0 && height > 0) {
        // With a pitch of 50, a scroll value of 120 and a height of 200, rows 2 to 6 are on screen
        // and rows 0 to 8 are laid out. The - 1 below keeps out a row that starts exactly at the
        // bottom edge.
        first = std::max(0, top / pitch() - kOverscan);
        last = std::min(_rowCount - 1, (top + height - 1) / pitch() + kOverscan);
    }
    // Rows that left are recycled before new ones are made, so their views can serve the rows
    // coming in.
    for (auto it = _visible.begin(); it != _visible.end();) {
        if (it->first < first || it->first > last) {
            recycle(it->second);
            it = _visible.erase(it);
        } else {
            ++it;
        }
    }
    for (int row = first; row <= last; ++row) {
        if (!_visible.contains(row)) {
            if (TableRowView* view = makeRow(row)) {
                _visible.emplace(row, view);
            }
        }
    }
    const int width = viewport()->width();
    // All rows are placed again, not just the new ones, because a scroll shifts each of them.
    for (auto& [row, view] : _visible) {
        view->setGeometry(0, rowTop(row) - top, width, palette::kRowHeight);
    }
}

TableRowView* TableView::makeRow(int row) {
    TableRowView* view = _delegate ? _delegate->rowViewForRow(*this, row) : nullptr;
    if (!view) {
        // A bare row, so a row without a row template still shows its cell.
        view = new TableRowView(viewport());
    }
    if (view->parentWidget() != viewport()) {
        view->setParent(viewport());
    }
    if (TableCellView* cell = _delegate ? _delegate->viewForRow(*this, row) : nullptr) {
        view->setCellView(cell);
    }
    // A pooled view was reset to unselected, so its state is set anew from the row number.
    view->setSelected(row == _selectedRow);
    view->setFocusShown(row == _selectedRow && hasFocus());
    // Needed even for a view that was visible before, as both recycling and a change of parent
    // hide it.
    view->show();
    return view;
}

void TableView::recycle(TableRowView* view) {
    view->hide();
    // The cell must be fetched before it is hidden, since cellView() passes over hidden cells.
    // Hiding the row first does no harm: isHidden() looks at the cell's own flag, not its
    // parent's.
    if (TableCellView* cell = view->cellView()) {
        cell->hide();
        cell->prepareForReuse();
        _cellPool[cell->identifier()].push_back(cell);
    }
    view->prepareForReuse();
    _rowPool[view->identifier()].push_back(view);
}

// The numbers are those from before the removal; duplicates and numbers out of range are dropped.
// The count is lowered here without asking the data source, and layoutRows() requests rows by
// their new numbers, so the data must already be without the removed rows.
void TableView::removeRows(std::vector<int> rows, RowAnimation animation) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(
        std::remove_if(rows.begin(), rows.end(), [this](int r) { return r < 0 || r >= _rowCount; }),
        rows.end());
    if (rows.empty()) {
        return;
    }
    finishAnimation();
    // How far a row moves up: with 2 and 5 removed, row 3 becomes 2, row 6 becomes 4 and row 1
    // stays.
    auto removedBefore = [&rows](int row) {
        return int(std::lower_bound(rows.begin(), rows.end(), row) - rows.begin());
    };
    auto removed = [&rows](int row) { return std::binary_search(rows.begin(), rows.end(), row); };

    std::vector<TableRowView*> leaving;
    std::map<int, TableRowView*> kept;
    QHash<TableRowView*, QPoint> before;
    for (auto& [row, view] : _visible) {
        // Positions are noted now, before the layout below moves the views, to serve as the
        // starting points of the slide.
        before.insert(view, view->pos());
        if (removed(row)) {
            view->setSelected(false);
            leaving.push_back(view);
        } else {
            kept.emplace(row - removedBefore(row), view);
        }
    }
    _visible.swap(kept);
    _rowCount -= int(rows.size());
    if (_selectedRow >= 0) {
        // The selected row's view (if any) moved with it or is leaving, already unmarked.
        const bool lost = removed(_selectedRow);
        // With 2 and 5 removed, a selection on 6 becomes 4 and one on 5 becomes -1. The delegate
        // hears only of the loss, not of a changed number.
        _selectedRow = lost ? -1 : _selectedRow - removedBefore(_selectedRow);
        if (lost && _delegate) {
            _delegate->selectionDidChange(*this);
        }
    }
    updateScrollRange();
    layoutRows();
    tableAccessibility::rowsChanged(*this);

    if (animation == RowAnimation::none || !isVisible()) {
        for (TableRowView* view : leaving) {
            recycle(view);
        }
        return;
    }
    // The rows below move up into the gap; the removed rows slide up behind them.
    auto slide = [this](TableRowView* view, QPoint from, QPoint to) {
        auto* move = new QPropertyAnimation(view, "pos");
        move->setDuration(palette::kSlideMilliseconds);
        move->setEasingCurve(QEasingCurve::OutCubic);
        move->setStartValue(from);
        move->setEndValue(to);
        // The group takes ownership of the animation; clear() in finishAnimation() deletes it.
        _animation->addAnimation(move);
    };
    const QPoint gap(0, int(rows.size()) * pitch());
    for (auto& [row, view] : _visible) {
        const QPoint to = view->pos();
        // A view made just now has no old position, so it starts lower by the full height removed,
        // as if it had been laid out below the screen: 150 pixels for three rows at a pitch of 50.
        const QPoint from = before.value(view, to + gap);
        if (from != to) {
            slide(view, from, to);
        }
    }
    for (TableRowView* view : leaving) {
        view->lower();
        slide(view, before.value(view), before.value(view) - QPoint(0, pitch()));
    }
    // Kept in a local until here because layoutRows() calls finishAnimation(), which would recycle
    // anything already in _leaving.
    _leaving = std::move(leaving);
    _animation->start();
}

bool TableView::isAnimating() const {
    return _animation->state() == QAbstractAnimation::Running;
}

void TableView::finishAnimation() {
    // Returns early when nothing is pending, as this runs at the start of each layout.
    if (_animation->animationCount() == 0 && _leaving.empty()) {
        return;
    }
    _animation->stop();
    _animation->clear();
    for (TableRowView* view : _leaving) {
        recycle(view);
    }
    _leaving.clear();
    // Rows that were moving stand where they belong.
    const int top = verticalScrollBar()->value();
    for (auto& [row, view] : _visible) {
        // The place is worked out from the current scroll value, since the end values of the slide
        // may be out of date after a scroll.
        view->move(0, rowTop(row) - top);
    }
}

// Null does not mean that the row does not exist, only that it is not laid out now.
TableRowView* TableView::rowViewAtRow(int row) const {
    const auto it = _visible.find(row);
    return it == _visible.end() ? nullptr : it->second;
}

TableCellView* TableView::cellViewAtRow(int row) const {
    const TableRowView* view = rowViewAtRow(row);
    return view ? view->cellView() : nullptr;
}

int TableView::rowForView(const QWidget* view) const {
    // Climbs from a widget inside a row, such as a button, to its row view and looks that up. A
    // row sliding away after removal is no longer in _visible and gives -1.
    for (const QWidget* w = view; w && w != viewport(); w = w->parentWidget()) {
        if (qobject_cast<const TableRowView*>(w)) {
            for (const auto& [row, shown] : _visible) {
                if (shown == w) {
                    return row;
                }
            }
            return -1;
        }
    }
    return -1;
}

void TableView::selectRow(int row) {
    // -1 is let through and clears the selection.
    if (row < -1 || row >= _rowCount) {
        return;
    }
    setSelection(row, true);
}

void TableView::setSelection(int row, bool notify) {
    if (row == _selectedRow) {
        return;
    }
    const int before = _selectedRow;
    if (TableRowView* old = rowViewAtRow(before)) {
        old->setSelected(false);
        old->setFocusShown(false);
    }
    _selectedRow = row;
    if (TableRowView* now = rowViewAtRow(row)) {
        now->setSelected(true);
        now->setFocusShown(hasFocus());
    }
    // Listeners are told last, once _selectedRow and both views agree, with the delegate after the
    // accessibility code. An unchanged row has returned above, so nobody is told twice.
    tableAccessibility::selectionChanged(*this, before, row);
    if (notify && _delegate) {
        _delegate->selectionDidChange(*this);
    }
}

void TableView::scrollRowToVisible(int row) {
    if (row < 0 || row >= _rowCount) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    const int top = rowTop(row);
    const int bottom = top + palette::kRowHeight;
    if (top < bar->value()) {
        bar->setValue(top);
    } else if (bottom > bar->value() + viewport()->height()) {
        // Scrolls no further than needed. With a pitch of 50, rows 48 high and a viewport of 200
        // at 0, row 5 ends at 298 and the value becomes 98.
        bar->setValue(bottom - viewport()->height());
    }
}

void TableView::keyDown(QKeyEvent* event) {
    if (_rowCount == 0) {
        event->ignore();
        return;
    }
    const int last = _rowCount - 1;
    // At least 1, so the page keys still move in a viewport lower than one row.
    const int page = std::max(1, viewport()->height() / pitch());
    const int current = _selectedRow;
    int target = current;
    switch (event->key()) {
        case Qt::Key_Down:
            // With nothing selected, Down starts at the first row and Up at the last.
            target = current < 0 ? 0 : std::min(current + 1, last);
            break;
        case Qt::Key_Up:
            target = current < 0 ? last : std::max(current - 1, 0);
            break;
        case Qt::Key_PageDown:
            // No selection counts as row 0 here, so a page of 4 leads to row 4 rather than 3.
            target = std::min(std::max(current, 0) + page, last);
            break;
        case Qt::Key_PageUp:
            target = std::max(current - page, 0);
            break;
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = last;
            break;
        default:
            event->ignore();
            return;
    }
    selectRow(target);
    // Runs even when the selection did not change, so pressing Down on a last row that was
    // scrolled away brings it back into view.
    scrollRowToVisible(target);
    event->accept();
}

void TableView::keyPressEvent(QKeyEvent* event) {
    keyDown(event);
}

void TableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A scroll area gets the viewport's mouse events in viewport coordinates, as rowAt()
        // expects. A click in a gap or below the last row gives -1 and clears the selection.
        selectRow(rowAt(event->position().toPoint().y()));
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void TableView::rowDidChange(int row) {
    tableAccessibility::rowChanged(*this, row);
}

void TableView::focusInEvent(QFocusEvent* event) {
    if (_activationFocus.refuses(*event)) {
        clearFocus();
        return;
    }
    QAbstractScrollArea::focusInEvent(event);
    // Coming to the list by Tab lands on a row: the selected one, else the first.
    if (_selectedRow < 0 && _rowCount > 0) {
        selectRow(0);
        scrollRowToVisible(0);
    }
    if (TableRowView* selected = rowViewAtRow(_selectedRow)) {
        // Needed for a row that was selected before the focus came; one selected just above got
        // its mark in setSelection().
        selected->setFocusShown(true);
    }
    tableAccessibility::focused(*this);
}

void TableView::focusOutEvent(QFocusEvent* event) {
    _activationFocus.lost(*event);
    QAbstractScrollArea::focusOutEvent(event);
    if (TableRowView* selected = rowViewAtRow(_selectedRow)) {
        selected->setFocusShown(false);
    }
}

// The player strip shrinks the table to nothing: Tab passes a list that shows no rows.
void TableView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    const bool shows = viewport()->height() > 0;
    setFocusPolicy(shows ? Qt::TabFocus : Qt::NoFocus);
    // A new focus policy does not take the focus from a widget that already has it, so it is given
    // up explicitly.
    if (!shows && hasFocus()) {
        clearFocus();
    }
}

void TableView::scrollContentsBy(int, int) {
    // The offsets are not needed: layoutRows() reads the scroll bar's new value and places the
    // rows from that.
    layoutRows();
}

bool TableView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) {
        // The range comes first, as a taller viewport can lower the scroll value from which the
        // rows are then placed.
        updateScrollRange();
        layoutRows();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace quorvi
