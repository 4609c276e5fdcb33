#!/usr/bin/env bash
# The keyboard alone, in the real demo: the table walked and a row played with the arrows and
# Return; Space pausing and playing; Tab to the play button and the time slider, which Page Up
# moves 30 s; Tab to the volume button, Space opening its slider, the arrows lowering it; Shift+F10
# opening the main menu and its first item, the Preferences. No pointer is used after the sign-in.
# Usage: keyboard_test.sh <build folder>
source "$(dirname "$0")/world.sh"
build=$(cd "${1:?build folder}" && pwd)
enter_world "$@"

volume_below() { awk -v v="$(panel volume 2>/dev/null || echo 9)" -v at="$1" 'BEGIN { exit !(v < at) }'; }
logged() { grep -q "^$1\$" "$QUORVI_WORLD/demo.log"; }
prefs_shown() { xdotool search --onlyvisible --name '^General$' >/dev/null 2>&1; }
k() {
  xdotool key "$@"
  sleep 0.3
}

start_signed_in_demo "$build"
# A bare X server gives the keyboard to no window by itself: as a window manager would on a click.
xdotool windowfocus --sync "$(player_window)"

# The fifth row, The Long Tone, by the arrows; Return plays it; Space pauses and plays.
k Down Down Down Down Down
k Return
wait_until 10 title_is "The Long Tone" || fail "Return did not play the selected row"
wait_until 10 status_is Playing || fail "the row does not play"
k space
wait_until 5 status_is Paused || fail "Space did not pause"
k space
wait_until 5 status_is Playing || fail "Space did not play again"

# Tab: rewind, then play; Space presses it (a pause).
k Tab Tab
k space
wait_until 5 status_is Paused || fail "Space on the focused play button did not pause"
k Return
wait_until 5 status_is Playing || fail "Return on the focused play button did not play"

# On to the time slider (past next, shuffle, repeat, the search button and the list): Page Up is
# 30 s on.
k Tab Tab Tab Tab Tab Tab
k Prior
wait_until 5 position_past 30 || fail "Page Up on the time slider did not jump: $(panel position)"

# On to the volume button (past the time display): Space opens its slider, Down lowers it 5 %;
# Escape closes it.
k Tab Tab
before=$(panel volume)
k space
wait_until 5 logged ShowVolume || fail "Space on the volume button did not open the volume"
k Down Down
wait_until 5 volume_below "$before" || fail "the arrows did not lower the volume from $before"
k Escape

# Shift+F10 opens the main menu (the volume's panel is closed, or the keys would be its own); its
# first item is the Preferences.
k shift+F10
k Down Return
wait_until 5 prefs_shown || fail "Shift+F10 did not open the main menu"
status_is Playing || fail "the keys stopped the music: $(panel status)"
echo "Played, paused, sought, set the volume and opened the menu with the keyboard alone"
