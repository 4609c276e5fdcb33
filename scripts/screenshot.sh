#!/usr/bin/env bash
# Takes the README's pictures from the real demo, signed in to the sandbox, under a virtual
# display: the player at full size with a track playing, the player strip, the strip with the
# search panel, and each pane of the Preferences window. They are taken at scale factor 2, on a
# screen big enough for the full-size player, so they stay sharp on dense screens.
# Usage: scripts/screenshot.sh [build folder] [pictures folder] [desktop font size in points]
#                              [locale]
# A desktop font size (Qt's default is 9; "" for that) is set the way a KDE desktop sets it, to see
# the texts and frames grow with it. A locale (ru_RU.UTF-8) takes the pictures in its language.
scale=2
export QUORVI_XVFB_SCREEN=${QUORVI_XVFB_SCREEN:-2560x1600x24}
source "$(dirname "$0")/../tests/desktop/world.sh"
build=$(cd "${1:-build}" && pwd)
mkdir -p "${2:-docs}"
docs=$(cd "${2:-docs}" && pwd)
enter_world "$@"

if [[ -n "${3:-}" ]]; then
  printf '[General]\nfont=Sans Serif,%s,-1,5,50,0,0,0,0,0\n' "$3" >"$XDG_CONFIG_HOME/kdeglobals"
  # Qt reads it through its built-in KDE theme; xdg-open still sees a bare desktop.
  export QT_QPA_PLATFORMTHEME=kde KDE_SESSION_VERSION=5
fi
if [[ -n "${4:-}" ]]; then
  # As a session in that language sets it: LANG names the locale and nothing overrides it.
  unset LC_ALL LANGUAGE
  export LANG=$4
fi
export QT_SCALE_FACTOR=$scale
# The window's own points as the screen's pixels.
px() { echo $(($1 * scale)); }

start_signed_in_demo "$build"
window=$(player_window)
key() { xdotool key --window "$window" "$@"; sleep 0.8; }
shoot() { import -window "$1" "$docs/$2.png" && echo "screenshot: wrote $docs/$2.png"; }
# Out of every window's way, at the screen's bottom-right corner.
park_pointer() { eval "$(xdotool getdisplaygeometry --shell)"; xdotool mousemove $((WIDTH - 10)) $((HEIGHT - 10)); }

# "Just Past Thirty" playing, its art fetched.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + $(px 25))) $((Y + $(px $((70 + 3 * 51 + 25))))) click 1
wait_until 15 grep -q "^GET /covers/" "$QUORVI_WORLD/requests.log" || fail "nothing played"
sleep 2
park_pointer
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
# The player's other window, whatever its title's language.
prefs_window() { xdotool search --onlyvisible --pid "$DEMO_PID" 2>/dev/null | grep -vx "$window" | tail -n 1; }
prefs_shown() { [[ -n $(prefs_window) ]]; }
wait_until 5 prefs_shown || fail "no Preferences window"
prefs=$(prefs_window)
sleep 0.5
shoot "$prefs" preferences-general
# The toolbar's VK and Last.fm items.
click_in() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $(px $2))) $((Y + $(px $3))) click 1
  sleep 1
}
click_in "$prefs" 87 30
shoot "$prefs" preferences-vk
click_in "$prefs" 135 30
shoot "$prefs" preferences-lastfm
