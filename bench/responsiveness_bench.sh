#!/usr/bin/env bash
# How soon the real demo app answers the desktop while its main thread has other things coming:
# an MPRIS Get (PlaybackStatus and Position by turns) asked every 50 ms from outside the process,
# timed by mpris_latency, in these situations:
#   - a fresh start while VK holds its answers (30 s by default), from the media-controls name on
#     the bus to the list's log line (or, should no list come, to five seconds past the hold);
#   - the start's first play, from the media controls, which makes the player's engine (nothing
#     readied it: the pointer and keys stayed still);
#   - a 5000 by 5000 cover arriving: from a second before next to two seconds after the app
#     logged what it made of the cover;
#   - a thousand Volume writes from outside, each sent as soon as the last was answered.
# Target: the slowest answer under 50 ms in each. The first play is measured apart from the cover
# so that the engine's making is not taken for the cover's cost. Prints, per situation, the
# slowest and median answer and the count of samples, and whether the target is met (it never
# fails on a miss).
# Then the same with quorvi-demo-lag-probe, the demo with a probe of its event loop, and how
# late that loop ran in each (its largest lateness, logged by the probe).
# Usage: responsiveness_bench.sh <build folder> [seconds VK holds, default 30]
source "$(cd "$(dirname "$0")/../tests/desktop" && pwd)/world.sh"

build=$(cd "${1:?build folder}" && pwd)
hold=${2:-30}
enter_world "$@"

latency="$build/bench/mpris_latency"
bus=org.mpris.MediaPlayer2.quorvi.sandbox
target_ms=50

status_is() { [[ $(panel status 2>/dev/null) == "$1" ]]; }

quit_app() {
  local pid=$1
  dbus-send --session --type=method_call --dest="$bus" /org/mpris/MediaPlayer2 \
    org.mpris.MediaPlayer2.Quit 2>/dev/null || true
  wait_until 10 bash -c "! kill -0 $pid 2>/dev/null" || { kill "$pid"; sleep 1; }
  wait "$pid" 2>/dev/null || true
}

# Reads mpris_latency's name=value words into R.
declare -A R
parse() {
  local word
  for word in $1; do R[${word%%=*}]=${word#*=}; done
}

verdict() { awk -v s="$1" -v t="$target_ms" 'BEGIN { print (s < t) ? "met" : "MISSED" }'; }

# The figures of the last sampling, as one line after the situation's name ($1).
report() {
  echo "$1: slowest ${R[slowest_ms]} ms, median ${R[median_ms]} ms, ${R[samples]} samples" \
    "(${R[failed]} unanswered)$2; target ${target_ms} ms: $(verdict "${R[slowest_ms]}")"
}

# The largest lateness the probe logged in log $1 between the monotonic times $2 and $3 (ms), when
# it came, and how many firings were 5 ms late or more.
lateness_between() {
  awk -v from="$2" -v to="$3" '
    /Lag probe: [0-9.]+ ms late at / {
      line = $0; sub(/.*Lag probe: /, "", line); split(line, w, " ")
      late = w[1]; at = w[5]
      if (at >= from && at <= to) { n++; if (late > most) { most = late; when = at - from } }
    }
    END { if (n) printf "largest %.1f ms, %.1f s into the sampling (%d firings 5 ms late or more)",
                        most, when / 1000, n
          else print "under 5 ms at every firing" }' "$1"
}

# One run of the program $2 through the situations; $1 names it in the figures. Sets FROM
# and TO to the sampling windows' times, and LOG to the program's output.
run_through() {
  local name=$1 program=$2
  LOG="$QUORVI_WORLD/$name.log"
  FROM=()
  TO=()

  # A fresh start while VK holds its answers: sampled from the name's arrival to the list, or to
  # five seconds past the hold when no list comes (VK's requests give up after 30 s, and a list
  # that failed is not asked for again).
  sandbox_switch vk-hold "$hold"
  "$program" >"$LOG" 2>&1 &
  local pid=$!
  parse "$("$latency" "$bus" --wait-name 30 --until-log "$LOG" "Main playlist:" \
    --most $((hold + 5)))"
  sandbox_switch vk-hold 0
  FROM+=("${R[from_ms]}")
  TO+=("${R[to_ms]}")
  local sampled listed
  sampled=$(awk -v a="${R[from_ms]}" -v b="${R[to_ms]}" 'BEGIN { printf "%.1f", (b - a) / 1000 }')
  if [[ ${R[log_came]} == yes ]]; then
    listed=", name to list ${sampled} s"
  else
    listed=", no list in the ${sampled} s from the name"
  fi
  report "$name, mpris get while VK holds ${hold} s at a fresh start" "$listed"
  if [[ ${R[log_came]} != yes ]]; then
    # The rest needs a list: a start of its own, VK answering at once.
    quit_app "$pid"
    "$program" >>"$LOG" 2>&1 &
    pid=$!
    wait_until 30 grep -q "Main playlist:" "$LOG" || fail "$name: no list without the hold"
  fi

  # The first play, from the media controls with nothing else done since the start: the player's
  # engine is made now (nothing readied it: no pointer move, no key), covers as usual.
  sleep 1
  "$latency" "$bus" --most 3 >"$QUORVI_WORLD/play.out" &
  local sampler=$!
  sleep 0.5
  panel play
  wait "$sampler" || fail "$name: the sampling around the first play failed"
  parse "$(<"$QUORVI_WORLD/play.out")"
  status_is Playing || fail "$name: play did not start the list"
  FROM+=("${R[from_ms]}")
  TO+=("${R[to_ms]}")
  report "$name, mpris get around the first play of the start" ", 0.5 s before it to 2.5 s after"

  # A huge cover: the next track's, found through Last.fm as it starts.
  sandbox_switch huge-covers on
  "$latency" "$bus" --until-log "$LOG" "Album art of" --linger 2 --most 20 \
    >"$QUORVI_WORLD/cover.out" &
  sampler=$!
  sleep 1
  panel next
  wait "$sampler" || fail "$name: the sampling around the cover failed"
  parse "$(<"$QUORVI_WORLD/cover.out")"
  sandbox_switch huge-covers off
  FROM+=("${R[from_ms]}")
  TO+=("${R[to_ms]}")
  local art
  art=$(sed -n 's/.*\(Album art of [0-9]*x[0-9]* pixels[^"]*\).*/\1/p' "$LOG" | head -n 1)
  report "$name, mpris get while a 5000x5000 cover arrives" \
    ", from 1 s before next to 2 s after \"${art:-no word of the cover}\""

  # A thousand desktop volume writes, one after another.
  local out
  out=$("$latency" "$bus" --volume-writes 1000)
  parse "$(sed -n 2p <<<"$out")"
  local writes="${R[writes]} writes in ${R[total_ms]} ms (slowest ${R[slowest_write_ms]} ms, ${R[failed_writes]} unanswered)"
  parse "$(sed -n 1p <<<"$out")"
  FROM+=("${R[from_ms]}")
  TO+=("${R[to_ms]}")
  report "$name, mpris get during 1000 volume writes" ", $writes"

  quit_app "$pid"
}

start_signed_in_demo "$build"
quit_app "$DEMO_PID"

run_through quorvi-demo "$build/src/app/quorvi-demo"
run_through lag-probe "$build/bench/quorvi-demo-lag-probe"
situations=("while VK holds ${hold} s at a fresh start" "around the first play of the start"
  "while a 5000x5000 cover arrives" "during 1000 volume writes")
for i in 0 1 2 3; do
  echo "lag-probe, event-loop lateness ${situations[i]}: $(lateness_between "$LOG" "${FROM[i]}" "${TO[i]}")"
done
# One line per start (two when the held start got no list).
whole=$(sed -n 's/.*Lag probe: largest lateness \(.*\)/\1/p' "$LOG" | paste -sd ';' | sed 's/;/; then /g')
echo "lag-probe, event-loop lateness over each whole run (from the window's making): ${whole:-not reported}"
