#!/usr/bin/env bash
# Renders the main window with sample tracks under a virtual X display and saves a PNG.
# Usage: scripts/screenshot.sh [build-dir] [output.png]
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
out=${2:-docs/screenshot.png}
harness="$build/tests/app/quorvi_screenshot"
[[ -x "$harness" ]] || { echo "screenshot: build $harness first" >&2; exit 1; }

world=$(mktemp -d "${TMPDIR:-/tmp}/quorvi-shot.XXXXXX")
trap 'rm -rf "$world"' EXIT
mkdir -m 0700 "$world/runtime"
export XDG_RUNTIME_DIR="$world/runtime" HOME="$world" QT_QPA_PLATFORM=xcb

# A private display; the harness runs until the picture is taken.
xvfb-run -a -s "-screen 0 720x480x24 -br" sh -c '
  "$0" & pid=$!
  sleep 3
  import -window root "$1"
  kill $pid
' "$harness" "$world/shot.png"
mv "$world/shot.png" "$out"
echo "screenshot: wrote $out"
