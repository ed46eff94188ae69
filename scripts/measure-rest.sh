#!/usr/bin/env bash
# Measures the title at rest on each of its screens: for every screen below
# a fresh title is started by scripts/measure-idle.sh (which see), brought to
# the screen with xdotool, left to come to rest, and measured; one table row
# a screen gives the share of one core, the main thread's wakes (its context
# switches) and the frames presented over the measured time, e.g.
#
#   screen            cpu %  wakes  wakes/s  frames
#   tour               0.61     91     18.2       0
#
# The screens:
#   tour            the tour's view at rest
#   aspects, relations, storylines, index
#                   the four modules, opened from the strip (the space bar
#                   brings it in; the module selector at its left)
#   carousel        the carousel, from the strip's carousel button
#   carousel-info, carousel-rooms
#                   the info page or the room plan over the carousel (the
#                   strip's info and rooms buttons)
#   index-paused    the index's kitchen ("Die Küche") chosen and its slide
#                   show, a streamed sound, paused with its strip's button
#   inactive        another program's window (xmessage) takes the input
#                   while the tour's view is at rest
#   inactive-turn   the same while the view still glides after a turn
#
#   scripts/measure-rest.sh [--seconds N] [--settle N] [--no-build] [--shots DIR] [SCREEN...]
#
# Without SCREEN every screen is measured. --shots keeps a screenshot of each
# screen as measured (DIR/SCREEN.png). BUILD_DIR as for measure-idle.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_MEASURED=5
SETTLE=3
BUILD=1
SHOTS=""
SCREENS=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) SECONDS_MEASURED=$2; shift 2 ;;
    --settle) SETTLE=$2; shift 2 ;;
    --no-build) BUILD=0; shift ;;
    --shots) SHOTS=$(realpath -m "$2"); shift 2 ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "measure-rest: unknown option $1 (see --help)" >&2; exit 2 ;;
    *) SCREENS+=("$1"); shift ;;
  esac
done

# The places clicked, in window coordinates (as tests/title/run/TitleRun.h
# names them): the module selector's four regions, the strip's carousel,
# info and rooms buttons, a place low on the strip on none of its controls,
# beside the carousel's ring, the index's list (its kitchen row) and the
# play and pause button under that row, beside the index's model.
strip='xdotool key space && wait_line "script-done 0 " && wait_still'
aside='xdotool mousemove --window "$WINDOW" 320 470'
module() {
  echo "$strip && xdotool mousemove --window \"\$WINDOW\" $1 $2 click 1 && wait_line \"script-done 3 \" && $aside"
}
carousel="$strip && xdotool mousemove --window \"\$WINDOW\" 524 453 click 1 && \
xdotool mousemove --window \"\$WINDOW\" 412 200 && wait_line \"script-done 3 \" && wait_still"
# Another program's window in front of the title, with the input (the
# X server goes, and the window with it, when the measurement ends).
other='(xmessage -geometry +10+10 -title measure-rest-other "Another program" >/dev/null 2>&1 &) && \
xdotool search --sync --name measure-rest-other windowfocus --sync %1 && wait_line "active 0"'

declare -A ROUTE=(
  [tour]=""
  [aspects]=$(module 40 415)
  [relations]=$(module 72 415)
  [storylines]=$(module 40 455)
  [index]=$(module 72 455)
  [carousel]=$carousel
  [carousel-info]="$carousel && xdotool mousemove --window \"\$WINDOW\" 549 453 click 1 && $aside"
  [carousel-rooms]="$carousel && xdotool mousemove --window \"\$WINDOW\" 587 453 click 1 && $aside"
  [index-paused]="$(module 72 455) && wait_still && xdotool mousemove --window \"\$WINDOW\" 470 55 && wait_still && \
xdotool click 1 && wait_line \"item-shown SH002\" && sleep 2 && xdotool mousemove --window \"\$WINDOW\" 465 80 click 1 && \
xdotool mousemove --window \"\$WINDOW\" 20 200"
  [inactive]=$other
  [inactive-turn]="xdotool mousemove --window \"\$WINDOW\" 600 240 && $other"
)
ORDER=(tour aspects relations storylines index carousel carousel-info carousel-rooms index-paused inactive inactive-turn)
[ ${#SCREENS[@]} -gt 0 ] || SCREENS=("${ORDER[@]}")
for screen in "${SCREENS[@]}"; do
  [ -n "${ROUTE[$screen]+set}" ] || { echo "measure-rest: no screen $screen (see --help)" >&2; exit 2; }
done

if [ "$BUILD" = 1 ]; then
  # Builds the title and the disc; measures nothing worth keeping.
  scripts/measure-idle.sh --seconds 1 --settle 0 >/dev/null
fi
[ -z "$SHOTS" ] || mkdir -p "$SHOTS"
printf '%-16s %6s %6s %8s %7s\n' screen "cpu %" wakes wakes/s frames
for screen in "${SCREENS[@]}"; do
  args=(--no-build --seconds "$SECONDS_MEASURED" --settle "$SETTLE")
  [ -z "${ROUTE[$screen]}" ] || args+=(--then "${ROUTE[$screen]}")
  [ -z "$SHOTS" ] || args+=(--shot "$SHOTS/$screen.png")
  if ! out=$(scripts/measure-idle.sh "${args[@]}" 2>&1); then
    printf '%-16s failed: %s\n' "$screen" "$(echo "$out" | tail -1)"
    continue
  fi
  echo "$out" | awk -v screen="$screen" '
    /^idle cpu:/ { sub(/%/, "", $3); cpu = $3 }
    /^frames:/ { frames = $2 }
    /^wakes:/ { wakes = $2; rate = $6; sub(/,/, "", rate) }
    END { printf "%-16s %6.2f %6d %8.1f %7d\n", screen, cpu, wakes, rate, frames }'
done
