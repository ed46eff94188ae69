#!/usr/bin/env bash
# Builds the whole tree the ways a user builds it: Release and RelWithDebInfo
# with the installed compiler, without sanitizers, each in its own folder
# (build/release-all, build/relwithdebinfo-all). Compiles and links only: the
# tests run in the checked build. The compiler warns differently at each
# optimisation level (warnings are errors), so a build type that nothing
# builds can break unseen; scripts/test.sh calls this after the main build.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-$(nproc)}
types=("$@")
[ ${#types[@]} -gt 0 ] || types=(Release RelWithDebInfo)

source scripts/ccache-env.sh

for type in "${types[@]}"; do
  dir=build/$(echo "$type" | tr '[:upper:]' '[:lower:]')-all
  echo "Building the whole tree as $type in $dir"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${launcher[@]}" >/dev/null
  cmake --build "$dir" -j "$JOBS"
done
