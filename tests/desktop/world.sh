# Shared by the whole-program tests: a private world for one test — its own HOME and XDG folders,
# X server and session bus with an unlocked keyring, its own sandbox on free ports — and helpers to
# drive the real binaries in it. Source it, then call `enter_world "$@"` at the top of the script;
# the script reruns itself inside.

set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../support/private-world.sh"

# Runs the calling script again inside a fresh world: its own home with every XDG folder in it,
# a pinned locale, an X server and a session bus with a keyring; nothing of the caller's
# environment but PATH. A bare desktop: xdg-open and Qt take their generic paths, through the
# desktop entries.
enter_world() {
  if [[ -z "${QUORVI_WORLD:-}" ]]; then
    local world status=0
    world=$(mktemp -d "${TMPDIR:-/tmp}/quorvi-world.XXXXXX")
    trap 'rm -rf "$world"' EXIT
    mkdir -m 0700 "$world/bin"
    run_in_private_world "$world" QUORVI_WORLD="$world" QT_QPA_PLATFORM=xcb -- \
      bash "$0" "$@" || status=$?
    rm -rf "$world"
    trap - EXIT
    exit "$status"
  fi
}

fail() {
  echo "FAIL: $*" >&2
  for f in "$QUORVI_WORLD"/*.log; do
    [[ -f "$f" ]] && { echo "--- $f" >&2; tail -n 40 "$f" >&2; }
  done
  exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_until() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# The stand-in browser, as the desktop's xdg-open in the test's PATH: a web page goes to the
# sandbox, whose sign-in page grants at once and sends it to the relay page with the result in the
# fragment, which it hands on the way the relay page does — through the real xdg-open, so the
# desktop's handler of the demo's scheme is what carries it back. Anything else goes to the real
# xdg-open too. Pages asked for are listed in browser.log.
use_stand_in_browser() {
  cat >"$QUORVI_WORLD/bin/xdg-open" <<'STUB'
#!/bin/sh
case "$1" in
http://* | https://*)
  echo "$1" >>"$QUORVI_WORLD/browser.log"
  location=$(curl -s -o /dev/null -w '%{redirect_url}' "$1")
  exec /usr/bin/xdg-open "com.zandel.quorvi.sandbox://${location#*#}"
  ;;
esac
exec /usr/bin/xdg-open "$@"
STUB
  chmod +x "$QUORVI_WORLD/bin/xdg-open"
  export PATH="$QUORVI_WORLD/bin:$PATH"
}

# Starts quorvi-sandbox on free ports of its own, logging every request it receives; further
# arguments (switches, say) go to it. The demo started after it finds it through
# QUORVI_SANDBOX_PORT, and SANDBOX_URL is where the control endpoint is.
start_sandbox() {
  local build=$1
  shift
  : >"$QUORVI_WORLD/requests.log"
  "$build/sandbox/quorvi-sandbox" --port 0 --request-log "$QUORVI_WORLD/requests.log" "$@" \
    >"$QUORVI_WORLD/sandbox.log" 2>&1 &
  SANDBOX_PID=$!
  wait_until 10 grep -q "listening on" "$QUORVI_WORLD/sandbox.log" ||
    fail "quorvi-sandbox did not start"
  SANDBOX_URL=$(sed -n 's/^quorvi-sandbox listening on //p' "$QUORVI_WORLD/sandbox.log")
  export QUORVI_SANDBOX_PORT=${SANDBOX_URL##*:}
}

# Sets a switch of the running sandbox ($1, with the value $2, "on" when none).
sandbox_switch() {
  curl -sf --data "${2:-on}" "$SANDBOX_URL/_control/$1" >/dev/null ||
    fail "the sandbox refused its switch $1 ${2:-on}"
}

# What the running sandbox was sent, as JSON: scrobbles or now-playing.
sandbox_read() {
  curl -sf "$SANDBOX_URL/_control/$1"
}

# The desktop's notification service (dunst), and every notification it is asked to show, as the
# calls go over the bus, in notifications.log. Stopped with the script's other jobs.
start_notification_service() {
  dbus-monitor --session "interface=org.freedesktop.Notifications,member=Notify" \
    >"$QUORVI_WORLD/notifications.log" 2>&1 &
  dunst >"$QUORVI_WORLD/dunst.log" 2>&1 &
  notification_service() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications | grep -q "true"
  }
  wait_until 10 notification_service || fail "no notification service"
}

# The desktop's accessibility bus, what screen readers read: the bus launcher on the world's session
# bus (which starts nothing by itself), the registry on the bus it launches, and Qt told to speak on
# it (no desktop setting turns it on here). `atspi` then drives what starts afterwards; see
# tests/support/atspi.py for its commands.
start_accessibility_bus() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$QUORVI_WORLD/atspi.log" 2>&1 &
  accessibility_bus() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
      2>/dev/null | grep -q "unix:"
  }
  wait_until 10 accessibility_bus || fail "no accessibility bus"
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}
atspi() { /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../support/atspi.py" "$@"; }

# The X window of the running player, once it is on screen.
player_window() {
  xdotool search --onlyvisible --name '^Quorvi$' 2>/dev/null | head -n 1
}
player_window_shown() { [[ -n $(player_window) ]]; }

# The demo's media controls, as the desktop's panel reaches them, and the title they show.
panel() { playerctl --player=quorvi.sandbox "$@"; }
title_is() { [[ $(panel metadata title 2>/dev/null) == "$1" ]]; }
status_is() { [[ $(panel status 2>/dev/null) == "$1" ]]; }
# Whether the playing track is $1 seconds in or further.
position_past() { awk -v p="$(panel position 2>/dev/null || echo 0)" -v at="$1" 'BEGIN { exit !(p >= at) }'; }

# Clicks, as a listener would, the centre of the first run of pixels of colour $2 (e.g. 306290)
# inside window $1.
click_colour() {
  local window=$1 colour=$2
  import -window "$window" "$QUORVI_WORLD/window.png"
  local at
  # awk reads to the end: an early exit would break the pipe under pipefail.
  at=$(convert "$QUORVI_WORLD/window.png" txt:- |
    awk -v c="#${colour^^}" 'index(toupper($0), c) && !found { sub(/:.*/, ""); print; found = 1 }')
  [[ -n "$at" ]] || return 1
  local x=${at%,*} y=${at#*,}
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + x + 6)) $((Y + y + 6)) click 1
}

# The demo as `make demo` leaves it, signed in: the sandbox (requests in requests.log), the demo's
# Last.fm account seeded, the demo started (its output in demo.log, its process DEMO_PID) and
# signed in through the gate's button and the stand-in browser. Further arguments go to the
# sandbox. Returns with the list on screen.
start_signed_in_demo() {
  local build=$1
  use_stand_in_browser
  start_sandbox "$build" --lastfm-session demo-session "${@:2}"
  trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
  "$build/src/app/quorvi-demo-seed" --lastfm-session demo-session --lastfm-name sandra-boxley \
    >"$QUORVI_WORLD/seed.log" 2>&1 || fail "the demo's Last.fm account could not be seeded"
  "$build/src/app/quorvi-demo" >"$QUORVI_WORLD/demo.log" 2>&1 &
  DEMO_PID=$!
  wait_until 20 grep -q "DidBecomeMain" "$QUORVI_WORLD/demo.log" || fail "the window never became main"
  wait_until 10 player_window_shown || fail "no window on screen"
  sleep 0.5 # the gate painted
  click_colour "$(player_window)" 306290 || fail "no sign-in button on screen"
  wait_until 30 grep -Eq "Main playlist: [0-9]+ tracks" "$QUORVI_WORLD/demo.log" ||
    fail "no list after the sign-in"
  sleep 0.5 # the rows painted
}
