// Windows of the dialog kit seen from other processes: winmsg finds a
// window by its title and posts it messages (the installer's progress),
// and the windows of a process that died are forgotten.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "launchers/common/KitApp.h"
#include "launchers/common/Dialog.h"
#include "launchers/common/KitLoop.h"
#include "launchers/common/ProgressCtrl.h"
#include "launchers/common/LauncherDialogs.h"
#include "support/BuildPaths.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

// The same value is posted as "0x500" through winmsg, and the child's WindowProc takes it as
// progress.
constexpr uint32_t kProgressMessage = 0x500;
// The children need no display: SDL's dummy video driver serves them.
const char* const kNoDisplay = "SDL_VIDEODRIVER=dummy";

std::string Self() {
  std::string self(4096, '\0');
  // readlink returns the length without a terminating null, so the buffer is cut to that length.
  self.resize(static_cast<size_t>(readlink("/proc/self/exe", self.data(), self.size() - 1)));
  return self;
}

std::string Winmsg() { return testsupport::BuildDir() + "/launchers/common/winmsg"; }

// With output, the shell appends "rc=<status>", which is split off after its last occurrence. For
// example, "4321 Pellam Setup 4321\nrc=0\n" returns 0 and leaves the text before "rc=". Without
// output, a death by signal gives -1.
int RunWinmsg(const std::vector<std::string>& args, std::string* output = nullptr) {
  std::string command = "'" + Winmsg() + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  if (output != nullptr) {
    *output = testsupport::Capture(command + " 2>/dev/null; echo \"rc=$?\"");
    const size_t at = output->rfind("rc=");
    const int rc = std::atoi(output->c_str() + at + 3);
    output->resize(at);
    return rc;
  }
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The file is polled every 20 ms, so 20 seconds allow 1000 tries.
bool WaitForFile(const std::string& path, int seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (testsupport::FileExists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// A title no other test or program uses.
std::string UniqueTitle(const std::string& base) { return base + " " + std::to_string(getpid()); }

TEST(KitProcess, WinmsgPostsProgressToAWindowFoundByTitle) {
  ASSERT_TRUE(testsupport::FileExists(Winmsg())) << Winmsg();
  const testsupport::TempDir dir("ostrevan-winmsg-");
  const std::string title = UniqueTitle("Pellam Setup");
  // The child is this same test binary, run only for ChildProcessKitProcess.ProgressDialog and
  // given its title and files through the environment.
  const pid_t child = testsupport::Spawn(
      {Self(), "--gtest_filter=ChildProcessKitProcess.ProgressDialog"},
      {"OSTREVAN_KIT_TITLE=" + title, "OSTREVAN_KIT_RESULTS=" + dir.Path("results"),
       "OSTREVAN_KIT_READY=" + dir.Path("ready"), kNoDisplay});
  ASSERT_GT(child, 0);
  // The child writes the ready file from OnInitDialog, so its window exists before winmsg looks
  // for it.
  ASSERT_TRUE(WaitForFile(dir.Path("ready"), 20));

  std::string found;
  EXPECT_EQ(RunWinmsg({"find", title}, &found), 0);
  // The found line must hold the child's pid followed by a space, and the title.
  EXPECT_NE(found.find(std::to_string(child) + " "), std::string::npos) << found;
  EXPECT_NE(found.find(title), std::string::npos) << found;
  // The line `find` was asked for that does not reach its reader fails, said.
  EXPECT_EQ(testsupport::Capture("'" + Winmsg() + "' find '" + title + "' 2>&1 >/dev/full; echo \"rc=$?\""),
            "winmsg: cannot write the window's line: " + std::string(std::strerror(ENOSPC)) + "\nrc=1\n");
  // "0x32" is hexadecimal 50 and is expected back as "progress 50". The 100 ends the child's
  // dialog.
  for (const char* percent : {"0", "10", "0x32", "99", "100"}) {
    EXPECT_EQ(RunWinmsg({"post", title, "0x500", percent}), 0) << percent;
  }
  int status = 0;
  ASSERT_TRUE(testsupport::WaitFor(child, 30, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // "end 0" is written once DoModal has returned the code EndDialog gave.
  EXPECT_EQ(testsupport::ReadBytes(dir.Path("results")), "progress 0\nprogress 10\nprogress 50\nprogress 99\nprogress 100\nend 0\n");
  // The window is gone with its dialog.
  EXPECT_EQ(RunWinmsg({"find", title}), 1);
  EXPECT_EQ(RunWinmsg({"post", title, "0x500", "5"}), 1);
}

TEST(KitProcess, WindowsOfADeadProcessAreForgotten) {
  const testsupport::TempDir dir("ostrevan-winmsg-");
  const std::string title = UniqueTitle("Doomed Window");
  const pid_t child = testsupport::Spawn({Self(), "--gtest_filter=ChildProcessKitProcess.ProgressDialog"},
                                         {"OSTREVAN_KIT_TITLE=" + title, "OSTREVAN_KIT_RESULTS=" + dir.Path("results"),
                                          "OSTREVAN_KIT_READY=" + dir.Path("ready"), kNoDisplay});
  ASSERT_GT(child, 0);
  ASSERT_TRUE(WaitForFile(dir.Path("ready"), 20));
  EXPECT_EQ(RunWinmsg({"find", title}), 0);
  kill(child, SIGKILL);  // no chance to withdraw its records
  int status = 0;
  ASSERT_TRUE(testsupport::WaitFor(child, 10, &status));
  // Neither winmsg nor the kit's own lookup in this process finds the killed child's window,
  // though it never withdrew its records.
  EXPECT_EQ(RunWinmsg({"find", title}), 1);
  EXPECT_FALSE(kit::FindWindow(title).has_value());
}

TEST(KitProcess, WinmsgRefusesWrongCommandLines) {
  ASSERT_TRUE(testsupport::FileExists(Winmsg()));
  // Command lines winmsg refuses exit with 2. A well-formed lookup of an unknown title exits with
  // 1.
  EXPECT_EQ(RunWinmsg({}), 2);
  EXPECT_EQ(RunWinmsg({"find"}), 2);
  EXPECT_EQ(RunWinmsg({"post", "x"}), 2);
  EXPECT_EQ(RunWinmsg({"post", "x", "0x5zz"}), 2);
  EXPECT_EQ(RunWinmsg({"post", "x", "-1"}), 2);
  EXPECT_EQ(RunWinmsg({"send", "x", "1"}), 2);
  EXPECT_EQ(RunWinmsg({"find", UniqueTitle("No Such Window")}), 1);
}

// The window side of the tests above: a progress dialog titled as asked
// that shows each progress message and ends at 100 percent.
TEST(ChildProcessKitProcess, ProgressDialog) {
  const char* title = std::getenv("OSTREVAN_KIT_TITLE");
  const char* results = std::getenv("OSTREVAN_KIT_RESULTS");
  const char* ready = std::getenv("OSTREVAN_KIT_READY");
  // Run directly rather than as a child, the test skips instead of waiting in a modal dialog no
  // one ends.
  if (title == nullptr || results == nullptr || ready == nullptr) GTEST_SKIP() << "runs as a child of KitProcess";
  // The kit is initialised before the dialog is made and shut down after DoModal returns.
  kit::InitializeKit();
  class Progress : public kit::CDialog {
   public:
    Progress(kit::DialogTemplate t, std::string results, std::string ready)
        : kit::CDialog(std::move(t)), results_(std::move(results)), ready_(std::move(ready)) {}
    bool OnInitDialog() override {
      std::ofstream(ready_) << "ready\n";
      return true;
    }
    // Other messages go to the base dialog. A progress message sets bar 1004, appends its line,
    // and ends the dialog from 100 on.
    intptr_t WindowProc(uint32_t code, uintptr_t wParam, intptr_t lParam) override {
      if (code != kProgressMessage) return kit::CDialog::WindowProc(code, wParam, lParam);
      GetDlgItem(1004)->SendMessage(kit::kMsgProgressSetPos, wParam, 0);
      std::ofstream(results_, std::ios::app) << "progress " << wParam << "\n";
      if (wParam >= 100) EndDialog(0);
      return 0;
    }

   private:
    std::string results_;
    std::string ready_;
  };
  kit::DialogTemplate t = kit::InstallProgressDialogTemplate();
  // winmsg finds the window by this caption.
  t.caption = title;
  Progress dialog(std::move(t), results, ready);
  const int32_t result = dialog.DoModal();
  std::ofstream(results, std::ios::app) << "end " << result << "\n";
  kit::ShutdownKit();
  // A nonzero result fails the child, and the parent sees that in its exit status.
  EXPECT_EQ(result, 0);
}

}  // namespace
