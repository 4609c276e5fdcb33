#pragma once

#include <QWidget>

namespace quorvi {

class TableCellView;

// A playlist row. It draws nothing itself: it holds the buttons a slid cell uncovers and, as its
// last child, the row's cell view. When its row is selected, its selection pass marks the cell,
// which then draws the selection block.
class TableRowView : public QWidget {
    Q_OBJECT
public:
    explicit TableRowView(QWidget* parent = nullptr);

    // The template identifier the row was made from ("MainRow", "SearchRow").
    QString identifier() const { return _identifier; }
    void setIdentifier(const QString& identifier) { _identifier = identifier; }

    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    // The list's keyboard focus is on this row: its cell draws the focus mark over itself.
    bool isFocusShown() const { return _focusShown; }
    void setFocusShown(bool shown);

    // The row's cell: its last child, when that is a cell view.
    TableCellView* cellView() const;
    // Puts the cell in as the last child, filling the row.
    void setCellView(TableCellView* cell);

    // Draws no selection of its own; marks the cell view, which draws the block.
    void drawSelectionInRect();

    // Fresh for another row: not selected, its add button usable again.
    void prepareForReuse();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString _identifier;
    bool _selected = false;
    bool _focusShown = false;
};

}  // namespace quorvi
