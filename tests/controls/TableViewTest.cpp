#include <gtest/gtest.h>

#include <QAccessible>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "Pixels.h"
#include "TestSupport.h"
#include "controls/Accessibility.h"
#include "controls/Palette.h"
#include "controls/PlayButtonCell.h"
#include "controls/PlaylistTemplates.h"
#include "controls/RowButtons.h"
#include "controls/TableCellView.h"
#include "controls/TableRowView.h"
#include "controls/TableView.h"
#include "controls/Tags.h"
#include "controls/TextField.h"

namespace quorvi {
namespace {

// A list of numbered tracks shown through the real row templates, as the controller shows its
// lists; it also answers the rows' actions.
class Playlist : public QObject, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit Playlist(int count) {
        for (int i = 0; i < count; ++i) {
            titles.push_back(QStringLiteral("Track %1").arg(i));
        }
    }

    int numberOfRows(TableView&) override { return int(titles.size()); }
    TableCellView* viewForRow(TableView& table, int row) override {
        TableCellView* cell = table.makeCellView(QStringLiteral("MainCell"));
        taggedView<TextField>(cell, Tag::Cell::title)->setStringValue(titles[row]);
        taggedView<TextField>(cell, Tag::Cell::artist)->setStringValue(QStringLiteral("Artist"));
        taggedView<MoreButtonCell>(cell, Tag::Cell::duration)
            ->setTitle(QStringLiteral("3:0%1").arg(row % 10));
        return cell;
    }
    TableRowView* rowViewForRow(TableView& table, int) override { return table.makeRowView(mode); }
    void selectionDidChange(TableView&) override { ++selectionChanges; }
    TableRowDescription describeRow(TableView&, int row) override {
        return {titles[row] + QStringLiteral(", Artist"),
                row == playing ? QStringLiteral("Playing") : QString(),
                row == playing ? QStringLiteral("Pause track") : QStringLiteral("Play track")};
    }
    void pressRowButton(TableView&, int row) override { pressedRows.push_back(row); }

    std::vector<QString> titles;
    int playing = -1;
    std::vector<int> pressedRows;
    QString mode = QStringLiteral("MainRow");
    int selectionChanges = 0;
    std::vector<QObject*> played;

public slots:
    void play(QObject* sender) { played.push_back(sender); }
};

class TableViewTest : public ::testing::Test {
protected:
    // Ten rows fill the screen: 10 x 51 = 510.
    void open(int rows) {
        list = std::make_unique<Playlist>(rows);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        field = new QLineEdit;
        layout->addWidget(field);
        table = new TableView;
        table->setFixedSize(300, 510);
        layout->addWidget(table);
        registerPlaylistTemplates(*table);
        table->setDataSource(list.get());
        table->setDelegate(list.get());
        table->setOwner(list.get());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        table->reloadData();
    }

    QString titleAt(int row) const {
        TableCellView* cell = table->cellViewAtRow(row);
        return cell ? taggedView<TextField>(cell, Tag::Cell::title)->stringValue() : QString();
    }

    // Every laid-out row shows its own track, and its play button knows its row.
    void expectRowsMatchTheList() const {
        const auto [first, last] = table->laidOutRows();
        ASSERT_LE(first, last);
        for (int row = first; row <= last; ++row) {
            EXPECT_EQ(titleAt(row), list->titles[row]) << row;
            EXPECT_EQ(table->rowForView(viewWithTag(table->cellViewAtRow(row), Tag::Cell::play)),
                      row);
            EXPECT_EQ(table->rowViewAtRow(row)->y(),
                      row * 51 - table->verticalScrollBar()->value());
        }
    }

    void scrollTo(int value) { table->verticalScrollBar()->setValue(value); }
    int visibleRows() const { return 510 / 51; }

    QWidget window;
    QLineEdit* field = nullptr;
    TableView* table = nullptr;
    std::unique_ptr<Playlist> list;
};

TEST_F(TableViewTest, TenThousandRowsMakeOnlyTheRowsOnScreen) {
    open(10000);
    EXPECT_EQ(table->numberOfRows(), 10000);
    const int bound = visibleRows() + 6;  // the screenful plus a few kept around it
    EXPECT_LE(table->rowViewCount(), bound);
    expectRowsMatchTheList();

    scrollTo(table->verticalScrollBar()->maximum());
    EXPECT_EQ(table->laidOutRows().second, 9999);
    expectRowsMatchTheList();
    EXPECT_EQ(table->cellViewAtRow(0), nullptr);  // far off screen: no view

    scrollTo(0);
    EXPECT_EQ(table->laidOutRows().first, 0);
    expectRowsMatchTheList();

    // The wheel scrolls too.
    const QPointF inside(150, 200);
    QWheelEvent wheel(inside, table->viewport()->mapToGlobal(inside), {}, QPoint(0, -360),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(table->viewport(), &wheel);
    EXPECT_GT(table->verticalScrollBar()->value(), 0);
    expectRowsMatchTheList();
    for (int value = 0; value < 51 * 300; value += 173) {  // uneven steps through the middle
        scrollTo(value);
    }
    expectRowsMatchTheList();
    EXPECT_LE(table->rowViewCount(), bound);
}

TEST_F(TableViewTest, AButtonReportsTheRowItShowsAfterRecycling) {
    open(1000);
    scrollTo(500 * 51);
    auto* button = taggedView<PlayButtonCell>(table->cellViewAtRow(503), Tag::Cell::play);
    button->performClick();
    ASSERT_EQ(list->played, std::vector<QObject*>{button});
    EXPECT_EQ(table->rowForView(button), 503);

    // A screenful as far away: every view goes back to the pool and comes out for another row,
    // the button's cell among them.
    scrollTo(20 * 51);
    const int now = table->rowForView(button);
    ASSERT_GE(now, 0);
    EXPECT_NE(now, 503);
    EXPECT_EQ(viewWithTag(table->cellViewAtRow(now), Tag::Cell::play), button);
    EXPECT_EQ(titleAt(now), list->titles[now]);
    expectRowsMatchTheList();
    EXPECT_EQ(table->rowForView(field), -1);
}

TEST_F(TableViewTest, RemovingRowsLeavesTheRightRowsInPlace) {
    open(40);
    table->selectRow(8);
    list->selectionChanges = 0;

    list->titles.erase(list->titles.begin() + 3);
    table->removeRows({3}, TableView::RowAnimation::none);
    EXPECT_EQ(table->numberOfRows(), 39);
    EXPECT_EQ(titleAt(2), "Track 2");
    EXPECT_EQ(titleAt(3), "Track 4");
    EXPECT_EQ(table->selectedRow(), 7);  // the selected track moved up with its row
    EXPECT_TRUE(table->rowViewAtRow(7)->isSelected());
    expectRowsMatchTheList();

    // Animated: the rows below slide up; when they stop, every row stands where it belongs.
    list->titles.erase(list->titles.begin() + 7);
    list->titles.erase(list->titles.begin() + 0);
    table->removeRows({7, 0});
    EXPECT_TRUE(table->isAnimating());
    EXPECT_EQ(table->selectedRow(), -1);  // the selected row went
    EXPECT_EQ(list->selectionChanges, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !table->isAnimating(); }));
    QTest::qWait(20);
    EXPECT_EQ(table->numberOfRows(), 37);
    EXPECT_EQ(titleAt(0), "Track 1");
    EXPECT_EQ(titleAt(6), "Track 9");
    expectRowsMatchTheList();
    for (QWidget* row : table->viewport()->findChildren<TableRowView*>()) {
        if (table->rowForView(row) < 0) {
            EXPECT_TRUE(row->isHidden());  // the removed rows' views were put away
        }
    }
}

TEST_F(TableViewTest, ArrowKeysWalkTheSelectionAndKeepItOnScreen) {
    open(100);
    auto press = [&](Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        table->keyDown(&event);
        return event.isAccepted();
    };
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(table->selectedRow(), 0);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(table->selectedRow(), 2);
    press(Qt::Key_Up);
    EXPECT_EQ(table->selectedRow(), 1);
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(table->selectedRow(), 0);    // stays at the top
    EXPECT_EQ(list->selectionChanges, 5);  // the last Up changed nothing

    press(Qt::Key_End);
    EXPECT_EQ(table->selectedRow(), 99);
    const QRect shown = table->rowViewAtRow(99)->geometry();
    EXPECT_TRUE(table->viewport()->rect().contains(shown));
    press(Qt::Key_Down);
    EXPECT_EQ(table->selectedRow(), 99);
    for (int i = 0; i < 12; ++i) {
        press(Qt::Key_Up);
    }
    EXPECT_EQ(table->selectedRow(), 87);
    EXPECT_TRUE(table->viewport()->rect().contains(table->rowViewAtRow(87)->geometry()));
    EXPECT_FALSE(press(Qt::Key_A));  // not the table's
}

TEST_F(TableViewTest, ClickingSelectsARowWithoutTakingTheKeyboardFocus) {
    open(20);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    auto* title = viewWithTag(table->cellViewAtRow(4), Tag::Cell::title);
    QTest::mouseClick(title, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(table->selectedRow(), 4);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(table->focusPolicy(), Qt::TabFocus);
}

TEST_F(TableViewTest, ACellSlidesAsideAndBackAndRestsAfterAResize) {
    open(5);
    TableCellView* cell = table->cellViewAtRow(0);
    const int width = cell->width();
    test::LogLines logged;
    auto slideAndWait = [&] {
        cell->slideCell(palette::kSlideDistance);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !cell->isSliding(); }));
    };

    slideAndWait();
    EXPECT_EQ(cell->x(), -150);
    EXPECT_TRUE(cell->isEnd());
    // The buttons the cell covered are uncovered at the row's right end.
    QWidget* remove = table->rowViewAtRow(0)->findChild<RemoveButtonCell*>();
    ASSERT_NE(remove, nullptr);
    EXPECT_GE(remove->x(), width - 150);
    slideAndWait();
    EXPECT_EQ(cell->x(), 0);
    EXPECT_FALSE(cell->isEnd());

    slideAndWait();
    table->setFixedWidth(360);  // the window is resized while the row is open
    QApplication::processEvents();
    EXPECT_EQ(cell->x(), 0);
    EXPECT_FALSE(cell->isEnd());
    EXPECT_EQ(cell->endFrame(), QRectF(-150, 0, cell->width(), 50));
    slideAndWait();
    EXPECT_EQ(cell->x(), -150);

    EXPECT_EQ(
        logged.count(QString::asprintf("widht %f height %f", double(width), 50.0).toStdString()),
        1);
    EXPECT_EQ(logged.countContaining("widht"), 1);
}

TEST_F(TableViewTest, TheSelectionBlockIsDrawnOnceAndClearedByTheNextDraw) {
    open(5);
    table->selectRow(2);
    TableRowView* selected = table->rowViewAtRow(2);
    const QImage row = selected->grab().toImage();
    // The 53 x 50 block at the cell's origin: its left edge shows beside the album art.
    EXPECT_TRUE(test::inkAt(row, 1, 25, palette::kAccentBlue));
    EXPECT_TRUE(test::inkAt(row, 60, 2, palette::kRowBackground));
    EXPECT_FALSE(table->cellViewAtRow(2)->select());  // consumed by the draw

    // The cell drawn alone, without its row's selection pass, shows no block.
    const QImage cellAlone = table->cellViewAtRow(2)->grab().toImage();
    EXPECT_TRUE(test::inkAt(cellAlone, 1, 25, palette::kRowBackground));

    // In the table, only the selected row carries it.
    const QImage all = table->grab().toImage();
    EXPECT_TRUE(test::inkAt(all, 1, 2 * 51 + 25, palette::kAccentBlue));
    EXPECT_TRUE(test::inkAt(all, 1, 1 * 51 + 25, palette::kRowBackground));
    EXPECT_TRUE(test::inkAt(all, 1, 2 * 51 - 1, palette::kTableBackground));  // the gap
    EXPECT_TRUE(test::inkAt(all, 150, 480, palette::kTableBackground));       // no rows there
}

TEST_F(TableViewTest, ARowMadeAgainHasAFreshAddButton) {
    open(200);
    list->mode = QStringLiteral("SearchRow");
    table->reloadData();
    auto* add = taggedView<AddButtonCell>(table->rowViewAtRow(1), Tag::SearchRow::add);
    ASSERT_NE(add, nullptr);
    add->setComplete();
    EXPECT_FALSE(add->isEnabled());

    scrollTo(150 * 51);
    scrollTo(0);
    for (int row = 0; row < visibleRows(); ++row) {
        auto* now = taggedView<AddButtonCell>(table->rowViewAtRow(row), Tag::SearchRow::add);
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(now->isEnabled()) << row;
    }
}

TEST_F(TableViewTest, AnUnknownTemplateIsLoggedAndMakesNothing) {
    open(3);
    test::LogLines logged;
    EXPECT_EQ(table->makeCellView(QStringLiteral("NoSuchCell")), nullptr);
    EXPECT_EQ(table->makeRowView(QStringLiteral("NoSuchRow")), nullptr);
    EXPECT_EQ(logged.count("No table template NoSuchCell"), 1);
    EXPECT_EQ(logged.count("No table template NoSuchRow"), 1);
}

// The list a screen reader sees is built from the data: every row, on screen or far off it, read
// as the data source describes it, with its button pressed through the delegate.
TEST_F(TableViewTest, AScreenReaderSeesEveryRowFromTheData) {
    installAccessibility();
    open(10000);
    list->playing = 9000;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(table);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->role(), QAccessible::List);
    EXPECT_EQ(iface->childCount(), 10000);

    QAccessibleInterface* near = iface->child(2);
    QAccessibleInterface* far = iface->child(9000);
    ASSERT_TRUE(near && far);
    EXPECT_EQ(near->role(), QAccessible::ListItem);
    EXPECT_EQ(near->text(QAccessible::Name), "Track 2, Artist");
    EXPECT_FALSE(near->state().offscreen);
    EXPECT_EQ(near->rect().size(), QSize(300, 50));
    EXPECT_EQ(far->text(QAccessible::Name), "Track 9000, Artist");
    EXPECT_EQ(far->text(QAccessible::Description), "Playing");
    EXPECT_TRUE(far->state().offscreen);
    EXPECT_EQ(far->parent(), iface);
    EXPECT_EQ(iface->indexOfChild(far), 9000);
    EXPECT_EQ(iface->child(10000), nullptr);
    EXPECT_EQ(iface->childAt(table->viewport()->mapToGlobal(QPoint(10, 3 * 51 + 10)).x(),
                             table->viewport()->mapToGlobal(QPoint(10, 3 * 51 + 10)).y()),
              iface->child(3));

    // The row's button, far off screen, presses through the delegate.
    ASSERT_EQ(far->childCount(), 1);
    QAccessibleInterface* button = far->child(0);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), "Pause track");
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(list->pressedRows, std::vector<int>{9000});

    list->playing = 2;
    table->rowDidChange(2);
    EXPECT_EQ(near->text(QAccessible::Description), "Playing");

    // Fewer rows: the ones past the end are gone.
    list->titles.resize(5);
    table->reloadData();
    EXPECT_EQ(iface->childCount(), 5);
    EXPECT_EQ(iface->child(9000), nullptr);
    EXPECT_EQ(iface->child(4)->text(QAccessible::Name), "Track 4, Artist");
}

// Tab brings the focus to the list, which lands on a row that a screen reader reads as focused;
// the selection follows the arrows with it. A list shrunk to nothing is passed by Tab.
TEST_F(TableViewTest, TabFocusesTheListOnARowThatAScreenReaderReadsAsFocused) {
    installAccessibility();
    open(30);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(table->hasFocus());
    EXPECT_EQ(table->selectedRow(), 0);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(table);
    EXPECT_EQ(iface->focusChild(), iface->child(0));
    EXPECT_TRUE(iface->child(0)->state().focused);
    // The mark's thin blue line over the top of the dark grey row (blended, as it is antialiased).
    auto focusMarked = [&](int row) {
        TableCellView* cell = table->cellViewAtRow(row);
        const QColor top = test::renderWidget(*cell).pixelColor(cell->width() / 2, 1);
        return top.blue() > top.red() + 60;
    };
    EXPECT_TRUE(focusMarked(0)) << "the focused row shows the mark";

    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_TRUE(iface->child(1)->state().selected);
    EXPECT_FALSE(iface->child(0)->state().selected);
    EXPECT_EQ(iface->focusChild(), iface->child(1));
    EXPECT_TRUE(focusMarked(1));
    EXPECT_FALSE(focusMarked(0));
    field->setFocus();
    EXPECT_FALSE(focusMarked(1)) << "no mark once the focus left the list";

    table->setFixedHeight(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return table->focusPolicy() == Qt::NoFocus; }));
    EXPECT_FALSE(table->hasFocus());
    table->setFixedHeight(510);
    EXPECT_TRUE(QTest::qWaitFor([&] { return table->focusPolicy() == Qt::TabFocus; }));
}

}  // namespace
}  // namespace quorvi

#include "TableViewTest.moc"
