// Shows the main window in a few of its states with sample tracks, for the README's screenshot
// (scripts/screenshot.sh). Not a test: it runs until it is closed.
#include <QApplication>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QTimer>

#include "app/MainWindow.h"
#include "controls/Palette.h"
#include "controls/PanelButtons.h"
#include "controls/PlayButtonCell.h"
#include "controls/RowButtons.h"
#include "controls/Sliders.h"
#include "controls/SwitchRuntimeButton.h"
#include "controls/TableCellView.h"
#include "controls/TableRowView.h"
#include "controls/TableView.h"
#include "controls/Tags.h"
#include "controls/TextField.h"
#include "controls/TransportButtons.h"
#include "controls/ViewFitting.h"
#include "controls/Views.h"
#include "controls/VolumePopover.h"

using namespace quorvi;

namespace {

struct Sample {
    const char* title;
    const char* artist;
    const char* duration;
    QColor from;
    QColor to;
};

const Sample kSamples[] = {
    {"Night Drive", "The Paper Lanterns", "4:12", {230, 120, 60}, {120, 30, 90}},
    {"Harbour Lights", "Mira Holm", "3:38", {40, 140, 200}, {20, 40, 90}},
    {"Slow Orbit", "Kestrel Bay", "5:01", {90, 200, 140}, {20, 80, 70}},
    {"Paper Planes Over Riga",
     "Anna Vell & The Quiet Hours",
     "3:55",
     {240, 200, 80},
     {160, 60, 40}},
    {"Glasshouse", "Northern Static", "4:47", {170, 110, 220}, {50, 30, 110}},
    {"Low Tide", "Mira Holm", "2:59", {200, 200, 210}, {60, 70, 90}},
    {"Afterglow (Live)", "The Paper Lanterns", "6:20", {250, 90, 110}, {90, 20, 50}},
};

// Album art of our own: a soft gradient with a lighter band.
QPixmap sampleArt(const Sample& s) {
    QPixmap art(100, 100);
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 100, 100);
    g.setColorAt(0, s.from);
    g.setColorAt(1, s.to);
    p.fillRect(art.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 28));
    p.drawPolygon(QPolygonF({{0, 70}, {70, 0}, {100, 0}, {0, 100}}));
    return art;
}

// The sample list, shown through the playlist's real templates as the controller will show it.
class SampleList : public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfRows(TableView&) override { return int(std::size(kSamples)) * 20; }
    TableCellView* viewForRow(TableView& table, int row) override {
        const Sample& s = kSamples[row % std::size(kSamples)];
        TableCellView* cell = table.makeCellView(QStringLiteral("MainCell"));
        auto* play = taggedView<PlayButtonCell>(cell, Tag::Cell::play);
        play->setImage(sampleArt(s));
        play->setPauseState(row == 0);
        taggedView<TextField>(cell, Tag::Cell::title)->setStringValue(QString::fromUtf8(s.title));
        taggedView<TextField>(cell, Tag::Cell::artist)->setStringValue(QString::fromUtf8(s.artist));
        taggedView<MoreButtonCell>(cell, Tag::Cell::duration)
            ->setTitle(QString::fromUtf8(s.duration));
        return cell;
    }
    TableRowView* rowViewForRow(TableView& table, int) override {
        return table.makeRowView(QStringLiteral("MainRow"));
    }
    void selectionDidChange(TableView&) override {}
};

void showTrack(MainWindow& w, const Sample& s, double elapsed, double length) {
    const auto& o = w.outlets();
    taggedView<TextField>(o.Controls1, Tag::TrackInfo::title)
        ->setStringValue(QString::fromUtf8(s.title));
    taggedView<TextField>(o.Controls1, Tag::TrackInfo::artist)
        ->setStringValue(QString::fromUtf8(s.artist));
    taggedView<SwitchRuntimeButton>(o.BottomControls1, Tag::TimeRow::timeButton)
        ->setTitle(QStringLiteral("%1:%2")
                       .arg(int(elapsed) / 60)
                       .arg(int(elapsed) % 60, 2, 10, QChar('0')));
    auto* slider = taggedView<RuntimeSlider>(o.BottomControls1, Tag::TimeRow::runtimeSlider);
    slider->setMaxValue(length);
    slider->setProgress(elapsed);
    slider->setBuffering(0.72);
    taggedView<PlayButton>(o.Controls2, Tag::Transport::play)->setPauseState(true);
    o.volume->setProgress(1.3);
}

void fillSampleRows(MainWindow& w, SampleList& list) {
    TableView* table = w.outlets().tableview;
    table->setDataSource(&list);
    table->setDelegate(&list);
    table->reloadData();
    table->selectRow(2);
}

// A black desktop behind the windows: with no compositor on the virtual display, the windows'
// see-through corners show black too.
class Desk : public QWidget {
public:
    Desk() { setWindowFlags(Qt::FramelessWindowHint); }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QRect screen(0, 0, 720, 480);

    Desk desk;
    desk.setGeometry(screen);
    desk.show();

    // The full window, resting: title, time and the list.
    MainWindow full;
    full.setGeometry(24, 24, 290, 432);
    showTrack(full, kSamples[0], 102, 252);
    SampleList list;
    full.show();
    fillSampleRows(full, list);
    // The fourth row slid open, showing the buttons under it.
    QTimer::singleShot(100, [&] {
        full.outlets().tableview->cellViewAtRow(3)->slideCell(palette::kSlideDistance);
    });

    // The player strip with the pointer over the controls and the search panel open.
    MainWindow strip;
    strip.setGeometry(340, 24, 250, 100);
    showTrack(strip, kSamples[0], 102, 252);
    const auto& o = strip.outlets();
    removeFromContainer(o.Controls1);
    fitIntoContainer(o.Controls0, o.Controls2);
    taggedView<ShowSearchButton>(o.Controls2, Tag::Transport::showSearch)->setFlag(true);
    o.searchView->setPanelHeight(palette::kSearchPanelHeight);
    o.searchField->setEnabled(true);
    o.searchField->setText(QStringLiteral("mira holm"));
    taggedView<RuntimeSlider>(o.BottomControls1, Tag::TimeRow::runtimeSlider)->mouseEntered();
    strip.show();

    // The sign-in gate at its minimum size.
    MainWindow gate;
    gate.setGeometry(340, 146, 223, 310);
    for (QObject* child : gate.outlets().contentView->children()) {
        if (child->isWidgetType()) {
            static_cast<QWidget*>(child)->hide();
        }
    }
    fitIntoContainer(gate.outlets().contentView, gate.outlets().lockView);
    gate.show();

    // The volume popover beside the strip's volume button.
    QTimer::singleShot(300, [&] {
        auto* volumeButton = o.BottomControls1->findChild<ShowVolumeButton*>();
        o.popoverVolume->showRelativeTo(volumeButton);
    });
    return app.exec();
}
