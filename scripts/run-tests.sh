#!/usr/bin/env bash
# Runs every test of a build folder in a private world: a fresh HOME with every XDG folder in it,
# a pinned locale, a private session bus with an unlocked gnome-keyring (the real Secret Service),
# and an X server for the tests that need a real display. Nothing the caller has set reaches a
# test, and nothing touches the developer's own keyring, settings or caches.
# Usage: scripts/run-tests.sh <build-dir> [ctest arguments...]
set -euo pipefail

build=$(cd "${1:?build folder}" && pwd)
shift
source "$(dirname "$0")/../tests/support/private-world.sh"

world=$(mktemp -d "${TMPDIR:-/tmp}/quorvi-tests.XXXXXX")
trap 'rm -rf "$world"' EXIT
run_in_private_world "$world" QT_QPA_PLATFORM=offscreen -- \
  ctest --test-dir "$build" --output-on-failure "$@"
