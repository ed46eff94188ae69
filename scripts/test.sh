#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings are errors), the fuzz targets with
# clang's libFuzzer (scripts/fuzz-build.sh) and the whole tree in Release
# (scripts/build-types.sh; RelWithDebInfo compiles with the same flags and
# -g, CMakeLists.txt), and runs every test; the tests that run threads under
# ThreadSanitizer (scripts/test-threads.sh) first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

BUILD_DIR=${BUILD_DIR:-build/test}
JOBS=${JOBS:-$(nproc)}

# Each step says when it ends, in seconds since the start.
started=$SECONDS
stage() { echo "== $1 ($((SECONDS - started)) s)"; }

source scripts/ccache-env.sh

# The tests and the scripts they run start python3 some hundreds of times.
# Where python3 on PATH is a wrapper that chooses a version (pyenv's shims),
# each start first runs a dozen shell processes, four times the cost of the
# interpreter's own start: the interpreter it chooses is put first on PATH
# for this run.
python=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null || true)
if [ -n "$python" ] && [ -x "$python" ] && [ "$(command -v python3)" != "$python" ]; then
  mkdir -p "$BUILD_DIR/python"
  ln -sfn "$python" "$BUILD_DIR/python/python3"
  PATH=$(cd "$BUILD_DIR/python" && pwd -P):$PATH
  export PATH
fi

# The benchmarks, which no test runs, are left to the Release build below.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOSTREVAN_SANITIZE=ON -DOSTREVAN_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS"
stage "checked build"
# Beside the tests, at idle priority: the fuzz targets as libFuzzer programs,
# built with clang only to see that they compile and link (the corpora are
# replayed by the main build's tests), and the whole tree as a user builds
# it, in Release (scripts/build-types.sh: every object but those of the test
# code, the targets ostrevan_test_code marks, which compile at -O0 in every
# build type and so here already). RelWithDebInfo is Release with -g, which
# changes no warning: compiling it too would repeat the same work. The two
# builds run side by side, so that one's configuring and last long compile
# leave the processors to the other, and take only what the tests leave of
# them. Their output goes to logs, told at the end.
fuzz_log=$BUILD_DIR/fuzz-check.log
release_log=$BUILD_DIR/build-release.log
idle=(nice -n 19)
if chrt --idle 0 true 2>/dev/null; then idle=(chrt --idle 0); fi
# In a process group of its own, which an early end of this script ends too.
# The exit status says which build failed: 3 the fuzz targets (told first
# when both did), 4 Release.
# A new session is a scheduling group of its own where the kernel groups
# processes by session (autogroup), and a group gets its share of the
# processors whatever the priority of the processes in it: the session's
# group is given the lowest share first.
FUZZ_LOG=$fuzz_log RELEASE_LOG=$release_log JOBS=$JOBS \
  setsid "${idle[@]}" bash -c '
  { echo 19 >/proc/self/autogroup; } 2>/dev/null || true
  FUZZ_CHECK_ONLY=1 bash scripts/fuzz-build.sh >"$FUZZ_LOG" 2>&1 & fuzz=$!
  COMPILE_ONLY=1 bash scripts/build-types.sh Release >"$RELEASE_LOG" 2>&1 & release=$!
  wait $fuzz || exit 3
  wait $release || exit 4' &
others_pid=$!
trap 'kill -- "-$others_pid" 2>/dev/null || true' EXIT

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The threading tests under ThreadSanitizer first, so that CTest's summary of
# all tests comes last but for the line on the builds.
JOBS=$JOBS bash scripts/test-threads.sh
stage "ThreadSanitizer tests"
# As many tests at once as processors, and beside them the three lanes of
# the runs of the whole title (tests/CMakeLists.txt). A run on the title's
# stepped clock shows the same however the processors are shared, only later.
tests_status=0
(cd "$BUILD_DIR" && ctest --output-on-failure -j "${CTEST_JOBS:-$((JOBS + 3))}" --timeout 300) || tests_status=$?
stage "tests"
others_status=0
wait "$others_pid" || others_status=$?
stage "fuzz targets and Release build"
case $others_status in
  0) ;;
  3)
    tail -n 60 "$fuzz_log"
    echo "The fuzz targets did not build as libFuzzer programs (the log: $fuzz_log)"
    exit 1 ;;
  *)
    tail -n 60 "$release_log"
    echo "The whole tree did not compile as Release (the log: $release_log)"
    exit 1 ;;
esac
echo "The fuzz targets build as libFuzzer programs (the log: $fuzz_log)"
echo "The whole tree compiles as Release, and so as RelWithDebInfo (the log: $release_log)"
exit "$tests_status"
