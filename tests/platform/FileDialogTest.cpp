// File dialogs through a dialog program: the filter parsing, the arguments,
// the answer read back (a stand-in script plays zenity), and the wait for a
// dialog that never answers ended by a request to end the program.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/FileDialog.h"
#include "platform/StopWait.h"
#include "support/TempDir.h"

namespace {

TEST(FileDialog, ParsesFilters) {
  struct Row {
    std::string filter;
    std::vector<std::pair<std::string, std::string>> expected;
  };
  const Row rows[] = {
      {"All files (*.*)|*.*||", {{"All files (*.*)", "*.*"}}},
      {"JPEG Image| *.jpg|Targa| *.tga||", {{"JPEG Image", "*.jpg"}, {"Targa", "*.tga"}}},
      {"|", {}},
      {"", {}},
      {"Name only|", {}},
      {"A|*.a||B|*.b||", {{"A", "*.a"}}},  // the first "||" ends the list
  };
  for (const Row& r : rows) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const platform::FileFilter& f : platform::ParseFileFilter(r.filter)) got.emplace_back(f.name, f.patterns);
    EXPECT_EQ(got, r.expected) << r.filter;
  }
}

TEST(FileDialog, BuildsTheDialogArguments) {
  platform::FileDialogRequest open;
  open.filters = platform::ParseFileFilter("Bilder \xF6| *.jpg;*.jpeg||");
  EXPECT_EQ(platform::FileDialogArguments(open),
            (std::vector<std::string>{"--file-selection", "--file-filter=Bilder \xC3\xB6 | *.jpg *.jpeg"}));
  platform::FileDialogRequest save;
  save.save = true;
  save.fileName = "DemoTour1.mse";
  EXPECT_EQ(platform::FileDialogArguments(save),
            (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite", "--filename=DemoTour1.mse"}));
}

class FileDialogRunTest : public testsupport::TempDirTest {
 protected:
  FileDialogRunTest() : TempDirTest("ostrevan-dialog-") {}
  void TearDown() override { unsetenv("OSTREVAN_FILE_DIALOG"); }
  std::string Script(const std::string& body) {
    const std::string path = dir_ + "/dialog.sh";
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
    return path;
  }
};

TEST_F(FileDialogRunTest, AnswersThePathTheProgramPrints) {
  const std::string args = dir_ + "/args";
  setenv("OSTREVAN_FILE_DIALOG",
         Script("printf '%s\\n' \"$@\" > '" + args + "'\nprintf '/home/u/Gr\\303\\266\\303\\237e.mse\\n'\n").c_str(), 1);
  platform::FileDialogRequest request;
  request.save = true;
  request.fileName = "a.mse";
  const platform::FileDialogAnswer answer = platform::RunFileDialog(request);
  EXPECT_FALSE(answer.waitEnded);
  const std::optional<std::string>& chosen = answer.chosen;
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, "/home/u/Gr\xF6\xDF" "e.mse");
  std::ifstream in(args);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_EQ(all.str(), "--file-selection\n--save\n--confirm-overwrite\n--filename=a.mse\n");
}

TEST_F(FileDialogRunTest, CancelAndAMissingProgramAnswerNothing) {
  const auto answersNothing = [] {
    const platform::FileDialogAnswer answer = platform::RunFileDialog(platform::FileDialogRequest{});
    return !answer.chosen.has_value() && !answer.waitEnded;
  };
  setenv("OSTREVAN_FILE_DIALOG", Script("exit 1\n").c_str(), 1);
  EXPECT_TRUE(answersNothing());
  setenv("OSTREVAN_FILE_DIALOG", Script("exit 0\n").c_str(), 1);  // nothing chosen
  EXPECT_TRUE(answersNothing());
  setenv("OSTREVAN_FILE_DIALOG", (dir_ + "/missing").c_str(), 1);
  EXPECT_EQ(platform::FindFileDialogProgram(), "");
  EXPECT_TRUE(answersNothing());
}

// The file in which a stand-in dialog writes the ids of its processes once
// it is up, and when the run's stop test first said stop.
std::string gDialogUpFile;
std::atomic<int64_t> gStoppedAtNs{0};

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The run's stop test of the program asked to end once the dialog is up.
bool StopOnceTheDialogIsUp() {
  if (gStoppedAtNs.load() != 0) return true;
  if (testsupport::ReadBytes(gDialogUpFile).find("up") == std::string::npos) return false;
  gStoppedAtNs = NowNs();
  return true;
}

// Whether the process is gone (or a zombie no one reaps yet: it has ended).
bool ProcessGone(const std::string& pid) {
  const std::string stat = testsupport::ReadBytes("/proc/" + pid + "/stat");
  const size_t close = stat.rfind(')');
  return stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// A dialog that never answers, asked by the run's stop test: the wait ends
// within two seconds, told as ended (not as a cancel), and the dialog is
// gone with what it started (a process of its group), whether it ends on
// SIGTERM, ignores it (killed after the grace) or closed its output and
// stays. (Each stand-in ends by itself after 20 s, so a wait that the stop
// test does not end fails rather than hangs.)
TEST_F(FileDialogRunTest, ARequestToEndEndsTheWaitAndTheDialog) {
  gDialogUpFile = dir_ + "/up";
  const struct {
    const char* name;
    const char* before;  // what the dialog does before it starts its helper
  } rows[] = {
      {"ends on SIGTERM", ""},
      {"ignores SIGTERM", "trap '' TERM\n"},
      {"closed its output", "exec >&-\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    unlink(gDialogUpFile.c_str());
    gStoppedAtNs = 0;
    setenv("OSTREVAN_FILE_DIALOG",
           Script(std::string(row.before) + "sleep 20 &\necho \"$$ $! up\" > '" + gDialogUpFile + "'\nwait\n")
               .c_str(),
           1);
    const platform::StopTestFunction previous = platform::SetRunStopTest(StopOnceTheDialogIsUp);
    const platform::FileDialogAnswer answer = platform::RunFileDialog(platform::FileDialogRequest{});
    const int64_t returnedAtNs = NowNs();
    platform::SetRunStopTest(previous);
    EXPECT_TRUE(answer.waitEnded);
    EXPECT_FALSE(answer.chosen.has_value());
    ASSERT_NE(gStoppedAtNs.load(), 0) << "the stop test never saw the dialog up";
    EXPECT_LT(returnedAtNs - gStoppedAtNs.load(), int64_t{2000000000}) << "waited past the request to end";
    std::istringstream ids(testsupport::ReadBytes(gDialogUpFile));
    std::string dialog;
    std::string helper;
    ids >> dialog >> helper;
    ASSERT_FALSE(helper.empty());
    // The helper's SIGKILL may still be on its way.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(ProcessGone(dialog) && ProcessGone(helper)) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ProcessGone(dialog)) << dialog;
    EXPECT_TRUE(ProcessGone(helper)) << helper;
  }
}

}  // namespace
