#!/usr/bin/env bash
# The demo's whole journey, as a listener takes it: sign in through the sandbox's page in the
# browser, see the list, press a row's play button, and hear the track: the now-playing report and
# the scrobble reach the sandbox signed, the album art is fetched and becomes the window's icon, and
# the desktop is asked to show the track's notification. The demo's Last.fm account is seeded, as
# `make demo` does, since Quorvi cannot authorise Last.fm by itself yet.
# Usage: playback_test.sh <build folder>
source "$(dirname "$0")/world.sh"
build=$(cd "${1:?build folder}" && pwd)
enter_world "$@"

requests="$QUORVI_WORLD/requests.log"
notifications="$QUORVI_WORLD/notifications.log"
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT

start_notification_service

# 1. Signed in through the gate's button; the list on screen.
start_signed_in_demo "$build"
window=$(player_window)
icon_before=$(xprop -id "$window" _NET_WM_ICON | md5sum)

# 2. The play button of the fourth row, "Just Past Thirty" (31 s): rows are 50 points high with a
# point between them, under the 70 points of the track information and the time row.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + 25)) $((Y + 70 + 3 * 51 + 25)) click 1

now_playing='^POST /2\.0/ .*method=track\.updateNowPlaying'
wait_until 15 grep -Eq "$now_playing" "$requests" || fail "no now-playing report"
grep -E "$now_playing" "$requests" | grep -q "track=Just%20Past%20Thirty" ||
  fail "the now-playing report is not for the track played"
grep -E "$now_playing" "$requests" | grep -Eq "api_sig=[0-9a-f]{32}" || fail "now playing unsigned"
wait_until 10 grep -q "^GET /covers/" "$requests" || fail "no album art fetched"
wait_until 10 grep -q '"Just Past Thirty"' "$notifications" || fail "no notification asked for"
grep -A1 '"Just Past Thirty"' "$notifications" | grep -q '"Loopback Quartet"' ||
  fail "the notification does not name the artist"
icon_changed() { [[ $(xprop -id "$window" _NET_WM_ICON | md5sum) != "$icon_before" ]]; }
wait_until 10 icon_changed ||
  fail "the window icon did not become the album art"
import -window root "$QUORVI_WORLD/playing.png"

# 3. Past half of its 31 s: one scrobble, signed, sent as a batch of one (track[0]).
scrobble='^POST /2\.0/ .*method=track\.scrobble'
wait_until 40 grep -Eq "$scrobble" "$requests" || fail "the track was not scrobbled"
grep -E "$scrobble" "$requests" | grep -q "track%5B0%5D=Just%20Past%20Thirty" ||
  fail "scrobbled another track"
grep -E "$scrobble" "$requests" | grep -Eq "api_sig=[0-9a-f]{32}" || fail "scrobble unsigned"
[[ $(grep -Ec "$scrobble" "$requests") == 1 ]] || fail "scrobbled more than once"
echo "signed in, played a row, reported, scrobbled once, art and notification shown"
