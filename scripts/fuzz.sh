#!/usr/bin/env bash
# Runs each libFuzzer target of a fuzz build for a short time, starting from its corpus in
# tests/fuzz/corpus/<target>/. New inputs that only add coverage go to a scratch folder, so the
# corpus in the repository stays small; an input that crashes a target is written into the
# target's corpus folder (crash-<hash>), where the ordinary tests replay it from then on.
# Usage: scripts/fuzz.sh <fuzz-build-dir> [seconds per target]
set -euo pipefail

build=$(cd "${1:?fuzz build folder}" && pwd)
seconds=${2:-30}
repo=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvi-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=()
for program in "$build"/tests/fuzz/fuzz_*; do
  name=${program##*/fuzz_}
  corpus="$repo/tests/fuzz/corpus/$name"
  mkdir -p "$scratch/$name"
  echo "fuzz: $name for ${seconds}s" >&2
  # -close_fd_mask=2: the targets' own log lines would drown libFuzzer's; its reports still show.
  if ! "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 \
      -artifact_prefix="$corpus/" -print_final_stats=1 "$scratch/$name" "$corpus"; then
    failed+=("$name")
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: crashing inputs kept in tests/fuzz/corpus/ for: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: no crash in ${seconds}s per target" >&2
