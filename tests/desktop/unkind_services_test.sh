#!/usr/bin/env bash
# The sandbox told, while the demo runs, to behave as the real services sometimes do:
# 1. VK holding its answers four seconds: a start answers meanwhile, and has its list after them.
# 2. Last.fm taken away while three tracks are heard past their middle: nothing reaches it, and the
#    three scrobbles wait in the journal.
# 3. Quorvi quit, Last.fm back but past its daily limit for one scrobble, Quorvi started again:
#    each of the three reaches Last.fm exactly once, with the time it was first tried.
# 4. Quorvi killed (-9) while Last.fm holds a batch, which Last.fm then takes: the next start sends
#    that batch again and nothing else twice; none is lost.
# 5. Last.fm ending the session (error 9): Quorvi signs out of it and keeps the scrobble.
# What Last.fm took is read back from the sandbox, with its account and how many times it came.
# Usage: unkind_services_test.sh <build folder>
source "$(dirname "$0")/world.sh"
build=$(cd "${1:?build folder}" && pwd)
enter_world "$@"

demo="$build/src/app/quorvi-demo"
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
logged() { grep -c "$1" "$QUORVI_WORLD/$2" || true; }
seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'; }
journal="$XDG_STATE_HOME/quorvi-demo/scrobbles.json"
# The scrobbles waiting in the journal, and those Last.fm took, one a line: "track<TAB>time", the
# latter with "<TAB>times sent".
kept() { sed -n 's/.*"timestamp":\([0-9]*\),"track":"\([^"]*\)".*/\2\t\1/p' "$journal" | sort; }
taken() {
  sandbox_read scrobbles | awk -F': ' '
    /"track"/ { t = $2; gsub(/[",]/, "", t) }
    /"timestamp"/ { s = $2; gsub(/,/, "", s) }
    /"times"/ { n = $2; gsub(/,/, "", n) }
    /^  }/ { print t "\t" s "\t" n }' | sort
}
# How many times Last.fm was sent the scrobble $1 ("track<TAB>time"); and the same for every other.
times_taken() { taken | awk -F'\t' -v k="$1" '$1 "\t" $2 == k { print $3 }'; }
times_others_taken() { taken | awk -F'\t' -v k="$1" '$1 "\t" $2 != k { print $3 }' | sort -u; }
# Jumps the playing track to $1 s, and again while a track still opening lets the jump pass, until
# its scrobble is due (counted in the log $2).
jump_to_scrobble() {
  local position=$1 log=$2 before tries
  before=$(logged "SCROBBLE REUQUEST" "$log")
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    panel position "$position"
    wait_until 1 eval '(($(logged "SCROBBLE REUQUEST" "$log") > before))' && return 0
  done
  fail "no scrobble was due after a jump to $position s"
}
# Plays the list from its start on to "Just Past Thirty" (31 s) and jumps past its middle.
scrobble_just_past_thirty() {
  panel play-pause
  wait_until 20 title_is "Just Past Thirty" || fail "the list did not play on to Just Past Thirty"
  jump_to_scrobble 20 "$1"
}
# Starts the demo again as it was left, its output in $1; returns with its list.
start_again() {
  : >"$QUORVI_WORLD/$1"
  "$demo" >>"$QUORVI_WORLD/$1" 2>&1 &
  DEMO_PID=$!
  wait_until 20 grep -q "Main playlist: 8 tracks" "$QUORVI_WORLD/$1" || fail "no list after the start"
}
# The walk's tries again come within a second while Last.fm is away.
export QUORVI_RETRY_PAUSES=200,1000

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

# 2. Last.fm taken away: three tracks heard past their middle, each scrobble kept, none sent.
sandbox_switch lastfm-refuse on
played_from=$(date +%s)
scrobble_just_past_thirty held.log
panel next
wait_until 10 title_is "The Long Tone" || fail "next did not move on"
jump_to_scrobble 120 held.log
panel next
wait_until 10 title_is "Долгая мелодия" || fail "next did not move on to Долгая мелодия"
jump_to_scrobble 300 held.log
played_to=$(date +%s)
wait_until 5 eval '(($(kept | wc -l) == 3))' || fail "the journal does not hold three: $(kept)"
[[ $(stat -c %a "$journal") == 600 ]] || fail "the journal is readable by others"
[[ $(sandbox_read scrobbles) == "[]" ]] || fail "a scrobble reached Last.fm while it was away"
[[ $(sandbox_read now-playing) == "[]" ]] || fail "now playing reached Last.fm while it was away"

# 3. Quit from the media controls; Last.fm back, taking one scrobble less than asked today.
dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.quorvi.sandbox \
  /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit >/dev/null || fail "Quit was not taken"
status=0
wait "$DEMO_PID" || status=$?
((status == 0)) || fail "the quit ended with status $status"
waiting=$(kept)
[[ $(wc -l <<<"$waiting") == 3 ]] || fail "the quit did not keep the three: $waiting"
while IFS=$'\t' read -r track stamp; do
  ((stamp >= played_from && stamp <= played_to)) || fail "$track kept with $stamp, not when it played"
done <<<"$waiting"
sandbox_switch lastfm-refuse off
sandbox_switch lastfm-daily-limit 1
# The walk plays the list from its start at each start: the track it was left at is forgotten.
rm -f "$XDG_STATE_HOME/quorvi-demo/where-left-off.json"
start_again again.log
wait_until 15 eval '[[ $(taken | wc -l) == 3 && -z $(kept) ]]' ||
  fail "the kept scrobbles did not all reach Last.fm: $(taken)"
[[ $(taken) == "$(sed 's/$/\t1/' <<<"$waiting")" ]] ||
  fail "not each once with its own time: $(taken) against $waiting"
[[ $(sandbox_read scrobbles | grep -c '"account": "sandra-boxley"') == 3 ]] || fail "the account"
grep -q "kept past the daily limit" "$QUORVI_WORLD/again.log" || fail "the daily limit was not met"

# 4. Killed while Last.fm holds the batch of a fresh scrobble; Last.fm then takes that batch. The
# next start sends it again: that one twice, the others still once, none lost.
sandbox_switch lastfm-hold 30
scrobble_just_past_thirty again.log
wait_until 5 eval '(($(kept | wc -l) == 1))' || fail "the fresh scrobble was not kept"
sleep 1 # the batch is out, held
kill -9 "$DEMO_PID"
wait "$DEMO_PID" 2>/dev/null || true
sandbox_switch lastfm-hold 0
fresh=$(kept)
wait_until 10 eval '[[ $(times_taken "$fresh") == 1 ]]' ||
  fail "the batch under way never reached Last.fm: $(taken)"
rm -f "$XDG_STATE_HOME/quorvi-demo/where-left-off.json"
start_again killed.log
wait_until 15 eval '[[ $(times_taken "$fresh") == 2 && -z $(kept) ]]' ||
  fail "the batch under way was not sent again: $(taken)"
[[ $(times_others_taken "$fresh") == 1 ]] || fail "more than that batch again: $(taken)"
[[ $(taken | wc -l) == 4 ]] || fail "not four: $(taken)"

# 5. Last.fm ends the session: signed out of Last.fm, the scrobble kept for the next sign-in.
sandbox_switch lastfm-session-invalid on
scrobble_just_past_thirty killed.log
wait_until 10 grep -q "the Last.fm session is no longer valid; signed out" "$QUORVI_WORLD/killed.log" ||
  fail "error 9 did not sign Last.fm out"
[[ $(kept | wc -l) == 1 ]] || fail "the scrobble was not kept past error 9: $(kept)"
[[ $(taken | wc -l) == 4 ]] || fail "a scrobble was taken on an ended session: $(taken)"
echo "VK held its list four seconds (window and media controls answered at ${answered} s, list at ${waited} s); Last.fm away for three scrobbles, quit and started again: each read back once with its time, past a daily limit; killed during a batch: that batch twice, none lost; error 9 signed out and kept the scrobble"
