#pragma once

#include <QObject>
#include <QString>

#include "app/rules/TrackLists.h"
#include "player/VolumeLevel.h"

namespace quorvi {

// What the listener hears, in one place: whether it plays, the track and where in it, the volume,
// shuffle and repeat. The controller sets it from the player's reports and the listener's intents;
// everything that shows playback (the window's controls, the menus, the tray item, the desktop's
// media controls, the notifier) follows its signals, which come only when a value changes.
class PlaybackState : public QObject {
    Q_OBJECT
public:
    PlaybackState(VolumeLevel volume, bool shuffle, bool repeat, QObject* parent = nullptr);

    bool playing() const { return _playing; }
    // True from the listener's choice of a new track until it starts or fails.
    bool loading() const { return _loading; }
    // The track that last started or was made ready, or none.
    const TrackRef& track() const { return _track; }
    // True while this very track is heard: started, not paused, and no other chosen since.
    bool isHeard(const TrackItem& track) const;
    // Seconds; NaN for a stream that tells none.
    double length() const { return _length; }
    double position() const { return _position; }
    // How much of the track has loaded, 0 to 1.
    double loaded() const { return _loaded; }
    const QString& positionText() const { return _positionText; }
    VolumeLevel volume() const { return _volume; }
    bool shuffle() const { return _shuffle; }
    bool repeat() const { return _repeat; }

    void setPlaying(bool playing);
    void setLoading(bool loading);
    // A track started: news even when it is the one that played before, so trackStarted always
    // comes. It ends the loading.
    void startTrack(TrackRef track, double length);
    // A track made ready without starting: where the listener left off at the last run, shown
    // and offered to the desktop's media controls, but no start (nothing is reported, notified or
    // looked up).
    void readyTrack(TrackRef track, double length, double position, const QString& positionText);
    // The started track's length, known better now.
    void setLength(double seconds);
    // The text is the time display's form of the position.
    void setPosition(double seconds, const QString& text);
    void setLoaded(double fraction);
    // The player jumped within the track: the position moves, and jumped tells it was no run-on.
    void jumpTo(double seconds);
    void setVolume(VolumeLevel volume);
    void setShuffle(bool shuffle);
    void setRepeat(bool repeat);

signals:
    void playingChanged(bool playing);
    void loadingChanged(bool loading);
    void trackStarted(const TrackRef& track, double length);
    void trackReady(const TrackRef& track, double length);
    void lengthChanged(double seconds);
    void positionChanged(double seconds, const QString& text);
    void jumped(double seconds);
    void loadedChanged(double fraction);
    void volumeChanged(VolumeLevel volume);
    void shuffleChanged(bool shuffle);
    void repeatChanged(bool repeat);

private:
    bool _playing = false;
    bool _loading = false;
    TrackRef _track;
    double _length = 0;
    double _position = 0;
    QString _positionText;
    double _loaded = 0;
    VolumeLevel _volume;
    bool _shuffle = false;
    bool _repeat = false;
};

}  // namespace quorvi
