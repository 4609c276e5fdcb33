#!/usr/bin/env bash
# The translation files (resources/translations) against the texts in the sources:
#   scripts/translations.sh update <lupdate>                brings them up to date, in place
#   scripts/translations.sh check <lupdate> <work folder>   fails while they are not
# The check runs lupdate on a copy of the tree in the work folder, so it never rewrites the tracked
# files, and fails while a text has no translation yet ("unfinished") or a translation is left of a
# text that is gone ("vanished", "obsolete"). After an update, translate what it marks unfinished.
set -euo pipefail

mode=${1:?update or check}
lupdate=${2:?the lupdate program}
root=$(cd "$(dirname "$0")/.." && pwd)

# lupdate over the Qt side of the tree under $1 (the core has no texts a listener reads): Russian in
# full, English only its plural forms, its other texts being their own English. No source lines in
# the files, so that moving code leaves them alone.
run_lupdate() {
  local tree=$1
  shift
  local sources=("$tree/src/app" "$tree/src/controls" "$tree/src/preferences" "$tree/resources")
  local options=(-silent -locations none -source-language en -extensions cpp,h,ui -I "$tree/src" "$@")
  "$lupdate" "${options[@]}" "${sources[@]}" -ts "$tree/resources/translations/quorvi_ru.ts"
  "$lupdate" "${options[@]}" -pluralonly "${sources[@]}" -ts "$tree/resources/translations/quorvi_en.ts"
}

# Prints the source text of each message of file $1 that is not translated, or whose text is gone.
not_done() {
  awk '
    /<name>/ { context = $0; gsub(/.*<name>|<\/name>.*/, "", context) }
    /<message/ { block = ""; inside = 1 }
    inside { block = block $0 "\n" }
    /<\/message>/ {
      inside = 0
      if (match(block, /type="(unfinished|vanished|obsolete)"/)) {
        state = substr(block, RSTART + 6, RLENGTH - 7)
        source = block
        sub(/.*<source>/, "", source)
        sub(/<\/source>.*/, "", source)
        printf "  %s, %s: %s\n", state, context, source
      }
    }' "$1"
}

case $mode in
update)
  run_lupdate "$root" -no-obsolete
  ;;
check)
  work=${3:?a work folder}
  rm -rf "$work"
  mkdir -p "$work"
  cp -r "$root/src" "$root/resources" "$work/"
  run_lupdate "$work"
  status=0
  for ts in "$work"/resources/translations/*.ts; do
    found=$(not_done "$ts")
    if [[ -n $found ]]; then
      echo "$(basename "$ts") is not up to date with the sources:"
      echo "$found"
      status=1
    fi
  done
  if ((status != 0)); then
    echo "Run scripts/translations.sh update $lupdate (or build the target update_translations)"
    echo "and translate what it marks unfinished."
  fi
  exit "$status"
  ;;
*)
  echo "usage: $0 update|check <lupdate> [work folder]" >&2
  exit 2
  ;;
esac
