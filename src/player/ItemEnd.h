#pragma once

#include <chrono>
#include <optional>

#include "player/ItemState.h"

namespace quorvi::itemend {

// The end of an item and the run into the next, decided apart from mpv: the engine reads mpv and
// carries the decisions out.
//
// mpv counts an item played once the sound server has taken the last of it, which the server plays
// up to a buffer later. The end is told when the sound is heard out, waited for at most this long.
constexpr double kMostUnheard = 3;

// Why mpv let go of the current item (its end-of-file event), in our terms.
enum class MpvEnd {
    error,      // it could not be opened or played on
    redirect,   // it is a playlist, not audio
    endOfFile,  // it was read to its end
    replaced,   // stopped or replaced, by us
};

enum class Outcome {
    none,   // nothing to do: not about a live item, or our own doing
    fail,   // the item failed
    runOn,  // mpv runs on into the prepared stream: the end is told once that is heard
    end,    // the item ended
};

// What mpv's letting go of the current item in this state means, with or without a stream
// prepared after it. keep-open holds a finished item, so the end of a file comes only when mpv
// goes on to the prepared stream, or for an item that never opened.
Outcome afterMpvEnd(MpvEnd why, ItemState state, bool prepared);

// How long the end of an item that mpv holds at its end waits to be heard: the rest of the item
// as the clock reckons it, at most kMostUnheard; 0 or less is now. Now when the position or the
// length is unknown.
double unheardSeconds(std::optional<double> position, double length);

// Whether the run on into the prepared stream has been heard: its position, read from mpv, is
// negative while the server still plays the item before it and reaches 0 as it is heard. With
// nothing prepared any more (it failed) there is nothing to wait for; after kMostUnheard, no more
// waiting.
bool runOnHeard(bool prepared, std::optional<double> nextPosition,
                std::chrono::steady_clock::duration waited);

}  // namespace quorvi::itemend
