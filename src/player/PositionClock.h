#pragma once

#include <chrono>
#include <limits>
#include <optional>

namespace quorvi {

// Where the playing item is, between mpv's reports of it. mpv tells the position only as it hands
// the sound server more sound, about once a second at a long buffer; in between, the clock carries
// the last position told on while the sound moves. No mpv here: the engine feeds it what mpv tells
// and what the listener asks, with the time of each.
class PositionClock {
public:
    using Time = std::chrono::steady_clock::time_point;

    // A new item, or the same one loaded again: no position is known. The length and whether the
    // sound moves are kept; they are fed anew when they change.
    void reset();

    // The item's length in seconds, not a number while unknown. The position never passes it; a
    // length that changes (a stream's estimate refined) moves the bound, a shorter one brings a
    // position past it back.
    void setLength(double seconds);
    double length() const { return _length; }

    // Whether the sound moves on: playing, with the output open and the cache not stalled. The
    // position reached so far is kept across each change.
    void setRunning(bool running, Time now);

    // mpv told this position. Not news while a seek is under way, for a few seconds, as mpv still
    // tells the place before; nor the length itself while the clock is short of it, since mpv tells
    // it once the last of the item is decoded while the server still plays a buffer of it.
    void told(double seconds, Time now);

    // The listener asked to go there: from now the position is there, standing still until mpv
    // has got there (seekDone) or has plainly not gone.
    void seekAsked(double seconds, Time now);
    // mpv got there: at this position if it could be read, else where the clock stands.
    void seekDone(std::optional<double> seconds, Time now);
    bool seeking() const { return _seeking; }

    // mpv has run on into the next item while this one is still heard: what it tells from now is
    // the next one's, so this clock runs on to the length on its own, until reset.
    void runOn();

    // Whether a position has been told or asked since the reset.
    bool known() const { return _anchor.has_value(); }

    // The position now as the clock reckons it, bounded by the length; none before one is known.
    std::optional<double> reckoned(Time now) const;

    // The position to show now. It never goes back but for a seek, a reset or a shorter length: a
    // position told a little behind the clock holds it until the sound catches up. While none is
    // known: 0, or in a run-on the length.
    double position(Time now);

private:
    struct Anchor {
        double seconds;
        Time at;
    };
    // Takes the position reached now as the new anchor.
    void rebase(Time now);

    std::optional<Anchor> _anchor;
    std::optional<double> _shown;
    double _length = std::numeric_limits<double>::quiet_NaN();
    bool _running = false;
    bool _seeking = false;
    Time _seekAt;
    bool _ranOn = false;
};

}  // namespace quorvi
