#!/usr/bin/env bash
# Builds every fuzz target as a libFuzzer program with clang, in its own
# folder (build only: the main build's tests replay each target's corpus).
# The libFuzzer build cannot break unseen so: scripts/test.sh calls this
# after the main build, with FUZZ_CHECK_ONLY=1: then the targets are built
# only to see that they compile and link (at -O0, no debug information, in
# build/fuzz-check), which takes half the time; programs to fuzz with are
# built without it, in build/fuzz. Run a target with scripts/fuzz-run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

check_only=OFF
default_dir=build/fuzz
if [ "${FUZZ_CHECK_ONLY:-0}" = 1 ]; then
  check_only=ON
  default_dir=build/fuzz-check
fi
FUZZ_BUILD_DIR=${FUZZ_BUILD_DIR:-$default_dir}
JOBS=${JOBS:-$(nproc)}

source scripts/ccache-env.sh

cmake -S . -B "$FUZZ_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DOSTREVAN_LIBFUZZER=ON \
  -DOSTREVAN_FUZZ_CHECK_ONLY=$check_only "${launcher[@]}" >/dev/null
cmake --build "$FUZZ_BUILD_DIR" -j "$JOBS" --target fuzz_targets
