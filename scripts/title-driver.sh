# Sourced by the scripts that drive the title from outside under a virtual X
# server (measure-walk.sh, measure-mix.sh). They set NAME (for messages),
# LOG (the title's run log), PID (the title's process), WORK (its
# output.txt), KEEP (a folder for screenshots, or empty) and, if they want
# another pause between pointing and clicking, CLICK_PAUSE.

# wait_for PATTERN [COUNT [SECONDS]]: waits (90 s unless told) for the
# COUNT-th line of the run log matching PATTERN (grep's basic expression);
# ends the script when the title ends first or the time runs out.
wait_for() {
  local pattern=$1 count=${2:-1} seconds=${3:-90} c
  for _ in $(seq $((seconds * 10))); do
    c=$(grep -c -- "$pattern" "$LOG" 2>/dev/null || true)
    [ "${c:-0}" -ge "$count" ] && return 0
    kill -0 "$PID" 2>/dev/null || { echo "$NAME: the title ended:" >&2; tail -5 "$WORK/output.txt" >&2; exit 1; }
    sleep 0.1
  done
  echo "$NAME: no \"$pattern\" ($count) within $seconds s; the log:" >&2
  cat "$LOG" >&2
  exit 1
}
window() { xdotool search --onlyvisible --name 'Das Ostrevan Haus' | tail -1; }
move() { xdotool mousemove --window "$(window)" "$1" "$2"; }
click() { move "$1" "$2"; sleep "${CLICK_PAUSE:-0.3}"; xdotool click 1; }
shot() { [ -z "$KEEP" ] || import -window "$(window)" "$KEEP/$1.png" || true; }
