// The playlist table with ten thousand tracks: how long a reload takes, how long scrolling one
// page takes (views refilled and the page painted), and how many row widgets ever exist.
// Targets: a reload under 20 ms, a page under 4 ms, row widgets bounded by the visible rows.
//
//   table_bench [reloads]
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "controls/Palette.h"
#include "controls/PlayButtonCell.h"
#include "controls/PlaylistTemplates.h"
#include "controls/RowButtons.h"
#include "controls/TableCellView.h"
#include "controls/TableRowView.h"
#include "controls/TableView.h"
#include "controls/Tags.h"
#include "controls/TextField.h"

namespace {

using namespace quorvi;

constexpr int kTracks = 10000;

// Fills rows as the controller does: title, artist, duration, album art for most rows.
class Tracks : public TableViewDataSource, public TableViewDelegate {
public:
    // All texts and the one picture are made here, so filling a row during a measurement costs
    // lookups and widget updates, not string formatting.
    Tracks() : _art(100, 100) {
        _art.fill(QColor(120, 60, 160));
        for (int i = 0; i < kTracks; ++i) {
            _titles.push_back(QStringLiteral("Track number %1 of a long playlist").arg(i));
            _artists.push_back(QStringLiteral("Artist %1").arg(i % 97));
            // Seconds are padded to two digits: i = 65 gives 2 + 0 minutes and 5 seconds, "2:05".
            _durations.push_back(
                QStringLiteral("%1:%2").arg(2 + i % 5).arg(i % 60, 2, 10, QChar('0')));
        }
    }
    int numberOfRows(TableView&) override { return kTracks; }
    // Sets every field on each call, since a cell may come back still holding another row's
    // content. The casts are unchecked: each tag must belong to a view of that type in the
    // registered template.
    TableCellView* viewForRow(TableView& table, int row) override {
        TableCellView* cell = table.makeCellView(QStringLiteral("MainCell"));
        auto* play = static_cast<PlayButtonCell*>(viewWithTag(cell, Tag::Cell::play));
        play->setPauseState(row == 0);
        // Every fourth row, starting with row 0, gets an empty pixmap, which also clears art left
        // from an earlier use. The other rows share one picture, as copying a QPixmap does not
        // copy its pixels.
        play->setImage(row % 4 ? _art : QPixmap());
        static_cast<TextField*>(viewWithTag(cell, Tag::Cell::title))->setStringValue(_titles[row]);
        static_cast<TextField*>(viewWithTag(cell, Tag::Cell::artist))
            ->setStringValue(_artists[row]);
        static_cast<MoreButtonCell*>(viewWithTag(cell, Tag::Cell::duration))
            ->setTitle(_durations[row]);
        return cell;
    }
    TableRowView* rowViewForRow(TableView& table, int) override {
        return table.makeRowView(QStringLiteral("MainRow"));
    }
    void selectionDidChange(TableView&) override {}
    TableRowDescription describeRow(TableView&, int row) override {
        return {_titles[row] + QStringLiteral(", ") + _artists[row], {}, {}};
    }
    void pressRowButton(TableView&, int) override {}

private:
    QPixmap _art;
    std::vector<QString> _titles, _artists, _durations;
};

// Sorts its own copy and needs at least one value. For the default 50 reloads it returns index 25,
// the upper of the two middle ones.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Nanoseconds keep the fraction; QElapsedTimer's elapsed() gives whole milliseconds, too coarse
// for times of a few.
double milliseconds(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // At least one reload, even for 0 or text that is no number, so the median and maximum below
    // have a value to read.
    const int reloads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;

    // Declared before the table, which is given its address twice, so that it outlives the table.
    Tracks tracks;
    TableView table;
    // The names "MainCell" and "MainRow" that the delegate asks for have to be known before rows
    // are made.
    registerPlaylistTemplates(table);
    table.setDataSource(&tracks);
    table.setDelegate(&tracks);
    table.resize(320, 520);
    table.show();
    QApplication::processEvents();
    // A first reload and paint outside the timing, so that one-time work such as creating the
    // first row widgets does not enter the figures.
    table.reloadData();
    table.viewport()->repaint();

    int peakRows = table.rowViewCount();
    std::vector<double> reloadTimes, reloadPaintTimes;
    for (int i = 0; i < reloads; ++i) {
        QElapsedTimer timer;
        timer.start();
        table.reloadData();
        reloadTimes.push_back(milliseconds(timer));
        // repaint() paints at once, where update() would leave it to the event loop, outside the
        // timer. The timer is not restarted, so the second reading covers reload and paint
        // together.
        table.viewport()->repaint();
        reloadPaintTimes.push_back(milliseconds(timer));
        peakRows = std::max(peakRows, table.rowViewCount());
    }

    QScrollBar* bar = table.verticalScrollBar();
    std::vector<double> pageTimes;
    for (int passes = 0; passes < 2; ++passes) {  // down to the end, then back to the top
        const int step = passes == 0 ? bar->pageStep() : -bar->pageStep();
        // The scroll bar clamps a value beyond its range, so the last step of a pass may be
        // shorter and still lands on the end: with a maximum of 1000 and a page of 300 it goes
        // 300, 600, 900, 1000.
        while (passes == 0 ? bar->value() < bar->maximum() : bar->value() > 0) {
            QElapsedTimer timer;
            timer.start();
            bar->setValue(bar->value() + step);
            table.viewport()->repaint();
            pageTimes.push_back(milliseconds(timer));
            // Taken after each page as well as each reload, so the peak covers scrolling in both
            // directions.
            peakRows = std::max(peakRows, table.rowViewCount());
        }
    }

    const int pitch = palette::kRowHeight + palette::kRowSpacing;
    // Rounds up, so a partly shown row counts: with a pitch of 40, a height of 520 gives 13 rows
    // and 530 gives 14.
    const int visible = (table.viewport()->height() + pitch - 1) / pitch;
    std::printf("table_bench: %d tracks, %dx%d viewport (%d rows visible)\n", kTracks,
                table.viewport()->width(), table.viewport()->height(), visible);
    std::printf("  reloadData:         median %.3f ms, max %.3f ms (%d reloads)\n",
                median(reloadTimes), *std::max_element(reloadTimes.begin(), reloadTimes.end()),
                reloads);
    std::printf("  reloadData + paint: median %.3f ms\n", median(reloadPaintTimes));
    std::printf("  one page + paint:   median %.3f ms, max %.3f ms (%zu pages)\n",
                median(pageTimes), *std::max_element(pageTimes.begin(), pageTimes.end()),
                pageTimes.size());
    // The targets are printed for the reader to compare; the exit status does not depend on them.
    std::printf(
        "  row widgets:        peak %d (targets: reload < 20 ms, page < 4 ms, rows bounded "
        "by the visible rows)\n",
        peakRows);
    return 0;
}
