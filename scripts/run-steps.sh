# shellcheck shell=bash
# Sourced by scripts/run.sh and scripts/run-launchers.sh (from the top of the
# source tree): the build folder, a line per step, configuring the optimised
# build only once and making the title's sample disc, the same way for both.
BUILD_DIR=${BUILD_DIR:-build/release}
source scripts/ccache-env.sh

# Says what the script does now, with the time of day.
step() { printf "%s: %s (%(%H:%M:%S)T)\n" "${0##*/}" "$*" -1; }

# Configures the optimised build in BUILD_DIR unless it is configured: a build
# runs CMake again by itself when a CMakeLists.txt or a globbed folder changed.
configure_build() {
  if [ -f "$BUILD_DIR/build.ninja" ]; then
    step "$BUILD_DIR is configured (the build re-runs CMake if its files changed)"
  else
    step "configuring a new optimised build in $BUILD_DIR (CMake looks for the compilers and libraries: about half a minute, more on a busy machine; its findings follow)"
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
  fi
}

# The title's sample disc: QV_GUI.msf in TITLE_DISC/Media, beside the
# program's current folder, the other three archives in TITLE_DISC/CD/Media,
# the CD-ROM stand-in. content/make-disc.sh makes again only the stages and
# archives whose sources changed; scripts/setup.sh has installed the stages'
# packages with the rest.
TITLE_DISC="$BUILD_DIR/content/disc"
make_title_disc() {
  step "making the sample disc in $TITLE_DISC (content/make-disc.sh: its stages side by side, then the four archives)"
  OSTREVAN_DISC_SETUP=0 bash content/make-disc.sh "$TITLE_DISC" "$BUILD_DIR/tools/ostrevan-tool"
}
