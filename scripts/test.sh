#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings are errors), the fuzz targets with
# clang's libFuzzer (scripts/fuzz-build.sh) and the whole tree in Release and
# RelWithDebInfo (scripts/build-types.sh), and runs every test; the tests
# that run threads under ThreadSanitizer (scripts/test-threads.sh) first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

BUILD_DIR=${BUILD_DIR:-build/test}
JOBS=${JOBS:-$(nproc)}

# Each step says when it ends, in seconds since the start.
started=$SECONDS
stage() { echo "== $1 ($((SECONDS - started)) s)"; }

source scripts/ccache-env.sh

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTREVAN_SANITIZE=ON "${launcher[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
stage "checked build"
# The fuzz targets as libFuzzer programs, built with clang only to see that
# they compile and link (the corpora are replayed by the main build's tests).
FUZZ_CHECK_ONLY=1 JOBS=$JOBS bash scripts/fuzz-build.sh
stage "fuzz targets"
JOBS=$JOBS bash scripts/build-types.sh
stage "Release and RelWithDebInfo builds"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The threading tests under ThreadSanitizer first, so that CTest's summary of
# all tests is the run's last word.
JOBS=$JOBS bash scripts/test-threads.sh
stage "ThreadSanitizer tests"
# As many tests at once as processors, and beside them the three lanes of
# the runs of the whole title, which spend most of their time waiting as a
# person would.
(cd "$BUILD_DIR" && ctest --output-on-failure -j "${CTEST_JOBS:-$((JOBS + 3))}" --timeout 300)
