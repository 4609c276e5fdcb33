// AppController: the player's reports taken into the playback state, the Last.fm traffic and the
// album art.
#include <cmath>

#include "app/AppController.h"
#include "app/ArtworkImages.h"
#include "app/MainWindow.h"
#include "app/PlaybackState.h"
#include "app/platform/LastfmLane.h"
#include "app/platform/Notifier.h"
#include "base/Log.h"
#include "controls/PlayButtonCell.h"
#include "controls/TableCellView.h"
#include "controls/Tags.h"
#include "lastfm/ScrobbleDelivery.h"
#include "preferences/Preferences.h"
#include "settings/Settings.h"
#include "settings/WhereLeftOffKeeper.h"
#include "vk/VkCalls.h"

namespace quorvi {

void AppController::isPlayerPlaying(bool playing) {
    _playback->setPlaying(playing);
    if (!playing) {
        keepTrack(true);
    }
}

void AppController::durationTrack(double seconds) {
    const TrackRef track = _lists.current();
    if (!track) {
        return;
    }
    _scrobbleIndicator = false;
    _status->clear(StatusLine::Topic::playback);
    _playback->startTrack(track, seconds);
    keepTrack(true);
    // Only a track of the shown list is reported and looked up.
    if (_lists.shownPosition(track.get()) >= 0) {
        startLastfmLane(track);
    }
}

void AppController::lengthRefined(double seconds) {
    _playback->setLength(seconds);
}

void AppController::startLastfmLane(const TrackRef& track) {
    if (!_lastfmLane) {
        _lastfmLane = std::make_unique<LastfmLane>(_services.lastfm, _services.settings,
                                                   _services.http, *_services.scheduler,
                                                   LastfmLane::Limits{}, &ArtworkImages::kept);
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

ScrobbleDelivery& AppController::scrobbles() {
    if (!_scrobbles) {
        const std::filesystem::path folder = _services.journalFolder;
        _scrobbles = std::make_unique<ScrobbleDelivery>(
            _services.lastfm, _services.settings, _services.http, *_services.scheduler,
            ScrobbleDelivery::Options{
                .file = folder.empty() ? folder : folder / ScrobbleJournal::kFileName,
                .pauses = _services.retryPauses,
            });
        _scrobbles->setWaitingChanged([this] { showScrobbleState(); });
        _scrobbles->setSessionEnded([this] {
            _lastfmSessionEnded = true;
            if (_preferences) {
                _preferences->updateProfileLastfm();
            }
            showScrobbleState();
        });
    }
    return *_scrobbles;
}

void AppController::showScrobbleState() {
    if (_preferences) {
        _preferences->showScrobbleState(_scrobbles ? _scrobbles->waiting() : 0,
                                        _lastfmSessionEnded);
    }
}

void AppController::artworkArrived(const TrackRef& track, std::shared_ptr<const ImageData> image) {
    if (settings()->showArtworkDock()) {
        setDockIcon(image);
    }
    if (!image || !track) {
        return;
    }
    _imageList.store(*track, image);
    showArtInMediaControls(track, *image);
    showArtInNotification(track);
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

void AppController::announceTrack(const TrackRef& track) {
    _announcedTrack = nullptr;
    if (!settings()->showNotafications() || !_services.notifier || !track) {
        return;
    }
    _announcedTrack = track;
    // A track heard before has its art already; others get it when the lookup finds it.
    _services.notifier->deliverNotification(title(*track).value_or(""), artist(*track).value_or(""),
                                            nowPlayingArtPath(*track));
}

void AppController::showArtInNotification(const TrackRef& track) {
    // Only the notification of this very track, while it still plays: art found late for a track
    // skipped since belongs to no notification on screen.
    if (!settings()->showNotafications() || !_services.notifier || !_announcedTrack ||
        !sameTrack(track, *_announcedTrack) || !_lists.current() ||
        !sameTrack(track, *_lists.current())) {
        return;
    }
    if (const std::string path = nowPlayingArtPath(*track); !path.empty()) {
        _services.notifier->showImage(path);
    }
}

void AppController::bufferingTrack(double fraction) {
    _playback->setLoaded(fraction);
}

void AppController::runtimeTrack(double seconds, const std::string& secondsString, bool scrobble) {
    _playback->setPosition(seconds, QString::fromStdString(secondsString));
    if (_services.whereLeftOff && _lists.current()) {
        _services.whereLeftOff->note([seconds](WhereLeftOff& kept) { kept.position = seconds; });
    }
    if (!_scrobbleIndicator && scrobble) {
        log("SCROBBLE REUQUEST");
        const TrackRef& track = _lists.current();
        if (track) {
            // Handed over only: the delivery writes and sends it on a thread of its own.
            scrobbles().scrobble(artist(*track).value_or(""), title(*track).value_or(""));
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
    _playback->setLoading(false);
    ++_failedInARow;
    // Nobody wants silence after a dead address: the list moves on, but goes round at most once.
    if (_failedInARow >= _lists.walkedCount(settings()->shuffle())) {
        log("No track of the list could be played");
        _status->show(StatusLine::Topic::playback,
                      tr("None of the list's tracks could be played."));
        return;
    }
    playNext("Next");
}

void AppController::streamUnreachable(bool down) {
    log(down ? "Streams unreachable: holding the track" : "Streams hold over");
    if (down) {
        _status->show(StatusLine::Topic::streams,
                      tr("The music's server cannot be reached — the track plays on when it is "
                         "back."));
    } else {
        _status->clear(StatusLine::Topic::streams);
    }
}

// VK signs its stream addresses for a while only: the list, asked again, has the track with a
// fresh one. A track gone from the list, or a listener gone on to another, ends the wait.
void AppController::addressExpired() {
    const TrackRef track = _lists.current();
    const std::optional<std::int64_t> owner = track ? owner_id(*track) : std::nullopt;
    const std::optional<std::int64_t> trackId = track ? id(*track) : std::nullopt;
    if (!owner || !trackId) {
        failedTrack();
        return;
    }
    _vkCalls->ownTracks([this, track, owner, trackId](VkCalls::Tracks fresh, const VkFailure&) {
        if (_lists.current() != track) {
            return;
        }
        if (fresh) {
            for (const TrackItem& item : *fresh) {
                if (owner_id(item) == owner && id(item) == trackId) {
                    _PC->playFresh(url(item).value_or(std::string()));
                    return;
                }
            }
        }
        log("No fresh address for the track");
        failedTrack();
    });
}

}  // namespace quorvi
