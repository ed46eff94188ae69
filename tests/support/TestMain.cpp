// The main of every unit-test program (in place of GoogleTest's own). CTest
// runs a program once a suite (cmake/TestSuites.cmake), and GoogleTest ends
// a run whose filter matched nothing, or whose tests all skipped, as one that
// passed. Here a run in which no test ran fails, saying so: an entry left
// for a suite that was renamed or removed cannot pass on nothing. A run in
// which a test skipped, and none failed, ends with kSkippedExitCode, which
// CTest shows as skipped (SKIP_RETURN_CODE).
//
// The tests that end a process by a termination signal (SIGINT as Ctrl+C
// sends it, SIGTERM, SIGHUP) need it to arrive: a shell starts a background
// job with SIGINT ignored, and an ignored signal stays ignored in every
// program started from there, as the programs under test rightly keep it.
// The run puts these signals back to their default first.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

constexpr int kSkippedExitCode = 77;

}  // namespace

int main(int argc, char** argv) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(signal, SIG_DFL);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (result != 0 || GTEST_FLAG_GET(list_tests)) return result;
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  if (run.test_to_run_count() == 0) {
    std::fprintf(stderr, "no test matched the filter '%s': a run of no test fails\n",
                 GTEST_FLAG_GET(filter).c_str());
    return 1;
  }
  if (run.skipped_test_count() > 0) return kSkippedExitCode;
  return 0;
}
