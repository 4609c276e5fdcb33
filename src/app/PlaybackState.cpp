/*
 * Holds the playback values and signals their changes. A setter that finds its value unchanged
 * stays silent; otherwise the value is stored before the signal goes out, so a slot that reads the
 * state back finds the new one. A started track, a ready track and a jump are signalled whatever
 * was there before.
 */
#include "app/PlaybackState.h"

namespace quorvi {

PlaybackState::PlaybackState(VolumeLevel volume, bool shuffle, bool repeat, QObject* parent)
    : QObject(parent), _volume(volume), _shuffle(shuffle), _repeat(repeat) {}

// When the listener chooses B while A plays, A is at first still the stored track and still
// playing; the loading flag alone makes it unheard.
bool PlaybackState::isHeard(const TrackItem& track) const {
    return _playing && !_loading && _track && sameTrack(_track, track);
}

void PlaybackState::setPlaying(bool playing) {
    if (playing != _playing) {
        _playing = playing;
        emit playingChanged(playing);
    }
}

void PlaybackState::setLoading(bool loading) {
    if (loading != _loading) {
        _loading = loading;
        emit loadingChanged(loading);
    }
}

void PlaybackState::startTrack(TrackRef track, double length) {
    _track = std::move(track);
    _length = length;
    _position = 0;
    _positionText.clear();
    // The new track must be stored by now: this emits, and with the old track still in place
    // isHeard would name that one again.
    setLoading(false);
    emit trackStarted(_track, length);
}

void PlaybackState::readyTrack(TrackRef track, double length, double position,
                               const QString& positionText) {
    _track = std::move(track);
    _length = length;
    _position = position;
    _positionText = positionText;
    emit trackReady(_track, length);
    // Told even when unchanged: a new track's views start from its beginning.
    emit positionChanged(position, positionText);
}

void PlaybackState::setLength(double seconds) {
    if (seconds != _length) {
        _length = seconds;
        emit lengthChanged(seconds);
    }
}

void PlaybackState::setPosition(double seconds, const QString& text) {
    if (seconds != _position || text != _positionText) {
        _position = seconds;
        _positionText = text;
        emit positionChanged(seconds, text);
    }
}

void PlaybackState::setLoaded(double fraction) {
    if (fraction != _loaded) {
        _loaded = fraction;
        emit loadedChanged(fraction);
    }
}

void PlaybackState::jumpTo(double seconds) {
    // The text stays as it was and positionChanged is not sent. After a jump to 0, a report of 0
    // with another text still passes setPosition, because the text differs.
    _position = seconds;
    emit jumped(seconds);
}

void PlaybackState::setVolume(VolumeLevel volume) {
    if (!(volume == _volume)) {
        _volume = volume;
        emit volumeChanged(volume);
    }
}

void PlaybackState::setShuffle(bool shuffle) {
    if (shuffle != _shuffle) {
        _shuffle = shuffle;
        emit shuffleChanged(shuffle);
    }
}

void PlaybackState::setRepeat(bool repeat) {
    if (repeat != _repeat) {
        _repeat = repeat;
        emit repeatChanged(repeat);
    }
}

}  // namespace quorvi
