#pragma once

#include <string>

namespace quorvi {

// What the player reports to its owner. Every call comes on the main thread.
class PlayerDelegate {
public:
    virtual ~PlayerDelegate() = default;

    // A new track has started; its length in seconds, not a number when the stream tells none.
    virtual void durationTrack(double seconds) = 0;
    // The started track's length is known better now than when it started (a stream whose length
    // was estimated): in seconds. Not a new track: nothing is reported or announced again.
    virtual void lengthRefined(double seconds) { (void)seconds; }
    // The player started (true) or stopped (false) playing.
    virtual void isPlayerPlaying(bool playing) = 0;
    // How much of the track is loaded, as a fraction of its length.
    virtual void bufferingTrack(double fraction) = 0;
    // Every 0.1 s: the position, its time string, and whether the track has been heard long enough
    // to be scrobbled.
    virtual void runtimeTrack(double seconds, const std::string& secondsString, bool scrobble) = 0;
    // The track ended and is not to be repeated.
    virtual void nextTrack() = 0;
    // The track ended and starts again from its beginning, as repeat asks: the same track, not a
    // new one, so no length report follows.
    virtual void repeatedTrack() = 0;
    // The track cannot be played: its stream could not be opened, or broke off. Nothing plays now
    // and no position is reported until the next track.
    virtual void failedTrack() = 0;
    // The current track's stream server does not answer (true): the track is held, not skipped,
    // and tried again with growing pauses; nothing plays meanwhile. False: the hold is over, as
    // the server answered (the track plays on from where it was) or the listener moved on.
    virtual void streamUnreachable(bool unreachable) { (void)unreachable; }
    // The current track's stream address is refused or gone, as an expired address is: nothing
    // plays. A fresh address of the same track, handed to PlayerController::playFresh, plays on
    // from where the old one was. One that cannot be had is a failed track, as by default.
    virtual void addressExpired() { failedTrack(); }
};

}  // namespace quorvi
