// Shows the main window in a few of its states with sample tracks, for the README's screenshot
// (scripts/screenshot.sh). Not a test: it runs until it is closed.
#include <QApplication>
#include <QHBoxLayout>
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

// Stand-in rows until the playlist table exists: the row's cell as the table will show it.
QWidget* sampleRow(const Sample& s, bool selected, bool playing) {
    auto* row = new QWidget;
    row->setFixedHeight(palette::kRowHeight);
    row->setAutoFillBackground(true);
    QPalette pal = row->palette();
    pal.setColor(QPalette::Window, palette::kRowBackground);
    row->setPalette(pal);
    if (selected) {
        auto* block = new QWidget(row);
        block->setGeometry(0, 0, 53, 50);
        block->setAutoFillBackground(true);
        QPalette blue = block->palette();
        blue.setColor(QPalette::Window, palette::kAccentBlue);
        block->setPalette(blue);
    }
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(3, 0, 0, 0);
    layout->setSpacing(10);
    auto* play = new PlayButtonCell;
    play->setFixedSize(50, 50);
    play->setImage(sampleArt(s));
    play->setPauseState(playing);
    layout->addWidget(play);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 7, 0, 7);
    auto* title = new TextField;
    title->setStringValue(QString::fromUtf8(s.title));
    auto* artist = new TextField;
    artist->setStringValue(QString::fromUtf8(s.artist));
    artist->setTextColor(palette::kArtistText);
    QFont small = artist->font();
    small.setPointSize(8);
    artist->setFont(small);
    texts->addWidget(title);
    texts->addWidget(artist);
    layout->addLayout(texts, 1);
    auto* more = new MoreButtonCell;
    more->setFixedSize(44, 50);
    more->setTitle(QString::fromUtf8(s.duration));
    layout->addWidget(more);
    return row;
}

void showTrack(MainWindow& w, const Sample& s, double elapsed, double length) {
    const auto& o = w.outlets();
    static_cast<TextField*>(viewWithTag(o.Controls1, 1))
        ->setStringValue(QString::fromUtf8(s.title));
    static_cast<TextField*>(viewWithTag(o.Controls1, 2))
        ->setStringValue(QString::fromUtf8(s.artist));
    static_cast<SwitchRuntimeButton*>(viewWithTag(o.BottomControls1, 1))
        ->setTitle(QStringLiteral("%1:%2")
                       .arg(int(elapsed) / 60)
                       .arg(int(elapsed) % 60, 2, 10, QChar('0')));
    auto* slider = static_cast<RuntimeSlider*>(viewWithTag(o.BottomControls1, 2));
    slider->setMaxValue(length);
    slider->setProgress(elapsed);
    slider->setBuffering(0.72);
    static_cast<PlayButton*>(viewWithTag(o.Controls2, 3))->setPauseState(true);
    o.volume->setProgress(1.3);
}

void fillSampleRows(MainWindow& w) {
    QWidget* table = w.outlets().tableview;
    table->setAutoFillBackground(true);
    QPalette pal = table->palette();
    pal.setColor(QPalette::Window, palette::kTableBackground);
    table->setPalette(pal);
    auto* rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(palette::kRowSpacing);
    int i = 0;
    for (const Sample& s : kSamples) {
        rows->addWidget(sampleRow(s, i == 2, i == 0));
        ++i;
    }
    rows->addStretch();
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
    fillSampleRows(full);
    full.show();

    // The player strip with the pointer over the controls and the search panel open.
    MainWindow strip;
    strip.setGeometry(340, 24, 250, 100);
    showTrack(strip, kSamples[0], 102, 252);
    const auto& o = strip.outlets();
    removeFromContainer(o.Controls1);
    fitIntoContainer(o.Controls0, o.Controls2);
    static_cast<ShowSearchButton*>(viewWithTag(o.Controls2, 6))->setFlag(true);
    o.searchView->setPanelHeight(palette::kSearchPanelHeight);
    o.searchField->setEnabled(true);
    o.searchField->setText(QStringLiteral("mira holm"));
    static_cast<RuntimeSlider*>(viewWithTag(o.BottomControls1, 2))->mouseEntered();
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
