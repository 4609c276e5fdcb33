#!/usr/bin/env bash
# Takes the README's pictures from the real demo, signed in to the sandbox, under a virtual
# display: the player at full size with a track playing, the player strip, the strip with the
# search panel, and each pane of the Preferences window.
# Usage: scripts/screenshot.sh [build folder] [pictures folder]
source "$(dirname "$0")/../tests/desktop/world.sh"
build=$(cd "${1:-build}" && pwd)
mkdir -p "${2:-docs}"
docs=$(cd "${2:-docs}" && pwd)
enter_world "$@"

start_signed_in_demo "$build"
window=$(player_window)
key() { xdotool key --window "$window" "$@"; sleep 0.8; }
shoot() { import -window "$1" "$docs/$2.png" && echo "screenshot: wrote $docs/$2.png"; }

# "Just Past Thirty" playing, its art fetched.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 25)) $((Y + 70 + 3 * 51 + 25)) click 1
wait_until 15 grep -q "^GET /covers/" "$QUORVI_WORLD/requests.log" || fail "nothing played"
sleep 2
xdotool mousemove 1200 780
shoot "$window" player-full

xdotool windowactivate --sync "$window" 2>/dev/null || true
key ctrl+2
shoot "$window" player-strip
key ctrl+f
shoot "$window" player-strip-search
key ctrl+f
key ctrl+1

# The Preferences window, each of its panes.
key ctrl+comma
prefs_shown() { xdotool search --onlyvisible --name '^General$' >/dev/null 2>&1; }
wait_until 5 prefs_shown || fail "no Preferences window"
prefs=$(xdotool search --onlyvisible --name '^General$' | head -n 1)
sleep 0.5
shoot "$prefs" preferences-general
# The toolbar's VK and Last.fm items.
click_in() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
  sleep 1
}
click_in "$prefs" 87 30
shoot "$prefs" preferences-vk
click_in "$prefs" 135 30
shoot "$prefs" preferences-lastfm
