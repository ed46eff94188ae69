#!/usr/bin/env bash
# Installs what is missing, builds the optimised title, makes the sample disc
# (content/make-disc.sh) and starts the title, ostrevan-haus, on it.
# `run.sh launchers [ARGS]` starts Tesselby, the disc's autorun menu, on the
# sample launcher disc instead (ARGS go to it, e.g. /force); `run.sh demo`
# starts the engine's framework demo on the small sample archive.
set -euo pipefail
cd "$(dirname "$0")/.."
MODE=title
if [ "${1:-}" = launchers ] || [ "${1:-}" = demo ]; then
  MODE=$1
  shift
fi

echo "run.sh: checking the packages the build needs (scripts/setup.sh) ..."
bash scripts/setup.sh

if [ "$MODE" = launchers ]; then
  # Builds just the launchers and their installer stand-in.
  exec bash scripts/run-launchers.sh "$@"
fi

# Only the programs this script runs are built (tests, fuzz replays and
# benchmarks are scripts/test.sh's), so the first window comes quickly. Each
# step says what it is doing: a first run configures (about half a minute,
# more on a busy machine), compiles for some minutes and makes the disc;
# later runs take seconds.
source scripts/run-steps.sh
configure_build

if [ "$MODE" = demo ]; then
  step "compiling ostrevan-tool and ostrevan-app-demo (a first build takes minutes; Ninja counts the steps)"
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target ostrevan-tool ostrevan-app-demo
  step "making the sample archive"
  # The small sample archive: sources made from content/, built and listed.
  SAMPLE_DIR="$BUILD_DIR/content/sample"
  bash content/make-sample.sh "$SAMPLE_DIR"
  "$BUILD_DIR/tools/ostrevan-tool" archive build "$SAMPLE_DIR/build.txt" "$BUILD_DIR/content/sample.msf"
  "$BUILD_DIR/tools/ostrevan-tool" archive list "$BUILD_DIR/content/sample.msf"
  DEMO=("$BUILD_DIR/tools/demo/ostrevan-app-demo" --archive "$BUILD_DIR/content/sample.msf"
        --media 200,201,202,203,210)
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display here (DISPLAY is not set): start ${DEMO[*]} on a desktop."
    exit 0
  fi
  exec "${DEMO[@]}"
fi

step "compiling ostrevan-tool and ostrevan-haus (a first build takes minutes; Ninja counts the steps)"
cmake --build "$BUILD_DIR" -j "$(nproc)" --target ostrevan-tool ostrevan-haus
step "built into $BUILD_DIR"

make_title_disc
TITLE="$PWD/$BUILD_DIR/title/main/ostrevan-haus"
cd "$TITLE_DISC"
export OSTREVAN_CD="$PWD/CD"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here (DISPLAY is not set): on a desktop, start"
  echo "  cd $PWD && OSTREVAN_CD=$OSTREVAN_CD $TITLE"
  exit 0
fi
echo "Starting the title (OSTREVAN_WINDOWED=1 keeps it in a window; see --help)."
exec "$TITLE" "$@"
