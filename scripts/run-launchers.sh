#!/usr/bin/env bash
# Builds the launchers and starts Tesselby, the autorun menu, on the sample
# launcher disc (content/launchers/make-disc.sh). The first run offers the
# title's first installation: Pellam Setup and the installer stand-in
# "install" it into the disc's folder "installed"; the next run starts it.
# The registry of this sample is kept beside the disc (delete it to begin
# again). The installed title is ostrevan-haus with the archives of the
# title's sample disc, the one scripts/run.sh makes and starts
# (content/make-disc.sh), and the launcher disc as its CD-ROM. Arguments go
# to Tesselby (e.g. /force to see the menu although its check box is set).
# Each step says what it is doing; with nothing changed it reaches Tesselby in
# seconds: the build and both discs are checked, none is made again.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/run-steps.sh
configure_build
step "compiling tesselby, pellam-setup, the installer stand-in, winmsg, ostrevan-haus and ostrevan-tool (a first build takes minutes; Ninja counts the steps)"
cmake --build "$BUILD_DIR" -j "$(nproc)" --target tesselby pellam-setup launcher-test-installer winmsg ostrevan-haus \
  ostrevan-tool

make_title_disc
# The launchers use the title's disc where run.sh makes it: a second copy of
# it in content/title-disc is not needed.
if [ -d "$BUILD_DIR/content/title-disc" ]; then
  step "removing $BUILD_DIR/content/title-disc, a copy of the title's disc that is not used"
  rm -rf "$BUILD_DIR/content/title-disc"
fi

# The launcher disc is made again only when something it is made from
# changed: its sources (content/launchers, the house's facts its pictures
# draw, content/disc/facts/house.py, and the gable's drawing they share with
# the aspects' backdrop, content/disc/aspects/backdrop.py), the programs it
# copies, the title
# disc's archives, or its own place (its setup script names the folder
# "installed" by its full path). Their names, sizes and times are kept beside
# the disc once it is made; it is current while they are the same.
DISC="$BUILD_DIR/content/launcher-disc"
MADE="$BUILD_DIR/content/launcher-disc.made"
sources=(
  "$BUILD_DIR/launchers/autorun/tesselby" "$BUILD_DIR/launchers/setup/pellam-setup"
  "$BUILD_DIR/tests/launcher-test-installer" "$BUILD_DIR/title/main/ostrevan-haus"
  "$TITLE_DISC/Media/QV_GUI.msf" "$TITLE_DISC"/CD/Media/*.msf
)
listing="$(
  printf 'launcher disc 1 in %s\n' "$PWD/$DISC"
  find content/launchers content/disc/facts/house.py content/disc/aspects/backdrop.py "${sources[@]}" -printf '%p\t%s\t%T@\t%C@\n' | LC_ALL=C sort
)"
kept=""
if [ -f "$MADE" ]; then kept="$(<"$MADE")"; fi
if [ -f "$DISC/Tesselby.exe" ] && [ "$kept" = "$listing" ]; then
  step "the launcher disc in $DISC is current (made from the same programs, archives and sources)"
else
  step "making the launcher disc in $DISC (content/launchers/make-disc.sh: pictures, programs and the title's archives)"
  rm -f "$MADE"
  # The installed title writes in its folder "installed" (its visit
  # history): what it wrote there is carried into the new disc. The old disc
  # waits aside until then (and stays there while a making fails).
  if [ -d "$DISC" ] && [ ! -e "$DISC.old" ]; then
    mv "$DISC" "$DISC.old"
  fi
  if ! bash content/launchers/make-disc.sh "$DISC" "$BUILD_DIR" "$TITLE_DISC"; then
    kept_aside=""
    [ -d "$DISC.old" ] && kept_aside="; the disc made before waits in $DISC.old"
    echo "run-launchers.sh: making the launcher disc failed (its error above)$kept_aside" >&2
    exit 1
  fi
  if [ -d "$DISC.old/installed" ]; then
    for entry in "$DISC.old/installed"/* "$DISC.old/installed"/.[!.]*; do
      [ -e "$entry" ] || [ -L "$entry" ] || continue
      [ -e "$DISC/installed/${entry##*/}" ] || mv "$entry" "$DISC/installed/"
    done
  fi
  rm -rf "$DISC.old"
  printf '%s' "$listing" >"$MADE.new"
  mv "$MADE.new" "$MADE"
fi

export OSTREVAN_CD="$PWD/$DISC"
export OSTREVAN_REGISTRY_FILE=${OSTREVAN_REGISTRY_FILE:-$PWD/$BUILD_DIR/content/launcher-registry}
export OSTREVAN_WINDOWS_DIR=${OSTREVAN_WINDOWS_DIR:-$PWD/$BUILD_DIR/content/launcher-windows}
mkdir -p "$OSTREVAN_WINDOWS_DIR"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here (DISPLAY is not set): on a desktop, start"
  echo "  OSTREVAN_CD=$OSTREVAN_CD OSTREVAN_REGISTRY_FILE=$OSTREVAN_REGISTRY_FILE OSTREVAN_WINDOWS_DIR=$OSTREVAN_WINDOWS_DIR $PWD/$DISC/Tesselby.exe"
  exit 0
fi
echo "Starting $DISC/Tesselby.exe (registry: $OSTREVAN_REGISTRY_FILE)"
exec "$DISC/Tesselby.exe" "$@"
