/*
 * Keeps an anchor, a position with the moment it held, and reckons later positions by adding the
 * time passed since. Reports, seeks and changes of running replace the anchor. What is shown is
 * kept apart, so a lower anchor doesn't pull it back.
 */
#include "player/PositionClock.h"

#include <algorithm>
#include <cmath>

namespace quorvi {
namespace {

// A seek that mpv never carries out (a stream it cannot seek in) ends no later than this; the
// position it tells is then news again.
constexpr std::chrono::seconds kSeekPatience{2};

}  // namespace

void PositionClock::reset() {
    _anchor.reset();
    _shown.reset();
    _seeking = false;
    _ranOn = false;
}

void PositionClock::setLength(double seconds) {
    _length = seconds;
    if (_shown && std::isfinite(_length)) {
        _shown = std::min(*_shown, _length);
    }
}

void PositionClock::setRunning(bool running, Time now) {
    if (running == _running) {
        return;
    }
    // Must come before the flag changes: the stretch just ended is reckoned under the old state,
    // so paused time is never added.
    rebase(now);
    _running = running;
}

void PositionClock::told(double seconds, Time now) {
    if (_ranOn || !std::isfinite(seconds)) {
        return;
    }
    if (_seeking) {
        if (now - _seekAt < kSeekPatience) {
            return;
        }
        _seeking = false;
    }
    // With length 200 and the clock at 198.5, a told 200 is dropped and the clock covers the last
    // 1.5 s itself.
    if (std::isfinite(_length) && seconds >= _length && _anchor && *reckoned(now) < _length) {
        return;
    }
    _anchor = Anchor{std::max(seconds, 0.0), now};
}

void PositionClock::seekAsked(double seconds, Time now) {
    _shown.reset();
    _seeking = true;
    _seekAt = now;
    _anchor = Anchor{std::isfinite(_length) ? std::min(seconds, _length) : seconds, now};
}

void PositionClock::seekDone(std::optional<double> seconds, Time now) {
    if (!_seeking) {
        return;
    }
    if (seconds && std::isfinite(*seconds)) {
        _anchor = Anchor{std::max(*seconds, 0.0), now};
    } else {
        // Still seeking here, so the wait adds nothing to the position; clearing the flag first
        // would count it as played.
        rebase(now);  // where it stood, asked; it runs from now
    }
    _seeking = false;
}

void PositionClock::runOn() {
    _ranOn = true;
}

std::optional<double> PositionClock::reckoned(Time now) const {
    if (!_anchor) {
        return std::nullopt;
    }
    double t = _anchor->seconds;
    if (_running && !_seeking) {
        t += std::chrono::duration<double>(now - _anchor->at).count();
    }
    return std::isfinite(_length) ? std::min(t, _length) : t;
}

double PositionClock::position(Time now) {
    double t = reckoned(now).value_or(_ranOn ? _length : 0);
    // An unknown length in a run-on is not finite and counts as 0.
    _shown = std::max(std::isfinite(t) ? t : 0, _shown.value_or(0));
    return *_shown;
}

void PositionClock::rebase(Time now) {
    if (_anchor) {
        _anchor = Anchor{*reckoned(now), now};
    }
}

}  // namespace quorvi
