#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <functional>
#include <map>
#include <vector>

#include "controls/DrawnButton.h"

class QKeyEvent;
class QParallelAnimationGroup;
class QScrollBar;

namespace quorvi {

class TableCellView;
class TableRowView;
class TableView;

// What a screen reader is told of a row, on screen or not.
struct TableRowDescription {
    QString name;        // what the row reads as
    QString state;       // read after it ("Playing"); empty for nothing to tell
    QString buttonName;  // the row's button, pressed through the delegate; empty for none
};

// Tells the table how many rows it has, and what each holds for a screen reader, which sees
// every row where the table makes views for the few on screen.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfRows(TableView& table) = 0;
    virtual TableRowDescription describeRow(TableView& table, int row) = 0;
};

// Makes the views of a row and hears about the selection.
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // The cell view for the row (column 0), usually made with makeCellView and filled in.
    virtual TableCellView* viewForRow(TableView& table, int row) = 0;
    // The row view for the row, usually made with makeRowView.
    virtual TableRowView* rowViewForRow(TableView& table, int row) = 0;
    virtual void selectionDidChange(TableView& table) = 0;
    // A screen reader pressed the row's button (see TableRowDescription::buttonName).
    virtual void pressRowButton(TableView& table, int row) = 0;
};

// The dark playlist table: one column of fixed-height rows drawn by their views. It recycles:
// only the rows on screen (and a few around them) exist as widgets, and views scrolled away are
// handed out again by makeCellView / makeRowView. A click never gives it the keyboard focus (the
// key routing hands it the arrow keys through keyDown); Tab does, while it shows rows, so that a
// screen reader follows the selected row.
class TableView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class RowAnimation { none, slideUp };

    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    // Not owned.
    TableViewDataSource* dataSource() const { return _dataSource; }
    void setDataSource(TableViewDataSource* dataSource) { _dataSource = dataSource; }
    TableViewDelegate* delegate() const { return _delegate; }
    void setDelegate(TableViewDelegate* delegate) { _delegate = delegate; }
    // Views made from templates send their actions (see ActionWiring.h) to the owner.
    void setOwner(QObject* owner) { _owner = owner; }

    // Templates by identifier ("MainCell", "MainRow", "SearchRow").
    // A template makes a new view with the given parent.
    using CellTemplate = std::function<TableCellView*(QWidget* parent)>;
    using RowTemplate = std::function<TableRowView*(QWidget* parent)>;
    void registerCellTemplate(const QString& identifier, CellTemplate make);
    void registerRowTemplate(const QString& identifier, RowTemplate make);
    // A view from the template: one scrolled away and ready for reuse, else a new one. Null
    // (and logged) for an identifier with no template.
    TableCellView* makeCellView(const QString& identifier);
    TableRowView* makeRowView(const QString& identifier);

    // Room kept free around the rows, where the window's body shows (its rounded corners).
    void setContentInsets(const QMargins& insets) { setViewportMargins(insets); }

    // The table may shrink to nothing: the player strip shows no rows.
    QSize minimumSizeHint() const override { return {0, 0}; }

    // The table and its empty area are dark.
    static QColor backgroundColor();

    int numberOfRows() const { return _rowCount; }
    // Asks the data source for the number of rows and makes the visible rows again.
    void reloadData();
    // Removes rows whose items the data source no longer has; the rows below move up.
    void removeRows(std::vector<int> rows, RowAnimation animation = RowAnimation::slideUp);
    bool isAnimating() const;

    // The views at a row, only while the row is on screen (never made for the asking).
    TableCellView* cellViewAtRow(int row) const;
    TableRowView* rowViewAtRow(int row) const;
    // The row of a view on screen or of anything inside it (a row's button), -1 for none.
    int rowForView(const QWidget* view) const;
    // Where the row lies in the viewport, on screen or not; the row at a height in it, -1 for
    // none.
    QRect rowRect(int row) const;
    int rowAt(int viewportY) const;
    // What the data source describes of the row changed (its track began or stopped playing).
    void rowDidChange(int row);

    int selectedRow() const { return _selectedRow; }
    // Makes the row the only selected row; -1 selects none. The delegate hears of a change.
    void selectRow(int row);
    void scrollRowToVisible(int row);

    // Up and down walk the selection (Page Up/Down by a screenful, Home/End to the ends) and
    // keep it on screen; other keys are ignored.
    void keyDown(QKeyEvent* event);

    // Row views that exist, on screen and waiting for reuse.
    int rowViewCount() const;
    // The range of rows laid out now (on screen plus the few kept around it); empty when none.
    std::pair<int, int> laidOutRows() const;

protected:
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int pitch() const;
    int rowTop(int row) const;
    void updateScrollRange();
    void placeScroller();
    void layoutRows();
    template <class View>
    View* makeView(const QString& identifier,
                   const QHash<QString, std::function<View*(QWidget*)>>& templates,
                   QHash<QString, std::vector<View*>>& pools);
    TableRowView* makeRow(int row);
    void recycle(TableRowView* rowView);
    void finishAnimation();
    void setSelection(int row, bool notify);

    TableViewDataSource* _dataSource = nullptr;
    TableViewDelegate* _delegate = nullptr;
    QObject* _owner = nullptr;
    QHash<QString, CellTemplate> _cellTemplates;
    QHash<QString, RowTemplate> _rowTemplates;
    QHash<QString, std::vector<TableCellView*>> _cellPool;
    QHash<QString, std::vector<TableRowView*>> _rowPool;
    std::map<int, TableRowView*> _visible;  // row -> its view, for the rows laid out now
    std::vector<TableRowView*> _leaving;    // removed rows still sliding away
    QParallelAnimationGroup* _animation;
    QScrollBar* _scroller;  // a thin bar over the rows' right edge, in step with the real one
    int _rowCount = 0;
    int _selectedRow = -1;
    ActivationFocus _activationFocus;
};

}  // namespace quorvi
