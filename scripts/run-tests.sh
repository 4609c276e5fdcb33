#!/usr/bin/env bash
# Runs every test of a build folder in a private world: a fresh HOME and runtime folder, a private
# session bus with an unlocked gnome-keyring (the real Secret Service), and an X server for the
# tests that need a real display. Nothing touches the developer's own keyring or settings.
# Usage: scripts/run-tests.sh <build-dir> [ctest arguments...]
set -euo pipefail

build=$(cd "${1:?build folder}" && pwd)
shift

world=$(mktemp -d "${TMPDIR:-/tmp}/quorvi-tests.XXXXXX")
trap 'rm -rf "$world"' EXIT
mkdir -m 0700 "$world/home" "$world/runtime"
export HOME="$world/home" XDG_RUNTIME_DIR="$world/runtime" XDG_CONFIG_HOME="$world/home/.config"
export QT_QPA_PLATFORM=offscreen
unset DBUS_SESSION_BUS_ADDRESS

inner='printf quorvi | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec ctest --test-dir "$0" --output-on-failure "$@"'
# The bus starts no service of the machine's on demand: the tests start what they need.
bus_config=$(cd "$(dirname "$0")/../tests/support" && pwd)/session-bus.conf
exec xvfb-run -a -s "-screen 0 1280x800x24" \
  dbus-run-session --config-file="$bus_config" -- sh -c "$inner" "$build" "$@"
