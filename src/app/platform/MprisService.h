#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvi {

// What the desktop's media controls ask of the player. Implemented by the controller; every call
// comes on the main thread, from the D-Bus method or property write that asked for it.
class MprisPlayerDelegate {
public:
    virtual ~MprisPlayerDelegate() = default;
    // PlayPause, Next and Previous, as the key-down event of the play/pause, fast-forward and
    // rewind media keys (rules/MediaKeyEvent.h).
    virtual void mediaKey(std::uint64_t data1) = 0;
    // Resume, or start the first track when nothing is loaded.
    virtual void mprisPlay() = 0;
    // Pause and Stop: the list keeps its place either way.
    virtual void mprisPause() = 0;
    // SetPosition and Seek, as an absolute time in seconds.
    virtual void mprisSetPosition(double seconds) = 0;
    // Our 0..2 scale, already clamped.
    virtual void mprisSetVolume(double volume) = 0;
    virtual void mprisSetShuffle(bool shuffle) = 0;
    // LoopStatus "Track" turns repeat on; "None" and "Playlist" turn it off.
    virtual void mprisSetRepeat(bool repeat) = 0;
    virtual void mprisRaise() = 0;
    virtual void mprisQuit() = 0;
};

// The track the desktop shows.
struct MprisTrack {
    std::string title;
    std::string artist;
    double lengthSeconds = 0;
    std::int64_t ownerId = 0;
    std::int64_t id = 0;
    std::string artFile;  // absolute path of the art's file; empty for none

    bool operator==(const MprisTrack&) const = default;
};

// The track's id as an object path of ours; a negative owner (a group's track) is written with
// "m" in place of the minus sign, which a path does not allow: -123, 456 → …/track/m123_456.
QString mprisTrackPath(std::int64_t ownerId, std::int64_t id);
// The path of "no track", which MPRIS reserves.
QString mprisNoTrackPath();

// The player as the desktop's media controls see it: org.mpris.MediaPlayer2.<suffix> on the
// session bus, object /org/mpris/MediaPlayer2. The controller tells it what plays; what the
// desktop asks goes to the delegate. Lives on, and is called from, the main thread.
class MprisService : public QObject {
    Q_OBJECT
public:
    // busNameSuffix: "quorvi", or "quorvi.sandbox" for the demo; desktopEntry: the desktop
    // entry's name without ".desktop".
    MprisService(std::string busNameSuffix, std::string desktopEntry,
                 QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~MprisService() override;

    // Exports the object and owns the name; what the desktop asks goes to the delegate, which is
    // not null and outlives the service. False, with "Media key monitoring disabled" logged,
    // when there is no bus or another program holds the name; the service then stays silent.
    bool start(MprisPlayerDelegate* delegate);

    // What the controller reports. Each change is announced with PropertiesChanged; Position is
    // not, as MPRIS asks: clients extrapolate it and hear of jumps through Seeked.
    void setPlaying(bool playing);
    void setTrack(std::optional<MprisTrack> track);
    void setPosition(double seconds);
    void setVolume(double volume);
    void setShuffle(bool shuffle);
    void setRepeat(bool repeat);
    // A jump in the track (the listener's seek, the desktop's, a repeated track's restart).
    void seeked(double seconds);

    // The property values as the bus shows them.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qlonglong positionMicroseconds() const;
    double volume() const { return _volume; }
    bool shuffle() const { return _shuffle; }
    QString loopStatus() const;
    const QString& desktopEntry() const { return _desktopEntry; }

    // From the adaptors: what the desktop asked for.
    void playPause();
    void next();
    void previous();
    void play();
    void pause();
    void seekBy(qlonglong offsetMicroseconds);
    void setPositionOf(const QString& trackPath, qlonglong microseconds);
    void writeVolume(double volume);
    void writeShuffle(bool shuffle);
    void writeLoopStatus(const QString& status);
    void raise();
    void quit();

private:
    // Sends PropertiesChanged on the Player interface for one property.
    void announce(const QString& property, const QVariant& value);
    QString currentTrackPath() const;

    const QString _busName;
    const QString _desktopEntry;
    QDBusConnection _bus;
    MprisPlayerDelegate* _delegate = nullptr;
    bool _started = false;
    // The exported object; the two adaptors hang from it.
    QObject* _root = nullptr;

    bool _playing = false;
    std::optional<MprisTrack> _track;
    double _position = 0;
    double _volume = 1;
    bool _shuffle = false;
    bool _repeat = false;
};

}  // namespace quorvi
