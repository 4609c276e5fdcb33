/*
 * Shows the table to assistive tools as a list whose rows, and each row's optional button, are
 * accessible interfaces built on request and held by their registered ids. The table reports
 * changes through the functions at the bottom, which look it up in a shared map that the
 * TableAccessible constructor fills and its destructor empties, then send Qt accessibility events.
 * A row or button keeps just a guarded table pointer and a row number, so its texts and place are
 * read afresh at each query. Ownership runs downwards: the list deletes its row interfaces, and a
 * row deletes its button.
 */
#include "controls/TableAccessibility.h"

#include <QWindow>
#include <unordered_map>

#include "controls/TableView.h"

namespace quorvi {
namespace {

// Gives an empty description when the table is gone, the row is out of range or no data source is
// set, so callers read the fields without checks. That matters because a client may hold row 5
// after the table has shrunk to 3 rows.
TableRowDescription describe(TableView* table, int row) {
    if (!table || row < 0 || row >= table->numberOfRows() || !table->dataSource()) {
        return {};
    }
    return table->dataSource()->describeRow(*table, row);
}

// Gives the row's rectangle in global coordinates, or an empty one when no part of it lies in the
// viewport. It is not clipped: a row half scrolled away keeps its full size.
QRect onScreen(TableView* table, int row) {
    if (!table || row < 0 || row >= table->numberOfRows()) {
        return {};
    }
    const QRect rect = table->rowRect(row);
    if (!rect.intersects(table->viewport()->rect())) {
        return {};
    }
    return {table->viewport()->mapToGlobal(rect.topLeft()), rect.size()};
}

// The parts a row and its button share: no object of their own, no relations, nothing focused.
class RowPart : public QAccessibleInterface {
public:
    RowPart(TableView* table, int row) : _table(table), _row(row) {}

    bool isValid() const override { return _table && _row < _table->numberOfRows(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return _table && _table->window() ? _table->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

protected:
    TableAccessible* tableInterface() const {
        // The cast is unchecked: it holds only while the interface Qt supplies for a TableView is
        // a TableAccessible.
        return _table ? static_cast<TableAccessible*>(QAccessible::queryAccessibleInterface(_table))
                      : nullptr;
    }

    QPointer<TableView> _table;
    int _row;
};

// A row's button (its play button), pressed as the listener would press it.
class RowButtonAccessible : public RowPart, public QAccessibleActionInterface {
public:
    using RowPart::RowPart;

    QAccessibleInterface* parent() const override {
        TableAccessible* list = tableInterface();
        return list ? list->row(_row) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? describe(_table, _row).buttonName : QString();
    }
    QRect rect() const override {
        const QRect row = onScreen(_table, _row);
        // The button is taken to be a square at the row's left end, as high as the row: a 300 by
        // 40 row gives a 40 by 40 button.
        return row.isEmpty() ? row : QRect(row.topLeft(), QSize(row.height(), row.height()));
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.offscreen = rect().isEmpty();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast is needed because the action base lies at another address than the object's
        // first base, and a void pointer cannot be adjusted later.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& actionName) override {
        if (actionName == pressAction() && isValid() && _table->delegate()) {
            _table->delegate()->pressRowButton(*_table, _row);
        }
    }
};

class RowAccessible : public RowPart {
public:
    using RowPart::RowPart;
    ~RowAccessible() override {
        if (_button) {
            QAccessible::deleteAccessibleInterface(_button);
        }
    }

    QAccessibleInterface* parent() const override { return tableInterface(); }
    QAccessibleInterface* child(int index) const override {
        // A row has a child only while the data source names its button. If the name goes away, a
        // button made earlier stays registered but is no longer handed out.
        if (index != 0 || describe(_table, _row).buttonName.isEmpty()) {
            return nullptr;
        }
        if (!_button) {
            _button =
                QAccessible::registerAccessibleInterface(new RowButtonAccessible(_table, _row));
        }
        return QAccessible::accessibleInterface(_button);
    }
    int childCount() const override { return describe(_table, _row).buttonName.isEmpty() ? 0 : 1; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Does not create the button: one that was never made cannot be the interface asked about.
        return _button && child == QAccessible::accessibleInterface(_button) ? 0 : -1;
    }
    QString text(QAccessible::Text t) const override {
        const TableRowDescription row = describe(_table, _row);
        switch (t) {
            case QAccessible::Name:
                return row.name;
            case QAccessible::Description:
                return row.state;
            default:
                return {};
        }
    }
    QRect rect() const override { return onScreen(_table, _row); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!_table) {
            return state;
        }
        const bool selected = _table->selectedRow() == _row;
        state.selectable = true;
        state.selected = selected;
        state.focusable = _table->focusPolicy() != Qt::NoFocus;
        // Focus needs both conditions, so a selected row in an unfocused table reads as selected
        // only.
        state.focused = selected && _table->hasFocus();
        state.offscreen = rect().isEmpty();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType) override { return nullptr; }

    // The button's interface only if a screen reader has asked for it already.
    QAccessibleInterface* knownButton() const {
        return _button ? QAccessible::accessibleInterface(_button) : nullptr;
    }

private:
    // Stays 0 until child(0) first makes the button; mutable because that happens in a const
    // query.
    mutable QAccessible::Id _button = 0;
};

// The tables whose interface something (a screen reader's bridge) has asked for: only they have
// anyone to tell of a change, and the others are not to make interfaces for the telling.
std::unordered_map<const TableView*, TableAccessible*>& asked() {
    static std::unordered_map<const TableView*, TableAccessible*> tables;
    return tables;
}

TableAccessible* interfaceOf(TableView& table) {
    // Uses find() rather than asking Qt, since asking Qt would create the interface this lookup is
    // meant to test for.
    const auto it = asked().find(&table);
    return it == asked().end() ? nullptr : it->second;
}

// Ignores null, so callers can pass the result of row(-1) or knownButton() straight in.
void send(QAccessibleInterface* iface, QAccessible::Event type) {
    if (iface) {
        QAccessibleEvent event(iface, type);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace

TableAccessible::TableAccessible(TableView* table) : QAccessibleWidget(table, QAccessible::List) {
    asked()[table] = this;
}

TableAccessible::~TableAccessible() {
    // Searches by interface, not by table, so it needs no live widget and leaves the entry alone
    // if another interface has since taken it.
    std::erase_if(asked(), [this](const auto& entry) { return entry.second == this; });
    // Row interfaces have no QObject whose destruction would make Qt drop them, so they are
    // deleted here by id; each takes its button with it.
    for (const auto& [row, id] : _rows) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

TableView* TableAccessible::table() const {
    return static_cast<TableView*>(widget());
}

QAccessible::State TableAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.multiSelectable = false;
    return state;
}

int TableAccessible::childCount() const {
    return table()->numberOfRows();
}

QAccessibleInterface* TableAccessible::row(int index) const {
    // Also turns away -1, which stands for no selection and for a point on no row.
    if (index < 0 || index >= table()->numberOfRows()) {
        return nullptr;
    }
    auto it = _rows.find(index);
    if (it == _rows.end()) {
        const QAccessible::Id id =
            QAccessible::registerAccessibleInterface(new RowAccessible(table(), index));
        it = _rows.emplace(index, id).first;
    }
    return QAccessible::accessibleInterface(it->second);
}

QAccessibleInterface* TableAccessible::knownRow(int index) const {
    const auto it = _rows.find(index);
    return it == _rows.end() ? nullptr : QAccessible::accessibleInterface(it->second);
}

QAccessibleInterface* TableAccessible::child(int index) const {
    return row(index);
}

int TableAccessible::indexOfChild(const QAccessibleInterface* child) const {
    // Looks only through rows already made, comparing pointers; a row that was never asked for
    // cannot be the argument.
    for (const auto& [index, id] : _rows) {
        if (QAccessible::accessibleInterface(id) == child) {
            return index;
        }
    }
    return -1;
}

QAccessibleInterface* TableAccessible::childAt(int x, int y) const {
    const QPoint at = table()->viewport()->mapFromGlobal(QPoint(x, y));
    // Only y matters, as rows span the viewport's width. A point in the gap between rows or below
    // the last gives null, and a point over the button gives its row.
    return row(table()->rowAt(at.y()));
}

QAccessibleInterface* TableAccessible::focusChild() const {
    return table()->hasFocus() ? row(table()->selectedRow()) : nullptr;
}

void TableAccessible::rowsChanged() {
    const int count = table()->numberOfRows();
    // The map is ordered, so all stale rows follow lower_bound: going from 10 rows to 4 deletes 4
    // to 9. Rows 0 to 3 keep their ids and describe whatever now stands there.
    for (auto it = _rows.lower_bound(count); it != _rows.end(); it = _rows.erase(it)) {
        QAccessible::deleteAccessibleInterface(it->second);
    }
}

namespace tableAccessibility {

void rowsChanged(TableView& table) {
    if (TableAccessible* list = interfaceOf(table)) {
        // Stale rows go before the event is sent, so a client that answers the reset by querying
        // finds no row past the end.
        list->rowsChanged();
        QAccessibleTableModelChangeEvent event(&table,
                                               QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&event);
    }
}

void selectionChanged(TableView& table, int before, int now) {
    TableAccessible* list = interfaceOf(table);
    if (!list) {
        return;
    }
    // The event names which state changed, not its new value, so one set serves both the row
    // losing the selection and the row gaining it; state() tells them apart.
    QAccessible::State selected;
    selected.selected = true;
    for (int row : {before, now}) {
        // The newly selected row is made if need be, the old one is not. Moving from -1 to 3
        // notifies row 3 alone, and clearing the selection notifies just the old row.
        if (QAccessibleInterface* iface = row == now ? list->row(row) : list->knownRow(row)) {
            QAccessibleStateChangeEvent event(iface, selected);
            QAccessible::updateAccessibility(&event);
        }
    }
    if (table.hasFocus()) {
        send(list->row(now), QAccessible::Focus);
    }
}

void rowChanged(TableView& table, int row) {
    TableAccessible* list = interfaceOf(table);
    // The cast holds because row() is the only place that fills the map, and it stores
    // RowAccessible objects.
    auto* iface = list ? static_cast<RowAccessible*>(list->knownRow(row)) : nullptr;
    if (!iface) {
        return;
    }
    send(iface, QAccessible::NameChanged);
    send(iface, QAccessible::DescriptionChanged);
    send(iface->knownButton(), QAccessible::NameChanged);
}

void focused(TableView& table) {
    if (TableAccessible* list = interfaceOf(table)) {
        send(list->row(table.selectedRow()), QAccessible::Focus);
    }
}

}  // namespace tableAccessibility
}  // namespace quorvi
