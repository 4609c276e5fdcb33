/*
 * Puts the player on the session bus as an MPRIS object and passes what arrives there to a
 * delegate. Two adaptors hang from one exported root object and forward property reads, writes and
 * method calls to the service, which keeps the last state reported to it. State flows in through
 * the setters, which store it and, once start() has succeeded, announce changes. Requests flow out
 * to the delegate and do not touch the stored state themselves; it changes when the setters are
 * called in return. The delegate pointer is null until start() is called.
 */
#include "app/platform/MprisService.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "app/rules/MediaKeyEvent.h"
#include "base/Log.h"
#include "player/VolumeLevel.h"

namespace quorvi {

namespace {

// Fixed by MPRIS: clients look for the object at exactly this path, whatever the bus name's
// suffix.
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kTrackPathPrefix = QStringLiteral("/com/zandel/quorvi/track/");
constexpr double kMicroseconds = 1e6;

QString pathSafeNumber(std::int64_t n) {
    // Spelled out, not negated: the most negative value has no positive counterpart.
    const QString digits = QString::number(n);
    return n < 0 ? QStringLiteral("m") + digits.mid(1) : digits;
}

// Rounds to the nearest microsecond: 1.5 becomes 1500000. NaN and infinity become 0, since llround
// has no defined result for them.
qlonglong toMicroseconds(double seconds) {
    return std::isfinite(seconds) ? static_cast<qlonglong>(std::llround(seconds * kMicroseconds))
                                  : 0;
}

}  // namespace

// Path elements may hold only ASCII letters, digits and underscores. The underscore never occurs
// inside either number, so different pairs cannot collide: (1, 23) gives 1_23 and (12, 3) gives
// 12_3.
QString mprisTrackPath(std::int64_t ownerId, std::int64_t id) {
    return kTrackPathPrefix + pathSafeNumber(ownerId) + QLatin1Char('_') + pathSafeNumber(id);
}

QString mprisNoTrackPath() {
    return QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");
}

// org.mpris.MediaPlayer2: who we are, Raise and Quit.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    // QtDBus finds adaptors among the children of the exported object, so the parent must be the
    // root, which also owns the adaptor. The service is only borrowed.
    MprisRootAdaptor(QObject* root, MprisService* service)
        : QDBusAbstractAdaptor(root), _service(service) {}

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Quorvi"); }
    QString desktopEntry() const { return _service->desktopEntry(); }
    // Nothing is opened by address: the collection is the only source.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public Q_SLOTS:
    void Raise() { _service->raise(); }
    void Quit() { _service->quit(); }

private:
    MprisService* _service;
};

// org.mpris.MediaPlayer2.Player: the transport and what plays.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ yes)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ yes)
    Q_PROPERTY(bool CanControl READ yes)
public:
    MprisPlayerAdaptor(QObject* root, MprisService* service)
        : QDBusAbstractAdaptor(root), _service(service) {}

    QString playbackStatus() const { return _service->playbackStatus(); }
    QString loopStatus() const { return _service->loopStatus(); }
    void setLoopStatus(const QString& status) { _service->writeLoopStatus(status); }
    // Always played at its own speed; a written rate is ignored.
    double rate() const { return 1.0; }
    void setRate(double) {}
    bool shuffle() const { return _service->shuffle(); }
    void setShuffle(bool shuffle) { _service->writeShuffle(shuffle); }
    QVariantMap metadata() const { return _service->metadata(); }
    double volume() const { return _service->volume(); }
    void setVolume(double volume) { _service->writeVolume(volume); }
    qlonglong position() const { return _service->positionMicroseconds(); }
    // Shared by the six Can... properties. The answer is constant, so it never needs announcing.
    bool yes() const { return true; }

public Q_SLOTS:
    void PlayPause() { _service->playPause(); }
    void Next() { _service->next(); }
    void Previous() { _service->previous(); }
    void Play() { _service->play(); }
    void Pause() { _service->pause(); }
    // There is no separate stopped state for a loaded track: once the player reports that it is
    // not playing, the status reads "Paused", as after Pause.
    void Stop() { _service->pause(); }
    void Seek(qlonglong Offset) { _service->seekBy(Offset); }
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
        _service->setPositionOf(TrackId.path(), Position);
    }
    // The interface requires the method. With no URI schemes offered, the call is accepted and has
    // no effect.
    void OpenUri(const QString&) {}

Q_SIGNALS:
    // Sent by MprisService::seeked; declared here so that introspection lists it.
    void Seeked(qlonglong Position);

private:
    MprisService* _service;
};

// Does not register anything yet; that waits for start(). A suffix of "quorvi" gives the name
// org.mpris.MediaPlayer2.quorvi.
MprisService::MprisService(std::string busNameSuffix, std::string desktopEntry, QDBusConnection bus,
                           QObject* parent)
    : QObject(parent),
      _busName(QStringLiteral("org.mpris.MediaPlayer2.") + QString::fromStdString(busNameSuffix)),
      _desktopEntry(QString::fromStdString(desktopEntry)),
      _bus(std::move(bus)) {}

MprisService::~MprisService() {
    // Without a successful start nothing here is registered, and the path may belong to another
    // object on the same connection, which must not be unregistered.
    if (_started) {
        _bus.unregisterService(_busName);
        _bus.unregisterObject(kObjectPath);
    }
}

bool MprisService::start(MprisPlayerDelegate* delegate) {
    // A repeated call after success keeps the first delegate and ignores the new one.
    if (_started) {
        return true;
    }
    // Set before the export, so that no incoming call can meet a null delegate.
    _delegate = delegate;
    auto disabled = [](const std::string& why) {
        log("MPRIS: " + why);
        log("Media key monitoring disabled");
        return false;
    };
    if (!_bus.isConnected()) {
        return disabled("no session bus");
    }
    // The root survives a failed attempt, so a later start() reuses it instead of building a
    // second pair of adaptors.
    if (_root == nullptr) {
        _root = new QObject(this);
        new MprisRootAdaptor(_root, this);
        new MprisPlayerAdaptor(_root, this);
    }
    // The object first: a client that sees the name appear finds it already there.
    if (!_bus.registerObject(kObjectPath, _root, QDBusConnection::ExportAdaptors)) {
        return disabled("the object " + kObjectPath.toStdString() + " is already exported");
    }
    if (!_bus.registerService(_busName)) {
        // Undo the export: a failed start leaves nothing behind, and the path is free for another
        // attempt.
        _bus.unregisterObject(kObjectPath);
        return disabled(_busName.toStdString() + " is owned by another program");
    }
    // From here on announce() and seeked() send signals. What was reported earlier was stored
    // silently, and clients get it by reading the properties.
    _started = true;
    return true;
}

// Depends on both _playing and _track, so setPlaying() and setTrack() each compare the result
// before and after their change. Playing wins even when no track is set.
QString MprisService::playbackStatus() const {
    if (_playing) {
        return QStringLiteral("Playing");
    }
    return _track ? QStringLiteral("Paused") : QStringLiteral("Stopped");
}

QString MprisService::currentTrackPath() const {
    return _track ? mprisTrackPath(_track->ownerId, _track->id) : mprisNoTrackPath();
}

QVariantMap MprisService::metadata() const {
    QVariantMap map;
    // Present even with no track, then holding the reserved path. The QDBusObjectPath wrapper
    // gives it the D-Bus object path type; a plain QString would go out as a string.
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(currentTrackPath())));
    if (!_track) {
        return map;
    }
    map.insert(QStringLiteral("xesam:title"), QString::fromStdString(_track->title));
    // MPRIS defines the artist as a list of strings, so a single name is wrapped too.
    map.insert(QStringLiteral("xesam:artist"), QStringList{QString::fromStdString(_track->artist)});
    map.insert(QStringLiteral("mpris:length"), toMicroseconds(_track->lengthSeconds));
    if (!_track->artFile.empty()) {
        map.insert(QStringLiteral("mpris:artUrl"),
                   QUrl::fromLocalFile(QString::fromStdString(_track->artFile))
                       .toString(QUrl::FullyEncoded));
    }
    return map;
}

qlonglong MprisService::positionMicroseconds() const {
    return toMicroseconds(_position);
}

QString MprisService::loopStatus() const {
    // The list always wraps, so without repeat the whole playlist loops.
    return _repeat ? QStringLiteral("Track") : QStringLiteral("Playlist");
}

void MprisService::setPlaying(bool playing) {
    const QString before = playbackStatus();
    _playing = playing;
    if (playbackStatus() != before) {
        announce(QStringLiteral("PlaybackStatus"), playbackStatus());
    }
}

void MprisService::setTrack(std::optional<MprisTrack> track) {
    // Compares every field, so reporting an identical track again keeps the position and sends
    // nothing.
    if (track == _track) {
        return;
    }
    // Taken before _track changes, because the status depends on it: going from no track to a
    // track while not playing turns "Stopped" into "Paused", and both signals go out.
    const QString before = playbackStatus();
    _track = std::move(track);
    _position = 0;
    announce(QStringLiteral("Metadata"), metadata());
    if (playbackStatus() != before) {
        announce(QStringLiteral("PlaybackStatus"), playbackStatus());
    }
}

void MprisService::setPosition(double seconds) {
    _position = seconds;
}

void MprisService::setVolume(double volume) {
    // NaN equals nothing, not even itself, so it could not be recognised as unchanged below.
    if (std::isnan(volume)) {
        return;
    }
    volume = VolumeLevel(volume).level();
    if (volume == _volume) {
        return;
    }
    _volume = volume;
    announce(QStringLiteral("Volume"), _volume);
}

void MprisService::setShuffle(bool shuffle) {
    if (shuffle == _shuffle) {
        return;
    }
    _shuffle = shuffle;
    announce(QStringLiteral("Shuffle"), _shuffle);
}

void MprisService::setRepeat(bool repeat) {
    if (repeat == _repeat) {
        return;
    }
    _repeat = repeat;
    announce(QStringLiteral("LoopStatus"), loopStatus());
}

// The position is stored even before a successful start, and before the signal is built, because
// positionMicroseconds() reads it.
void MprisService::seeked(double seconds) {
    _position = seconds;
    if (!_started) {
        return;
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, kPlayerInterface, QStringLiteral("Seeked"));
    signal << positionMicroseconds();
    _bus.send(signal);
}

void MprisService::announce(const QString& property, const QVariant& value) {
    if (!_started) {
        return;
    }
    // QtDBus sends no PropertiesChanged for adaptors' properties: it is ours to send.
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The arguments are the interface, the changed values and the names of invalidated properties.
    // The last list is empty because the new value is sent along.
    signal << kPlayerInterface << QVariantMap{{property, value}} << QStringList{};
    _bus.send(signal);
}

// This, next() and previous() are packed as key-down events for mediaKey(); no key-up follows.
void MprisService::playPause() {
    _delegate->mediaKey(mediaKeyData(MediaKey::playPause, true, false));
}

void MprisService::next() {
    _delegate->mediaKey(mediaKeyData(MediaKey::fastForward, true, false));
}

void MprisService::previous() {
    _delegate->mediaKey(mediaKeyData(MediaKey::rewind, true, false));
}

// Play and Pause ask for a definite state, which the play/pause key cannot express, so they have
// delegate calls of their own.
void MprisService::play() {
    _delegate->mprisPlay();
}

void MprisService::pause() {
    _delegate->mprisPause();
}

// Counts from the last reported position. At 200 s of a 210 s track, +15000000 gives 215 and moves
// to the next track; -300000000 gives -100, which becomes 0. A length of 0 or less skips the end
// check.
void MprisService::seekBy(qlonglong offsetMicroseconds) {
    if (!_track) {
        return;
    }
    const double target = _position + static_cast<double>(offsetMicroseconds) / kMicroseconds;
    // Past the end means the next track, as MPRIS asks; before the start, the start.
    if (_track->lengthSeconds > 0 && target >= _track->lengthSeconds) {
        next();
        return;
    }
    _delegate->mprisSetPosition(std::max(target, 0.0));
}

void MprisService::setPositionOf(const QString& trackPath, qlonglong microseconds) {
    // A request meant for a track that has since been replaced is stale: ignored.
    if (!_track || trackPath != currentTrackPath() || microseconds < 0) {
        return;
    }
    const double seconds = static_cast<double>(microseconds) / kMicroseconds;
    // Outside the track the request is dropped, not clamped as in seekBy(). The exact end is still
    // accepted: with a length of 210 s, 210000000 passes and 211000000 does not.
    if (_track->lengthSeconds > 0 && seconds > _track->lengthSeconds) {
        return;
    }
    _delegate->mprisSetPosition(seconds);
}

void MprisService::writeVolume(double volume) {
    if (std::isnan(volume)) {
        return;
    }
    // Must come before the comparison: a delegate that calls setVolume() at once has updated
    // _volume by then. If 3.0 is written while the volume is already 2.0, setVolume() sees no
    // change and stays silent, so the announcement below is what corrects the writer.
    _delegate->mprisSetVolume(VolumeLevel(volume).level());
    // The writer may already show what it wrote; when that is not what we took, tell it.
    if (volume != _volume) {
        announce(QStringLiteral("Volume"), _volume);
    }
}

void MprisService::writeShuffle(bool shuffle) {
    // Not announced here: the signal comes from setShuffle() when the change is reported back.
    _delegate->mprisSetShuffle(shuffle);
}

void MprisService::writeLoopStatus(const QString& status) {
    // The match is exact and case-sensitive. Any other word reaches no delegate call.
    if (status == QStringLiteral("Track")) {
        _delegate->mprisSetRepeat(true);
    } else if (status == QStringLiteral("None") || status == QStringLiteral("Playlist")) {
        _delegate->mprisSetRepeat(false);
    }
    // "None" reads back as "Playlist" (the list always wraps), and an unknown word changes
    // nothing: say what holds.
    if (status != loopStatus()) {
        announce(QStringLiteral("LoopStatus"), loopStatus());
    }
}

void MprisService::raise() {
    _delegate->mprisRaise();
}

void MprisService::quit() {
    _delegate->mprisQuit();
}

}  // namespace quorvi

#include "MprisService.moc"
