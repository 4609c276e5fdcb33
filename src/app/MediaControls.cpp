// AppController: the desktop's media controls (MPRIS): what plays, told to them, and what they
// ask of the player.
#include <QApplication>
#include <cmath>

#include "app/AppController.h"
#include "app/PlaybackState.h"
#include "app/PlaybackViews.h"
#include "app/platform/NowPlayingArtFile.h"
#include "base/Log.h"
#include "settings/Settings.h"

namespace quorvi {
namespace {

// The art's file name: the track's ids, as its MPRIS path spells them.
std::string artName(std::int64_t ownerId, std::int64_t id) {
    const QString path = mprisTrackPath(ownerId, id);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toStdString();
}

}  // namespace

void AppController::startMediaKeyListener() {
    if (_services.mprisName.empty()) {
        log("Media key monitoring disabled");
        return;
    }
    auto service = std::make_unique<MprisService>(_services.mprisName, _services.desktopEntry);
    // Says why when it cannot; the keyboard's shortcuts work either way.
    if (!service->start(this)) {
        return;
    }
    _mpris = std::move(service);
    followPlayback(*_mpris, *_playback, [this] { showTrackInMediaControls(); });
}

std::string AppController::nowPlayingArtPath(const TrackItem& track) {
    // Made when first needed: making it clears what an earlier run left.
    if (!_artFile && !_services.artFolder.empty()) {
        _artFile = std::make_unique<NowPlayingArtFile>(_services.artFolder);
    }
    const auto image = _artFile ? _imageList.find(track) : nullptr;
    if (!image) {
        return {};
    }
    return _artFile->write(*image, artName(owner_id(track).value_or(0), id(track).value_or(0)));
}

void AppController::showTrackInMediaControls() {
    const TrackRef& track = _lists.current();
    if (!_mpris || !track) {
        return;
    }
    const double length = _playback->length();
    MprisTrack shown{
        .title = title(*track).value_or(""),
        .artist = artist(*track).value_or(""),
        .lengthSeconds = std::isfinite(length) && length > 0
                             ? length
                             : static_cast<double>(durationSeconds(*track).value_or(0)),
        .ownerId = owner_id(*track).value_or(0),
        .id = id(*track).value_or(0),
        .artFile = {},
    };
    // A track heard before has its art already.
    shown.artFile = nowPlayingArtPath(*track);
    if (shown.artFile.empty() && _artFile) {
        _artFile->clear();
    }
    _mpris->setTrack(shown);
}

void AppController::showArtInMediaControls(const TrackRef& track, const ImageData&) {
    // Art found for a track that is no longer playing waits in the store for its next turn.
    if (_mpris && _lists.current() && sameTrack(track, *_lists.current())) {
        showTrackInMediaControls();
    }
}

void AppController::jumpedTo(double seconds) {
    _playback->jumpTo(seconds);
}

void AppController::mediaKey(std::uint64_t data1) {
    mediaKeyTap(data1);
}

void AppController::mprisPlay() {
    if (!_PC->isPlaying()) {
        play(nullptr);
    }
}

// Stop as well: the list keeps its place, as it does for a pause.
void AppController::mprisPause() {
    if (_lists.current() && _PC->isPlaying()) {
        play(nullptr);
    }
}

void AppController::mprisSetPosition(double seconds) {
    if (!_lists.current()) {
        return;
    }
    _PC->setRuntime(seconds);
    jumpedTo(seconds);
}

void AppController::mprisSetVolume(double volume) {
    setVolume(VolumeLevel(volume));
}

void AppController::mprisSetShuffle(bool on) {
    if (on != settings()->shuffle()) {
        shuffle(nullptr);
    }
}

void AppController::mprisSetRepeat(bool on) {
    if (on != settings()->repeat()) {
        repeat(nullptr);
    }
}

void AppController::mprisRaise() {
    makeKeyAndMainWindow();
}

void AppController::mprisQuit() {
    QApplication::quit();
}

}  // namespace quorvi
