#!/usr/bin/env bash
# The real demo started in a Russian desktop session: the notification of a track it plays asks
# the desktop for its action in Russian, and its Preferences window opens under a Russian title.
# (The window's, the menus' and the Preferences' texts are read from the widgets by
# tests/app/RussianStartTest.cpp, through the same start.)
# Usage: russian_test.sh <build folder>
source "$(dirname "$0")/world.sh"
build=$(cd "${1:?build folder}" && pwd)
enter_world "$@"

# As a Russian session sets it: LANG names the locale and nothing overrides it. The C library's
# data for the locale is the one generated for the player's tests.
unset LC_ALL LANGUAGE
export LANG=ru_RU.UTF-8
export LOCPATH="$build/tests/player/locales"
[[ -d $LOCPATH/ru_RU.UTF-8 ]] || fail "no ru_RU.UTF-8 locale generated in $LOCPATH"

notifications="$QUORVI_WORLD/notifications.log"
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
start_notification_service

# 1. Signed in through the gate's button; the fourth row, "Just Past Thirty", played.
start_signed_in_demo "$build"
window=$(player_window)
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 25)) $((Y + 70 + 3 * 51 + 25)) click 1

# 2. Its notification: the track's own title and artist, and the action to show it in Russian.
wait_until 15 grep -q '"Just Past Thirty"' "$notifications" || fail "no notification asked for"
grep -A12 '"Just Past Thirty"' "$notifications" | grep -q '"Показать"' ||
  fail "the notification's action is not in Russian: $(grep -A12 '"Just Past Thirty"' "$notifications")"
grep -q '"Show"' "$notifications" && fail "a notification's action is in English"
echo "the notification's action reads in Russian"

# 3. The Preferences, from the window's shortcut: the General pane's title in Russian.
xdotool key --window "$window" ctrl+comma
prefs_shown() { xdotool search --onlyvisible --name '^Основные$' >/dev/null 2>&1; }
wait_until 5 prefs_shown || fail "no Preferences window titled in Russian"
import -window root "$QUORVI_WORLD/russian.png"
echo "the Preferences open in Russian"
