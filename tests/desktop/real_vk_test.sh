#!/usr/bin/env bash
# VK as it is today, through the real binary: an Ogg stream without byte ranges plays with its
# refined length, and one handed out as HLS with its length and position; a start with no network shows the list kept from the last one; and a token VK revokes
# brings the sign-in gate back at the next start, saying why.
# Usage: real_vk_test.sh <build folder>
source "$(dirname "$0")/world.sh"
build=$(cd "${1:?build folder}" && pwd)
enter_world "$@"

demo="$build/src/app/quorvi-demo"
past() { awk -v p="$(panel position 2>/dev/null)" -v s="$1" 'BEGIN { exit !(p + 0 > s) }'; }

# 1. The list begins with an Ogg stream served without byte ranges, whose length mpv first
# estimates far too short: the length refines to its 10 s and the position runs past the estimate.
# Then an HLS stream: it plays with its length, and its position moves.
start_signed_in_demo "$build" --hls --ogg-without-ranges
panel play-pause
wait_until 15 title_is "Ten Seconds, No Ranges" || fail "the Ogg track did not start"
wait_until 10 past 4 || fail "the Ogg track's position stopped at $(panel position) s"
ogg=$(panel metadata mpris:length)
((ogg >= 9500000 && ogg <= 10500000)) || fail "the Ogg track's length is $ogg µs"
panel next
wait_until 15 title_is "Twelve Seconds in Pieces" || fail "the HLS track did not start"
length=$(panel metadata mpris:length)
((length >= 11000000 && length <= 13000000)) || fail "the HLS track's length is $length µs"
wait_until 10 past 2 || fail "the HLS track's position did not move"
grep -q "failed\|cannot be opened" "$QUORVI_WORLD/demo.log" && fail "a track failed"

# 2. No network at the next start: the list kept from the last one shows at once, with the status
# line saying so, and VK's own list replaces it when the network is back.
sandbox_switch vk-down on
kill "$DEMO_PID"
wait "$DEMO_PID" 2>/dev/null || true
QUORVI_RETRY_PAUSES=300,1000 "$demo" >"$QUORVI_WORLD/offline.log" 2>&1 &
DEMO_PID=$!
wait_until 20 grep -q "Kept playlist: 10 tracks" "$QUORVI_WORLD/offline.log" || fail "no kept list at the start"
wait_until 10 grep -q "Status: Offline — the list from" "$QUORVI_WORLD/offline.log" ||
  fail "the kept list was not said to be offline"
sleep 0.5 # the line painted
import -window "$(player_window)" "$QUORVI_WORLD/offline.png"
convert "$QUORVI_WORLD/offline.png" txt:- | grep -ci "#342C1E" >/dev/null || fail "no status line on screen"
grep -q "Main playlist" "$QUORVI_WORLD/offline.log" && fail "a list came with no network"
sandbox_switch vk-down off
wait_until 10 grep -q "Main playlist: 10 tracks" "$QUORVI_WORLD/offline.log" ||
  fail "the list did not come when the network was back"

# 3. VK revokes every token: the next start finds its list refused, drops the token and shows
# the sign-in gate with the reason.
sandbox_switch vk-revoke-after 0
kill "$DEMO_PID"
wait "$DEMO_PID" 2>/dev/null || true
"$demo" >"$QUORVI_WORLD/revoked.log" 2>&1 &
DEMO_PID=$!
wait_until 20 grep -q "VK refused the sign-in: User authorization failed" "$QUORVI_WORLD/revoked.log" ||
  fail "the revoked token was not told"
wait_until 5 grep -q "Logut" "$QUORVI_WORLD/revoked.log" || fail "the revoked token was kept"
sleep 0.5 # the gate painted
import -window "$(player_window)" "$QUORVI_WORLD/gate.png"
# grep -c reads to the end: an early exit would break the pipe under pipefail.
convert "$QUORVI_WORLD/gate.png" txt:- | grep -ci "#306290" >/dev/null || fail "no sign-in gate on screen"
echo "The Ogg track refined to ${ogg} µs; HLS played ${length} µs long; the kept list showed offline (offline.png); a revoked token" \
  "brought the gate back (gate.png)"
