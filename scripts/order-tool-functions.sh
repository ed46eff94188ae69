#!/bin/bash
# Writes tools/startup-functions.txt and tools/startup-data.txt: the functions
# of ostrevan-tool that a short command runs (the start, `help`, decoding a
# small JPEG picture to a PPM file, the exit) and the zero-initialised
# variables it touches. The link puts each kind side by side at the front of
# the program's code and of its zeroed data, so such a command touches a few
# pages instead of pages all over two megabytes of code and 256 KB of tables.
#
# Needs valgrind (callgrind and lackey) and a built tool:
#   bash scripts/order-tool-functions.sh [BUILD_DIR]   (default: build/release)
# Run it again when the start-up or the JPEG decoder changes a lot; a name the
# program no longer has is passed over, so a stale list costs speed, not
# correctness.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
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
  # shellcheck disable=SC2086
  valgrind -q --tool=lackey --trace-mem=yes --log-file="$work/mem.$i" "$tool" $args >/dev/null 2>&1 || true
  i=$((i + 1))
done
nm --defined-only "$tool" | awk '$2 ~ /^[tTwW]$/ {print $3}' | sort -u >"$work/symbols"
{
  echo "# Functions ostrevan-tool runs at every short command."
  echo "# Written by scripts/order-tool-functions.sh; read by tools/CMakeLists.txt."
  # A complete-object constructor or destructor (C1, D1) is an alias of the
  # base-object one (C2, D2), whose section holds the code.
  # Sorted, so that the list changes only where the functions do.
  cat "$work"/cg.* | sed -n 's/^c\?fn=//p' | sed 's/\(C\|D\)1E/\12E/' | LC_ALL=C sort -u |
    grep -Fxf "$work/symbols"
} >tools/startup-functions.txt
# The variables of .bss the runs touch. Valgrind loads the program at
# 0x108000; the check on main's address says when that no longer holds.
python3 - "$tool" "$work" >tools/startup-data.txt <<'PY'
import bisect, glob, subprocess, sys
tool, work = sys.argv[1], sys.argv[2]
base = 0x108000
# .bss and the ordered part in front of it (.bss.startup_data) alike.
ranges = []
for line in subprocess.run(["readelf", "-SW", tool], capture_output=True, text=True).stdout.splitlines():
    f = line.replace("[ ", "[").split()
    if len(f) > 5 and f[0].startswith("[") and f[1].startswith(".bss"):
        ranges.append((int(f[3], 16), int(f[5], 16)))
symbols, main = [], None
for line in subprocess.run(["nm", "-S", "--defined-only", tool], capture_output=True, text=True).stdout.splitlines():
    f = line.split()
    if len(f) == 4:
        symbols.append((int(f[0], 16), int(f[1], 16), f[3]))
    if len(f) >= 3 and f[-1] == "main":
        main = int(f[0], 16)
symbols.sort()
starts = [s[0] for s in symbols]
names, sawMain = set(), False
for path in sorted(glob.glob(work + "/mem.*")):
    with open(path) as log:
        for line in log:
            if line.startswith("I"):
                if not sawMain and int(line[3:].split(",")[0], 16) == base + main:
                    sawMain = True
                continue
            if len(line) < 4 or line[1] not in "SLM":
                continue
            offset = int(line[3:].split(",")[0], 16) - base
            if not any(low <= offset < low + size for low, size in ranges):
                continue
            i = bisect.bisect_right(starts, offset) - 1
            if i >= 0 and symbols[i][0] <= offset < symbols[i][0] + max(symbols[i][1], 1):
                name = symbols[i][2]
                if "@" not in name:
                    names.add(name)
if not sawMain:
    sys.exit("order-tool-functions: the program was not where valgrind was expected to load it")
print("# Zero-initialised variables ostrevan-tool touches at every short command.")
print("# Written by scripts/order-tool-functions.sh; read by tools/CMakeLists.txt.")
print("\n".join(sorted(names)))
PY
echo "order-tool-functions: $(grep -vc '^#' tools/startup-functions.txt) functions, $(grep -vc '^#' tools/startup-data.txt) variables"
