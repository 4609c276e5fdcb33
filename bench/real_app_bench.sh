#!/usr/bin/env bash
# The real demo app, signed in against the sandbox in a private world (Xvfb, session bus, keyring)
# and playing through a private PulseAudio null sink, beside Debian's mpv on the same stream and
# sink. Started through MPRIS as a desktop's media panel would. Prints, as plain lines:
#   - CPU per second played (the demo's and the audio daemon's) over a fixed window of the 500 s
#     track, window shown and then hidden, and mpv's over as long, by turns, with the ratios;
#   - time to sound after play (nothing loaded) and after next, and mpv's start to sound;
#   - the silence between tracks that run into each other;
#   - the pause fade as heard: how soon the level falls after the pause, and whether the resume
#     starts at full level (the tune's own 20 ms between notes can show in its lowest slice);
#   - first-window time (process start to the window mapped), idle memory with a 10,000-track
#     list, and the sound after the first play of such a start, which loads the media player.
# Usage: real_app_bench.sh <build folder> [seconds per CPU window, default 20]
source "$(cd "$(dirname "$0")/../tests/desktop" && pwd)/world.sh"

if [[ -z "${QUORVI_WORLD:-}" && -z "${BENCH_PHASE:-}" ]]; then
  # Two worlds: one sandbox holds either the 8 playable tracks or the 10,000-track list.
  BENCH_PHASE=play "$0" "$@" || echo "real app bench: the playing run failed" >&2
  BENCH_PHASE=start "$0" "$@" || echo "real app bench: the start run failed" >&2
  exit 0
fi

# Inside the world the phase comes as the first argument: the world keeps nothing of the caller's
# environment but PATH.
if [[ -n "${QUORVI_WORLD:-}" ]]; then
  BENCH_PHASE=$1
  shift
fi
build=$(cd "${1:?build folder}" && pwd)
window=${2:-20}
enter_world "$BENCH_PHASE" "$@"

onset="$build/bench/sound_onset"
sink=bench

# A private PulseAudio whose one sink plays in real time into nothing; everything here finds it
# through PULSE_SERVER.
start_pulse() {
  local dir="$QUORVI_WORLD/pulse"
  mkdir -m 0700 "$dir" "$dir/home"
  printf 'autospawn = no\n' >"$dir/client.conf"
  HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" PULSE_CLIENTCONFIG="$dir/client.conf" \
    pulseaudio -n --daemonize=no --system=no --use-pid-file=no --exit-idle-time=-1 \
    --realtime=no --high-priority=no --disable-shm=yes --log-target=stderr --log-level=error \
    -L "module-null-sink sink_name=$sink" \
    -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" \
    >"$QUORVI_WORLD/pulse.log" 2>&1 &
  PULSE_PID=$!
  wait_until 10 test -S "$dir/native" || fail "PulseAudio did not start"
  export PULSE_SERVER="unix:$dir/native" PULSE_CLIENTCONFIG="$dir/client.conf"
}

# Time on a CPU of all the threads of a process, in milliseconds (the scheduler's own count, in
# nanoseconds, rather than the 10 ms ticks of utime and stime).
cpu_ms() {
  local task total=0 run
  for task in /proc/"$1"/task/*; do
    read -r run _ <"$task/schedstat" 2>/dev/null || continue
    total=$((total + run))
  done
  awk -v ns="$total" 'BEGIN { printf "%.3f", ns / 1e6 }'
}

# Each thread of a process as "name nanoseconds runs", in the order of their ids: its time on a
# CPU and how many times it was put on one. Each run is a wake-up, whose cost on a virtual machine
# is much of what a thread that wakes often spends.
thread_ns() {
  local task run runs name
  for task in /proc/"$1"/task/*; do
    read -r run _ runs <"$task/schedstat" 2>/dev/null || continue
    read -r name <"$task/comm" 2>/dev/null || continue
    echo "${task##*/} ${name// /_} $run $runs"
  done
}

# CPU per second of wall time of processes $2.. over $1 seconds, each as "X.Y" ms/s. The first
# process's threads go to THREADS_CPU as "name X.Y (N/s)" words, N its wake-ups a second
# (threads that came or went left out).
cpu_per_second() {
  local seconds=$1
  shift
  local before=() pid threads_before
  threads_before=$(thread_ns "$1")
  for pid in "$@"; do before+=("$(cpu_ms "$pid")"); done
  local start=$EPOCHREALTIME
  sleep "$seconds"
  local end=$EPOCHREALTIME i=0 out=()
  THREADS_CPU=$(join <(echo "$threads_before") <(thread_ns "$1") |
    awk -v s="$start" -v e="$end" '{ printf "%s %.1f (%.0f/s), ", $2, ($6 - $3) / 1e6 / (e - s), ($7 - $4) / (e - s) }')
  for pid in "$@"; do
    out+=("$(awk -v a="${before[i]}" -v b="$(cpu_ms "$pid")" -v s="$start" -v e="$end" \
      'BEGIN { printf "%.1f", (b - a) / (e - s) }')")
    i=$((i + 1))
  done
  echo "${out[@]}"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

title_is() { [[ $(panel metadata title 2>/dev/null) == "$1" ]]; }
title_is_not() { [[ $(panel metadata title 2>/dev/null) != "$1" ]]; }
status_is() { [[ $(panel status 2>/dev/null) == "$1" ]]; }
mpris() {
  echo dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.quorvi.sandbox \
    /org/mpris/MediaPlayer2 "org.mpris.MediaPlayer2.Player.$1"
}
demo_pid() { pgrep -n -f -x "$build/src/app/quorvi-demo" || true; }

# Runs the command and sets HEARD_MS to the milliseconds to its first sound on the sink, and
# HEARD_PID to its process.
sound_after() {
  local result
  result=$("$onset" "$sink.monitor" "$@") || fail "no recording of the sink"
  HEARD_PID=${result#* }
  HEARD_MS=${result%% *}
}

play_run() {
  start_pulse
  start_signed_in_demo "$build"
  local pid
  pid=$(demo_pid)
  [[ -n "$pid" ]] || fail "no demo process"
  wait_until 10 status_is Stopped || fail "the media controls are not offered"

  # Play from nothing loaded: the list's first track.
  sound_after $(mpris PlayPause)
  local play_ms=$HEARD_MS
  [[ $play_ms != none ]] || fail "play/pause did not start the list"
  # The one-, two- and three-second tracks run into each other: the silence between them.
  panel pause
  wait_until 5 status_is Paused || fail "pause did not pause"
  local gap
  gap=($("$build/bench/track_gap" "$sink.monitor" 5 $(mpris Play))) ||
    fail "the run from track to track could not be recorded"

  # On to the long tone; each next is timed from a paused, silent sink. The short tracks run into
  # the next by themselves, so a next only has to move on from the track it found.
  local next_ms=() before
  until title_is "Долгая мелодия"; do
    ((${#next_ms[@]} < 8)) || fail "next did not reach the long tone"
    panel pause
    wait_until 5 status_is Paused || fail "pause did not pause"
    before=$(panel metadata title)
    sound_after $(mpris Next)
    wait_until 10 title_is_not "$before" || fail "next did not move on from $before"
    next_ms+=("$HEARD_MS")
  done
  wait_until 5 status_is Playing || fail "next did not play"
  sleep 2 # past the stream's start

  # CPU while playing: ours with the window shown and then hidden, and mpv's on the same stream,
  # by turns, each alone on the sink. This shared machine has slow minutes; by turns they fall
  # on both players alike, where one window each would leave the ratio to chance. A turn of mpv
  # waits while ours is paused: a second stream at the server changes how often it asks each.
  local address
  address="$(sed -n 's/.*streams on \(http[^,]*\),.*/\1/p' "$QUORVI_WORLD/sandbox.log")/audio/tone-500s.wav"
  local bare_mpv=(mpv --no-config --no-video --ao=pulse "$address")
  local turns=4 window_id turn mpv_pid turn_seconds
  turn_seconds=$(awk -v w="$window" -v n="$turns" 'BEGIN { printf "%.2f", w / n }')
  local shown=(0 0) hidden=(0 0) mpv_cpu=(0 0) shown_threads hidden_threads mpv_threads
  # One turn of one player ($3): its CPU and the audio daemon's, added to the array named $1 as
  # their share of the mean over the turns; its threads go to the variable named $2.
  measure_turn() {
    local -n sum=$1 threads=$2
    cpu_per_second "$turn_seconds" "$3" "$PULSE_PID" >"$QUORVI_WORLD/cpu"
    threads=$THREADS_CPU
    local i=0 figure
    for figure in $(<"$QUORVI_WORLD/cpu"); do
      sum[i]=$(awk -v a="${sum[i]}" -v b="$figure" -v n="$turns" 'BEGIN { printf "%.2f", a + b / n }')
      i=$((i + 1))
    done
  }
  window_id=$(player_window)
  for ((turn = 0; turn < turns; turn++)); do
    measure_turn shown shown_threads "$pid"
    xdotool windowunmap "$window_id"
    sleep 1
    measure_turn hidden hidden_threads "$pid"
    status_is Playing || fail "stopped playing while measured"
    panel pause
    wait_until 5 status_is Paused || fail "pause did not pause"
    sleep 0.5
    "${bare_mpv[@]}" >/dev/null 2>&1 &
    mpv_pid=$!
    sleep 2 # past its start
    measure_turn mpv_cpu mpv_threads "$mpv_pid"
    kill "$mpv_pid"
    wait "$mpv_pid" 2>/dev/null || true # ended by the signal
    xdotool windowmap "$window_id"
    panel play
    wait_until 5 status_is Playing || fail "play did not resume"
    sleep 2 # past the fade's return and the window's first frames
  done
  shown=($(printf '%.1f %.1f' "${shown[@]}"))
  hidden=($(printf '%.1f %.1f' "${hidden[@]}"))
  mpv_cpu=($(printf '%.1f %.1f' "${mpv_cpu[@]}"))

  # The pause fade as heard on the sink, and the resume after it.
  local fade
  fade=$("$build/bench/pause_fade" "$sink.monitor" $(mpris Pause) -- $(mpris Play)) ||
    fail "the pause and resume could not be recorded"
  wait_until 5 status_is Playing || fail "play did not resume"
  panel pause
  wait_until 5 status_is Paused || fail "pause did not pause"
  sleep 1

  # mpv on the same stream and sink: start to sound.
  local mpv_ms=()
  for _ in 1 2 3 4; do
    sound_after "${bare_mpv[@]}"
    mpv_ms+=("$HEARD_MS")
    sleep 1
    kill "$HEARD_PID"
    sleep 0.5
  done

  echo "real app: ${window} s of \"Долгая мелодия\" ($address) into a PulseAudio null sink"
  echo "cpu shown: quorvi ${shown[0]} ms/s, mpv ${mpv_cpu[0]} ms/s, ratio $(ratio "${shown[0]}" "${mpv_cpu[0]}")"
  echo "cpu hidden: quorvi ${hidden[0]} ms/s, mpv ${mpv_cpu[0]} ms/s, ratio $(ratio "${hidden[0]}" "${mpv_cpu[0]}")"
  echo "cpu by thread in the last turn, ms/s (wake-ups/s): quorvi shown ${shown_threads%, }; hidden ${hidden_threads%, }; mpv ${mpv_threads%, }"
  echo "cpu of PulseAudio: with quorvi shown ${shown[1]} ms/s, hidden ${hidden[1]} ms/s, with mpv ${mpv_cpu[1]} ms/s"
  local both_shown both_mpv
  both_shown=$(awk -v a="${shown[0]}" -v b="${shown[1]}" 'BEGIN { printf "%.1f", a + b }')
  both_mpv=$(awk -v a="${mpv_cpu[0]}" -v b="${mpv_cpu[1]}" 'BEGIN { printf "%.1f", a + b }')
  echo "cpu shown with PulseAudio: quorvi ${both_shown} ms/s, mpv ${both_mpv} ms/s, ratio $(ratio "$both_shown" "$both_mpv")"
  local mpv_median next_median
  mpv_median=$(median "${mpv_ms[@]}")
  next_median=$(median "${next_ms[@]}")
  echo "sound after play: quorvi ${play_ms} ms, mpv ${mpv_median} ms (start to sound), ratio $(ratio "$play_ms" "$mpv_median")"
  echo "sound after next: quorvi ${next_median} ms (median of ${next_ms[*]}), mpv ${mpv_median} ms (median of ${mpv_ms[*]}), ratio $(ratio "$next_median" "$mpv_median")"
  local words
  read -ra words <<<"$(echo "$fade" | tr '\n' ' ')"
  echo "between tracks that run into each other: longest silence ${gap[0]} ms (${gap[1]} silences over 2 ms)"
  echo "pause fade: heard ${words[1]} ms after the pause, silent after ${words[3]} ms; resume sounds after ${words[5]} ms at ${words[6]} % of full level in its first 50 ms (middle of five 10 ms slices; lowest ${words[7]} %, less where the tune's 20 ms between notes falls among them)"
  quit_demo "$pid"
}

quit_demo() {
  local pid=$1
  dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.quorvi.sandbox \
    /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit 2>/dev/null || true
  wait_until 10 bash -c "! kill -0 $pid 2>/dev/null" || { kill "$pid"; sleep 1; }
}

ms_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", (b - a) * 1000 }'; }

# Starts the demo; sets STARTED to when, and WINDOW_MS to the milliseconds until its window is
# mapped (polled without a pause: each look costs a few milliseconds).
start_demo_timed() {
  local log=$1
  STARTED=$EPOCHREALTIME
  "$build/src/app/quorvi-demo" >"$log" 2>&1 &
  local deadline=$((SECONDS + 20))
  until player_window_shown; do
    ((SECONDS < deadline)) || fail "no window on screen"
  done
  WINDOW_MS=$(ms_since "$STARTED")
}

start_run() {
  # Xvfb resets when its last client leaves, refusing connections for a moment: one stays.
  xprop -root -spy >/dev/null 2>&1 &
  start_pulse
  use_stand_in_browser
  start_sandbox "$build" --lastfm-session demo-session --library-size 10000
  trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
  "$build/src/app/quorvi-demo-seed" --lastfm-session demo-session --lastfm-name sandra-boxley \
    >"$QUORVI_WORLD/seed.log" 2>&1 || fail "the demo's Last.fm account could not be seeded"

  # The first start shows the sign-in gate; signing in stores the token the next starts use.
  start_demo_timed "$QUORVI_WORLD/demo.log"
  local gate_ms=$WINDOW_MS
  sleep 0.5 # the gate painted
  click_colour "$(player_window)" 306290 || fail "no sign-in button on screen"
  wait_until 30 grep -q "Main playlist: 10000 tracks" "$QUORVI_WORLD/demo.log" ||
    fail "no list after the sign-in"
  quit_demo "$(demo_pid)"

  local windows=() lists=() rss=() pss=() threads=() loaded=0 cold=() run
  for run in 1 2 3; do
    local log="$QUORVI_WORLD/start-$run.log"
    start_demo_timed "$log"
    windows+=("$WINDOW_MS")
    local deadline=$((SECONDS + 30))
    until grep -q "Main playlist: 10000 tracks" "$log"; do
      ((SECONDS < deadline)) || fail "no list on a signed-in start"
      sleep 0.01
    done
    lists+=("$(ms_since "$STARTED")")
    sleep 3 # idle
    local pid
    pid=$(demo_pid)
    rss+=("$(awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status")")
    pss+=("$(awk '/^Pss:/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/smaps_rollup")")
    threads+=("$(awk '/^Threads/ { print $2 }' "/proc/$pid/status")")
    if grep -q libmpv "/proc/$pid/maps"; then loaded=$((loaded + 1)); fi
    # The first play of a start where nothing readied the player: from the media controls, with
    # the pointer still.
    sound_after $(mpris PlayPause)
    cold+=("$HEARD_MS")
    quit_demo "$pid"
  done
  echo "first window (process start to mapped): sign-in gate ${gate_ms} ms, signed in ${windows[*]} ms (median $(median "${windows[@]}") ms)"
  echo "10,000-track list loaded (process start to its log line): ${lists[*]} ms (median $(median "${lists[@]}") ms)"
  echo "idle memory with 10,000 tracks: VmRSS ${rss[*]} MB (median $(median "${rss[@]}") MB), PSS ${pss[*]} MB, threads ${threads[*]}; mpv loaded while idle in $loaded of 3"
  echo "sound after the first play of a start, from the media controls with the pointer still: ${cold[*]} ms (median $(median "${cold[@]}") ms)"
}

case "$BENCH_PHASE" in
play) play_run ;;
start) start_run ;;
esac
