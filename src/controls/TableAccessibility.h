#pragma once

#include <QAccessibleWidget>
#include <QPointer>
#include <map>

namespace quorvi {

class TableView;

// The playlist as a screen reader sees it: a list of every row the data source has, on screen or
// not (the table makes widgets for the few rows on screen only). Each row reads as its data
// source describes it and holds its button; the selected row is the list's focused child while
// the list has the focus.
class TableAccessible : public QAccessibleWidget {
public:
    explicit TableAccessible(TableView* table);
    ~TableAccessible() override;

    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // The row's interface, made on first asking; null past the rows.
    QAccessibleInterface* row(int index) const;
    // The row's interface only if a screen reader has asked for it already.
    QAccessibleInterface* knownRow(int index) const;
    // The rows were reloaded or removed: rows past the new end are forgotten.
    void rowsChanged();

private:
    TableView* table() const;

    mutable std::map<int, QAccessible::Id> _rows;
};

// Tells a screen reader what changed in the table. Nothing is done until something has asked for
// the table's interface.
namespace tableAccessibility {
void rowsChanged(TableView& table);
void selectionChanged(TableView& table, int before, int now);
void rowChanged(TableView& table, int row);
void focused(TableView& table);
}  // namespace tableAccessibility

}  // namespace quorvi
