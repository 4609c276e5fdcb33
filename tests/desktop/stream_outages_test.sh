#!/usr/bin/env bash
# The streams' server unkind while the demo plays its list: taken away in the middle of the list
# (the track it meets waits for it, shown as not playing, and plays once it is back: no track is
# skipped), and handing out addresses that expire (the list is asked again and the track plays
# from its fresh address).
# Usage: stream_outages_test.sh <build folder>
source "$(dirname "$0")/world.sh"
build=$(cd "${1:?build folder}" && pwd)
enter_world "$@"

demo="$build/src/app/quorvi-demo"
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
playing() { [[ $(panel status 2>/dev/null) == "Playing" ]]; }
paused() { [[ $(panel status 2>/dev/null) == "Paused" ]]; }
logged() { grep -c "^$1\$" "$QUORVI_WORLD/$2" || true; }

start_signed_in_demo "$build"

# 1. The list starts; while its first track plays the streams' server goes away. The second was
# read ahead and plays; the third meets the outage and is held, not skipped.
panel play-pause
wait_until 10 title_is "One Second" || fail "the list did not start"
sandbox_switch streams-refuse on
wait_until 15 grep -q "Streams unreachable: holding the track" "$QUORVI_WORLD/demo.log" ||
  fail "the outage did not hold the track"
sleep 2
! playing || fail "shown playing while the track is held"
[[ $(logged "Next" demo.log) == 2 ]] || fail "tracks were skipped in the outage"
! grep -q "No track of the list could be played" "$QUORVI_WORLD/demo.log" ||
  fail "the list was given up in the outage"

# Back: the held track plays.
sandbox_switch streams-refuse off
wait_until 20 title_is "Three Seconds" || fail "the held track did not play when the server was back"
wait_until 5 playing || fail "the held track is not shown playing"
grep -q "Streams hold over" "$QUORVI_WORLD/demo.log" || fail "the hold was not told over"
[[ $(logged "Next" demo.log) == 2 ]] || fail "a track was skipped after the outage"

# 2. Addresses handed out from now expire after 2 s: a new start has its list and the track left
# off ready, and plays it after the addresses in it have expired.
panel next
wait_until 10 title_is "Just Past Thirty" || fail "no next track after the outage"
panel pause
wait_until 5 paused || fail "no pause before the quit"
sandbox_switch streams-expire 2
kill "$DEMO_PID"
wait "$DEMO_PID" 2>/dev/null || true
: >"$QUORVI_WORLD/requests.log"
"$demo" >"$QUORVI_WORLD/expired.log" 2>&1 &
DEMO_PID=$!
wait_until 20 grep -q "Main playlist: 8 tracks" "$QUORVI_WORLD/expired.log" || fail "no list at the new start"
sleep 3.5
wait_until 5 panel status >/dev/null 2>&1 || fail "no media controls at the new start"
title_is "Just Past Thirty" || fail "not the track left off at the new start"
panel play-pause
wait_until 15 playing || fail "the track with an expired address did not play"
title_is "Just Past Thirty" || fail "not the track left off playing"
grep -q "Stream address expired" "$QUORVI_WORLD/expired.log" || fail "the address did not expire"
(($(grep -Ec "^GET /method/audio\.get\?" "$QUORVI_WORLD/requests.log") >= 2)) ||
  fail "the list was not asked again for a fresh address"
[[ $(logged "Next" expired.log) == 0 ]] || fail "the track with an expired address was skipped"
echo "Streams away in the middle of the list: the track held and played when they came back; an expired address played after the list was asked again"
