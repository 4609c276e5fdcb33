#!/usr/bin/env bash
# Runs a validator and fails on anything it says, hints and warnings too: a desktop shows a file
# that only warns, but the next version of its tools may not.
# Usage: validate.sh <validator> [arguments...] <file>
set -uo pipefail
output=$("$@" 2>&1)
status=$?
echo "$output"
if ((status != 0)); then
  exit "$status"
fi
# appstreamcli ends a clean report with this line and nothing else.
[[ -z "$output" || "$output" == "✔ Validation was successful." ]]
