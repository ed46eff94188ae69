#!/usr/bin/env bash
# Builds the sample disc of "das Ostrevan Haus" from the sources in content/disc.
#
# Usage: content/make-disc.sh OUTDIR [TOOL]
#   TOOL is the built ostrevan-tool (default: $OSTREVAN_TOOL, else the first of
#   build/release/tools/ostrevan-tool and build/test/tools/ostrevan-tool).
#
# Every folder content/disc/<stage>/ with a make.sh is a stage. A stage runs as
#   bash content/disc/<stage>/make.sh WORK/<stage> TOOL
# in an empty folder and leaves there its media and one builder-script fragment
# per archive it adds to (QV_GUI.build, QV_extra.build, QV_DE.build,
# QV_DE_VI.build), whose paths start with the stage's folder name. The stages
# run side by side; a stage whose sources (its folder, content/disc/lib and
# what its depends.txt names) did not change since its last run is not run
# again. The fragments are joined into
# one build script per archive and the archives are built with
# `ostrevan-tool archive build`, side by side, again only when something in
# them changed.
#
# Disc layout:
#   OUTDIR/Media/QV_GUI.msf          beside the program
#   OUTDIR/CD/Media/QV_extra.msf     the CD-ROM stand-in
#   OUTDIR/CD/Media/QV_DE.msf
#   OUTDIR/CD/Media/QV_DE_VI.msf
#   OUTDIR/work/                     stage outputs, build scripts and logs
#
# Environment: OSTREVAN_DISC_SETUP=0 skips installing the stages' packages
# (content/disc/*/packages.txt through scripts/setup.sh); OSTREVAN_DISC_STAGES
# names the stages to use (blank-separated; default all).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
start_time=$EPOCHSECONDS

die() {
  echo "make-disc.sh: $*" >&2
  exit 1
}

[ $# -ge 1 ] && [ -n "$1" ] || die "usage: make-disc.sh OUTDIR [TOOL]"
mkdir -p "$1" || die "cannot create the output folder $1"
out="$(cd "$1" && pwd)"
tool="${2:-${OSTREVAN_TOOL:-}}"
if [ -z "$tool" ]; then
  for candidate in "$root/build/release/tools/ostrevan-tool" "$root/build/test/tools/ostrevan-tool"; do
    if [ -x "$candidate" ]; then
      tool="$candidate"
      break
    fi
  done
fi
[ -n "$tool" ] && [ -x "$tool" ] ||
  die "ostrevan-tool not found${tool:+ at $tool}: build the target ostrevan-tool (cmake --build BUILD --target ostrevan-tool) and pass it as TOOL"
tool="$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")"

for program in sha256sum find sort xargs; do
  command -v "$program" >/dev/null 2>&1 || die "$program not found: apt-get install coreutils findutils"
done

# The stages, in name order.
stages=()
for dir in "$here"/disc/*/; do
  name=${dir%/}
  name=${name##*/}
  [ "$name" = lib ] && continue
  [ -f "$dir/make.sh" ] || continue
  if [ -n "${OSTREVAN_DISC_STAGES:-}" ] && [[ " $OSTREVAN_DISC_STAGES " != *" $name "* ]]; then
    continue
  fi
  stages+=("$name")
done
echo "[stages] ${#stages[@]} found: ${stages[*]:-none}"

# Packages the stages need, installed by the project's setup script.
packages=()
for name in "${stages[@]}"; do
  list="$here/disc/$name/packages.txt"
  [ -f "$list" ] || continue
  while read -r line; do
    line="${line%%#*}"
    for word in $line; do packages+=("$word"); done
  done <"$list"
done
if [ "${OSTREVAN_DISC_SETUP:-1}" != 0 ] && [ ${#packages[@]} -gt 0 ]; then
  bash "$root/scripts/setup.sh" "${packages[@]}" || die "installing the stages' packages failed: ${packages[*]}"
fi
echo "[packages] ${#packages[@]} checked"

# Stages run Python from their source folders: keep those free of byte code.
export PYTHONDONTWRITEBYTECODE=1

work="$out/work"
cache="$out/work/.hash"
mkdir -p "$work" "$cache"

# The stages start python3 some fifty times. Where python3 is a version
# manager's shim (pyenv's runs a dozen shell scripts, over a second of CPU, at
# every start), the interpreter it chooses is looked up once, when Python is
# first needed, and started directly: a one-line wrapper first on the stages'
# PATH execs it (a wrapper, not a link, so that a virtual environment's
# interpreter still finds its environment).
python_ready=0
direct_python() {
  [ "$python_ready" = 0 ] || return 0
  python_ready=1
  if python3_path="$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null)" &&
    [ -n "$python3_path" ] && [ -x "$python3_path" ] && [ "$(command -v python3)" != "$python3_path" ]; then
    mkdir -p "$work/.bin"
    printf '#!/bin/sh\nexec %q "$@"\n' "$python3_path" >"$work/.bin/python3.new"
    chmod +x "$work/.bin/python3.new"
    mv "$work/.bin/python3.new" "$work/.bin/python3"
    export PATH="$work/.bin:$PATH"
  fi
}

# The hash of each stage's sources: every file of its folder and of
# content/disc/lib, by path and content, and of the files and folders of other
# stages that its depends.txt names, taken in one pass by
# content/stage-hashes.py. The hashes are kept with a listing of content/disc
# (each file's name, size, modification and change times) and the stages they
# are for: while that listing is the same, no source changed and the hashes
# kept are current, so a run with nothing changed reads no source.
listing="$(
  cd "$here"
  printf '%s\n' "${stages[*]}"
  find disc stage-hashes.py -printf '%p\t%s\t%T@\t%C@\n'
)"
kept=""
[ -f "$cache/sources.list" ] && IFS= read -r -d '' kept <"$cache/sources.list" || true
if [ "$kept" = "$listing" ] && [ -f "$cache/sources.hashes" ]; then
  state="$(<"$cache/sources.hashes")"
else
  direct_python
  state="$(python3 "$here/stage-hashes.py" "$here/disc" "${stages[@]}")" ||
    die "cannot take the hashes of the stages' sources"
  printf '%s\n' "$state" >"$cache/sources.hashes"
  printf '%s' "$listing" >"$cache/sources.list"
fi
declare -A hashes=()
while read -r name hash; do
  [ -n "$name" ] && hashes[$name]=$hash
done <<<"$state"

# Runs one stage into WORK/<stage>; its output replaces the old one only when
# it succeeded, so a failed stage leaves nothing half-made behind.
run_stage() {
  local name="$1" hash="$2"
  local dest="$work/$name" tmp="$work/.$name.new" log="$work/$name.log"
  local began
  began=$EPOCHSECONDS
  rm -rf "$tmp"
  mkdir -p "$tmp/$name"
  # The stage writes into a folder of its final name (fragments name their
  # paths by it), so it runs in a private parent that is renamed afterwards.
  if ! (cd "$root" && bash "$here/disc/$name/make.sh" "$tmp/$name" "$tool") >"$log" 2>&1 </dev/null; then
    rm -rf "$tmp"
    return 1
  fi
  rm -rf "$dest"
  mv "$tmp/$name" "$dest"
  rm -rf "$tmp"
  echo "$hash" >"$cache/$name"
  echo "$((EPOCHSECONDS - began))" >"$cache/$name.seconds"
}

declare -A pids=()
unchanged=()
for name in "${stages[@]}"; do
  hash=${hashes[$name]}
  old=""
  [ -f "$cache/$name" ] && read -r old <"$cache/$name"
  if [ -d "$work/$name" ] && [ "$old" = "$hash" ]; then
    unchanged+=("$name")
    continue
  fi
  rm -f "$cache/$name"
  direct_python
  echo "[stage $name] started (log $work/$name.log)"
  run_stage "$name" "$hash" &
  pids[$name]=$!
done

failed=()
count() { find "$work/$1" -type f | wc -l; }
# The unchanged stages' files, counted in one pass.
declare -A counts=()
if [ ${#unchanged[@]} -gt 0 ]; then
  while read -r name; do
    counts[$name]=$((${counts[$name]:-0} + 1))
  done < <(cd "$work" && find "${unchanged[@]}" -type f -printf '%H\n')
fi
for name in "${unchanged[@]}"; do
  echo "[stage $name] unchanged: ${counts[$name]:-0} files"
done
# Each stage's line as it ends.
declare -A stage_of=()
for name in "${!pids[@]}"; do stage_of[${pids[$name]}]=$name; done
while [ ${#stage_of[@]} -gt 0 ]; do
  status=0
  wait -n -p ended "${!stage_of[@]}" || status=$?
  name=${stage_of[$ended]}
  unset "stage_of[$ended]"
  if [ "$status" -eq 0 ]; then
    echo "[stage $name] made $(count "$name") files in $(cat "$cache/$name.seconds") s"
  else
    failed+=("$name")
    {
      echo "[stage $name] FAILED; the end of its log $work/$name.log:"
      tail -n 15 "$work/$name.log" | sed 's/^/    /'
    } >&2
  fi
done
[ ${#failed[@]} -eq 0 ] || die "stage(s) ${failed[*]} failed; no archive was changed"

# The archives, each built from the fragments of its stages.
archives=(QV_GUI QV_extra QV_DE QV_DE_VI)
declare -A destination=(
  [QV_GUI]="$out/Media/QV_GUI.msf"
  [QV_extra]="$out/CD/Media/QV_extra.msf"
  [QV_DE]="$out/CD/Media/QV_DE.msf"
  [QV_DE_VI]="$out/CD/Media/QV_DE_VI.msf"
)
mkdir -p "$out/Media" "$out/CD/Media"
# A rebuilt tool rebuilds the archives (its size and time stand for its content).
tool_key="$(stat -L -c '%s %Y' "$tool")"
declare -A builds=() keys=()
for archive in "${archives[@]}"; do
  # An archive is the join of its stages' fragments, which a stage only
  # changes when it runs, and it runs when its sources' hash changed: so the
  # archive is rebuilt when one of its stages ran now, or a stage that adds
  # to it (by name and hash) or the tool differ from its last build.
  key="joined-1 $tool_key"
  ran=0
  for name in "${stages[@]}"; do
    [ -f "$work/$name/$archive.build" ] || continue
    key+=" $name ${hashes[$name]}"
    [ -n "${pids[$name]:-}" ] && ran=1
  done
  target="${destination[$archive]}"
  old=""
  [ -f "$cache/$archive" ] && read -r old <"$cache/$archive"
  if [ "$ran" = 0 ] && [ -f "$target" ] && [ "$old" = "$key" ]; then
    echo "[archive $archive] unchanged: $(stat -c %s "$target") bytes"
    continue
  fi

  # One build script per archive: a header and every stage's fragment.
  script="$work/$archive.txt"
  {
    echo "# $archive.msf of the Ostrevan Haus sample disc, joined by content/make-disc.sh"
    echo "# from the fragments of the stages; paths are relative to this folder."
    for name in "${stages[@]}"; do
      fragment="$work/$name/$archive.build"
      [ -f "$fragment" ] || continue
      echo
      echo "// ---- stage $name"
      cat "$fragment"
      echo
    done
  } >"$script.new"
  mv "$script.new" "$script"
  rm -f "$cache/$archive"
  # The builder writes beside the target and renames when it has finished, so
  # a failed build leaves no half-written archive; the old one goes first so
  # that a failure cannot leave a stale archive looking current. The archives
  # are built side by side (their builds wait mostly on writing).
  rm -f "$target"
  (cd "$work" && "$tool" archive build "$archive.txt" "$target" "$work/$archive.log") >"$work/$archive.out" 2>&1 &
  builds[$archive]=$!
  keys[$archive]=$key
done
failed=()
for archive in "${archives[@]}"; do
  [ -n "${builds[$archive]:-}" ] || continue
  target="${destination[$archive]}"
  if ! wait "${builds[$archive]}"; then
    rm -f "$target"
    {
      echo "[archive $archive] FAILED; the end of the builder's log $work/$archive.log:"
      tail -n 8 "$work/$archive.log" 2>/dev/null | sed 's/^/    /'
      sed 's/^/    /' "$work/$archive.out"
    } >&2
    failed+=("$archive")
    continue
  fi
  echo "${keys[$archive]}" >"$cache/$archive"
  media=$(grep -c $'^ *[0-9]*\t' "$work/$archive.log" || true)
  echo "[archive $archive] built: $media media, $(stat -c %s "$target") bytes"
done
[ ${#failed[@]} -eq 0 ] || die "building ${failed[*]/%/.msf} failed"

# "made" only when a stage ran or an archive was built; else the disc was
# only checked.
if [ ${#pids[@]} -gt 0 ] || [ ${#builds[@]} -gt 0 ]; then
  echo "[disc] made in $((EPOCHSECONDS - start_time)) s: $out/Media/QV_GUI.msf and $out/CD/Media/{QV_extra,QV_DE,QV_DE_VI}.msf"
else
  echo "[disc] up to date, nothing made: $out/Media/QV_GUI.msf and $out/CD/Media/{QV_extra,QV_DE,QV_DE_VI}.msf"
fi
