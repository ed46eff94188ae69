#!/bin/bash
# Writes tools/startup-functions.txt: the functions of ostrevan-tool that a
# short command runs (the start, `help`, decoding a small JPEG picture to a
# PPM file, the exit). The link puts them side by side at the front of the
# program's code, so such a command touches a few pages of code instead of
# pages all over its two megabytes.
#
# Needs valgrind (callgrind) and a built tool:
#   bash scripts/order-tool-functions.sh [BUILD_DIR]   (default: build)
# Run it again when the start-up or the JPEG decoder changes a lot; a name the
# program no longer has is passed over, so a stale list costs speed, not
# correctness.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool="$build/tools/ostrevan-tool"
[ -x "$tool" ] || { echo "order-tool-functions: no tool at $tool" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "order-tool-functions: valgrind is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A 4:2:0 photograph-like picture at 640x480.
convert -size 640x480 plasma:fractal -seed 7 -quality 85 -sampling-factor 2x2 "$work/in.jpg" 2>/dev/null ||
  ffmpeg -v error -f lavfi -i testsrc2=s=640x480 -frames:v 1 -pix_fmt yuvj420p "$work/in.jpg"
runs=("help" "image decode $work/in.jpg $work/out.ppm")
i=0
for args in "${runs[@]}"; do
  # shellcheck disable=SC2086
  valgrind -q --tool=callgrind --demangle=no --compress-strings=no --callgrind-out-file="$work/cg.$i" \
    "$tool" $args >/dev/null 2>&1 || true
  i=$((i + 1))
done
nm --defined-only "$tool" | awk '$2 ~ /^[tTwW]$/ {print $3}' | sort -u >"$work/symbols"
{
  echo "# Functions ostrevan-tool runs at every short command."
  echo "# Written by scripts/order-tool-functions.sh; read by tools/CMakeLists.txt."
  # A complete-object constructor or destructor (C1, D1) is an alias of the
  # base-object one (C2, D2), whose section holds the code.
  cat "$work"/cg.* | sed -n 's/^c\?fn=//p' | sed 's/\(C\|D\)1E/\12E/' | awk '!seen[$0]++' |
    grep -Fxf "$work/symbols"
} >tools/startup-functions.txt
echo "order-tool-functions: $(grep -vc '^#' tools/startup-functions.txt) functions in tools/startup-functions.txt"
