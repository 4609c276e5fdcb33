#pragma once

namespace quorvi {

// How far the media engine's current item has got. mpv's side of it (whether mpv has started
// this item's entry yet) is told by mpv's events, and kept beside this.
enum class ItemState {
    none,       // nothing opened yet
    opening,    // handed to mpv, not open yet
    open,       // open: playing or paused
    heldAtEnd,  // its end told; mpv holds it, paused, at the end
    runningOn,  // mpv has run on past its end into the prepared stream, while its last is heard
    ended,      // its end told, and mpv has gone past it
    failed,     // could not be opened, or stopped with an error: told, and done with
};

// Opening or open, not done with: mpv's news of it matters.
constexpr bool isLive(ItemState state) {
    return state == ItemState::opening || state == ItemState::open ||
           state == ItemState::heldAtEnd || state == ItemState::runningOn;
}

// Opened at some point: its length is known, and a seek has somewhere to go.
constexpr bool wasOpened(ItemState state) {
    return state == ItemState::open || state == ItemState::heldAtEnd ||
           state == ItemState::runningOn || state == ItemState::ended;
}

// Its end has been told to the listener.
constexpr bool endTold(ItemState state) {
    return state == ItemState::heldAtEnd || state == ItemState::ended;
}

}  // namespace quorvi
