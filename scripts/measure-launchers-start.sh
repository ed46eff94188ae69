#!/usr/bin/env bash
# Times the launchers' start script with nothing changed: from its start to
# the point where it would start Tesselby (run without a display, it says how
# to start it and ends there). A first run makes whatever is not current and
# is timed apart; then RUNS runs are timed, and their seconds and median are
# printed. Needs no display.
# Usage: scripts/measure-launchers-start.sh [RUNS] [SCRIPT]
#   RUNS    timed runs with nothing changed (default 3)
#   SCRIPT  the start script, a file in this tree's scripts/ (default
#           scripts/run-launchers.sh); BUILD_DIR is passed on to it.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
script=${2:-scripts/run-launchers.sh}
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "usage: measure-launchers-start.sh [RUNS] [SCRIPT]" >&2; exit 2; }
[ -f "$script" ] || { echo "measure-launchers-start.sh: no script $script" >&2; exit 2; }
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

# One run of the script; prints its time in seconds (two decimals).
timed_run() {
  local began ended
  began=${EPOCHREALTIME/./}
  if ! env -u DISPLAY -u WAYLAND_DISPLAY bash "$script" >"$log" 2>&1 </dev/null; then
    sed 's/^/    /' "$log" >&2
    echo "measure-launchers-start.sh: $script failed (its output above)" >&2
    exit 1
  fi
  ended=${EPOCHREALTIME/./}
  local us=$((ended - began))
  printf '%d.%02d\n' $((us / 1000000)) $((us % 1000000 / 10000))
}

echo "measure-launchers-start.sh: $script, a first run (makes what is not current) ..."
echo "first run: $(timed_run) s"
times=()
for ((i = 1; i <= runs; i++)); do
  times+=("$(timed_run)")
  echo "run $i with nothing changed: ${times[-1]} s"
done
mapfile -t sorted < <(printf '%s\n' "${times[@]}" | sort -n)
echo "median with nothing changed: ${sorted[$((runs / 2))]} s (load average $(cut -d' ' -f1-3 /proc/loadavg))"
