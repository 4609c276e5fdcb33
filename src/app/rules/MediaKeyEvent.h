#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvi {

// The media keys' numbering, and the layout of a media-key event's data: in its low 32 bits, the
// key code in bits 16 to 31, the key state in bits 8 to 15 (0x0A: down) and the repeat flag in
// bit 0.
namespace MediaKey {
inline constexpr int playPause = 16;
inline constexpr int next = 17;
inline constexpr int previous = 18;
inline constexpr int fastForward = 19;
inline constexpr int rewind = 20;
inline constexpr std::uint64_t keyDown = 0x0A;
}  // namespace MediaKey

// The data of a media-key event.
std::uint64_t mediaKeyData(int keyCode, bool down, bool repeat);

// What one media-key event asks of the player, and the line it logs (none for a key-up).
struct MediaKeyAction {
    enum class Command { none, play, next, previous };
    Command command = Command::none;
    std::optional<std::string> logLine;
};
MediaKeyAction mediaKeyAction(std::uint64_t data);

}  // namespace quorvi
