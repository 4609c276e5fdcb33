#!/usr/bin/env bash
# Runs a command with a private PulseAudio whose one sink is a null sink: a real audio output that
# plays in real time into nothing. The daemon keeps its files in a folder of its own and is gone
# when the command ends; the command finds it through PULSE_SERVER.
# Usage: tests/player/with-pulseaudio.sh <command> [arguments...]
set -euo pipefail

dir=$(mktemp -d "${TMPDIR:-/tmp}/quorvi-pulse.XXXXXX")
daemon=
stop() {
  if [[ -n "$daemon" ]]; then
    kill "$daemon" 2>/dev/null || true
    wait "$daemon" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap stop EXIT
mkdir -m 0700 "$dir/home" "$dir/runtime"
printf 'autospawn = no\n' >"$dir/client.conf"

# Run as root (as in a container) the daemon only warns. It must not change its scheduling, exit
# when idle, load the machine's own configuration and devices, or need a roomy /dev/shm.
HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config" \
  PULSE_CLIENTCONFIG="$dir/client.conf" \
  pulseaudio -n --daemonize=no --system=no --use-pid-file=no --exit-idle-time=-1 \
  --realtime=no --high-priority=no --disable-shm=yes --log-target=stderr --log-level=error \
  -L "module-null-sink sink_name=soak" \
  -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" &
daemon=$!

for _ in $(seq 200); do
  [[ -S "$dir/native" ]] && break
  kill -0 "$daemon" 2>/dev/null || { echo "with-pulseaudio: the daemon did not start" >&2; exit 1; }
  sleep 0.05
done
[[ -S "$dir/native" ]] || { echo "with-pulseaudio: no socket after 10 s" >&2; exit 1; }

export PULSE_SERVER="unix:$dir/native" PULSE_CLIENTCONFIG="$dir/client.conf"
"$@"
