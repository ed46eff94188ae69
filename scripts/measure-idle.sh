#!/usr/bin/env bash
# Measures the title's processor use while it sits still: builds the
# optimised title and the sample disc as scripts/run.sh does, starts the title
# in a window under a virtual X server (xvfb-run) with SDL's dummy sound,
# waits for its first frame, ends the opening movie with a click, waits for
# the tour and then SETTLE seconds with the pointer resting in the middle of
# the window (the view still), and prints the share of one core its
# threads used over the next SECONDS seconds (user and system time from
# /proc/PID/stat), e.g. "idle cpu: 0.40% of a core over 10 s", and the
# frames that reached the screen meanwhile (from the run log's "alive
# frames" lines, which come every two seconds; the measurement runs from one
# of them to another), e.g. "frames: 0 presented, 0.0 a second".
#
#   scripts/measure-idle.sh [--seconds N] [--settle N] [--then 'COMMAND'] [--walk-low] [--turn]
#                           [--shot FILE.png] [--threads] [--no-build]
#
# --walk-low walks from the hall into the staircase first, through the door
# clicked low in the window, and leaves the pointer there (the still view
# after a walk that ends with the pointer low in the window: the walk puts
# the camera on its end angle while it still turns). --turn keeps turning the view while measuring:
# the pointer is pushed towards the window's right edge every 20 ms (the
# title puts it back on the centre after each move).
#
# --then runs COMMAND (with DISPLAY set to the virtual server, e.g. xdotool
# key presses that open another screen) after the settling time, then waits
# SETTLE seconds again before measuring. COMMAND finds the title's window id
# in WINDOW and its run log in LOG, and may call wait_line TEXT [COUNT]
# (until the run log holds COUNT, default 1, lines that begin with TEXT) and
# wait_still (until the screen has come to rest: two "alive frames" lines in
# a row with the same count, no frame for two seconds); each gives up after
# 60 s with a message and a failure. --shot saves the screen as it was
# measured (ImageMagick's import); --threads adds a line per thread (its
# id, name and share), to see which one wakes up. BUILD_DIR (default
# build/release) selects the build.
#
# Besides the processor share and the frames it prints how often the main
# thread woke up: its context switches (voluntary and involuntary, from
# /proc/PID/task/PID/status) over the same time, e.g. "wakes: 91 in 5.0 s,
# 18.2 a second (89 voluntary, 2 involuntary)". A sleeping thread is
# switched out once for each time it wakes, so the count hardly depends on
# how busy the machine is.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_MEASURED=10
SETTLE=3
THEN=""
BUILD=1
INNER=0
SHOT=""
THREADS=0
WALK_LOW=0
TURN=0
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) SECONDS_MEASURED=$2; shift 2 ;;
    --settle) SETTLE=$2; shift 2 ;;
    --then) THEN=$2; shift 2 ;;
    --shot) SHOT=$(realpath -m "$2"); shift 2 ;;
    --threads) THREADS=1; shift ;;
    --walk-low) WALK_LOW=1; shift ;;
    --turn) TURN=1; shift ;;
    --no-build) BUILD=0; shift ;;
    --inner) INNER=1; shift ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "measure-idle: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
BUILD_DIR=$(realpath -m "${BUILD_DIR:-build/release}")
TITLE="$BUILD_DIR/title/main/ostrevan-haus"
DISC="$BUILD_DIR/content/disc"

# The main thread's context switches so far (voluntary + involuntary), as
# "TOTAL VOLUNTARY INVOLUNTARY".
switches() {
  awk '/^voluntary_ctxt_switches:/ { v = $2 } /^nonvoluntary_ctxt_switches:/ { n = $2 }
       END { if (v == "") exit 1; print v + n, v, n }' "/proc/$1/task/$1/status"
}

# For --then commands: waits until the run log holds COUNT (default 1)
# lines that begin with TEXT.
wait_line() {
  local count=${2:-1}
  for _ in $(seq 600); do
    [ "$(grep -c "^$1" "$LOG" 2>/dev/null || true)" -ge "$count" ] && return 0
    sleep 0.1
  done
  echo "measure-idle: no \"$1\" line (${count} wanted) within 60 s" >&2
  return 1
}

# For --then commands: waits until the screen has come to rest, two
# "alive frames" lines written after the call, one after the other, with
# the same count.
wait_still() {
  local before counts
  before=$(grep -c "^alive frames " "$LOG" || true)
  for _ in $(seq 3000); do
    counts=$(grep "^alive frames " "$LOG" | tail -n +$((before + 1)) | awk '{ print $3 }' | tail -2)
    if [ "$(echo "$counts" | grep -c .)" -ge 2 ] && [ "$(echo "$counts" | sort -u | wc -l)" = 1 ]; then
      return 0
    fi
    sleep 0.02
  done
  echo "measure-idle: the screen did not come to rest within 60 s" >&2
  return 1
}

# The user and system time of a process in clock ticks; the name field may
# hold spaces, so the fields are counted after its closing parenthesis.
ticks() {
  local stat
  stat=$(cat "/proc/$1/stat") || return 1
  stat=${stat##*) }
  # shellcheck disable=SC2086
  set -- $stat
  echo $(( ${12} + ${13} ))
}

if [ "$INNER" = 1 ]; then
  # Runs inside xvfb-run: DISPLAY is the virtual server.
  WORK=$(mktemp -d /tmp/ostrevan-idle-XXXXXX)
  LOG="$WORK/run.log"
  cd "$DISC"
  # A runtime folder of its own: a title running elsewhere (its one-instance
  # lock lives there) does not stop this one.
  XDG_RUNTIME_DIR="$WORK" OSTREVAN_WINDOWED=1 OSTREVAN_CD="$DISC/CD" SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 \
    "$TITLE" --log "$LOG" >"$WORK/output.txt" 2>&1 &
  PID=$!
  trap 'kill "$PID" 2>/dev/null || true; wait "$PID" 2>/dev/null || true; rm -rf "$WORK"' EXIT
  for _ in $(seq 300); do
    grep -q "first-frame-ms " "$LOG" 2>/dev/null && break
    if ! kill -0 "$PID" 2>/dev/null; then
      echo "measure-idle: the title ended before its first frame:" >&2
      tail -5 "$WORK/output.txt" >&2
      exit 1
    fi
    sleep 0.1
  done
  grep -q "first-frame-ms " "$LOG" || { echo "measure-idle: no first frame within 30 s" >&2; exit 1; }
  # The title opens with its movie: a click ends it and the tour comes (its
  # first hand-over script); the pointer then rests in the window's middle,
  # where the view does not turn after it.
  xdotool search --sync --name 'Das Ostrevan Haus' >/dev/null
  sleep 1
  WINDOW=$(xdotool search --onlyvisible --name 'Das Ostrevan Haus' | tail -1)
  xdotool mousemove --window "$WINDOW" 60 60 click 1
  for _ in $(seq 300); do
    grep -q "^script-done 1 " "$LOG" 2>/dev/null && break
    sleep 0.1
  done
  grep -q "^script-done 1 " "$LOG" || { echo "measure-idle: the tour did not come within 30 s" >&2; exit 1; }
  xdotool mousemove --window "$WINDOW" 320 240
  sleep "$SETTLE"
  if [ "$WALK_LOW" = 1 ]; then
    # The view looks up until the hall's door stands low in the window; the
    # door is clicked there and the pointer left where it clicked while the
    # walk plays and after it.
    for _ in 1 2 3 4; do
      xdotool mousemove --window "$WINDOW" 320 200
      sleep 0.6
    done
    sleep "$SETTLE"
    xdotool mousemove --window "$WINDOW" 255 412
    sleep 0.3
    xdotool click 1
    for _ in $(seq 300); do
      [ "$(grep -c "^bubble-entered " "$LOG" 2>/dev/null || true)" -ge 2 ] && break
      sleep 0.1
    done
    [ "$(grep -c "^bubble-entered " "$LOG" || true)" -ge 2 ] || { echo "measure-idle: no walk into the staircase" >&2; exit 1; }
    sleep 10
  fi
  if [ -n "$THEN" ]; then
    export LOG WINDOW
    export -f wait_line wait_still
    bash -c "$THEN" || { echo "measure-idle: the --then command failed" >&2; exit 1; }
    sleep "$SETTLE"
  fi
  # The count of frames presented, from the next "alive frames" line of
  # the run log (one every two seconds).
  ALIVE_LINES=$(grep -c "^alive frames " "$LOG" || true)
  next_alive() {
    local c
    for _ in $(seq 100); do
      c=$(grep -c "^alive frames " "$LOG" || true)
      if [ "$c" -gt "$ALIVE_LINES" ]; then
        ALIVE_LINES=$c
        grep "^alive frames " "$LOG" | tail -1 | awk '{ print $3 }'
        return 0
      fi
      sleep 0.02
    done
    echo "measure-idle: no \"alive frames\" line within 2 s" >&2
    return 1
  }
  TURNER=""
  if [ "$TURN" = 1 ]; then
    (while :; do xdotool mousemove --window "$WINDOW" 600 240 >/dev/null 2>&1; sleep 0.02; done) &
    TURNER=$!
    trap 'kill "$TURNER" 2>/dev/null || true; kill "$PID" 2>/dev/null || true; wait "$PID" 2>/dev/null || true; rm -rf "$WORK"' EXIT
    sleep 1
  fi
  FRAMES_BEFORE=$(next_alive)
  HZ=$(getconf CLK_TCK)
  declare -A THREAD_BEFORE=()
  for task in /proc/"$PID"/task/*; do
    THREAD_BEFORE[${task##*/}]=$(ticks "$PID/task/${task##*/}" || echo 0)
  done
  BEFORE=$(ticks "$PID")
  read -r SWITCHES_BEFORE VOLUNTARY_BEFORE INVOLUNTARY_BEFORE <<<"$(switches "$PID")"
  START=$(date +%s.%N)
  sleep "$(awk -v s="$SECONDS_MEASURED" 'BEGIN { print s - 0.5 }')"
  FRAMES_AFTER=$(next_alive)
  AFTER=$(ticks "$PID") || { echo "measure-idle: the title ended while measured" >&2; exit 1; }
  read -r SWITCHES_AFTER VOLUNTARY_AFTER INVOLUNTARY_AFTER <<<"$(switches "$PID")"
  END=$(date +%s.%N)
  [ -z "$TURNER" ] || { kill "$TURNER" 2>/dev/null || true; wait "$TURNER" 2>/dev/null || true; }
  THREAD_LINES=()
  for task in /proc/"$PID"/task/*; do
    tid=${task##*/}
    now=$(ticks "$PID/task/$tid") || continue
    THREAD_LINES+=("$tid $(cat "$task/comm" 2>/dev/null || echo '?') $((now - ${THREAD_BEFORE[$tid]:-0}))")
  done
  if [ -n "$SHOT" ]; then import -window root "$SHOT" || echo "measure-idle: no shot (ImageMagick's import)" >&2; fi
  awk -v t=$((AFTER - BEFORE)) -v hz="$HZ" -v s="$START" -v e="$END" \
    'BEGIN { printf "idle cpu: %.2f%% of a core over %.1f s\n", 100 * t / hz / (e - s), e - s }'
  awk -v n=$((FRAMES_AFTER - FRAMES_BEFORE)) -v s="$START" -v e="$END" \
    'BEGIN { printf "frames: %d presented, %.1f a second\n", n, n / (e - s) }'
  awk -v n=$((SWITCHES_AFTER - SWITCHES_BEFORE)) -v v=$((VOLUNTARY_AFTER - VOLUNTARY_BEFORE)) \
    -v i=$((INVOLUNTARY_AFTER - INVOLUNTARY_BEFORE)) -v s="$START" -v e="$END" \
    'BEGIN { printf "wakes: %d in %.1f s, %.1f a second (%d voluntary, %d involuntary)\n",
                    n, e - s, n / (e - s), v, i }'
  if [ "$THREADS" = 1 ]; then
    for line in "${THREAD_LINES[@]}"; do
      set -- $line
      awk -v id="$1" -v name="$2" -v t="$3" -v hz="$HZ" -v s="$START" -v e="$END" \
        'BEGIN { printf "  thread %s %-16s %.2f%%\n", id, name, 100 * t / hz / (e - s) }'
    done
  fi
  exit 0
fi

for tool in xvfb-run Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "measure-idle: $tool not found: apt-get install xvfb xdotool" >&2; exit 1; }
done
if [ "$BUILD" = 1 ]; then
  source scripts/ccache-env.sh
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target ostrevan-tool ostrevan-haus >/dev/null
  bash content/make-disc.sh "$DISC" "$BUILD_DIR/tools/ostrevan-tool" >/dev/null
fi
[ -x "$TITLE" ] && [ -f "$DISC/Media/QV_GUI.msf" ] || {
  echo "measure-idle: no title or disc in $BUILD_DIR (run without --no-build)" >&2
  exit 1
}
args=(--inner --seconds "$SECONDS_MEASURED" --settle "$SETTLE" --no-build)
[ "$THREADS" = 1 ] && args+=(--threads)
[ "$WALK_LOW" = 1 ] && args+=(--walk-low)
[ "$TURN" = 1 ] && args+=(--turn)
[ -n "$THEN" ] && args+=(--then "$THEN")
[ -n "$SHOT" ] && args+=(--shot "$SHOT")
exec xvfb-run -a -s "-screen 0 800x600x24" bash "$0" "${args[@]}"
