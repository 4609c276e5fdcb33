#!/usr/bin/env bash
# Shutdown, Ctrl+C and the end of a session (SIGTERM, SIGINT, SIGHUP) end the demo the way its
# Quit menu does: exit status 0, the volume just set from the media controls saved, the now-playing
# art file and the instance socket gone. One started under `nohup` keeps running through a SIGHUP.
# With the keyring no longer answering the quit still ends within a few seconds.
# Usage: quit_signals_test.sh <build folder>
source "$(dirname "$0")/world.sh"
build=$(cd "${1:?build folder}" && pwd)
enter_world "$@"

demo="$build/src/app/quorvi-demo"
socket="$XDG_RUNTIME_DIR/com.zandel.quorvi.sandbox.socket"
art_folder="$XDG_CACHE_HOME/quorvi-demo/art"
keyring=""

list_shown() { grep -Eq "Main playlist: [0-9]+ tracks" "$1"; }
art_written() { [[ -n $(ls -A "$art_folder" 2>/dev/null) ]]; }
volume_is() { [[ $(panel volume 2>/dev/null) == "$1"* ]]; }

# Starts the demo again, already signed in, with SIGINT at its default action (a script's
# background job would ignore it), and waits for its list; further arguments go before it
# (e.g. nohup).
start_again() {
  DEMO_LOG=$1
  shift
  env --default-signal=INT "$@" "$demo" >"$DEMO_LOG" 2>&1 &
  DEMO_PID=$!
  wait_until 30 list_shown "$DEMO_LOG" || fail "no list at the start of $DEMO_LOG"
}

# Plays until the art is written, sets the volume from the media controls, sends the signal and
# waits for the demo to end: it must end with status 0, within $3 seconds, leaving no art file and
# no socket.
quit_on() {
  local signal=$1 volume=$2 within=$3
  [[ $(panel status) == Playing ]] || panel play-pause
  wait_until 20 art_written || fail "no art written before SIG$signal"
  [[ -S $socket ]] || fail "no instance socket before SIG$signal"
  panel volume "$volume"
  wait_until 5 volume_is "$volume" || fail "the volume $volume was not taken"
  local started=$SECONDS status=0
  kill -"$signal" "$DEMO_PID"
  wait "$DEMO_PID" || status=$?
  ((status == 0)) || fail "SIG$signal ended the demo with status $status"
  ((SECONDS - started <= within)) || fail "SIG$signal took $((SECONDS - started)) s to quit"
  ! art_written || fail "the art file stayed after SIG$signal: $(ls "$art_folder")"
  [[ ! -e $socket ]] || fail "the instance socket stayed after SIG$signal"
  grep -q "Quitting on SIG$signal" "$DEMO_LOG" || fail "SIG$signal not logged"
}

# 1. SIGTERM, as at shutdown; the volume set just before it is there at the next start.
start_signed_in_demo "$build"
DEMO_LOG="$QUORVI_WORLD/demo.log"
trap '[[ -n $keyring ]] && kill -CONT "$keyring"; kill $(jobs -p) 2>/dev/null || true' EXIT
quit_on TERM 0.3 10
start_again "$QUORVI_WORLD/demo-int.log"
wait_until 5 volume_is 0.3 || fail "the volume set before SIGTERM was not saved: $(panel volume)"

# 2. SIGINT, as Ctrl+C in a terminal.
quit_on INT 0.4 10
start_again "$QUORVI_WORLD/demo-hup.log"
wait_until 5 volume_is 0.4 || fail "the volume set before SIGINT was not saved: $(panel volume)"

# 3. SIGHUP, as at the end of a session.
quit_on HUP 0.6 10
start_again "$QUORVI_WORLD/demo-nohup.log" nohup
wait_until 5 volume_is 0.6 || fail "the volume set before SIGHUP was not saved: $(panel volume)"

# 4. Under nohup a SIGHUP is ignored; the keyring then stops answering and SIGTERM still quits
#    within the quit's bound.
kill -HUP "$DEMO_PID"
sleep 1
kill -0 "$DEMO_PID" 2>/dev/null || fail "SIGHUP ended a demo started under nohup"
keyring=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets |
  awk '/uint32/ { print $2 }')
[[ -n $keyring ]] || fail "no keyring found on the session bus"
kill -STOP "$keyring"
quit_on TERM 0.5 4
kill -CONT "$keyring"
keyring=""
start_again "$QUORVI_WORLD/demo-last.log"
wait_until 5 volume_is 0.5 || fail "the volume set before the last SIGTERM was not saved"
kill -TERM "$DEMO_PID"
wait "$DEMO_PID" || fail "the last SIGTERM did not end the demo with status 0"
echo "SIGTERM, SIGINT and SIGHUP quit as the menu does; nohup kept; a silent keyring held no quit"
