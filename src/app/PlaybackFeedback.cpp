// AppController: the player's reports shown in the controls, the Last.fm traffic, the album art
// and the notification of each new track.
#include <QAction>
#include <QMenu>
#include <QWindow>
#include <cmath>

#include "app/AppController.h"
#include "app/ArtworkImages.h"
#include "app/MainWindow.h"
#include "app/platform/LastfmLane.h"
#include "app/platform/Notifier.h"
#include "app/platform/TrayItem.h"
#include "base/Log.h"
#include "controls/PlayButtonCell.h"
#include "controls/Sliders.h"
#include "controls/SwitchRuntimeButton.h"
#include "controls/TableCellView.h"
#include "controls/Tags.h"
#include "controls/TextField.h"
#include "controls/TransportButtons.h"
#include "settings/Settings.h"

namespace quorvi {

void AppController::isPlayerPlaying(bool playing) {
    if (auto* button = taggedView<PlayButton>(outlets().Controls2, Tag::Transport::play)) {
        button->setPauseState(playing);
    }
    setPauseStateForButton(_lists.current().get(), playing);
    const QString title = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    for (QMenu* menu : {menus().controlsMenu, menus().statusMenu, menus().dockMenu}) {
        if (QAction* item = taggedItem(menu, Tag::PlayerMenu::playPause)) {
            item->setText(title);
        }
    }
    if (_statusItem) {
        _statusItem->setPlaying(playing);
    }
    if (_mpris) {
        _mpris->setPlaying(playing);
    }
}

void AppController::durationTrack(double seconds) {
    const TrackRef track = _lists.current();
    if (!track) {
        return;
    }
    const std::string trackTitle = title(*track).value_or("");
    const std::string trackArtist = artist(*track).value_or("");
    const MainWindowOutlets& o = outlets();
    if (auto* field = taggedView<TextField>(o.Controls1, Tag::TrackInfo::title)) {
        field->setStringValue(QString::fromStdString(trackTitle));
    }
    if (auto* field = taggedView<TextField>(o.Controls1, Tag::TrackInfo::artist)) {
        field->setStringValue(QString::fromStdString(trackArtist));
    }
    if (auto* slider = runtimeSlider()) {
        // A stream that tells no length shows an empty slider.
        slider->setMaxValue(std::isfinite(seconds) ? seconds : 0);
    }
    _scrobbleIndicator = false;
    showTrackInMediaControls();
    // Only a track of the shown list is reported and looked up.
    if (_lists.shownPosition(track.get()) >= 0) {
        startLastfmLane(track);
    }
    if (settings()->showNotafications() && _services.notifier) {
        _services.notifier->deliverNotification(trackTitle, trackArtist);
    }
}

void AppController::startLastfmLane(const TrackRef& track) {
    if (!_lastfmLane) {
        _lastfmLane = std::make_unique<LastfmLane>(_services.lastfm, _services.settings,
                                                   _services.http, *_services.scheduler);
    }
    LastfmLaneJob job{
        .artist = artist(*track).value_or(""),
        .title = title(*track).value_or(""),
        .duration = durationSeconds(*track).value_or(0),
        .track = track,
    };
    _lastfmLane->trackStarted(std::move(job), [this](LastfmLaneResult result) {
        artworkArrived(result.track, std::move(result.image));
    });
}

void AppController::artworkArrived(const TrackRef& track, std::shared_ptr<const ImageData> image) {
    if (settings()->showArtworkDock()) {
        setDockIcon(image);
    }
    if (!image || !track) {
        return;
    }
    image = ArtworkImages::compacted(std::move(image));
    _imageList.store(*track, image);
    showArtInMediaControls(track, *image);
    // The row of the track it was looked up for, wherever the list has moved it since; a row
    // that is not on screen takes the image when it is made.
    const int row = _lists.shownPosition(track.get());
    if (row < 0) {
        return;
    }
    if (TableCellView* cell = outlets().tableview->cellViewAtRow(row)) {
        if (auto* play = taggedView<PlayButtonCell>(cell, Tag::Cell::play)) {
            play->setImage(_artworkImages.rowImage(image, play->size(), play->devicePixelRatioF()));
        }
    }
}

void AppController::bufferingTrack(double fraction) {
    if (auto* slider = runtimeSlider()) {
        slider->setBuffering(fraction);
    }
}

RuntimeSlider* AppController::runtimeSlider() {
    if (!_runtimeSlider) {
        _runtimeSlider =
            taggedView<RuntimeSlider>(outlets().BottomControls1, Tag::TimeRow::runtimeSlider);
    }
    return _runtimeSlider;
}

SwitchRuntimeButton* AppController::timeButton() {
    if (!_timeButton) {
        _timeButton =
            taggedView<SwitchRuntimeButton>(outlets().BottomControls1, Tag::TimeRow::timeButton);
    }
    return _timeButton;
}

void AppController::runtimeTrack(double seconds, const std::string& secondsString, bool scrobble) {
    // Ten reports a second: a window nobody sees is not repainted for them (closed, minimised, or
    // unmapped by the window system, which leaves Qt's visibility as it was). The next report after
    // it comes back shows the time again.
    const QWindow* handle = _window.windowHandle();
    if (_window.isVisible() && !_window.isMinimized() && handle && handle->isExposed()) {
        if (auto* slider = runtimeSlider()) {
            slider->setProgress(seconds);
        }
        if (auto* time = timeButton()) {
            time->setTitle(QString::fromStdString(secondsString));
        }
    }
    if (_mpris) {
        _mpris->setPosition(seconds);
    }
    if (!_scrobbleIndicator && scrobble) {
        log("SCROBBLE REUQUEST");
        const TrackRef& track = _lists.current();
        if (track) {
            _lastfmAPI->track_scrobble(artist(*track).value_or(""), title(*track).value_or(""));
        }
        _scrobbleIndicator = true;
    }
}

// The same track from its start: a jump, not a new track, so it is neither reported nor
// scrobbled again.
void AppController::repeatedTrack() {
    jumpedTo(0);
}

void AppController::failedTrack() {
    ++_failedInARow;
    // Nobody wants silence after a dead address: the list moves on, but goes round at most once.
    if (_failedInARow >= _lists.walkedCount(settings()->shuffle())) {
        log("No track of the list could be played");
        return;
    }
    playNext("Next");
}

}  // namespace quorvi
