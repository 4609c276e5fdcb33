#!/usr/bin/env bash
# The sandbox told, while the demo runs, to behave as the real services sometimes do: VK holding
# its answers four seconds (a start answers meanwhile, and has its list after them), and Last.fm taken away and
# brought back (nothing reaches it while it is away; the scrobble due meanwhile is kept and sent
# once it returns, with the time it was due, and what is heard after is scrobbled too; both are
# read back from the sandbox, with their account and how many times they came).
# Usage: unkind_services_test.sh <build folder>
source "$(dirname "$0")/world.sh"
build=$(cd "${1:?build folder}" && pwd)
enter_world "$@"

demo="$build/src/app/quorvi-demo"
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
logged() { grep -c "$1" "$QUORVI_WORLD/$2" || true; }
seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'; }

start_signed_in_demo "$build"

# 1. VK holds its answers four seconds: a new start shows its window and answers the media
# controls meanwhile, and has its list only after them.
sandbox_switch vk-hold 4
kill "$DEMO_PID"
wait "$DEMO_PID" 2>/dev/null || true
: >"$QUORVI_WORLD/requests.log"
started=$EPOCHREALTIME
"$demo" >"$QUORVI_WORLD/held.log" 2>&1 &
DEMO_PID=$!
wait_until 10 player_window_shown || fail "no window while VK held its answers"
wait_until 5 panel status >/dev/null 2>&1 || fail "the media controls did not answer while VK held"
panel volume 0.5
[[ $(panel volume) == 0.5* ]] || fail "the media controls' volume did not answer while VK held"
! grep -q "Main playlist" "$QUORVI_WORLD/held.log" || fail "the list came before the checks in the hold"
answered=$(seconds_since "$started")
wait_until 30 grep -q "Main playlist: 8 tracks" "$QUORVI_WORLD/held.log" ||
  fail "no list while VK held its answers"
waited=$(seconds_since "$started")
awk -v w="$waited" 'BEGIN { exit !(w >= 4.0) }' || fail "the list came after ${waited} s, inside the hold"
grep -Eq "^GET /method/audio\.get\?" "$QUORVI_WORLD/requests.log" || fail "the list was not asked for"
sandbox_switch vk-hold 0
[[ $(sandbox_read switches | grep -c '"vk-hold": 0') == 1 ]] || fail "the hold was not lifted"

# 2. Last.fm taken away: the list plays on to "Just Past Thirty" (31 s), heard past its middle,
# and nothing of it reaches Last.fm.
sandbox_switch lastfm-refuse on
panel play-pause
wait_until 20 title_is "Just Past Thirty" || fail "the list did not play on to Just Past Thirty"
panel position 20
wait_until 10 grep -q "SCROBBLE REUQUEST" "$QUORVI_WORLD/held.log" || fail "no scrobble was due"
sleep 1
[[ $(sandbox_read scrobbles) == "[]" ]] || fail "a scrobble reached Last.fm while it was away"
[[ $(sandbox_read now-playing) == "[]" ]] || fail "now playing reached Last.fm while it was away"

# 3. Back: the kept scrobble goes, with the time it was due; the next track is reported and,
# heard past its middle, scrobbled. Each reaches Last.fm once, as read back.
sandbox_switch lastfm-refuse off
requests_before=$(logged "SCROBBLE REUQUEST" held.log)
panel next
wait_until 10 title_is "The Long Tone" || fail "next did not move on"
panel position 120
scrobbled() {
  local all
  all=$(sandbox_read scrobbles)
  grep -q '"track": "The Long Tone"' <<<"$all" && grep -q '"track": "Just Past Thirty"' <<<"$all"
}
wait_until 15 scrobbled || fail "the scrobbles did not reach Last.fm after it came back"
scrobbles=$(sandbox_read scrobbles)
echo "$scrobbles" >"$QUORVI_WORLD/scrobbles.json"
[[ $(grep -c '"track"' <<<"$scrobbles") == 2 ]] || fail "not two scrobbles: $scrobbles"
[[ $(grep -c '"artist": "Loopback Quartet"' <<<"$scrobbles") == 2 ]] || fail "the artist: $scrobbles"
[[ $(grep -c '"account": "sandra-boxley"' <<<"$scrobbles") == 2 ]] || fail "the account: $scrobbles"
[[ $(grep -c '"times": 1' <<<"$scrobbles") == 2 ]] || fail "sent more than once: $scrobbles"
stamps=($(grep -o '"timestamp": [0-9]*' <<<"$scrobbles" | grep -o '[0-9]*$'))
now=$(date +%s)
for stamp in "${stamps[@]}"; do
  ((stamp <= now && stamp > now - 300)) || fail "the scrobble's time $stamp is not when it played"
done
# Read back in the order taken: the kept one first, with the earlier time, when it was due.
((${stamps[0]} <= ${stamps[1]})) || fail "the kept scrobble did not keep its time: $scrobbles"
sandbox_read now-playing | grep -q '"track": "The Long Tone"' || fail "no now playing after the return"
(($(logged "SCROBBLE REUQUEST" held.log) == requests_before + 1)) || fail "scrobbled more than once"
echo "VK held its list four seconds (window and media controls answered at ${answered} s, list at ${waited} s); Last.fm away and back: the kept scrobble and the next read back once each"
