#!/usr/bin/env bash
# A screen reader's view of the real demo, through the desktop's accessibility bus: the playlist is
# a list of every track, each row named "title, artist, length" with its play button; pressing that
# button plays the row, which then reads "Playing"; the time slider's value moves and is announced,
# and setting it seeks; the volume, opened by its button, takes a value in per cent; shuffle is a
# check box whose state follows a press; Tab to the list announces its selected row. Nothing but the
# accessibility bus and the keyboard drives the player after the sign-in.
# Usage: screen_reader_test.sh <build folder>
source "$(dirname "$0")/world.sh"
build=$(cd "${1:?build folder}" && pwd)
enter_world "$@"

volume_near() { awk -v v="$(panel volume 2>/dev/null || echo 9)" -v at="$1" 'BEGIN { exit !(v > at - 0.01 && v < at + 0.01) }'; }
shown_as() { [[ $(atspi "${@:2}") == $1 ]]; }
# A number's whole part, for comparing values read from the bus.
whole() { printf '%.0f' "${1%% *}"; }

start_accessibility_bus
start_signed_in_demo "$build"
atspi --pid "$DEMO_PID" wait 10 || fail "the player is not on the accessibility bus"
a() { atspi --pid "$DEMO_PID" "$@"; }

# Every track of the list is a row, read from the data and not from what is on screen.
tracks=$(sed -nE 's/.*Main playlist: ([0-9]+) tracks.*/\1/p' "$QUORVI_WORLD/demo.log" | tail -n 1)
[[ $(a count list Playlist) == "$tracks" ]] || fail "the list has $(a count list Playlist) rows, not $tracks"
[[ $(a child list Playlist 4) == "list item | The Long Tone, Loopback Quartet, 3:20 |  |"* ]] ||
  fail "the fifth row reads: $(a child list Playlist 4)"

# The row's play button, pressed through the bus, plays the row; the row then says so, and tells.
a listen object:property-change:accessible-description 4 >"$QUORVI_WORLD/row-events.log" &
listener=$!
sleep 1 # the listener registered
a --within "list item" "Just Past Thirty, .*" press "push button" "Play track" ||
  fail "no play button in the row of Just Past Thirty"
wait_until 10 title_is "Just Past Thirty" || fail "pressing the row's button did not play its track"
wait_until 10 status_is Playing || fail "the row's track does not play"
wait_until 5 shown_as "list item | Just Past Thirty, Loopback Quartet, 0:31 | Playing |*" \
  --pid "$DEMO_PID" --within list Playlist show "list item" "Just Past Thirty, .*" ||
  fail "the playing row reads: $(a --within list Playlist show "list item" "Just Past Thirty, .*")"
a --within "list item" "Just Past Thirty, .*" show "push button" "Pause track" >/dev/null ||
  fail "the playing row's button is not Pause track"
wait "$listener"
grep -q "list item | Just Past Thirty, Loopback Quartet, 0:31 | Playing" "$QUORVI_WORLD/row-events.log" ||
  fail "the row did not announce that it plays: $(cat "$QUORVI_WORLD/row-events.log")"

# The time slider: its value moves, its description is the time read out, each change announced.
a listen object:property-change:accessible-value 2.5 >"$QUORVI_WORLD/value-events.log"
grep -q "slider | Elapsed time" "$QUORVI_WORLD/value-events.log" ||
  fail "the time slider announced no change: $(cat "$QUORVI_WORLD/value-events.log")"
first=$(a value slider "Elapsed time")
sleep 1.5
second=$(a value slider "Elapsed time")
(($(whole "$second") > $(whole "$first"))) || fail "the time slider stood still: $first, then $second"
[[ $second == *" of 0:31" ]] || fail "the time slider reads: $second"
a set-value slider "Elapsed time" 20
wait_until 5 position_past 19 || fail "setting the time slider did not seek: $(panel position)"

# The volume: its button opens it; its value is in per cent, set from the bus.
a press "push button" "Volume"
wait_until 5 a show slider Volume >/dev/null || fail "the volume's button showed no volume slider"
[[ $(a value slider Volume) == *" %" ]] || fail "the volume reads: $(a value slider Volume)"
a set-value slider Volume 40
wait_until 5 volume_near 0.4 || fail "setting the volume to 40 % left it at $(panel volume)"

# Shuffle reads as a check box whose state follows a press.
[[ $(a show "check box" Shuffle) != *checked* ]] || fail "shuffle reads as on from the start"
a press "check box" Shuffle
wait_until 5 shown_as "*checked*" --pid "$DEMO_PID" show "check box" Shuffle ||
  fail "pressing shuffle did not check it: $(a show "check box" Shuffle)"
[[ $(panel shuffle) == On ]] || fail "the player's shuffle is $(panel shuffle)"

# Tab to the list (past the transport and the search button): the selected row is announced as
# focused, and so is the next one Down selects.
xdotool key Escape # the volume's popover closes
a listen object:state-changed:focused 4 >"$QUORVI_WORLD/focus-events.log" &
listener=$!
sleep 1
xdotool windowfocus --sync "$(player_window)"
xdotool key --delay 100 Tab Tab Tab Tab Tab Tab Tab Down
wait "$listener"
grep -q "list item | One Second, Sandbox Ensemble, 0:01 " "$QUORVI_WORLD/focus-events.log" ||
  fail "Tab to the list announced no row: $(cat "$QUORVI_WORLD/focus-events.log")"
grep -q "list item | Two Seconds, Sandbox Ensemble, 0:02 " "$QUORVI_WORLD/focus-events.log" ||
  fail "Down in the list announced no row: $(cat "$QUORVI_WORLD/focus-events.log")"
echo "Played, sought, set the volume and shuffle through the accessibility bus, and heard the list"

