#!/usr/bin/env bash
# `make run`: builds the real Quorvi with the keys in VK_APP_ID, LASTFM_API_KEY and LASTFM_SECRET,
# says which keys the build still lacks, and starts it. Only the keys that are set go to cmake, so
# a key an earlier run left in the build folder's cache stays. No key is ever printed: the Last.fm
# secret is one.
# Usage: scripts/run.sh <build-dir> [jobs]
set -euo pipefail

build=${1:?build folder}
jobs=${2:-$(nproc)}

keys=()
if [[ -n ${VK_APP_ID:-} ]]; then
  keys+=("-DQUORVI_VK_APP_ID=$VK_APP_ID")
fi
if [[ -n ${LASTFM_API_KEY:-} ]]; then
  keys+=("-DQUORVI_LASTFM_API_KEY=$LASTFM_API_KEY")
fi
if [[ -n ${LASTFM_SECRET:-} ]]; then
  keys+=("-DQUORVI_LASTFM_SHARED_SECRET=$LASTFM_SECRET")
fi
cmake -S . -B "$build" -G Ninja -DQUORVI_WERROR=ON "${keys[@]}"
cmake --build "$build" -j "$jobs" --target quorvi

# What the build holds now, given this time or before. The app's own test is
# VkConfig::hasAppId and LastfmConfig::hasApiAccount: an id of decimal digits, keys that are
# neither empty nor the build's "unset-…" placeholders.
cached() {
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" | head -n 1
}
placeholder() {
  [[ -z $1 || $1 == unset-* ]]
}
missing=()
if [[ ! $(cached QUORVI_VK_APP_ID) =~ ^[0-9]+$ ]]; then
  missing+=("VK_APP_ID (the VK application id: no VK sign-in)")
fi
if placeholder "$(cached QUORVI_LASTFM_API_KEY)"; then
  missing+=("LASTFM_API_KEY (the Last.fm API key: no Last.fm)")
fi
if placeholder "$(cached QUORVI_LASTFM_SHARED_SECRET)"; then
  missing+=("LASTFM_SECRET (the Last.fm shared secret: no Last.fm)")
fi
if ((${#missing[@]})); then
  echo "run: this build has no" >&2
  printf 'run:   %s\n' "${missing[@]}" >&2
  echo "run: give them as make run VK_APP_ID=… LASTFM_API_KEY=… LASTFM_SECRET=… (see the README)," >&2
  echo "run: or try make demo, which works without them." >&2
fi

"$build/src/app/quorvi"
