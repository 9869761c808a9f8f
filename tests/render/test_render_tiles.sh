#!/usr/bin/env bash
# The tiles recipe on this machine: four tiles with GNU parallel, two at a
# time, joined with libvips, equal to the whole render pixel for pixel; into
# a directory whose name has a space, and over an old picture with --force.
# What it refuses, it refuses before any tile is computed.
#   test_render_tiles.sh ZENTOLO_RENDER
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
opts=(--size=203x151 --region=-0.75,-0.73,0.1,0.115 --limit=600 --mode=3)
"$1" "${opts[@]}" "$work/whole.png"

same_as_whole() {
  local differ
  differ=$(compare -metric AE "$1" "$work/whole.png" null: 2>&1 || true)
  [[ $differ == 0 ]] || { echo "$1: pixels that differ: $differ"; fail=1; }
}

mkdir "$work/with space"
joined="$work/with space/joined.png"
ZENTOLO_RENDER=$1 "$top/scripts/render-tiles" --jobs=2 2 2 "$joined" "${opts[@]}"
same_as_whole "$joined"
[[ -z $(find "$work/with space" -name '.*') ]] || { echo "a hidden work directory was left"; fail=1; }

# --force replaces an old picture once the new one is whole.
echo old >"$work/old.png"
ZENTOLO_RENDER=$1 "$top/scripts/render-tiles" --force --jobs=2 2 2 "$work/old.png" "${opts[@]}"
same_as_whole "$work/old.png"

# Refusals: "code text target tiles..." with the target made first. A
# stand-in for zentolo-render tells whether any tile was begun.
printf '#!/bin/sh\ntouch "%s/tile-begun"\nexit 1\n' "$work" >"$work/fake-render"
chmod +x "$work/fake-render"
mkdir "$work/a dir.png"
mkfifo "$work/fifo.png"
echo keep >"$work/kept.png"
echo keep >"$work/pyramid.dzi"
refusals=(
  "1|File exists|$work/kept.png|2 2"
  "1|pyramid.dzi: File exists|$work/pyramid.png|--pyramid 2 2"
  "2|not a regular file|$work/a dir.png|--force 2 2"
  "2|not a regular file|$work/fifo.png|--force 2 2"
  "2|too many to join|$work/big.png|9000 1 --size=90000x10"
  "2|whole numbers|$work/big.png|100000 100000 --size=1000000x1000000"
  "2|without pixels|$work/big.png|4 4 --size=3x3"
)
for refusal in "${refusals[@]}"; do
  IFS='|' read -r code text target grid <<<"$refusal"
  rm -f "$work/tile-begun"
  read -ra words <<<"$grid"
  # The options before NX NY, the size after OUT.
  before=() after=()
  for w in "${words[@]}"; do
    if [[ $w == --size=* ]]; then after+=("$w"); else before+=("$w"); fi
  done
  set +e
  msg=$(ZENTOLO_RENDER=$work/fake-render "$top/scripts/render-tiles" "${before[@]}" "$target" "${after[@]}" 2>&1)
  rc=$?
  set -e
  if [[ $rc != "$code" || $msg != *"$text"* || -e $work/tile-begun ]]; then
    echo "refusal '$refusal': exit $rc, '$msg', tile begun: $([[ -e $work/tile-begun ]] && echo yes || echo no)"
    fail=1
  fi
done
[[ $(cat "$work/kept.png") == keep && -d "$work/a dir.png" && -p "$work/fifo.png" ]] ||
  { echo "a refused target changed"; fail=1; }
[[ $fail -eq 0 ]] && echo "render-tiles: joins, --force, spaces and refusals passed"
exit $fail
