// The whole chain on a real X server, driven by xdotool, on the sample disc
// that content/launchers/make-disc.sh makes: Tesselby (not installed) starts
// Pellam Setup, whose express setup runs the installer stand-in; its
// progress closes the progress dialog and its registry value makes the next
// Tesselby find the title installed and start it in its folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launchers/support/LauncherDisc.h"
#include "platform/Registry.h"
#include "support/BuildPaths.h"
#include "support/RequireTool.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/XvfbSession.h"

namespace {

// How many processes run the program file.
int ProgramRunCount(const std::string& path) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::error_code linkError;
    const auto exe = std::filesystem::read_symlink(entry.path() / "exe", linkError);
    if (!linkError && exe == path) ++count;
  }
  return count;
}

// Whether a process runs the program file.
bool ProgramRuns(const std::string& path) { return ProgramRunCount(path) > 0; }

// The sample launcher disc in `disc`; true when it is there. Its script
// takes seconds of drawing with ImageMagick, so it runs once for the program
// and each test gets a copy of that disc. The one line of the disc that names
// its own folder, the install folder in the installer stand-in's response
// file, is made to name the copy's.
bool MakeLauncherDisc(const std::string& disc) {
  static const testsupport::TempDir made("launchdisc");
  static const std::string original = made.Path("disc");
  static const bool madeWell =
      !made.Path().empty() &&
      testsupport::Capture("bash '" + testsupport::SourceDir() + "/content/launchers/make-disc.sh' '" + original +
                           "' '" + testsupport::BuildDir() + "' >/dev/null 2>&1; echo $?") == "0\n";
  if (!madeWell) return false;
  std::error_code error;
  std::filesystem::copy(original, disc, std::filesystem::copy_options::recursive, error);
  if (error) return false;
  const std::string response = disc + "/Setup/setup.iss";
  const std::string madeFor = launchertest::WindowsForm(original + "/installed");
  std::string text = testsupport::ReadBytes(response);
  const size_t at = text.find(madeFor);
  if (at == std::string::npos) return false;
  text.replace(at, madeFor.size(), launchertest::WindowsForm(disc + "/installed"));
  testsupport::WriteBytes(response, text);
  return testsupport::ReadBytes(response) == text;
}

// The launchers' environment in `folder`, drawing on the X display.
std::vector<std::string> DisplayEnvironment(const std::string& folder, const std::string& display) {
  std::vector<std::string> env = launchertest::LauncherEnvironment(folder);
  env.push_back("DISPLAY=" + display);
  env.push_back("SDL_VIDEODRIVER=x11");
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  return env;
}

// Each test: the tools that drive and check the launchers, the sample
// launcher disc made in a folder of its own, and an X server to show them.
class LauncherChainXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL(xvfb, "Xvfb");
    REQUIRE_TOOL(xdotool, "xdotool");
    REQUIRE_TOOL(convertTool, "convert");
    REQUIRE_TOOL(python, "python3");
    xdotool_ = xdotool;
    ASSERT_TRUE(MakeLauncherDisc(disc_));
    server_ = std::make_unique<testsupport::XvfbSession>(xvfb, "800x600x24");
    ASSERT_TRUE(server_->Started());
    env_ = DisplayEnvironment(dir_.Path(), server_->Display());
  }

  std::string Display() const { return server_->Display(); }

  // Enter in Pellam Setup takes the preselected express setup; pressed
  // again while no installer has started (a press made while the window was
  // being mapped can be lost). The installer's starts; false when xdotool
  // failed.
  bool ChooseExpressSetup(std::vector<launchertest::StartRecord>* records) {
    records->clear();
    for (int attempt = 0; attempt < 5 && records->empty(); ++attempt) {
      if (!testsupport::RunXdotool(xdotool_, Display(),
                                   {"search", "--sync", "--onlyvisible", "--name", "^Pellam Setup$", "windowfocus",
                                    "--sync"})) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (!testsupport::RunXdotool(xdotool_, Display(), {"key", "Return"})) return false;
      for (int i = 0; i < 60 && records->empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        *records = launchertest::ReadRecords(dir_.Path("record.txt"));
      }
    }
    return true;
  }

  testsupport::TempDir dir_{"launchchain"};
  const std::string disc_ = dir_.Path("disc");
  std::string xdotool_;
  std::unique_ptr<testsupport::XvfbSession> server_;
  std::vector<std::string> env_;
};

TEST_F(LauncherChainXvfb, TesselbyInstallsThroughPellamSetupThenStartsTheTitle) {
  const auto xdo = [&](std::vector<std::string> args) {
    return testsupport::RunXdotool(xdotool_, Display(), std::move(args));
  };
  // Escape in Tesselby's menu, pressed again (while it still runs) when a
  // press made as the window appeared was lost; true once it has ended. A
  // loaded machine (sanitized launchers beside the title's runs) can take
  // seconds to answer a key: each press is given 6 s.
  const auto EscapeMenu = [&](pid_t pid, int* status) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (!xdo({"search", "--sync", "--onlyvisible", "--pid", std::to_string(pid), "", "windowfocus", "--sync"})) {
        return testsupport::WaitFor(pid, 10, status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (!xdo({"key", "Escape"})) return false;
      for (int i = 0; i < 120; ++i) {
        if (waitpid(pid, status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    return testsupport::WaitFor(pid, 10, status);
  };

  // First start: the title is not installed; Escape in the menu starts the setup.
  pid_t tesselby = testsupport::Spawn({disc_ + "/Tesselby.exe"}, env_);
  ASSERT_GT(tesselby, 0);
  int status = -1;
  ASSERT_TRUE(EscapeMenu(tesselby, &status));
  // An X error reply (a wake-up sent to a window destroyed a moment before)
  // is logged, never the end of the program: it ends normally.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // Pellam Setup: the express setup.
  std::vector<launchertest::StartRecord> records;
  ASSERT_TRUE(ChooseExpressSetup(&records));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].cwd, disc_);
  ASSERT_EQ(records[0].args.size(), 2u);
  EXPECT_EQ(records[0].args[0], "/s");

  // The progress dialog closes at 100 and the launcher ends.
  bool setupGone = false;
  for (int i = 0; i < 300 && !setupGone; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    setupGone = !ProgramRuns(disc_ + "/PellamSetup.exe");
  }
  EXPECT_TRUE(setupGone);
  setenv(platform::kRegistryFileVariable, dir_.Path("registry").c_str(), 1);
  std::string installed;
  EXPECT_TRUE(platform::RegistryQueryString(platform::RegistryRoot::kLocalMachine, "Software\\Pellam\\Ostrevan Haus",
                                            "InstallPath", &installed));
  unsetenv(platform::kRegistryFileVariable);
  EXPECT_EQ(installed, launchertest::WindowsForm(disc_ + "/installed"));

  // Second start: installed; Escape starts the title in its folder.
  tesselby = testsupport::Spawn({disc_ + "/Tesselby.exe"}, env_);
  ASSERT_GT(tesselby, 0);
  ASSERT_TRUE(EscapeMenu(tesselby, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int i = 0; i < 300 && records.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    records = launchertest::ReadRecords(dir_.Path("record.txt"));
  }
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].cwd, disc_ + "/installed");
  EXPECT_TRUE(records[1].args.empty());
}

// SIGTERM (and SIGINT) end both launchers though their dialogs ignore the
// close message: Tesselby's menu and Pellam Setup's dialog are gone at once,
// nothing is started, and whoever ended them learns so from the status (143,
// as the signal's own end would give). Named pipes in the dialog fonts'
// place are passed over: the dialog comes up in the fallback face.
TEST_F(LauncherChainXvfb, LaunchersEndOnSigterm) {
  std::filesystem::create_directories(dir_.Path("pipe-fonts"));
  for (const char* face : {"ms_sans_serif.ttf", "small_fonts.ttf"}) {
    ASSERT_EQ(mkfifo(dir_.Path(std::string("pipe-fonts/") + face).c_str(), 0600), 0);
  }
  const struct {
    const char* program;
    bool pipeFonts;
  } rows[] = {{"/Tesselby.exe", false}, {"/PellamSetup.exe", false}, {"/PellamSetup.exe", true}};
  for (const auto& [program, pipeFonts] : rows) {
    SCOPED_TRACE(std::string(program) + (pipeFonts ? " with named pipes as its fonts" : ""));
    std::vector<std::string> env = env_;
    if (pipeFonts) env.push_back("OSTREVAN_WINE_FONTS=" + dir_.Path("pipe-fonts"));
    const pid_t pid = testsupport::Spawn({disc_ + program}, env);
    ASSERT_GT(pid, 0);
    testsupport::KillOnExit guard(pid);
    ASSERT_TRUE(testsupport::RunXdotool(xdotool_, Display(),
                                        {"search", "--sync", "--onlyvisible", "--pid", std::to_string(pid), ""}));
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = -1;
    ASSERT_TRUE(testsupport::WaitFor(pid, 10, &status)) << "still running 10 s after SIGTERM";
    // Once its dialog runs it ends in order with 128 + 15; a request that
    // came while the window system was still starting ends it by the signal.
    EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 143) ||
                (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM))
        << status;
    EXPECT_FALSE(ProgramRuns(disc_ + "/Setup/install.exe"));
    EXPECT_TRUE(launchertest::ReadRecords(dir_.Path("record.txt")).empty());
  }
}

// Pellam Setup ended while its installer runs takes the installer along,
// with the process the installer started (no orphan is left installing),
// and ends with 143 within 2 s, though a stream of progress reports waits
// in its queue.
TEST_F(LauncherChainXvfb, PellamSetupEndedDuringTheInstallEndsItsInstaller) {
  env_.push_back("OSTREVAN_TEST_INSTALLER_MODE=never");  // the installer runs until it is ended
  const pid_t pid = testsupport::Spawn({disc_ + "/PellamSetup.exe"}, env_);
  ASSERT_GT(pid, 0);
  testsupport::KillOnExit guard(pid);
  std::vector<launchertest::StartRecord> records;
  ASSERT_TRUE(ChooseExpressSetup(&records));
  ASSERT_EQ(records.size(), 1u);
  // The installer has posted its first reports once its own process runs.
  for (int i = 0; i < 500 && ProgramRunCount(disc_ + "/Setup/install.exe") < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(ProgramRunCount(disc_ + "/Setup/install.exe"), 2);
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = -1;
  ASSERT_TRUE(testsupport::WaitFor(pid, 2, &status)) << "still running 2 s after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status;
  bool installerGone = false;
  for (int i = 0; i < 100 && !installerGone; ++i) {
    installerGone = !ProgramRuns(disc_ + "/Setup/install.exe");
    if (!installerGone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(installerGone);
}

// An installer that ends before it reports completion installed nothing:
// Pellam Setup's progress dialog ends, and the launcher says so and ends
// with 1, never 0. One that dies at 30 %, one that reports nothing, and one
// whose registry store refuses the installation (a folder in its place),
// which says so itself and reports no completion.
TEST_F(LauncherChainXvfb, PellamSetupSaysWhenTheInstallerEndsBeforeCompletion) {
  struct Case {
    const char* mode;
    bool storeRefuses;
    std::vector<std::string> said;  // lines of the standard error
  };
  const std::string refused = dir_.Path("store-folder");
  std::filesystem::create_directories(refused);
  const std::string unfinished = "; die Installation ist nicht abgeschlossen.";
  const std::vector<Case> cases = {
      {"die-early", false, {"Pellam Setup: Die Installationsroutine endete bei 30 % vor ihrem Abschluss" + unfinished}},
      {"silent", false, {"Pellam Setup: Die Installationsroutine endete ohne Meldung" + unfinished}},
      {"normal", true,
       {"install.exe: the installation could not be recorded in the registry " + refused,
        "Pellam Setup: Die Installationsroutine endete bei 90 % vor ihrem Abschluss" + unfinished}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::filesystem::remove(dir_.Path("record.txt"));
    std::vector<std::string> env = env_;
    env.push_back(std::string("OSTREVAN_TEST_INSTALLER_MODE=") + c.mode);
    for (std::string& e : env) {
      if (c.storeRefuses && e.rfind("OSTREVAN_REGISTRY_FILE=", 0) == 0) e = "OSTREVAN_REGISTRY_FILE=" + refused;
    }
    const std::string errors = dir_.Path(std::string("stderr-") + c.mode);
    const pid_t pid =
        testsupport::Spawn({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", disc_ + "/PellamSetup.exe", errors}, env);
    ASSERT_GT(pid, 0);
    testsupport::KillOnExit guard(pid);
    std::vector<launchertest::StartRecord> records;
    ASSERT_TRUE(ChooseExpressSetup(&records));
    ASSERT_EQ(records.size(), 1u);
    int status = -1;
    ASSERT_TRUE(testsupport::WaitFor(pid, 60, &status)) << "still running 60 s after the installer started";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string said = testsupport::ReadBytes(errors);
    for (const std::string& line : c.said) EXPECT_NE(said.find(line + "\n"), std::string::npos) << said;
  }
}

// An installer that cannot be started (missing, or marked executable but no
// program) is said in Pellam Setup's box, and the run is a failure: it ends
// with 1 and says so on its standard error.
TEST_F(LauncherChainXvfb, PellamSetupSaysWhenItsInstallerCannotStart) {
  const auto xdo = [&](std::vector<std::string> args) {
    return testsupport::RunXdotool(xdotool_, Display(), std::move(args));
  };
  const std::string installer = disc_ + "/Setup/install.exe";
  for (const char* name : {"missing", "no program"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(installer);
    if (std::string(name) == "no program") {
      testsupport::WriteBytes(installer, "no program\n");
      ASSERT_EQ(chmod(installer.c_str(), 0755), 0);
    }
    const std::string errors = dir_.Path(std::string("stderr-") + name);
    const pid_t pid =
        testsupport::Spawn({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", disc_ + "/PellamSetup.exe", errors}, env_);
    ASSERT_GT(pid, 0);
    testsupport::KillOnExit guard(pid);
    ASSERT_TRUE(xdo({"search", "--sync", "--onlyvisible", "--name", "^Pellam Setup$"}));
    // Enter takes the express setup, then closes the box; a press made while
    // a window was being mapped can be lost, so each is made again until the
    // launcher has ended.
    int status = -1;
    bool ended = false;
    for (int attempt = 0; attempt < 10 && !ended; ++attempt) {
      for (const char* window : {"^F E H L E R$", "^Pellam Setup$"}) {
        if (testsupport::Capture("DISPLAY=" + Display() + " '" + xdotool_ + "' search --onlyvisible --name '" +
                                 window + "' >/dev/null 2>&1; echo $?") != "0\n") {
          continue;
        }
        if (xdo({"search", "--onlyvisible", "--name", window, "windowfocus", "--sync"})) {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          xdo({"key", "Return"});
        }
        break;
      }
      for (int i = 0; i < 60 && !ended; ++i) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string said = testsupport::ReadBytes(errors);
    EXPECT_NE(said.find("Pellam Setup: Die Installationsroutine " + launchertest::WindowsForm(disc_) +
                        "\\setup\\install.exe konnte nicht gestartet werden; die Installation ist nicht erfolgt.\n"),
              std::string::npos)
        << said;
    EXPECT_TRUE(launchertest::ReadRecords(dir_.Path("record.txt")).empty());
  }
}

}  // namespace
