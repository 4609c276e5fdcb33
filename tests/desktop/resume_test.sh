#!/usr/bin/env bash
# Where the listener left off, in the real demo: quit mid-track (once through the media controls'
# Quit, once by SIGTERM) and started again, it shows the same track at its place, paused, and
# offers it to the media controls without a start (no now-playing report); play goes on from that
# place. The window comes back in its mode, size and place.
# Usage: resume_test.sh <build folder>
source "$(dirname "$0")/world.sh"
build=$(cd "${1:?build folder}" && pwd)
enter_world "$@"

demo="$build/src/app/quorvi-demo"
list_shown() { grep -Eq "Main playlist: [0-9]+ tracks" "$1"; }
# The media controls' position is at least $1 seconds (and below $2, when given).
position_within() {
  local at
  at=$(panel position 2>/dev/null) || return 1
  awk -v p="$at" -v lo="$1" -v hi="${2:-1e9}" 'BEGIN { exit !(p >= lo && p < hi) }'
}
frame() {
  eval "$(xdotool getwindowgeometry --shell "$(player_window)")"
  echo "$X $Y $WIDTH $HEIGHT"
}
frame_is() { [[ $(frame) == "$1" ]]; }
# A key to the player, given the keyboard first (a bare X server gives it to no window by itself).
key() {
  xdotool windowfocus --sync "$(player_window)"
  xdotool key "$@"
}
now_playing_reports() { sandbox_read now-playing | grep -c '"track"' || true; }

# Starts the demo again, signed in already, and waits for its fresh list.
start_again() {
  DEMO_LOG=$1
  "$demo" >"$DEMO_LOG" 2>&1 &
  DEMO_PID=$!
  wait_until 30 list_shown "$DEMO_LOG" || fail "no list at the start of $DEMO_LOG"
}

# Checks that the demo just started shows "$1" at about $2 seconds, paused, and stays so.
expect_left_off() {
  local title=$1 at=$2 reports
  reports=$(now_playing_reports)
  wait_until 10 title_is "$title" || fail "not the track left off: $(panel metadata title)"
  status_is Paused || fail "the track left off is not paused: $(panel status)"
  position_within "$(awk -v p="$at" 'BEGIN { print p - 1 }')" "$(awk -v p="$at" 'BEGIN { print p + 1 }')" ||
    fail "not at the place left off ($at): $(panel position)"
  sleep 1.5
  status_is Paused || fail "the track left off started by itself"
  [[ $(now_playing_reports) == "$reports" ]] || fail "a track only made ready was reported as playing"
}

start_signed_in_demo "$build"
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
read -r x0 y0 w0 h0 <<<"$(frame)"

# 1. The long track, 37 s in, paused; the window moved and made the strip (which keeps its
#    top-right corner). Quit through the media controls.
xdotool mousemove $((x0 + 25)) $((y0 + 70 + 4 * 51 + 25)) click 1
wait_until 10 title_is "The Long Tone" || fail "the long track did not start"
wait_until 10 status_is Playing || fail "the long track does not play"
panel position 37
wait_until 5 position_within 37 || fail "the jump to 37 s was not taken"
panel pause
wait_until 5 status_is Paused || fail "no pause"
left_at=$(panel position)
xdotool windowmove "$(player_window)" 140 90
wait_until 5 frame_is "140 90 $w0 $h0" || fail "the window did not move: $(frame)"
key ctrl+2
strip="$((140 + w0 - 250)) 90 250 70"
wait_until 5 frame_is "$strip" || fail "no strip: $(frame)"
sleep 1 # past the quiet time; the quit writes it anyway
dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.quorvi.sandbox \
  /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit
wait "$DEMO_PID" || fail "the Quit of the media controls did not end the demo with status 0"

# VK slower than the disk, as it is away from the sandbox: the kept list comes first. (The local
# sandbox may otherwise answer before the kept list is read, and VK's own list is shown alone.)
sandbox_switch vk-hold 2
start_again "$QUORVI_WORLD/demo-again.log"
expect_left_off "The Long Tone" "$left_at"
frame_is "$strip" || fail "the strip did not come back where it was: $(frame), not $strip"
grep -q "Kept playlist" "$QUORVI_WORLD/demo-again.log" || fail "the kept list was not shown first"
sandbox_switch vk-hold 0

# 2. Play goes on from there; back to the full size it is the listener's own; quit by SIGTERM
#    while it plays, a few seconds on.
panel play
wait_until 10 status_is Playing || fail "play did not start the track left off"
wait_until 5 position_within "$left_at" || fail "play did not go on from $left_at: $(panel position)"
wait_until 10 position_within "$(awk -v p="$left_at" 'BEGIN { print p + 2 }')" ||
  fail "the track does not go on: $(panel position)"
key ctrl+1
full="140 90 $w0 $h0"
wait_until 5 frame_is "$full" || fail "the full size did not come back: $(frame)"
sleep 1
played_to=$(panel position)
kill -TERM "$DEMO_PID"
wait "$DEMO_PID" || fail "SIGTERM did not end the demo with status 0"

start_again "$QUORVI_WORLD/demo-third.log"
expect_left_off "The Long Tone" "$played_to"
frame_is "$full" || fail "the full window did not come back where it was: $(frame), not $full"
echo "The track, its place and the window came back after a quit and after SIGTERM"
