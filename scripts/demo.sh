#!/usr/bin/env bash
# Tries Quorvi without accounts: quorvi-sandbox in the background on the demo's port
# ($QUORVI_SANDBOX_PORT when set), then quorvi-demo in the foreground against it. The sandbox
# stops when the app ends; its control endpoint is open while it runs.
# Usage: scripts/demo.sh <build-dir> [sandbox switches...]
set -euo pipefail

build=$(cd "${1:?build folder}" && pwd)
shift
log=$(mktemp "${TMPDIR:-/tmp}/quorvi-sandbox.XXXXXX.log")

# The demo's Last.fm account: a session the sandbox knows, seeded into the demo's settings, until
# Quorvi can authorise Last.fm from its own window.
session=quorvi-demo-session
"$build/sandbox/quorvi-sandbox" --lastfm-session "$session" --request-log "$log" "$@" \
  >>"$log" 2>&1 &
sandbox=$!
trap 'kill "$sandbox" 2>/dev/null || true; wait "$sandbox" 2>/dev/null || true' EXIT

# Wait for the line that says it listens, or for it to give up (the port taken, most likely).
for _ in $(seq 100); do
  if grep -q "listening on" "$log"; then
    break
  fi
  if ! kill -0 "$sandbox" 2>/dev/null; then
    cat "$log" >&2
    echo "demo: quorvi-sandbox did not start (is another one running?)" >&2
    exit 1
  fi
  sleep 0.05
done
echo "demo: $(grep -m1 "listening on" "$log") (its log: $log)" >&2
grep -m1 "control at" "$log" >&2 || true
"$build/src/app/quorvi-demo-seed" --lastfm-session "$session" --lastfm-name sandra-boxley >&2 ||
  echo "demo: no Last.fm account for the demo (no keyring?): nothing will be scrobbled" >&2

"$build/src/app/quorvi-demo"
