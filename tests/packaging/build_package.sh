#!/usr/bin/env bash
# Builds the Debian package of a build folder as `make package` does, into a scratch folder, and
# names it quorvi.deb there for the tests that read it.
# Usage: build_package.sh <build folder> <output folder>
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
out=${2:?output folder}
rm -rf "$out"
mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; exit 1; }
debs=("$out"/quorvi_*.deb)
[[ -f "${debs[0]}" ]] || { cat "$out/cpack.log"; echo "FAIL: cpack made no quorvi_*.deb"; exit 1; }
ln -s "$(basename "${debs[0]}")" "$out/quorvi.deb"
rm -rf "$out/_CPack_Packages"
echo "Built ${debs[0]}"
