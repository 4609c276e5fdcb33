#pragma once

#include <optional>
#include <string>

namespace quorvi {

// The platform media player under the player controller: one stream at a time, audio only.
// Every member is called on the main thread, and the listener is called there too, never from
// inside a call into the engine.
class MediaEngine {
public:
    // A span of the stream that is loaded, in seconds.
    struct TimeRange {
        double start = 0;
        double length = 0;
    };

    class Listener {
    public:
        virtual ~Listener() = default;
        // The item opened: its length in seconds, not a number when the stream tells none.
        virtual void itemOpened(double duration) = 0;
        // The open item's length, estimated at first, is now known better: in seconds.
        virtual void lengthChanged(double duration) { (void)duration; }
        // The item could not be opened, or stopped with an error; the engine has logged why.
        virtual void itemFailed() = 0;
        // rate() changed.
        virtual void rateChanged(double rate) = 0;
        // loadedRange() changed.
        virtual void loadedRangeChanged() = 0;
        // The item played to its end; the engine is paused there.
        virtual void itemEnded() = 0;
    };

    virtual ~MediaEngine() = default;

    // Not owned; null for none.
    virtual void setListener(Listener* listener) = 0;

    // Drops the current item and starts playing the stream at this address as a new one. Like a new
    // player, the item starts at rate 0, so the start of its playing is reported as a rate change
    // even when the previous item was playing too. Exactly one of itemOpened or itemFailed follows,
    // unless another open comes first; itemFailed may also follow itemOpened when playback stops
    // with an error.
    virtual void open(const std::string& address) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // 1.0 while playing, 0.0 while paused, stopped or without an item.
    virtual double rate() const = 0;
    // 0 silent, 1 the stream's own loudness, up to 2; other values are clamped.
    virtual double volume() const = 0;
    virtual void setVolume(double volume) = 0;
    // The pause fade's share of the volume, 1 (none) down to 0. It is applied as late as the output
    // allows, so that a step is heard at once rather than after the buffered audio: at the sound
    // server's stream where there is one. Sound kept in a buffer while paused is kept at full
    // level, so a resume never replays the fade.
    virtual double fadeLevel() const = 0;
    virtual void setFadeLevel(double level) = 0;
    // The position in seconds; 0 without an item.
    virtual double currentTime() const = 0;
    // The first loaded span of the current item, if any.
    virtual std::optional<TimeRange> loadedRange() const = 0;
    // Moves to this position in seconds; a time that is not finite is ignored.
    virtual void seek(double seconds) = 0;
    // The stream expected to be opened next, so the engine may open it ahead of time and run into
    // it without a gap at the end of the current item; empty drops it. Silent: nothing is reported
    // about it until open is called with the same address, which then takes it over (still
    // reporting itemOpened or itemFailed exactly once). The end of the current item is still
    // reported, and the listener's choice then still decides what plays. An engine that opens
    // nothing ahead ignores it.
    virtual void prepare(const std::string& address) { (void)address; }
    // The listener is reaching for the controls: an engine that is made on first use gets ready
    // now, so that the play to come does not wait for it. Others have nothing to do.
    virtual void getReady() {}
};

}  // namespace quorvi
