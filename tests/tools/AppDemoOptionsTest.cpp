// The demos' command lines: help, refused options and values, and errors
// reported on stderr.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/BuildPaths.h"

namespace {

class AppDemoOptions : public testsupport::TempDirTest {
 protected:
  AppDemoOptions() : TempDirTest("ostrevan_demo_opts_") {}
  // Runs the demo (dummy video driver; a demo that took the line and runs
  // is ended after a minute); its exit code, stdout and stderr.
  int Demo(const std::string& args, std::string& out, std::string& err,
           const std::string& program = OSTREVAN_DEMO_BIN) {
    // The program and the capture files are single-quoted so the shell takes each whole. `args`
    // goes in unquoted, so each row's own quoting, as in --media '', reaches the demo. timeout
    // ends a run that took its line, and leak detection is off so the status is the demo's own.
    const std::string command = "SDL_VIDEODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 timeout 60 '" + program + "' " + args + " >'" + Path("out.txt") + "' 2>'" + Path("err.txt") + "'";
    const int status = std::system(command.c_str());
    out = testsupport::ReadBytes(Path("out.txt"));
    err = testsupport::ReadBytes(Path("err.txt"));
    // std::system gives a wait status. A run ended by a signal yields -1. A run that timeout
    // stopped yields timeout's own exit code, 124.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Every refused line must exit 2, give the fault after the program's prefix, add the usage, and
// print nothing on stdout. --help instead prints the usage at the very start of stdout and exits
// 0.
TEST_F(AppDemoOptions, RefusesWhatItDoesNotKnow) {
  // An empty build path means the demo was not built, and the test is skipped rather than failed.
  if (std::string(OSTREVAN_DEMO_BIN).empty()) GTEST_SKIP() << "the demo is not built";
  struct Row {
    std::string args;
    const char* says;
  } rows[] = {
      {"--fullscreen", "unknown option '--fullscreen'"},
      {"stray", "unexpected argument 'stray'"},
      {"--log", "option '--log' needs a value"},
      {"--media 12,x", "bad media id 'x'"},
      {"--media ''", "bad media id ''"},
      {"--measure-idle soon", "bad duration 'soon'"},
      {"--log a.log --log b.log", "option '--log' given twice"},
      {"--quit-after-measure --quit-after-measure", "option '--quit-after-measure' given twice"},
  };
  for (const Row& row : rows) {
    std::string out, err;
    EXPECT_EQ(Demo(row.args, out, err), 2) << row.args;
    EXPECT_NE(err.find(std::string("ostrevan-app-demo: ") + row.says), std::string::npos) << err;
    EXPECT_NE(err.find("usage: ostrevan-app-demo"), std::string::npos) << err;
    EXPECT_EQ(out, "");
  }
  std::string out, err;
  EXPECT_EQ(Demo("--help", out, err), 0);
  // rfind from position 0 matches only at the start, so stdout must begin with the usage.
  EXPECT_EQ(out.rfind("usage: ostrevan-app-demo", 0), 0u) << out;
  EXPECT_EQ(err, "");
}

TEST_F(AppDemoOptions, ThePanoramaDemoRefusesWhatItDoesNotKnow) {
  struct Row {
    std::string args;
    const char* says;
  } rows[] = {
      {"--picture a.bmp --picture b.bmp", "option '--picture' given twice"},
      {"--picture a.bmp --fullscreen", "unknown option '--fullscreen'"},
      {"--picture a.bmp stray", "unexpected argument 'stray'"},
      {"--picture", "option '--picture' needs a value"},
  };
  for (const Row& row : rows) {
    std::string out, err;
    EXPECT_EQ(Demo(row.args, out, err, OSTREVAN_PANORAMA_DEMO_BIN), 2) << row.args;
    // Stricter than the first test: the fault must be the first text on stderr, with the usage
    // directly on the next line.
    EXPECT_EQ(err.rfind(std::string("ostrevan-panorama-demo: ") + row.says + "\nusage: ostrevan-panorama-demo", 0), 0u)
        << err;
    EXPECT_EQ(out, "");
  }
}

// A demo's log never lands on a file its run reads: the input named as the
// log is refused before anything is written, and stays as it was.
TEST_F(AppDemoOptions, ALogOverTheDemosInputIsRefused) {
  // ASSERT rather than the skips of the other tests, so a missing demo fails this test.
  ASSERT_FALSE(std::string(OSTREVAN_DEMO_BIN).empty()) << "the demo is not built";
  // The input is "BM" and 3124 bytes of one value. It is rewritten before each row, so every run
  // starts from the same bytes.
  const std::string input = Path("in.bmp"), bytes = "BM" + std::string(3124, '\x5A');
  // The process id makes the --name unique to this test run.
  const std::string name = "ostrevan-demo-opts-" + std::to_string(getpid());
  struct Row {
    std::string program;
    std::string args;
  } rows[] = {
      {OSTREVAN_DEMO_BIN, "--archive '" + input + "' --media 200 --log '" + input + "' --name " + name},
      {OSTREVAN_PANORAMA_DEMO_BIN, "--picture '" + input + "' --log '" + input + "' --name " + name},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program);
    testsupport::WriteBytes(input, bytes);
    std::string out, err;
    // Exit 1, not the 2 of a command line not understood.
    EXPECT_EQ(Demo(row.args, out, err, row.program), 1);
    // Keeps the text after the last slash. For example, ".../bin/ostrevan-panorama-demo" gives
    // "ostrevan-panorama-demo", the prefix the demo prints.
    const std::string program = row.program.substr(row.program.rfind('/') + 1);
    // The whole of stderr is compared, so this line must be its only output.
    EXPECT_EQ(err, program + ": cannot write the log '" + input + "': it is a file this run reads or writes\n");
    // The input keeps its bytes, so nothing was written to it.
    EXPECT_EQ(testsupport::ReadBytes(input), bytes);
  }
}

TEST_F(AppDemoOptions, ErrorsGoToStderr) {
  if (std::string(OSTREVAN_DEMO_BIN).empty()) GTEST_SKIP() << "the demo is not built";
  const std::string name = "ostrevan-demo-opts-" + std::to_string(getpid());
  std::string out, err;
  // The archive file does not exist. Any nonzero status is accepted.
  EXPECT_NE(Demo("--archive '" + Path("none.msf") + "' --media 1 --name " + name, out, err), 0);
  EXPECT_NE(err.find("ostrevan-app-demo: error: cannot open archive " + Path("none.msf")), std::string::npos) << err;
  // Two logs that cannot be written: one inside folders that do not exist, and /dev/full, where
  // every write fails for want of space.
  for (const std::string& log : {Path("no/such/folder/x.log"), std::string("/dev/full")}) {
    SCOPED_TRACE(log);
    err.clear();
    EXPECT_NE(Demo("--log '" + log + "' --name " + name, out, err), 0);
    EXPECT_NE(err.find("cannot write the log '" + log + "'"), std::string::npos) << err;
  }
}

}  // namespace
