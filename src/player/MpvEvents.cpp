// What mpv tells the media engine: its events and the properties it watches, taken on the main
// thread.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "base/Log.h"
#include "player/MpvEngine.h"
#include "player/MpvLibrary.h"
#include "player/MpvNodes.h"

namespace quorvi {

using namespace mpvnodes;

namespace {

// Reply ids of the observed properties.
enum Observed : std::uint64_t {
    kPause = 1,
    kEofReached,
    kCacheState,
    kAudioOutput,
    kPausedForCache,
    kTimePos,
    kDuration
};

bool sameSpan(const std::optional<MediaEngine::TimeRange>& a,
              const std::optional<MediaEngine::TimeRange>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->start == b->start && a->length == b->length;
}

}  // namespace

void MpvEngine::observe(mpv_handle* handle) {
    mpv().observe_property(handle, kPause, "pause", MPV_FORMAT_FLAG);
    mpv().observe_property(handle, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv().observe_property(handle, kCacheState, "demuxer-cache-state", MPV_FORMAT_NODE);
    mpv().observe_property(handle, kAudioOutput, "current-ao", MPV_FORMAT_STRING);
    // A stall stops the position's clock while the cache fills (stallChanged).
    mpv().observe_property(handle, kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    mpv().observe_property(handle, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    // Some streams' length is only estimated at load (an Ogg served without byte ranges).
    mpv().observe_property(handle, kDuration, "duration", MPV_FORMAT_DOUBLE);
}

void MpvEngine::drainEvents() {
    // Whether the play state may have changed: read afresh once the events at hand are taken.
    bool check = false;
    for (bool more = true; more;) {
        mpv_event* event = mpv().wait_event(_mpv, 0);
        switch (event->event_id) {
            case MPV_EVENT_NONE:
            case MPV_EVENT_SHUTDOWN:
                more = false;
                break;
            case MPV_EVENT_START_FILE:
                startFile(static_cast<mpv_event_start_file*>(event->data)->playlist_entry_id);
                check = true;
                break;
            case MPV_EVENT_FILE_LOADED:
                fileLoaded();
                check = true;
                break;
            case MPV_EVENT_PLAYBACK_RESTART:
                seekDone();
                check = true;
                break;
            case MPV_EVENT_AUDIO_RECONFIG:
                // Perhaps a new stream at the server, at the volume it restored, or its default;
                // or the output a waiting item waits for, told sooner than by observing it.
                if (_awaitingOutput) {
                    mpv_node output;
                    if (mpv().get_property(_mpv, "current-ao", MPV_FORMAT_NODE, &output) >= 0) {
                        if (output.format == MPV_FORMAT_STRING) {
                            audioOutputChanged(output.u.string);
                        }
                        mpv().free_node_contents(&output);
                    }
                } else if (_volumeAtServer) {
                    applyVolume();
                }
                break;
            case MPV_EVENT_END_FILE: {
                auto* end = static_cast<mpv_event_end_file*>(event->data);
                endFile(end->playlist_entry_id, end->reason, end->error);
                break;
            }
            case MPV_EVENT_PROPERTY_CHANGE: {
                auto* property = static_cast<mpv_event_property*>(event->data);
                switch (event->reply_userdata) {
                    case kPause:
                    case kEofReached:
                        // Only a hint: the value may be about an item already replaced, and
                        // changes between two of mpv's reads are never told.
                        check = true;
                        break;
                    case kCacheState:
                        if (property->format == MPV_FORMAT_NODE) {
                            cacheChanged(firstCachedSpan(*static_cast<mpv_node*>(property->data),
                                                         _clock.length()));
                        } else {
                            cacheChanged(std::nullopt);
                        }
                        break;
                    case kTimePos:
                        if (property->format == MPV_FORMAT_DOUBLE) {
                            positionTold(*static_cast<double*>(property->data));
                        }
                        break;
                    case kDuration:
                        if (property->format == MPV_FORMAT_DOUBLE) {
                            lengthTold(*static_cast<double*>(property->data));
                        }
                        break;
                    case kPausedForCache:
                        stallChanged(property->format == MPV_FORMAT_FLAG &&
                                     *static_cast<int*>(property->data));
                        break;
                    case kAudioOutput:
                        audioOutputChanged(property->format == MPV_FORMAT_STRING
                                               ? *static_cast<char**>(property->data)
                                               : "");
                        break;
                    default:
                        break;
                }
                break;
            }
            default:
                break;
        }
    }
    if (check) {
        checkPlayback();
    }
}

void MpvEngine::startFile(std::int64_t entry) {
    _mpvEntry = entry;
    if (_prepared && entry == _prepared->entry) {
        // mpv went on from the current item (its end, or its failure) into the prepared stream.
        _prepared->state = Prepared::State::running;
        // Once the listener has heard of the end and chosen, this stream is either taken over or
        // not wanted. An end not told yet settles it when it is (end).
        if (endTold(_item)) {
            later([this, entry] { settleRunOn(entry); });
        }
    }
}

void MpvEngine::fileLoaded() {
    // The event names no entry: it is about the one mpv started last.
    if (_prepared && _prepared->state != Prepared::State::waiting) {
        _prepared->state = Prepared::State::open;
        _prepared->duration = durationOf(_mpv);
        return;
    }
    if (_item != ItemState::opening || !started()) {
        return;
    }
    _item = ItemState::open;
    cancelOpenTimer();
    const double duration = durationOf(_mpv);
    _clock.setLength(duration);
    deliver([duration](Listener& l) { l.itemOpened(duration); }, true);
}

void MpvEngine::lengthTold(double seconds) {
    // The length at load is told with the item's opening; only a later, different one is news.
    if (!started() || _item != ItemState::open || !std::isfinite(seconds) || seconds <= 0 ||
        seconds == _clock.length()) {
        return;
    }
    _clock.setLength(seconds);
    deliver([seconds](Listener& l) { l.lengthChanged(seconds); }, true);
}

void MpvEngine::cacheChanged(std::optional<TimeRange> loaded) {
    if (!started() || sameSpan(loaded, _loaded)) {
        return;
    }
    _loaded = loaded;
    deliver([](Listener& l) { l.loadedRangeChanged(); }, true);
}

void MpvEngine::positionTold(double seconds) {
    if (started()) {
        _clock.told(seconds, std::chrono::steady_clock::now());
    }
}

void MpvEngine::seekDone() {
    if (!_clock.seeking()) {
        return;
    }
    std::optional<double> at;
    if (double t = 0;
        started() && mpv().get_property(_mpv, "time-pos", MPV_FORMAT_DOUBLE, &t) >= 0) {
        at = t;
    }
    _clock.seekDone(at, std::chrono::steady_clock::now());
}

void MpvEngine::stallChanged(bool stalled) {
    _stalled = stalled;
    clockInputsChanged();
}

void MpvEngine::audioOutputChanged(const std::string& output) {
    if (output == "null" && _options.audioOutput != "null" && !_nullOutputLogged) {
        _nullOutputLogged = true;
        log("No usable audio device: playing into a null output");
    }
    _audioOutput = output;
    // Never back to the server once away from it: the sound buffered with all of the volume
    // applied by mpv would then play too quiet until the buffer has run out.
    if (!output.empty() && output != "pulse") {
        _volumeAtServer = false;
    }
    applyVolume();
    if (_awaitingOutput && !output.empty()) {
        _awaitingOutput = false;
        clockInputsChanged();
        if (isLive(_item) && _wantPlaying) {
            setPaused(false);
        }
    }
}

}  // namespace quorvi
