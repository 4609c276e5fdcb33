#!/usr/bin/env bash
# The window as a listener shapes it, in the real demo on an X server with a system tray: its
# item in the tray (and once only, however often the Preferences window turns it off and on), the
# player strip and the full size keeping the window's top-right corner
# (with the pointer resting on the controls, which swap under it), the strip growing by the search
# panel, and a closed window brought back by starting Quorvi again while the music plays on.
# Usage: window_test.sh <build folder>
source "$(dirname "$0")/world.sh"
build=$(cd "${1:?build folder}" && pwd)
enter_world "$@"
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT

# A system tray (XEmbed) at the top right of the screen.
trayer --edge top --align right --widthtype request --height 24 >"$QUORVI_WORLD/trayer.log" 2>&1 &
tray_panel() { xwininfo -root -tree | awk '/\("panel" "trayer"\)/ { print $1; exit }'; }
tray_up() { [[ -n $(tray_panel) ]]; }
wait_until 10 tray_up || fail "no system tray"
tray_items() { xwininfo -tree -id "$(tray_panel)" | grep -c '"quorvi-demo"' || true; }
one_tray_item() { [[ $(tray_items) == 1 ]]; }

start_signed_in_demo "$build"
window=$(player_window)
wait_until 10 one_tray_item || fail "not one item in the tray: $(tray_items)"

frame() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "$X $Y $WIDTH $HEIGHT"
}
read -r x0 y0 w0 h0 <<<"$(frame)"
right=$((x0 + w0))
frame_is() { [[ $(frame) == "$1" ]]; }
key() { xdotool key --window "$window" "$@"; }

# Play a long track; rest the pointer on the controls.
xdotool mousemove $((x0 + 25)) $((y0 + 70 + 4 * 51 + 25)) click 1
wait_until 10 grep -q "The Long Tone" "$QUORVI_WORLD/demo.log" || fail "nothing played"
xdotool mousemove $((x0 + w0 / 2)) $((y0 + 20))

key ctrl+2
wait_until 5 frame_is "$((right - 250)) $y0 250 70" || fail "strip: $(frame)"
key ctrl+f
wait_until 5 frame_is "$((right - 250)) $y0 250 100" || fail "strip with search: $(frame)"
key ctrl+f
wait_until 5 frame_is "$((right - 250)) $y0 250 70" || fail "strip after search: $(frame)"
key ctrl+1
wait_until 5 frame_is "$x0 $y0 $w0 $h0" || fail "full size: $(frame)"
import -window root "$QUORVI_WORLD/full.png"

# Closed, the music plays on; a second start brings the window back.
# (The window may be gone before the key's release reaches it.)
key ctrl+w 2>/dev/null || true
window_gone() { [[ -z $(player_window) ]]; }
window_back() { [[ -n $(player_window) ]]; }
wait_until 5 window_gone || fail "the window did not close"
"$build/src/app/quorvi-demo" >"$QUORVI_WORLD/second.log" 2>&1 || fail "the second start failed"
wait_until 10 window_back || fail "a second start did not bring the window back"
kill -0 "$DEMO_PID" || fail "the demo is gone"
# The tray option of the Preferences window's General pane, off, on, off and on: one item.
window=$(player_window)
key ctrl+comma
prefs_shown() { xdotool search --onlyvisible --name '^General$' >/dev/null 2>&1; }
wait_until 5 prefs_shown || fail "no Preferences window"
prefs=$(xdotool search --onlyvisible --name '^General$' | head -n 1)
sleep 0.5
no_tray_item() { [[ $(tray_items) == 0 ]]; }
tray_option() {
  eval "$(xdotool getwindowgeometry --shell "$prefs")"
  xdotool mousemove $((X + 28)) $((Y + 86)) click 1
}
for round in 1 2; do
  tray_option
  wait_until 5 no_tray_item || fail "the tray item stayed after the option was turned off"
  tray_option
  wait_until 5 one_tray_item || fail "not one item in the tray after round $round: $(tray_items)"
done

[[ $(tray_items) == 1 ]] || fail "not one item in the tray after all: $(tray_items)"
echo "tray item shown once, off and on from the Preferences window; strip, search panel and full size kept the corner; closed and brought back"
