// AppController: where the listener left off, kept for the next start and found again there: the
// track and its place, the shuffle order, the window's mode, size and place.
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "app/AppController.h"
#include "app/MainWindow.h"
#include "app/PlaybackState.h"
#include "app/rules/WindowFrames.h"
#include "base/Log.h"
#include "controls/TableView.h"
#include "controls/Views.h"
#include "player/PlaybackRules.h"
#include "settings/Settings.h"
#include "settings/WhereLeftOffKeeper.h"

namespace quorvi {
namespace {

constexpr const char* kFull = "full";
constexpr const char* kStrip = "strip";
constexpr const char* kScreen = "screen";

}  // namespace

void AppController::resumeWhereLeftOff() {
    if (!_resumeFrom || !_resumeFrom->track) {
        return;
    }
    // A place the listener moved the ready track to since stays.
    const double position = _PC->cued() ? _playback->position() : _resumeFrom->position;
    if (!_lists.resume(*_resumeFrom->track, _resumeFrom->shuffleOrder)) {
        log("The track left off at is no longer in the list");
        // Shown from the kept list, its row would otherwise stay selected on another track.
        if (_PC->cued()) {
            QMetaObject::invokeMethod(
                this, [this] { outlets().tableview->selectRow(-1); }, Qt::QueuedConnection);
        }
        return;
    }
    const TrackRef& track = _lists.current();
    const std::optional<std::int64_t> listed = durationSeconds(*track);
    const double length = listed && *listed > 0 ? static_cast<double>(*listed) : std::nan("");
    _playback->readyTrack(
        track, length, position,
        QString::fromStdString(runtimeString(position, length, settings()->runTime())));
    _PC->cue(url(*track).value_or(std::string()), position, length);
    // After the table has its new rows (asked for before this).
    QMetaObject::invokeMethod(
        this, [this] { selectCurrentRow(); }, Qt::QueuedConnection);
}

void AppController::selectCurrentRow() {
    const int row = _lists.shownPosition(_lists.current().get());
    if (row < 0) {
        return;
    }
    TableView* table = outlets().tableview;
    table->scrollRowToVisible(row);
    table->selectRow(row);
}

void AppController::keepTrack(bool soon) {
    WhereLeftOffKeeper* keeper = _services.whereLeftOff;
    const TrackRef& track = _lists.current();
    // Nothing chosen yet this run: what was kept at the last one stays.
    if (!keeper || !track) {
        return;
    }
    // The place in this track; none yet while it has not started.
    const double position =
        _playback->track() && sameTrack(_playback->track(), *track) ? _playback->position() : 0;
    const WhereLeftOffKeeper::Edit edit = [key = keyOf(*track), position,
                                           order = _lists.shuffleOrderKeys()](WhereLeftOff& kept) {
        kept.track = key;
        kept.position = std::isfinite(position) && position > 0 ? position : 0;
        kept.shuffleOrder = order;
    };
    if (soon) {
        keeper->change(edit);
    } else {
        keeper->note(edit);
    }
}

void AppController::keepWindow() {
    WhereLeftOffKeeper* keeper = _services.whereLeftOff;
    if (!keeper || !_isInitialLoadingFinish || outlets().lockView->isVisible() ||
        _window.isMinimized() || _windowSize.isEmpty()) {
        return;
    }
    const QRect frame = _window.geometry();
    const bool searchShown = outlets().searchView->panelHeight() > 0;
    const QScreen* screen = _window.screen();
    const char* mode = kFull;
    if (frame.size() ==
        QSize(int(kStripWidth), int(stripHeight(searchShown, _window.stripGrowth())))) {
        mode = kStrip;
    } else if (screen && frame == screen->availableGeometry()) {
        mode = kScreen;
    }
    keeper->change(
        [window = WhereLeftOff::Window{mode, frame.x(), frame.y(), qRound(_windowSize.width()),
                                       qRound(_windowSize.height())}](WhereLeftOff& kept) {
            kept.window = window;
        });
}

// The full size always; the strip and the whole screen as they were. The place only where a screen
// still shows it (a screen unplugged since would put the window out of reach).
void AppController::restoreWindow() {
    if (!_resumeFrom || !_resumeFrom->window) {
        return;
    }
    const WhereLeftOff::Window& kept = *_resumeFrom->window;
    _windowSize = QSizeF(kept.width, kept.height);
    QSize size(kept.width, kept.height);
    if (kept.mode == kStrip) {
        size = QSize(int(kStripWidth), int(stripHeight(false, _window.stripGrowth())));
    }
    const QPoint place(kept.x, kept.y);
    QScreen* screen = QGuiApplication::screenAt(place);
    if (kept.mode == kScreen && (screen || QGuiApplication::primaryScreen())) {
        _window.setGeometry(
            (screen ? screen : QGuiApplication::primaryScreen())->availableGeometry());
        return;
    }
    _window.resize(size.expandedTo(_window.minimumSize()));
    if (screen) {
        _window.move(place);
    }
}

void AppController::applicationWillTerminate() {
    keepTrack(false);
}

}  // namespace quorvi
