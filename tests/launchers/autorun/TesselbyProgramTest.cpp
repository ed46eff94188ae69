// Tesselby as a program on a disc folder, without a display: each start-up
// check's message, the silent end beside a running title, the start at once
// with the splash switch, QuickTime's settings in the Windows folder, and
// the started program's arguments and working folder, and a start that fails.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "launchers/support/LauncherDisc.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "support/FifoGuard.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

using launchertest::WindowsForm;

class TesselbyProgramTest : public testsupport::TempDirTest {
 protected:
  TesselbyProgramTest() : TempDirTest("tesselby") {}

  void SetUp() override {
    TempDirTest::SetUp();
    disc_ = Path("disc");
    std::filesystem::create_directories(disc_ + "/Bilder");
    ASSERT_TRUE(launchertest::CopyProgram(launchertest::TesselbyBin(), disc_ + "/Tesselby.exe"));
    ASSERT_TRUE(launchertest::CopyProgram(launchertest::InstallerBin(), disc_ + "/PellamSetup.exe"));
    ASSERT_TRUE(launchertest::CopyProgram(launchertest::InstallerBin(), Path("installed/OstrevanHaus.exe")));
    WriteIni("RunParam=\n");
    for (const char* f : {"Bilder/cover_n.bmp", "Bilder/cover_h.bmp", "Bilder/cover_c.bmp", "Katalog.pdf",
                          "Liesmich.txt"}) {
      testsupport::WriteBytes(disc_ + "/" + f, "x");
    }
    env_ = launchertest::LauncherEnvironment(dir_);
    env_.push_back("SDL_VIDEODRIVER=dummy");
  }

  void WriteIni(const std::string& runParam) {
    testsupport::WriteBytes(disc_ + "/autorun.ini",
                            "[Config]\nRegKey=Software\\Pellam\\Ostrevan\nRegEntry=InstallPath\nRegParam=StartParams\n"
                            "Run=OstrevanHaus.exe\n" +
                                runParam +
                                "Title=Ostrevan Haus\n[Files]\nSetup=PellamSetup.exe\nCover=Bilder\\cover\n"
                                "Catalog=Katalog.pdf\nReadme=Liesmich.txt\n[Setup]\nQTOptimize=Hardware\n");
  }

  void SetRegistry(const std::string& name, const std::string& value) {
    setenv(platform::kRegistryFileVariable, Path("registry").c_str(), 1);
    ASSERT_TRUE(platform::RegistrySetString(platform::RegistryRoot::kLocalMachine, "Software\\Pellam\\Ostrevan", name,
                                            value));
    unsetenv(platform::kRegistryFileVariable);
  }

  // Runs Tesselby with the arguments; its standard error. `unset` names
  // variables taken out of the environment first.
  std::string Run(const std::vector<std::string>& args, int* exitStatus = nullptr,
                  const std::vector<std::string>& unset = {}) {
    std::vector<std::string> all = {disc_ + "/Tesselby.exe"};
    all.insert(all.end(), args.begin(), args.end());
    std::string command;
    for (const std::string& name : unset) command += "-u '" + name + "' ";
    for (const std::string& e : env_) {
      const std::string name = e.substr(0, e.find('='));
      if (std::find(unset.begin(), unset.end(), name) == unset.end()) command += "'" + e + "' ";
    }
    command = "env " + command;
    for (const std::string& a : all) command += "'" + a + "' ";
    command += "2>&1 >/dev/null; echo \"status=$?\"";
    const std::string out = testsupport::Capture(command);
    const size_t at = out.rfind("status=");
    if (exitStatus != nullptr && at != std::string::npos) *exitStatus = std::stoi(out.substr(at + 7));
    return at == std::string::npos ? out : out.substr(0, at);
  }

  // The records of started programs, once the last start has written its own.
  std::vector<launchertest::StartRecord> Records(size_t expected) {
    for (int i = 0; i < 200; ++i) {
      auto records = launchertest::ReadRecords(Path("record.txt"));
      if (records.size() >= expected) return records;
      usleep(20000);
    }
    return launchertest::ReadRecords(Path("record.txt"));
  }

  std::string disc_;
  std::vector<std::string> env_;
};

TEST_F(TesselbyProgramTest, EachMissingFileGivesItsMessageAndStartsNothing) {
  const std::string dir = WindowsForm(disc_) + "\\";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"autorun.ini", dir + "autorun.ini konnte nicht gefunden werden!?"},
      {"PellamSetup.exe", "Installationsprogramm " + dir + "PellamSetup.exe konnte nicht gefunden werden !?"},
      {"Bilder/cover_c.bmp", "und/oder"},
      {"Katalog.pdf", "Der Katalog " + dir + "Katalog.pdf konnte nicht gefunden werden !?"},
      {"Liesmich.txt", "Die Textdatei " + dir + "Liesmich.txt konnte nicht gefunden werden !?"},
  };
  for (const auto& [file, message] : cases) {
    SCOPED_TRACE(file);
    SetUp();
    std::filesystem::remove(disc_ + "/" + file);
    SetRegistry("DisableSplash", "1");  // would start at once
    int status = -1;
    const std::string err = Run({}, &status);
    EXPECT_NE(err.find("F E H L E R"), std::string::npos) << err;
    EXPECT_NE(err.find(message), std::string::npos) << err;
    EXPECT_EQ(status, 1);  // the message is a failure for whoever started it, too
    EXPECT_TRUE(launchertest::ReadRecords(Path("record.txt")).empty());
  }
}

// With no display at all (nor a runtime folder, nor a video driver named)
// the error output holds the program's message alone: the display
// libraries' probes say nothing of their own.
TEST_F(TesselbyProgramTest, WithoutADisplayOnlyTheMessageIsPrinted) {
  std::filesystem::remove(disc_ + "/autorun.ini");
  int status = -1;
  const std::string err = Run({}, &status,
                              {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"});
  EXPECT_EQ(err, "F E H L E R: " + WindowsForm(disc_) + "\\autorun.ini konnte nicht gefunden werden!?\n");
  EXPECT_EQ(status, 1);
}

// A menu no one could see is never waited on: with no display, and with a
// display named that cannot be reached (where SDL falls back to a driver
// that draws nowhere), the launcher says so and ends with 1, starting
// nothing and leaving nothing behind: a fresh home folder stays empty (no
// registry, no Windows folder, no qtw.ini).
TEST_F(TesselbyProgramTest, AMenuNoOneCanSeeEndsWithOne) {
  std::string display;
  for (int n = 5000; n < 5100 && display.empty(); ++n) {
    const std::string number = std::to_string(n);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + number) &&
        !std::filesystem::exists("/tmp/.X" + number + "-lock")) {
      display = ":" + number;
    }
  }
  ASSERT_FALSE(display.empty());
  const struct {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::string> unset;
  } rows[] = {
      {"no display", {"SDL_VIDEODRIVER=dummy"}, {}},
      // SDL's probes of the session's services leave what the leak check
      // would report, as in every test of a display.
      {"a display that cannot be reached", {"DISPLAY=" + display, "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"},
       {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"}},
  };
  int number = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string errors = Path("stderr.txt");
    const std::string home = Path("home" + std::to_string(++number));
    std::filesystem::create_directories(home);
    std::vector<std::string> args = {"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", errors, "/usr/bin/env"};
    for (const std::string& name : row.unset) args.insert(args.end(), {"-u", name});
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) args.insert(args.end(), {"-u", name});
    for (const std::string& e : env_) {
      if (e.rfind("SDL_VIDEODRIVER=", 0) != 0 && e.rfind("OSTREVAN_REGISTRY_FILE=", 0) != 0 &&
          e.rfind("OSTREVAN_WINDOWS_DIR=", 0) != 0) {
        args.push_back(e);
      }
    }
    args.push_back("HOME=" + home);
    args.insert(args.end(), row.env.begin(), row.env.end());
    args.push_back(disc_ + "/Tesselby.exe");
    const pid_t pid = testsupport::Spawn(args);
    ASSERT_GT(pid, 0);
    int status = -1;
    ASSERT_TRUE(testsupport::WaitFor(pid, 30, &status)) << "the launcher waited on a menu no one sees";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(testsupport::ReadBytes(errors), "F E H L E R: Das Startmen\xC3\xBC braucht einen Bildschirm.\n");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<std::string>{});
  }
  EXPECT_TRUE(launchertest::ReadRecords(Path("record.txt")).empty());
}

TEST_F(TesselbyProgramTest, SplashSwitchStartsTheSetupAtOnce) {
  SetRegistry("DisableSplash", "1");
  EXPECT_EQ(Run({}), "");
  const auto records = Records(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].args.empty());
  // QuickTime's setting went to the Windows folder stand-in.
  EXPECT_EQ(platform::GetPrivateProfileString("Video", "Optimize", "", 100, Path("windows/qtw.ini")), "Hardware");
}

TEST_F(TesselbyProgramTest, InstalledProgramStartsInItsFolderWithItsParameters) {
  SetRegistry("DisableSplash", "1");
  SetRegistry("InstallPath", "\"" + WindowsForm(Path("installed")) + "\"");  // a quoted folder
  SetRegistry("StartParams", "/registry");
  EXPECT_EQ(Run({}), "");
  auto records = Records(1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].cwd, Path("installed"));
  EXPECT_EQ(records[0].args, (std::vector<std::string>{"/registry"}));

  // The settings' parameter wins over the registry's.
  WriteIni("RunParam=/ini \"two words\"\n");
  EXPECT_EQ(Run({}), "");
  records = Records(2);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].args, (std::vector<std::string>{"/ini", "two words"}));
}

// A start that fails is a failed run: Tesselby ends with 1 and says on its
// standard error what it could not start. The setup program's failure shows
// no box (as the menu's documents that do not open); the title's does. A
// program (named as one) that may not be executed is never handed to the
// opener, which would record it: the setup and the title without their
// execute bit. A setup that is no program and no document any opener takes
// (the opener absent): a named pipe; one marked executable that is no
// program; and an installed title that is no program. A setup that is a
// document whose opener fails (ends with 1).
TEST_F(TesselbyProgramTest, AStartThatFailsEndsWithOneAndSaysWhat) {
  struct Case {
    const char* name;
    const char* file;  // made unstartable, beside the disc
    bool installed;
    const char* said;    // on the standard error besides the status line
    const char* opener;  // OSTREVAN_SHELL_OPENER, beside the disc; null: one that records
  };
  const std::string title = WindowsForm(Path("installed")) + "\\OstrevanHaus.exe";
  // The rows of the installed title come last: the registry stays.
  for (const Case& c : {Case{"setup not executable", "disc/PellamSetup.exe", false, nullptr, nullptr},
                        Case{"setup a named pipe", "disc/PellamSetup.exe", false, nullptr, "no-opener"},
                        Case{"setup no program", "disc/PellamSetup.exe", false, nullptr, "no-opener"},
                        Case{"setup a document the opener fails on", "disc/Anleitung.html", false, nullptr,
                             "opener-fails"},
                        Case{"title not executable", "installed/OstrevanHaus.exe", true, "F E H L E R", nullptr},
                        Case{"title no program", "installed/OstrevanHaus.exe", true, "F E H L E R", "no-opener"}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::filesystem::remove(Path("record.txt"));
    if (c.opener != nullptr) env_.push_back("OSTREVAN_SHELL_OPENER=" + Path(c.opener));
    testsupport::WriteBytes(Path("opener-fails"), "#!/bin/sh\nexit 1\n");
    chmod(Path("opener-fails").c_str(), 0755);
    const std::string file = Path(c.file);
    std::filesystem::remove(file);
    if (std::string(c.name).find("pipe") != std::string::npos) {
      ASSERT_EQ(mkfifo(file.c_str(), 0755), 0);
    } else if (std::string(c.name).find("not executable") != std::string::npos) {
      ASSERT_TRUE(launchertest::CopyProgram(launchertest::InstallerBin(), file));
      chmod(file.c_str(), 0644);
    } else {
      testsupport::WriteBytes(file, "no program\n");
      chmod(file.c_str(), std::string(c.name).find("document") != std::string::npos ? 0644 : 0755);
    }
    std::string ini = testsupport::ReadBytes(disc_ + "/autorun.ini");
    const std::string setupName = std::filesystem::path(file).filename().string();
    if (!c.installed) ini.replace(ini.find("Setup=PellamSetup.exe"), 21, "Setup=" + setupName);
    testsupport::WriteBytes(disc_ + "/autorun.ini", ini);
    SetRegistry("DisableSplash", "1");  // starts at once
    if (c.installed) SetRegistry("InstallPath", WindowsForm(Path("installed")));
    int status = -1;
    const std::string err = Run({}, &status);
    EXPECT_EQ(status, 1) << err;
    const std::string line = c.installed ? "Tesselby: Das Programm " + title + " konnte nicht gestartet werden !?\n"
                                         : "Tesselby: Das Installationsprogramm " + WindowsForm(disc_) + "\\" +
                                               setupName + " konnte nicht gestartet werden !?\n";
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find("F E H L E R") != std::string::npos, c.said != nullptr) << err;
    EXPECT_TRUE(launchertest::ReadRecords(Path("record.txt")).empty());
    std::filesystem::remove(file);  // no pipe left for the next row's copy
  }
}

// A qtw.ini in the Windows folder that is a link to a file of another kind
// is never rewritten as settings: a picture the upgrade page shows later
// (not yet read when qtw.ini is written) is kept whole, said by the
// settings store, and the run ends with 1 once it did the rest; the
// registry's lock, a file of the run, is refused as such (the start fails).
TEST_F(TesselbyProgramTest, AQuickTimeSettingsLinkToAnotherFileIsKept) {
  const std::string picture("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\n", 14);
  struct Row {
    const char* name;
    std::string target;
    std::string bytes;
    const char* said;  // found on the standard error
    size_t started;
  };
  for (const Row& row : {Row{"the upgrade picture", disc_ + "/Bilder/upgrade.jpg", picture,
                             "': it holds no settings (it is not text); it is kept as it is, and no setting is "
                             "written to it\n",
                             1},
                         Row{"the registry's lock", Path("registry.lock"), "",
                             "qtw.ini ist eine Datei, die dieses Programm liest", 0}}) {
    SCOPED_TRACE(row.name);
    SetUp();
    std::filesystem::remove(Path("record.txt"));
    SetRegistry("DisableSplash", "1");  // starts at once
    testsupport::WriteBytes(row.target, row.bytes);
    std::filesystem::create_directories(Path("windows"));
    std::filesystem::remove(Path("windows/qtw.ini"));
    std::filesystem::create_symlink(row.target, Path("windows/qtw.ini"));
    int status = -1;
    const std::string err = Run({}, &status);
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find(row.said), std::string::npos) << err;
    EXPECT_EQ(testsupport::ReadBytes(row.target), row.bytes);
    EXPECT_EQ(Records(row.started).size(), row.started);
  }
}

// Beside a running title the launcher ends at once: silently with 0 on a
// sound registry store; a store it cannot use (a file that holds no store,
// a folder, a named pipe, a file larger than any store) is said in one line
// and the end is 1, as the splash switch could not be read.
TEST_F(TesselbyProgramTest, RunningTitleEndsTheLauncherSilently) {
  SetRegistry("DisableSplash", "1");
  const pid_t pid = testsupport::Spawn({launchertest::InstallerBin(), "--hold-window", "Ostrevan Haus"}, env_);
  ASSERT_GT(pid, 0);
  // Wait for the window's record.
  bool found = false;
  for (int i = 0; i < 200 && !found; ++i) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(Path("runtime"))) {
      found = found || e.is_regular_file();
    }
    if (!found) usleep(20000);
  }
  ASSERT_TRUE(found);
  const std::string nothing = "no setting is read from it or written to it";
  std::filesystem::create_directories(Path("store-folder"));
  testsupport::FifoGuard pipe(Path("store-pipe"));
  ASSERT_TRUE(pipe.Made());
  testsupport::WriteBytes(Path("store-text"), "Notizen zum Haus\n");
  testsupport::WriteBytes(Path("store-huge"), testsupport::ReadBytes(Path("registry")));
  ASSERT_EQ(truncate(Path("store-huge").c_str(), off_t{1} << 30), 0);
  const struct {
    std::string store;
    int status;
    std::string said;  // after "registry store '<store>': "
  } rows[] = {
      {Path("registry"), 0, ""},
      {Path("store-text"), 1, "the file holds no registry store; it is kept as it is, and " + nothing},
      {Path("store-folder"), 1, "a folder stands in the store's place; " + nothing},
      {Path("store-pipe"), 1,
       "no regular file stands in the store's place (a named pipe, a device or a socket); " + nothing},
      {Path("store-huge"), 1, "the file is larger than any registry store; it is kept as it is, and " + nothing},
  };
  const std::vector<std::string> sound = env_;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.store);
    env_ = sound;
    env_.push_back("OSTREVAN_REGISTRY_FILE=" + row.store);
    int status = -1;
    EXPECT_EQ(Run({}, &status), row.said.empty() ? "" : "registry store '" + row.store + "': " + row.said + "\n");
    EXPECT_EQ(status, row.status);
  }
  kill(pid, SIGTERM);
  int status = -1;
  testsupport::WaitFor(pid, 10, &status);
  EXPECT_TRUE(launchertest::ReadRecords(Path("record.txt")).empty());
}

// Whether the process has the file open.
bool HasOpen(pid_t pid, const std::string& path) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code linkError;
    if (std::filesystem::read_symlink(entry.path(), linkError) == path && !linkError) return true;
  }
  return false;
}

// Another process holds the registry store's lock: the launcher waits for
// it, but a request to end (SIGTERM, SIGINT, SIGHUP) ends the wait and the
// launcher within 2 s, with what the signal's own end would report (128 +
// the signal) and the reason in one line; nothing is started.
TEST_F(TesselbyProgramTest, EndedWhileTheRegistryIsLockedEndsAtOnceAndSaysSo) {
  SetRegistry("DisableSplash", "1");  // would start at once
  const std::string lock = Path("registry.lock");
  const int held = open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    const std::string errors = Path("stderr-" + std::to_string(signal));
    const pid_t pid =
        testsupport::Spawn({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", disc_ + "/Tesselby.exe", errors}, env_);
    ASSERT_GT(pid, 0);
    testsupport::KillOnExit guard(pid);
    bool waiting = false;
    for (int i = 0; i < 1000 && !waiting; ++i) {
      waiting = HasOpen(pid, lock);
      if (!waiting) usleep(20000);
    }
    ASSERT_TRUE(waiting) << "the launcher did not come to the lock";
    ASSERT_EQ(kill(pid, signal), 0);
    int status = -1;
    ASSERT_TRUE(testsupport::WaitFor(pid, 2, &status)) << "still running 2 s after the signal";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << status;
    EXPECT_EQ(testsupport::ReadBytes(errors),
              "registry store '" + Path("registry") +
                  "': the program was ended while it waited for the store's lock; no setting was read or written\n");
  }
  close(held);
  EXPECT_TRUE(launchertest::ReadRecords(Path("record.txt")).empty());
}

}  // namespace
