#!/usr/bin/env bash
# Records what the title's mixer sends to the sound device while sounds pile
# up, and tells whether any of it clipped. Under a virtual X server the title
# runs with SDL's disk driver (the device's samples written to a file,
# 22050 Hz 16-bit mono); the walk opens the index from the strip, clicks its
# first row at once, then row after row while the narrations and films they
# start play, passes the pointer over the rows and drags the model (its step
# sound) between clicks. Prints:
#   peak P of full scale (D dBFS) over S s
#   pinned N samples in R runs      samples at +32767 or -32768: a clipped sum
# and each run of pinned samples with its time.
#
# With --travel the walk is the storyline's date travel at its fastest
# instead: the storyline screen from the strip's selector, the pointer
# resting on the upper band's forward arrow while the date runs from 1942 to
# the band's last event (1978), then on its backward arrow; the travel tick (sound 35) is then
# triggered at every travel step that passes 250 hours. Prints as well how
# often each interface sound was triggered (the title's log) and the most
# triggers of sound 35 within any 350 ms.
#
#   scripts/measure-mix.sh [--travel] [--keep DIR]
#
# BUILD_DIR (default build/test) holds the title; its content/disc the sample
# disc (content/make-disc.sh makes it); DISC overrides the disc's folder.
# --keep keeps the recorded sound (sound.raw), the run log and two
# screenshots of the index in DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
KEEP=""
TRAVEL=0
while [ $# -gt 0 ]; do
  case "$1" in
    --keep) KEEP=$(realpath -m "$2"); shift 2 ;;
    --travel) TRAVEL=1; shift ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "measure-mix: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
BUILD_DIR=$(realpath -m "${BUILD_DIR:-build/test}")
TITLE="$BUILD_DIR/title/main/ostrevan-haus"
DISC=$(realpath -m "${DISC:-$BUILD_DIR/content/disc}")
for tool in Xvfb xdotool import python3; do
  command -v "$tool" >/dev/null || { echo "measure-mix: $tool is needed (scripts/setup.sh)" >&2; exit 1; }
done
[ -x "$TITLE" ] || { echo "measure-mix: no title at $TITLE" >&2; exit 1; }
[ -f "$DISC/Media/QV_GUI.msf" ] || { echo "measure-mix: no sample disc in $DISC (content/make-disc.sh)" >&2; exit 1; }

WORK=$(mktemp -d /tmp/ostrevan-mix-XXXXXX)
mkdir -p "$WORK/runtime"
LOG="$WORK/run.log"
XVFB=""
PID=""
trap '[ -z "$PID" ] || kill "$PID" 2>/dev/null || true; [ -z "$XVFB" ] || kill "$XVFB" 2>/dev/null || true; rm -rf "$WORK"' EXIT
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
XVFB=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
DISPLAY=:$(head -1 "$WORK/display")
export DISPLAY
(cd "$DISC" && exec env OSTREVAN_WINDOWED=1 OSTREVAN_CD="$DISC/CD" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk \
  SDL_DISKAUDIOFILE="$WORK/sound.raw" XDG_RUNTIME_DIR="$WORK/runtime" ASAN_OPTIONS=detect_leaks=0 \
  "$TITLE" --log "$LOG" >"$WORK/output.txt" 2>&1) &
PID=$!

NAME=measure-mix
source scripts/title-driver.sh
drag() { # across the model, left to right
  move 120 200
  xdotool mousedown 1
  for x in $(seq 130 12 340); do move "$x" 200; sleep 0.03; done
  xdotool mouseup 1
}
[ -z "$KEEP" ] || mkdir -p "$KEEP"

wait_for "opening-movie-first-frame-ms"
sleep 3; click 60 60; move 320 240               # the opening movie skipped
wait_for "script-done 1 "
sleep 4; move 320 240; sleep 0.3; xdotool click 3  # the whole strip
wait_for "script-done 0 "
if [ "$TRAVEL" = 1 ]; then
  sleep 3; click 40 455                           # the storyline screen
  wait_for "script-done 3 "
  sleep 5
  # The travel speeds up slowly away from an event: resting 12 s reaches the
  # middle of the 36 years, where it is fastest, and the end.
  move 365 80; sleep 6; shot travel-forward       # the upper band's forward arrow
  sleep 6; shot travel-end
  move 77 80; sleep 12; shot travel-back          # and back over its backward arrow
  move 320 300; sleep 1
else
sleep 3; click 72 455                             # the index
wait_for "script-done 3 "
sleep 1
rows=(38 56 73 90 107 124 141 158)
click 450 "${rows[0]}"; sleep 0.4; shot index-first-row
for k in 2 3 4 5 6 7; do move 530 $((rows[k] - 8)); sleep 0.05; click 530 "${rows[k]}"; sleep 0.25; done
sleep 3
for k in 2 4 6 3 5 7; do click 530 "${rows[k]}"; sleep 0.12; done
sleep 2
drag; click 530 "${rows[4]}"; drag; click 530 "${rows[6]}"; sleep 0.3; drag
sleep 6; shot index-later
for k in 1 2 3 4 5 6 7 8; do click 530 "${rows[k % 3 + 2]}"; xdotool click 1; sleep 0.08; done
drag
sleep 4
fi
kill "$PID"; wait "$PID" 2>/dev/null || true; PID=""
[ -z "$KEEP" ] || cp "$LOG" "$WORK/sound.raw" "$KEEP/"
{ grep -o "item-shown [A-Z0-9]*" "$LOG" || true; } | tr '\n' ' '; echo
python3 - "$LOG" <<'PY'
import collections, sys
times = collections.defaultdict(list)
for line in open(sys.argv[1]):
    part = line.split()
    if len(part) == 3 and part[0] == "sound-triggered":
        times[int(part[1])].append(int(part[2]))
print("sounds triggered: " + (", ".join("%d x %d" % (i, len(t)) for i, t in sorted(times.items())) or "none"))
tick = sorted(times.get(35, []))
if tick:
    most, first = 0, 0
    for last, t in enumerate(tick):
        while t - tick[first] >= 350:
            first += 1
        most = max(most, last - first + 1)
    gaps = [b - a for a, b in zip(tick, tick[1:])]
    print("sound 35: %d triggers, at most %d within 350 ms, shortest gap %s ms"
          % (len(tick), most, min(gaps) if gaps else "-"))
PY
python3 - "$WORK/sound.raw" <<'PY'
import math, struct, sys
data = open(sys.argv[1], "rb").read()
v = struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2])
peak = max((abs(x) for x in v), default=0)
runs = []
for i, x in enumerate(v):
    if x >= 32767 or x <= -32768:
        if runs and runs[-1][1] == i - 1:
            runs[-1][1] = i
        else:
            runs.append([i, i])
print("peak %.3f of full scale (%.1f dBFS) over %.1f s" % (peak / 32768, 20 * math.log10(max(peak, 1) / 32768), len(v) / 22050))
print("pinned %d samples in %d runs" % (sum(b - a + 1 for a, b in runs), len(runs)))
for a, b in runs:
    print("  at %.3f s: %d samples" % (a / 22050, b - a + 1))
PY
