#!/usr/bin/env bash
# The tiles recipe on this machine: four tiles with GNU parallel, two at a
# time, joined with libvips, equal to the whole render pixel for pixel.
#   test_render_tiles.sh ZENTOLO_RENDER
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
opts=(--size=203x151 --region=-0.75,-0.73,0.1,0.115 --limit=600 --mode=3)
ZENTOLO_RENDER=$1 "$top/scripts/render-tiles" --jobs=2 2 2 "$work/joined.png" "${opts[@]}"
"$1" "${opts[@]}" "$work/whole.png"
differ=$(compare -metric AE "$work/joined.png" "$work/whole.png" null: 2>&1 || true)
echo "pixels that differ: $differ"
[[ $differ == 0 ]]
