#!/usr/bin/env bash
# Quorvi as its package installs it: the package unpacked into a scratch root whose usr/share the
# desktop searches. The installed program shows its window under the class its entry names, never
# writes an entry of its own (and takes the scheme back from a build that did, through
# mimeapps.list only), and takes an address of its scheme that the desktop hands to that entry.
# Usage: installed_test.sh <build folder>
source "$(dirname "$0")/world.sh"
build=$(cd "${1:?build folder}" && pwd)
enter_world "$@"

deb="$build/tests/packaging/deb/quorvi.deb"
[[ -f "$deb" ]] || fail "no package at $deb (the test PackageBuilt makes it)"
root="$QUORVI_WORLD/root"
dpkg-deb -x "$deb" "$root"
export PATH="$root/usr/bin:$PATH"
export XDG_DATA_DIRS="$root/usr/share:$XDG_DATA_DIRS"
entry="$root/usr/share/applications/com.zandel.quorvi.desktop"
mime=x-scheme-handler/com.zandel.quorvi
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT


# Starts the installed program as the menu does, from PATH, its output in $1.log; returns once
# its window is on screen.
start_installed() {
  quorvi >"$QUORVI_WORLD/$1.log" 2>&1 &
  QUORVI_PID=$!
  wait_until 20 grep -q "DidBecomeMain" "$QUORVI_WORLD/$1.log" || fail "the window never became main"
  wait_until 10 player_window_shown || fail "no window on screen"
}
quit() {
  kill "$QUORVI_PID"
  wait "$QUORVI_PID" 2>/dev/null || true
}
entries_of_ours() { ls "$XDG_DATA_HOME/applications"/*.desktop 2>/dev/null; }

# 1. A fresh user: the desktop already finds the package's entry for the scheme, so nothing is
# written at all. The window carries the class the entry names.
start_installed fresh
wm_class=$(xprop -id "$(player_window)" WM_CLASS)
wanted=$(sed -n 's/^StartupWMClass=//p' "$entry")
[[ -n "$wanted" && "$wm_class" == *"\"$wanted\""* ]] ||
  fail "the window's class ($wm_class) is not the entry's StartupWMClass ($wanted)"
[[ "$(xdg-mime query default "$mime")" == com.zandel.quorvi.desktop ]] ||
  fail "the desktop does not find the package's entry for the scheme"
sleep 2 # the registration runs beside the start
[[ -z "$(entries_of_ours)" ]] || fail "entries written: $(entries_of_ours)"
[[ ! -e "$XDG_CONFIG_HOME/mimeapps.list" ]] || fail "mimeapps.list written for a current handler"
quit

# 2. A build run from its folder (make run) takes the scheme over with an entry of its own.
"$build/src/app/quorvi" >"$QUORVI_WORLD/build.log" 2>&1 &
QUORVI_PID=$!
wait_until 20 grep -q "Desktop entry registered: $XDG_DATA_HOME/applications/com.zandel.quorvi.desktop" \
  "$QUORVI_WORLD/build.log" || fail "the build did not take the scheme"
quit

# 3. The installed program again: the package's entry is the handler through mimeapps.list, and
# the build's entry, which would hide it, is gone.
start_installed installed
wait_until 10 grep -qF "Desktop entry: $entry handles $mime" "$QUORVI_WORLD/installed.log" ||
  fail "the package's entry was not made the handler"
grep -qF "Desktop entry: removed $XDG_DATA_HOME/applications/com.zandel.quorvi.desktop" \
  "$QUORVI_WORLD/installed.log" || fail "the build's entry was not said to be removed"
[[ -z "$(entries_of_ours)" ]] || fail "entries left: $(entries_of_ours)"
[[ "$(xdg-mime query default "$mime")" == com.zandel.quorvi.desktop ]] ||
  fail "the scheme's handler is not the package's entry"
grep -qx "$mime=com.zandel.quorvi.desktop;" "$XDG_CONFIG_HOME/mimeapps.list" ||
  fail "mimeapps.list does not name the package's entry"

# 4. A sign-in's return, opened as a browser opens it: the desktop runs the package's entry, whose
# start hands the address to the running Quorvi. One this Quorvi did not start is refused.
xdg-open "com.zandel.quorvi://access_token=not-asked-for&expires_in=0&user_id=7" ||
  fail "the desktop could not open the address"
wait_until 10 grep -q "VK sign-in refused: it was not started by Quorvi" "$QUORVI_WORLD/installed.log" ||
  fail "the running Quorvi did not take the address"
[[ -z "$(entries_of_ours)" ]] || fail "an entry was written later: $(entries_of_ours)"
echo "The installed quorvi showed its window ($wm_class), wrote nothing while the desktop found" \
  "its entry, took the scheme back from a build through mimeapps.list only, and took an address" \
  "the desktop handed it"
