#!/usr/bin/env bash
# Compiles the whole tree the ways a user builds it: Release and
# RelWithDebInfo with the installed compiler, without sanitizers, each in its
# own folder (build/release-all, build/relwithdebinfo-all). The compiler warns
# differently at each optimisation level (warnings are errors), so a build
# type that nothing compiles can break unseen; scripts/test.sh calls this
# beside its tests. With COMPILE_ONLY=1 (the test script's way) every object
# of the tree is compiled and nothing is linked: the checked build links
# every program from the same sources, and the links take a fifth of the
# time. The test and fuzz-replay programs' own objects (tests/, fuzz/) are
# then compiled in Release only: they compile at -O0 in every build type,
# where the optimiser's warnings do not run, and the checked build
# (RelWithDebInfo with the sanitizers) compiles them at -O0 with
# RelWithDebInfo's definitions already, so a second pass would repeat it.
# Without it, everything is built.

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
  if [ "${COMPILE_ONLY:-0}" = 1 ]; then
    mapfile -t objects < <(ninja -C "$dir" -t targets all | sed -n 's/^\(.*\.o\): .*/\1/p')
    if [ "$type" = RelWithDebInfo ]; then
      mapfile -t objects < <(printf '%s\n' "${objects[@]}" | grep -v -E '^(tests|fuzz)/')
    fi
    ninja -C "$dir" -j "$JOBS" "${objects[@]}"
  else
    cmake --build "$dir" -j "$JOBS"
  fi
done
