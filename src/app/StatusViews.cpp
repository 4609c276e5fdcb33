/*
 * Turns the newest standing problem into widget visibility. A change of the status line runs
 * refresh(), which weighs the problem, the gate and the table's height to choose where the text
 * goes. The line's own signals travel the other way, into dismiss(), which comes back through
 * changed(), or into the callback. Table resizes reach refresh() through the event filter.
 */
#include "app/StatusViews.h"

#include <QEvent>

#include "app/MainWindow.h"
#include "controls/StatusLineView.h"
#include "controls/TableView.h"
#include "controls/Tags.h"
#include "controls/TextField.h"

namespace quorvi {
namespace {

QString actionText(StatusLine::Action action) {
    switch (action) {
        case StatusLine::Action::none:
            return {};
        case StatusLine::Action::retry:
            return StatusViews::tr("Retry");
    }
    return {};
}

}  // namespace

StatusViews::StatusViews(StatusLine& status, MainWindow& window, Act act, QObject* parent)
    : QObject(parent), _status(status), _window(window), _act(std::move(act)) {
    const MainWindowOutlets& o = window.outlets();
    connect(&status, &StatusLine::changed, this, &StatusViews::refresh);
    connect(o.statusLine, &StatusLineView::dismissed, &status, &StatusLine::dismiss);
    connect(o.statusLine, &StatusLineView::actionChosen, this, [this] {
        // Read at the moment of the click, so the topic and action match the problem then
        // standing; with none, nothing is called.
        if (const StatusLine::Problem* problem = _status.shown()) {
            _act(problem->topic, problem->action);
        }
    });
    o.tableview->installEventFilter(this);
}

// The room the table would have without the line: the same whether the line shows or not, so
// showing it cannot turn the window into a strip.
bool StatusViews::isStrip() const {
    const MainWindowOutlets& o = _window.outlets();
    // With kHeight as h, a table of 1.5h under a visible line of height h has room 2.5h, so it is
    // no strip; the table alone would fall below 2h.
    const int room =
        o.tableview->height() + (o.statusLine->isVisible() ? o.statusLine->height() : 0);
    return room < 2 * StatusLineView::kHeight;
}

void StatusViews::refresh() {
    const MainWindowOutlets& o = _window.outlets();
    const StatusLine::Problem* problem = _status.shown();
    // The gate covers everything: the line waits for it to go.
    const bool gate = !o.lockView->isHidden();
    const bool strip = isStrip();
    if (problem) {
        o.statusLine->setMessage(problem->text, actionText(problem->action));
        // Line breaks become spaces here, while the accessible name keeps the text as it was
        // given.
        o.statusField->setStringValue(QString(problem->text).replace(QLatin1Char('\n'), ' '));
        o.statusField->setAccessibleName(problem->text);
    }
    o.statusLine->setVisible(problem && !gate && !strip);
    const bool inArtistLine = problem && strip;
    o.statusField->setVisible(inArtistLine);
    if (auto* artist = taggedView<TextField>(o.Controls1, Tag::TrackInfo::artist)) {
        artist->setVisible(!inArtistLine);
    }
}

bool StatusViews::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && _status.shown()) {
        const MainWindowOutlets& o = _window.outlets();
        // Showing the line can itself resize the table; acting only on a mismatch keeps that
        // resize from starting another refresh.
        if (o.statusLine->isVisible() != (!isStrip() && o.lockView->isHidden())) {
            refresh();
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quorvi
