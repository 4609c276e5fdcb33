// The media engine's prepared entry: the stream expected next, waiting in mpv's playlist after the
// current item.
#include <cstdio>

#include "player/MpvEngine.h"
#include "player/MpvLibrary.h"
#include "player/MpvNodes.h"
#include "player/StreamAddress.h"

namespace quorvi {

using namespace mpvnodes;

void MpvEngine::prepare(const std::string& address) {
    // Only what open would play is opened ahead.
    const std::string wanted = isStreamAddress(address) ? address : std::string();
    if (_prepared && _prepared->address == wanted) {
        return;
    }
    dropPrepared();
    // An item held at its end would run on into a stream appended now, unasked.
    if (wanted.empty() || endTold(_item)) {
        return;
    }
    const char* append[] = {"loadfile", wanted.c_str(), "append", nullptr};
    mpv_node result;
    if (mpv().command_ret(_mpv, append, &result) < 0) {
        return;  // opened as any other address when it is chosen
    }
    if (auto id = number(member(result, "playlist_entry_id"))) {
        _prepared = Prepared{wanted, static_cast<std::int64_t>(*id)};
    }
    mpv().free_node_contents(&result);
}

// The prepared stream becomes the current item: mpv moves on to it, taking the stream it opened
// ahead, unless it already runs it. False when mpv would not.
bool MpvEngine::adoptPrepared() {
    const Prepared next = *_prepared;
    _prepared.reset();
    if (next.state == Prepared::State::waiting) {
        // Nothing playing (the current item failed or was stopped): nothing was opened ahead
        // either, so a plain load is as quick.
        int idle = 1;
        mpv().get_property(_mpv, "idle-active", MPV_FORMAT_FLAG, &idle);
        if (idle || !playlistIndex(next.entry)) {
            return false;
        }
        // The prepared entry is the last one and follows the current item. "weak" does nothing if
        // mpv has just run into it on its own, so there is no race with the end of the item.
        const char* onward[] = {"playlist-next", "weak", nullptr};
        mpv().command(_mpv, onward);
    }
    ++_generation;
    _entry = next.entry;
    _address = next.address;
    _item = ItemState::opening;
    _clock.setLength(kUnknown);
    _loaded.reset();
    _wantPlaying = true;
    cancelOpenTimer();
    // The items before it are done with.
    const char* clear[] = {"playlist-clear", nullptr};
    mpv().command(_mpv, clear);
    _awaitingOutput = false;
    clockInputsChanged();
    setPaused(false);
    if (next.state == Prepared::State::open) {
        _item = ItemState::open;
        _clock.setLength(next.duration);
        const double duration = next.duration;
        deliver([duration](Listener& l) { l.itemOpened(duration); }, true);
        mpv_node state;
        if (mpv().get_property(_mpv, "demuxer-cache-state", MPV_FORMAT_NODE, &state) >= 0) {
            cacheChanged(firstCachedSpan(state, duration));
            mpv().free_node_contents(&state);
        }
    } else {
        _openTimer = _scheduler.runAfter(_options.openTimeout, [this] { openTimedOut(); });
    }
    watch();
    // Still a fresh item, whose start of play is reported.
    _rate = 0;
    updateRate();
    return true;
}

void MpvEngine::dropPrepared() {
    if (!_prepared) {
        return;
    }
    const Prepared gone = *_prepared;
    _prepared.reset();
    if (gone.state != Prepared::State::waiting) {
        // mpv plays it already; its settling stops it unless it is taken over.
        return;
    }
    if (auto index = playlistIndex(gone.entry)) {
        const std::string at = std::to_string(*index);
        const char* remove[] = {"playlist-remove", at.c_str(), nullptr};
        mpv().command(_mpv, remove);
    }
}

// mpv ran on into the prepared stream and the listener has since heard of the end of the item
// before it. If nobody took the stream over, nobody wants it played.
void MpvEngine::settleRunOn(std::int64_t entry) {
    if (_item == ItemState::runningOn || !_prepared || _prepared->entry != entry ||
        _prepared->state == Prepared::State::waiting) {
        return;
    }
    stop();
}

// mpv ran on into the prepared stream, but the listener went back into the item that ended (repeat
// turned on just then): that item is loaded again at the position asked, as the same item.
void MpvEngine::reloadEnded(double seconds) {
    cancelHeardTimer();
    _clock.reset();
    _prepared.reset();
    char start[48];
    std::snprintf(start, sizeof start, "start=%.3f", seconds);
    const char* load[] = {"loadfile", _address.c_str(), "replace", start, nullptr};
    mpv_node result;
    if (mpv().command_ret(_mpv, load, &result) < 0) {
        return;
    }
    if (auto id = number(member(result, "playlist_entry_id"))) {
        _entry = static_cast<std::int64_t>(*id);
    }
    mpv().free_node_contents(&result);
    // Its length and what was said of it stand; mpv has yet to start it again.
    _item = wasOpened(_item) ? ItemState::open : ItemState::opening;
}

std::optional<std::int64_t> MpvEngine::playlistIndex(std::int64_t entry) const {
    mpv_node list;
    if (mpv().get_property(_mpv, "playlist", MPV_FORMAT_NODE, &list) < 0) {
        return std::nullopt;
    }
    std::optional<std::int64_t> index;
    if (list.format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < list.u.list->num && !index; ++i) {
            if (number(member(list.u.list->values[i], "id")) == static_cast<double>(entry)) {
                index = i;
            }
        }
    }
    mpv().free_node_contents(&list);
    return index;
}

void MpvEngine::stop() {
    cancelHeardTimer();
    const char* stop[] = {"stop", nullptr};
    mpv().command(_mpv, stop);
    _prepared.reset();
}

}  // namespace quorvi
