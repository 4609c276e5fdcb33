// The end of the media engine's current item: a failure, the end held by mpv and told when heard,
// and the run on into the prepared stream. The decisions are ItemEnd's; mpv is read here.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/Log.h"
#include "player/ItemEnd.h"
#include "player/MpvEngine.h"
#include "player/MpvLibrary.h"

namespace quorvi {

using namespace itemend;

namespace {

// How often a playing item's state is read afresh, in case mpv told no change of it, around a
// start and near the end; in between, every tenth time.
constexpr Scheduler::Duration kWatchInterval{200};
constexpr unsigned kQuietWatchTicks = 10;
// How long after a command, and how close to the end, counts as around a change of item.
constexpr auto kWatchAfterCommand = std::chrono::seconds(2);
constexpr double kWatchBeforeEnd = 2;

// How often a run into the next item is read, to tell the end as it is heard.
constexpr Scheduler::Duration kHeardPoll{40};

std::string secondsText(std::chrono::milliseconds span) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(span.count()) / 1000);
    return text;
}

MpvEnd endOf(int reason) {
    switch (reason) {
        case MPV_END_FILE_REASON_ERROR:
            return MpvEnd::error;
        case MPV_END_FILE_REASON_REDIRECT:
            return MpvEnd::redirect;
        case MPV_END_FILE_REASON_EOF:
            return MpvEnd::endOfFile;
        default:
            return MpvEnd::replaced;
    }
}

}  // namespace

void MpvEngine::endFile(std::int64_t entry, int reason, int error) {
    if (_prepared && entry == _prepared->entry) {
        // It ended before anyone took it over (most likely it failed): whoever opens its address
        // gets a fresh try, with the failure reported then.
        _prepared.reset();
        return;
    }
    if (entry != _entry) {
        return;  // an earlier item making way for this one
    }
    const MpvEnd why = endOf(reason);
    switch (afterMpvEnd(why, _item, _prepared.has_value())) {
        case Outcome::none:
            break;
        case Outcome::fail:
            if (why == MpvEnd::redirect) {
                // A playlist, not audio: do not play whatever it lists.
                stop();
                fail("Stream cannot be played: a playlist, not audio");
            } else if (why == MpvEnd::endOfFile) {
                fail("Stream cannot be played: no audio");
            } else {
                fail(error == MPV_ERROR_AO_INIT_FAILED
                         ? "No usable audio device: nothing can be played"
                         : std::string("Stream cannot be played: ") + mpv().error_string(error));
            }
            break;
        case Outcome::runOn:
            // mpv goes on into the prepared stream while this one is still heard.
            awaitRunOnHeard();
            break;
        case Outcome::end:
            end(ItemState::ended);
            break;
    }
}

void MpvEngine::fail(const std::string& why) {
    log(why);
    cancelHeardTimer();
    _awaitingOutput = false;
    _item = ItemState::failed;
    _wantPlaying = false;
    cancelOpenTimer();
    stopWatching();
    updateRate();
    deliver([](Listener& l) { l.itemFailed(); }, true);
}

// mpv's network time-out does not help here: a server that sends a byte now and then never lets it
// fire, and it is a minute long.
void MpvEngine::openTimedOut() {
    _openTimer = 0;
    if (_item != ItemState::opening) {
        return;
    }
    stop();
    fail("Stream cannot be played: not opened within " + secondsText(_options.openTimeout));
}

void MpvEngine::cancelOpenTimer() {
    if (_openTimer) {
        _scheduler.cancel(_openTimer);
        _openTimer = 0;
    }
}

// keep-open pauses mpv once the end has been heard, a moment after eof-reached (the audio output's
// buffer drains in between): a pause we did not ask for, at the end, is the end of the item. Any
// other pause while the listener wants playing is keep-open's at the end of an item already
// replaced, and is undone. mpv's property changes cannot be trusted to tell this (they come late,
// and a pause and unpause between two of its reads goes untold), so the state is read here, now:
// after each hint, and on a timer while the item is wanted playing.
void MpvEngine::checkPlayback() {
    if (!isLive(_item) || !_wantPlaying) {
        stopWatching();
        return;
    }
    if (_awaitingOutput) {
        return;
    }
    // Until mpv starts this item, what it tells is about the one before.
    int paused = 0;
    if (!started() || mpv().get_property(_mpv, "pause", MPV_FORMAT_FLAG, &paused) < 0 || !paused) {
        return;
    }
    int atEnd = 0;
    if (wasOpened(_item) && mpv().get_property(_mpv, "eof-reached", MPV_FORMAT_FLAG, &atEnd) >= 0 &&
        atEnd) {
        endWhenHeard();
        return;
    }
    setPaused(false);
}

// Held at its end: the server may still play the last of it, which the position's clock tells.
void MpvEngine::endWhenHeard() {
    if (endTold(_item) || _heardTimer) {
        return;
    }
    const double unheard =
        unheardSeconds(_clock.reckoned(std::chrono::steady_clock::now()), _clock.length());
    if (unheard <= 0) {
        end(ItemState::heldAtEnd);
        return;
    }
    _heardTimer = _scheduler.runAfter(
        std::chrono::ceil<Scheduler::Duration>(std::chrono::duration<double>(unheard)), [this] {
            _heardTimer = 0;
            end(ItemState::heldAtEnd);
        });
}

// Run on into the prepared stream: its position is negative while the server still plays this
// item, and reaches 0 as it is heard. A pause stops the wait, a play starts it again (pause, play).
void MpvEngine::awaitRunOnHeard() {
    cancelHeardTimer();
    _item = ItemState::runningOn;
    _clock.runOn();
    _runOnSince = std::chrono::steady_clock::now();
    _heardTimer = _scheduler.runEvery(kHeardPoll, [this] { checkRunOnHeard(); });
    checkRunOnHeard();
}

void MpvEngine::checkRunOnHeard() {
    std::optional<double> next;
    if (double t = 0;
        _prepared && mpv().get_property(_mpv, "time-pos", MPV_FORMAT_DOUBLE, &t) >= 0) {
        next = t;
    }
    if (!runOnHeard(_prepared.has_value(), next, std::chrono::steady_clock::now() - _runOnSince)) {
        return;
    }
    cancelHeardTimer();
    end(ItemState::ended);
}

void MpvEngine::cancelHeardTimer() {
    if (_heardTimer) {
        _scheduler.cancel(_heardTimer);
        _heardTimer = 0;
    }
}

void MpvEngine::end(ItemState after) {
    // Held at its end and then run on into a stream prepared since: one end all the same.
    const bool told = endTold(_item);
    _item = after;
    if (told) {
        return;
    }
    _wantPlaying = false;
    stopWatching();
    updateRate();
    deliver([](Listener& l) { l.itemEnded(); }, true);
    if (_prepared && _prepared->state != Prepared::State::waiting) {
        later([this, entry = _prepared->entry] { settleRunOn(entry); });
    }
}

void MpvEngine::watch() {
    _commandAt = std::chrono::steady_clock::now();
    if (!_watchTimer) {
        _watchTicks = 0;
        _watchTimer = _scheduler.runEvery(kWatchInterval, [this] { watchTick(); });
    }
}

// Each read of mpv's state wakes its core. mpv pauses by itself at an item's end (keep-open), and
// a pause of the item before can outlast a load just given: those moments are read at the full
// rate, the middle of a track only now and then, in case of a pause nobody foresaw.
void MpvEngine::watchTick() {
    const double length = _clock.length();
    const bool nearChange = !wasOpened(_item) || !std::isfinite(length) ||
                            std::chrono::steady_clock::now() - _commandAt < kWatchAfterCommand ||
                            currentTime() > length - kWatchBeforeEnd;
    if (nearChange || ++_watchTicks % kQuietWatchTicks == 0) {
        checkPlayback();
    }
}

void MpvEngine::stopWatching() {
    if (_watchTimer) {
        _scheduler.cancel(_watchTimer);
        _watchTimer = 0;
    }
}

}  // namespace quorvi
