#!/usr/bin/env bash
# Compiles the whole tree the ways a user builds it: Release and
# RelWithDebInfo with the installed compiler, without sanitizers, each in its
# own folder (build/release-all, build/relwithdebinfo-all). The compiler warns
# differently at each optimisation level (warnings are errors), so a build
# type that nothing compiles can break unseen; scripts/test.sh calls this for
# Release beside its tests (RelWithDebInfo compiles with Release's flags and
# -g, CMakeLists.txt). With COMPILE_ONLY=1 (the test script's way) every object
# of the tree is compiled, without debug information (the compiler's
# warnings do not change with it; it is a quarter of the compile time), and
# nothing is linked: the checked build links every program from the same
# sources, and the links take a fifth of the time. The objects of the test and
# fuzz-replay programs' own code (the targets cmake/Ostrevan.cmake's
# ostrevan_test_code marks, listed by CMake in the build folder's
# test-code-objects.txt) are left out of both: they compile at -O0 with the
# same definitions in every build type, where the optimiser's warnings do not
# run, and the checked build (RelWithDebInfo with the sanitizers) compiles
# them so already, so another pass would repeat it. The other programs of
# tests/ (the sample disc's script reader and sequence round trip, the
# launchers' stand-in installer) are no test code: they compile optimised
# here like every library. Without it, everything is built.

set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=${JOBS:-$(nproc)}
types=("$@")
[ ${#types[@]} -gt 0 ] || types=(Release RelWithDebInfo)

source scripts/ccache-env.sh

for type in "${types[@]}"; do
  dir=build/$(echo "$type" | tr '[:upper:]' '[:lower:]')-all
  echo "Building the whole tree as $type in $dir"
  # Compiled only, the objects need no debug information (warnings do not
  # change with it); a full build keeps its build type's.
  check=OFF
  [ "${COMPILE_ONLY:-0}" = 1 ] && check=ON
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DOSTREVAN_COMPILE_CHECK=$check "${launcher[@]}" >/dev/null
  if [ "${COMPILE_ONLY:-0}" = 1 ]; then
    mapfile -t objects < <(ninja -C "$dir" -t targets all | sed -n 's/^\(.*\.o\): .*/\1/p')
    # CMake writes the test code's objects as absolute paths; Ninja names
    # them from the build folder.
    list=$dir/test-code-objects.txt
    [ -f "$list" ] || { echo "$list is missing: CMake writes it (cmake/Ostrevan.cmake)"; exit 1; }
    build_dir=$(cd "$dir" && pwd -P)
    test_code=()
    while IFS= read -r object; do
      object=${object#"$build_dir/"}
      object=${object//\/.\//\/}
      case $object in *.o) test_code+=("$object") ;; esac
    done <"$list"
    # Every object listed must be one Ninja builds: otherwise the list
    # and the build disagree on the objects' names and the filter below
    # would leave out nothing, or the wrong files.
    unknown=$(printf '%s\n' "${test_code[@]}" | grep -v -x -F -f <(printf '%s\n' "${objects[@]}") || true)
    if [ ${#test_code[@]} -eq 0 ] || [ -n "$unknown" ]; then
      echo "$list names no object or objects Ninja does not build in $dir:"
      echo "$unknown" | head -n 5
      exit 1
    fi
    mapfile -t objects < <(printf '%s\n' "${objects[@]}" | grep -v -x -F -f <(printf '%s\n' "${test_code[@]}"))
    echo "Leaving ${#test_code[@]} objects of test code to the checked build; compiling ${#objects[@]}"
    ninja -C "$dir" -j "$JOBS" "${objects[@]}"
  else
    cmake --build "$dir" -j "$JOBS"
  fi
done
