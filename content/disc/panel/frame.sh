#!/usr/bin/env bash
# One frame of the closing animations: the dark facade (base.png) with the
# lit one (lit.png) let through each window as far as its level says.
# Usage (in the folder of base.png, lit.png and windows.txt, the list
# facade.py made): frame.sh OUT LEVEL... [FADE]
#   LEVEL 0..100 per window of windows.txt, FADE 0..100 towards black.
# Sourced where im_draw is defined (../lib/im-batch.sh): it queues the frame,
# which im_batch_run draws.
set -euo pipefail
outfile=$1; shift
draw=()
while read -r l t r b; do
  draw+=(-fill "gray(${1}%)" -draw "rectangle $((l - 6)),$((t - 6)) $((r + 6)),$((b + 6))")
  shift
done < windows.txt
fade=${1:-0}
args=(base.png lit.png \( -size 320x240 xc:black "${draw[@]}" -blur 0x3 \) -composite
  -fill black -colorize "$fade%" -quality 85 -sampling-factor 2x2)
im_draw "${args[@]}" "$outfile"
