/*
 * Packs a media key's code, state and repeat flag into one integer, and reads such an integer back
 * into a player command with its log line.
 */
#include "app/rules/MediaKeyEvent.h"

namespace quorvi {

std::uint64_t mediaKeyData(int keyCode, bool down, bool repeat) {
    const std::uint64_t state = down ? MediaKey::keyDown : 0x0B;
    // Key 16 pressed without repeat gives 0x100A00. The cast to 16 bits keeps a negative code from
    // sign-extending over the upper half.
    return (static_cast<std::uint64_t>(static_cast<std::uint16_t>(keyCode)) << 16) | (state << 8) |
           (repeat ? 1u : 0u);
}

MediaKeyAction mediaKeyAction(std::uint64_t data) {
    if ((data & 0xFF00) != (MediaKey::keyDown << 8)) {
        return {};
    }
    // Cutting to 32 bits first leaves nothing but the key code after the shift.
    const auto low = static_cast<std::uint32_t>(data);
    const int key = static_cast<int>(low >> 16);
    const bool repeat = (data & 1) != 0;
    const std::string suffix = repeat ? ", repeated." : ".";
    using Command = MediaKeyAction::Command;
    switch (key) {
        case MediaKey::playPause:
            // Held down, it toggles on every repeat.
            return {Command::play, "Play/pause pressed" + suffix};
        case MediaKey::fastForward:
            // Held down, it moves one track only.
            return {repeat ? Command::none : Command::next, "Ffwd pressed" + suffix};
        case MediaKey::rewind:
            return {repeat ? Command::none : Command::previous, "Rewind pressed" + suffix};
        default:
            return {Command::none, "Key " + std::to_string(key) + " pressed" + suffix};
    }
}

}  // namespace quorvi
