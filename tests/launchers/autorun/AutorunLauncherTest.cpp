// The autorun menu's start-up without windows: settings read from a disc
// folder, each failed check and its message, the installed program found
// through the registry, the splash switch and QuickTime's settings.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdint>
#include <thread>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launchers/autorun/AutorunLauncher.h"
#include "launchers/common/Registry.h"
#include "platform/CommandLine.h"
#include "platform/FileReplacement.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/WindowsFolder.h"
#include "support/FifoGuard.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

using platform::RegistryRoot;

// Registry key that the default autorun.ini names in RegKey; SetRegistry and the direct store
// queries use it, so it must match the RegKey text written in SetUp.
constexpr const char* kKey = "Software\\Pellam\\Ostrevan";

// Fixture giving each test its own temporary folder, with the registry file and the Windows folder
// placed inside it, and the launcher's messages and window queries recorded rather than shown.
class AutorunLauncherTest : public testsupport::TempDirTest {
 protected:
  // Members start in declaration order, so both environment variables point into the temp folder
  // before any test body runs: the registry file at Path("registry") and the Windows folder at
  // Path("windows").
  AutorunLauncherTest()
      : TempDirTest("autorun"),
        registry_(platform::kRegistryFileVariable, Path("registry")),
        windows_(platform::kWindowsFolderVariable, Path("windows")) {}

  // Builds a disc that passes every StartUp check. Tests that call SetUp again mid-test rely on it
  // rewriting autorun.ini and re-creating files a previous case removed; create_directories
  // accepts folders that already exist.
  void SetUp() override {
    TempDirTest::SetUp();
    std::filesystem::create_directories(Path("disc/Bilder"));
    std::filesystem::create_directories(Path("windows"));
    std::filesystem::create_directories(Path("installed"));
    // RegEntry carries a trailing "; ..." remark that the reader cuts off, leaving "Path".
    // RunParam is empty, so the registry's Params value can supply it.
    WriteIni(
        "[Config]\nRegKey=Software\\Pellam\\Ostrevan\nRegEntry=Path ; where the title lies\nRegParam=Params\n"
        "Run=haus.exe\nRunParam=\nTitle=Ostrevan Haus\n"
        "[Files]\nSetup=PellamSetup.exe\nCover=Bilder\\cover\nCatalog=katalog.pdf\nReadme=liesmich.txt\n"
        "[Setup]\nQTOptimize=Hardware\n"
        "[Upgrade]\nEnable=1\nScreen=Bilder\\upgrade.bmp\nURL=http://shop.example\nForm=bestell.pdf\n");
    // Cover=Bilder\cover is checked as three bitmaps with the suffixes _n, _h and _c. Each file
    // holds one byte, since these tests only need the files to exist.
    for (const char* f : {"PellamSetup.exe", "Bilder/cover_n.bmp", "Bilder/cover_h.bmp", "Bilder/cover_c.bmp",
                          "katalog.pdf", "liesmich.txt"}) {
      testsupport::WriteBytes(Path(std::string("disc/") + f), "x");
    }
  }

  void WriteIni(const std::string& text) { testsupport::WriteBytes(Path("disc/autorun.ini"), text); }
  // Expected values are built through this conversion so they compare equal to the paths the
  // launcher derives itself.
  std::string Win(const std::string& hostPath) const { return platform::WindowsFormPath(hostPath); }

  // The first argument is the Windows-form path of an executable in the disc folder, and
  // LauncherDir is derived from it. The hooks record every message in errors_ and every window
  // query in asked_. windowExists answers with the given flag, which lets a test pretend the title
  // is already running.
  CAutorunLauncher Make(std::vector<std::string> extraArgs = {}, bool windowExists = false) {
    std::vector<std::string> args = {Win(Path("disc/tesselby.exe"))};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    CAutorunLauncher::Hooks hooks;
    hooks.showError = [this](const std::string& text) { errors_.push_back(text); };
    hooks.windowExists = [this, windowExists](const std::string& title) {
      asked_ = title;
      return windowExists;
    };
    return CAutorunLauncher(args, Win(Path("windows")), hooks);
  }

  void SetRegistry(const std::string& name, const std::string& value) {
    ASSERT_TRUE(platform::RegistrySetString(RegistryRoot::kLocalMachine, kKey, name, value));
  }

  testsupport::ScopedEnv registry_;
  testsupport::ScopedEnv windows_;
  // Messages in the order they were given; cases clear it before each run so that a count of 1
  // means exactly one message.
  std::vector<std::string> errors_;
  std::string asked_;
};

// Shows the reader's cutting rules. A semicolon after text cuts the value, together with the
// spaces before it, but a value that starts with one is kept whole. A tab also cuts. Surrounding
// spaces are trimmed. A missing key gives an empty value.
TEST_F(AutorunLauncherTest, SettingsCutAtCommentsAndTabsAndPathsJoinTheFolder) {
  WriteIni(
      "[Config]\nRegKey=Software\\Pellam\\Ostrevan\nRegEntry=Path ; comment\nRegParam=;starts with a semicolon\n"
      "Run=haus.exe\tafter a tab\nTitle=  Ostrevan Haus  \n[Files]\nSetup=\nCover=Bilder\\cover\n");
  CAutorunLauncher launcher = Make();
  ASSERT_TRUE(launcher.ReadConfig());
  const AutorunSettings& s = launcher.Settings();
  // Every path value is joined onto the disc folder in Windows form plus a backslash.
  const std::string dir = Win(Path("disc")) + "\\";
  EXPECT_EQ(launcher.LauncherDir(), dir);
  EXPECT_EQ(s.RegEntry, "Path");
  EXPECT_EQ(s.RegParam, ";starts with a semicolon");
  EXPECT_EQ(s.Run, "haus.exe");
  EXPECT_EQ(s.Title, "Ostrevan Haus");
  EXPECT_EQ(s.Cover, dir + "Bilder\\cover");
  EXPECT_EQ(s.Setup, dir);  // an empty path value is the folder itself
  // Catalog is absent from this ini altogether, and it also comes out as the bare folder.
  EXPECT_EQ(s.Catalog, dir);
  EXPECT_TRUE(s.QTOptimize.empty());
}

// However long: a path cut short would name another file (4215 characters:
// a folder path that a cut at 4095 would make "not found").
TEST_F(AutorunLauncherTest, LongValuesAreReadWhole) {
  // 4211 'a's plus the 4 characters of ".pdf" give the 4215 named above; 100000 lies far beyond
  // any fixed buffer size.
  for (size_t length : {size_t{200}, size_t{4211}, size_t{100000}}) {
    SCOPED_TRACE(length);
    const std::string longName = std::string(length, 'a') + ".pdf";
    WriteIni("[Files]\nCatalog=" + longName + "\n");
    CAutorunLauncher launcher = Make();
    ASSERT_TRUE(launcher.ReadConfig());
    EXPECT_EQ(launcher.Settings().Catalog, launcher.LauncherDir() + longName);
  }
}

// An autorun.ini that is no file to read (a named pipe, a device: never
// waited for), one larger than any settings file and an endless one are
// refused with a message after a bounded read; an empty one names no setup
// program, which is said as such (not as the disc folder not found). A guard
// lets an open waiting on the pipe go after 6 s, so a wait fails here by its
// time instead of hanging.
TEST_F(AutorunLauncherTest, SettingsThatCannotServeAreRefusedWithTheirMessage) {
  const std::string ini = Win(Path("disc")) + "\\autorun.ini";
  struct Case {
    const char* name;
    std::string message;
  };
  // The pipe and the device share one message, the oversized file has its own, and the empty file
  // and the file with an empty Setup value share the "no setup program" message.
  const std::vector<Case> cases = {
      {"a named pipe", ini + " ist keine lesbare Einstellungsdatei und wird nicht gelesen!?"},
      {"a link to /dev/zero", ini + " ist keine lesbare Einstellungsdatei und wird nicht gelesen!?"},
      {"200 MB", ini + " ist zu gro\xDF f\xFCr eine Einstellungsdatei und wird nicht gelesen!?"},
      {"empty", "In " + ini + " ist kein Installationsprogramm angegeben !?"},
      {"no setup entry", "In " + ini + " ist kein Installationsprogramm angegeben !?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed first so that mkfifo, symlink and WriteIni start from no file at all.
    std::filesystem::remove(Path("disc/autorun.ini"));
    // Declared inside the loop, so each guard is destroyed at the end of its own case.
    std::unique_ptr<testsupport::FifoGuard> guard;
    const std::string name = c.name;
    if (name == "a named pipe") {
      guard = std::make_unique<testsupport::FifoGuard>(Path("disc/autorun.ini"));
      ASSERT_TRUE(guard->Made());
    } else if (name == "a link to /dev/zero") {
      ASSERT_EQ(symlink("/dev/zero", Path("disc/autorun.ini").c_str()), 0);
    } else if (name == "200 MB") {
      WriteIni("[Config]\nTitle=Ostrevan Haus\n");
      // The file starts with a valid section, so only its size (200 << 20 = 209715200 bytes) can
      // be the reason for the refusal.
      std::filesystem::resize_file(Path("disc/autorun.ini"), std::uintmax_t{200} << 20);
    } else if (name == "empty") {
      WriteIni("");
    } else {
      // An empty Setup= would otherwise become the disc folder itself, as in the first test; here
      // it must count as naming no program.
      WriteIni("[Config]\nTitle=Ostrevan Haus\n[Files]\nSetup=\nCatalog=katalog.pdf\n");
    }
    errors_.clear();
    CAutorunLauncher launcher = Make();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(launcher.StartUp(), AutorunStart::kFailed);
    // The 4 s bound is below the guard's 6 s, so a read that blocks fails this check instead of
    // being rescued by the guard.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], c.message);
  }
  // Asked to start the setup all the same, it says the same.
  WriteIni("[Config]\nTitle=Ostrevan Haus\n");
  errors_.clear();
  CAutorunLauncher launcher = Make();
  // ReadConfig alone accepts settings without a setup program; only StartSetup refuses them.
  ASSERT_TRUE(launcher.ReadConfig());
  EXPECT_FALSE(launcher.StartSetup());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "In " + ini + " ist kein Installationsprogramm angegeben !?");
}

// Each case removes one file from the otherwise complete disc, and only that file's check may
// speak.
TEST_F(AutorunLauncherTest, EachFailedCheckGivesItsMessage) {
  const std::string dir = Win(Path("disc")) + "\\";
  struct Case {
    const char* remove;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"autorun.ini", dir + "autorun.ini konnte nicht gefunden werden!?"},
      {"PellamSetup.exe", "Installationsprogramm " + dir + "PellamSetup.exe konnte nicht gefunden werden !?"},
      {"Bilder/cover_h.bmp", "Eines der Bilder\n\n" + dir + "Bilder\\cover_n.bmp\n" + dir +
                                 "Bilder\\cover_h.bmp\n\nund/oder\n\n" + dir +
                                 "Bilder\\cover_c.bmp\n\nkonnte nicht gefunden werden !?"},
      {"katalog.pdf", "Der Katalog " + dir + "katalog.pdf konnte nicht gefunden werden !?"},
      {"liesmich.txt", "Die Textdatei " + dir + "liesmich.txt konnte nicht gefunden werden !?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remove);
    // Restores the file the previous case removed and rewrites autorun.ini.
    SetUp();
    errors_.clear();
    std::filesystem::remove(Path(std::string("disc/") + c.remove));
    CAutorunLauncher launcher = Make();
    EXPECT_EQ(launcher.StartUp(), AutorunStart::kFailed);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], c.message);
  }
}

TEST_F(AutorunLauncherTest, MissingSetupIsNoFailureOnceInstalled) {
  testsupport::WriteBytes(Path("installed/haus.exe"), "x");
  // The value names the program itself; with RegEntry=Path in the ini this makes the title count
  // as installed, so the missing setup program is not checked as a failure.
  SetRegistry("Path", Win(Path("installed/haus.exe")));
  std::filesystem::remove(Path("disc/PellamSetup.exe"));
  CAutorunLauncher launcher = Make();
  EXPECT_EQ(launcher.StartUp(), AutorunStart::kShowMenu);
  EXPECT_TRUE(launcher.Installed());
  EXPECT_TRUE(errors_.empty());
}

TEST_F(AutorunLauncherTest, RunningTitleEndsSilently) {
  // kAlreadyRunning with no message shows that the running-window check comes before the file
  // checks.
  std::filesystem::remove(Path("disc/katalog.pdf"));  // would fail later
  CAutorunLauncher launcher = Make({}, true);
  EXPECT_EQ(launcher.StartUp(), AutorunStart::kAlreadyRunning);
  // The window is looked up by the settings' Title.
  EXPECT_EQ(asked_, "Ostrevan Haus");
  EXPECT_TRUE(errors_.empty());
}

// Trace of the quoted-folder case: spaces and quotes are stripped, then "\haus.exe" is appended. A
// trailing backslash is not doubled. A value naming another .exe is still treated as a folder, so
// the built path does not exist. An empty value leaves just Run.
TEST_F(AutorunLauncherTest, InstalledProgramFromTheRegistry) {
  testsupport::WriteBytes(Path("installed/haus.exe"), "x");
  const std::string folder = Win(Path("installed"));
  struct Case {
    std::string value;
    bool installed;
    std::string programPath;
  };
  const std::vector<Case> cases = {
      {Win(Path("installed/haus.exe")), true, folder + "\\haus.exe"},
      {"  \"" + folder + "\"  ", true, folder + "\\haus.exe"},  // quoted folder: the program is appended
      {"\"" + folder + "\\\"", true, folder + "\\haus.exe"},
      {"\"" + folder + "\\other.exe\"", false, folder + "\\other.exe\\haus.exe"},
      {"", false, "haus.exe"},
      {std::string(5000, 'x'), false, std::string(5000, 'x') + "\\haus.exe"},  // over-long: not installed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.substr(0, 80));
    SetRegistry("Path", c.value);
    CAutorunLauncher launcher = Make();
    ASSERT_TRUE(launcher.ReadConfig());
    std::string path;
    EXPECT_EQ(launcher.IsProgramInstalled(path), c.installed);
    EXPECT_EQ(path, c.programPath);
  }
}

TEST_F(AutorunLauncherTest, MissingKeyOrEntryIsNotInstalled) {
  // Without RegKey there is no key to look in.
  WriteIni("[Config]\nRegEntry=Path\nRun=haus.exe\n");
  CAutorunLauncher launcher = Make();
  ASSERT_TRUE(launcher.ReadConfig());
  std::string path;
  EXPECT_FALSE(launcher.IsProgramInstalled(path));
  // Rewrites the full settings, RegKey included, before the second lookup.
  SetUp();
  CAutorunLauncher other = Make();
  ASSERT_TRUE(other.ReadConfig());
  EXPECT_FALSE(other.IsProgramInstalled(path));  // the key exists, the value does not
}

TEST_F(AutorunLauncherTest, ParameterOfTheSettingsWinsOverTheRegistry) {
  testsupport::WriteBytes(Path("installed/haus.exe"), "x");
  SetRegistry("Path", Win(Path("installed")));
  // Written as "PARAMS" while the settings say "Params": the first block finding "/registry" shows
  // that the name is matched regardless of case.
  SetRegistry("PARAMS", "/registry");
  {
    CAutorunLauncher launcher = Make();
    ASSERT_TRUE(launcher.ReadConfig());
    std::string path;
    ASSERT_TRUE(launcher.IsProgramInstalled(path));
    EXPECT_EQ(launcher.Settings().RunParam, "/registry");
  }
  // The same title with RunParam set; the registry value no longer replaces it.
  WriteIni(
      "[Config]\nRegKey=Software\\Pellam\\Ostrevan\nRegEntry=Path\nRegParam=Params\nRun=haus.exe\n"
      "RunParam=/ini\n");
  CAutorunLauncher launcher = Make();
  ASSERT_TRUE(launcher.ReadConfig());
  std::string path;
  ASSERT_TRUE(launcher.IsProgramInstalled(path));
  EXPECT_EQ(launcher.Settings().RunParam, "/ini");
}

TEST_F(AutorunLauncherTest, SplashSwitchSkipsTheMenuUnlessForced) {
  struct Case {
    std::string stored;
    std::vector<std::string> args;
    AutorunStart expected;
  };
  // Only "1" disables the menu. "/force" in any letter case brings it back, and any other argument
  // is ignored.
  const std::vector<Case> cases = {
      {"1", {}, AutorunStart::kStartNow},
      {"1", {"/force"}, AutorunStart::kShowMenu},
      {"1", {"/FoRcE"}, AutorunStart::kShowMenu},
      {"1", {"/other"}, AutorunStart::kStartNow},
      {"0", {}, AutorunStart::kShowMenu},
      {"yes", {}, AutorunStart::kShowMenu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + (c.args.empty() ? "" : " " + c.args[0]));
    SetRegistry("DisableSplash", c.stored);
    CAutorunLauncher launcher = Make(c.args);
    EXPECT_EQ(launcher.StartUp(), c.expected);
  }
}

TEST_F(AutorunLauncherTest, SplashSwitchIsStored) {
  CAutorunLauncher launcher = Make();
  ASSERT_TRUE(launcher.ReadConfig());
  EXPECT_FALSE(launcher.DisableSplash());
  // Stored as the string "1" or "0", which a fresh launcher reads back through ReadConfig.
  launcher.SaveDisableSplash(true);
  std::string value;
  ASSERT_TRUE(platform::RegistryQueryString(RegistryRoot::kLocalMachine, kKey, "DisableSplash", &value));
  EXPECT_EQ(value, "1");
  CAutorunLauncher next = Make();
  ASSERT_TRUE(next.ReadConfig());
  EXPECT_TRUE(next.DisableSplash());
  next.SaveDisableSplash(false);
  ASSERT_TRUE(platform::RegistryQueryString(RegistryRoot::kLocalMachine, kKey, "DisableSplash", &value));
  EXPECT_EQ(value, "0");
}

// The menu's "do not show again" that cannot be stored (here the file size
// limit stops every write, as a full disc would; it holds for the superuser
// too) is said in one line, the store keeps the choice it had, and the
// launcher's end tells it (RegistryStoreRefused). Run in a child, whose
// limit and refusal stay its own.
TEST_F(AutorunLauncherTest, ASplashSwitchThatCannotBeStoredIsSaid) {
  // Gives the store a value first, and keeps its bytes to compare after the child has tried to
  // write.
  SetRegistry("DisableSplash", "0");
  const std::string store = testsupport::ReadBytes(Path("registry"));
  int said[2];
  ASSERT_EQ(pipe(said), 0);  // no file: the limit holds for files only
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Ignoring SIGXFSZ makes an over-limit write fail with EFBIG ("File too large") instead of
    // killing the child.
    signal(SIGXFSZ, SIG_IGN);
    // Redirects the child's standard error into the pipe. Exit codes 3, 4 and 1 tell the setup
    // failures apart from success (0).
    if (dup2(said[1], 2) < 0) _exit(3);
    struct rlimit limit {};
    // A zeroed rlimit sets both the soft and hard file size limits to 0, so any write that grows a
    // file fails.
    setrlimit(RLIMIT_FSIZE, &limit);
    CAutorunLauncher launcher = Make();
    if (!launcher.ReadConfig()) _exit(4);
    launcher.SaveDisableSplash(true);
    // _exit skips the child's atexit handlers and gtest teardown, so only the parent reports
    // results.
    _exit(platform::RegistryStoreRefused() ? 0 : 1);
  }
  // Closing the parent's write end lets the read loop see end-of-file once the child has exited.
  close(said[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(said[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(said[0]);
  EXPECT_EQ(text, "registry store '" + Path("registry") +
                                              "': the change cannot be written (File too large); the store is kept "
                                              "as it was, and the setting is not kept\n");
  // The store must be byte-for-byte what it was before the refused write.
  EXPECT_EQ(testsupport::ReadBytes(Path("registry")), store);
}

// A registry file that holds no store is kept: the title counts as not
// installed (the menu offers its setup), the splash switch is not stored,
// and stderr says why once.
TEST_F(AutorunLauncherTest, ARegistryFileThatHoldsNoStoreIsKept) {
  const std::string notes = "Notizen zum Haus\n";
  // Plain text in the registry file's place.
  testsupport::WriteBytes(Path("registry"), notes);
  testing::internal::CaptureStderr();
  CAutorunLauncher launcher = Make();
  EXPECT_EQ(launcher.StartUp(), AutorunStart::kShowMenu);
  EXPECT_FALSE(launcher.Installed());
  launcher.SaveDisableSplash(true);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testsupport::ReadBytes(Path("registry")), notes);
  // The refusal goes only to standard error, not through the showError hook.
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(said, "registry store '" + Path("registry") +
                      "': the file holds no registry store; it is kept as it is, and no setting is read from it or "
                      "written to it\n");
}

// The setting is added to what qtw.ini holds, in a run of the launcher as
// in any other; a qtw.ini that is the disc's autorun.ini (a link, a hard
// link), a file the launcher reads, is never written into: said, and the
// start fails.
TEST_F(AutorunLauncherTest, QuickTimeSettingGoesToTheWindowsFolder) {
  {
    const platform::RunFiles run;
    testsupport::WriteBytes(Path("windows/qtw.ini"), "[Other]\nKeep=1\n");
    CAutorunLauncher launcher = Make();
    EXPECT_EQ(launcher.StartUp(), AutorunStart::kShowMenu);
  }
  // The Hardware value from [Setup] QTOptimize lands in Video/Optimize, and the existing [Other]
  // section survives.
  EXPECT_EQ(platform::GetPrivateProfileString("Video", "Optimize", "", 100, Path("windows/qtw.ini")), "Hardware");
  EXPECT_EQ(platform::GetPrivateProfileString("Other", "Keep", "", 100, Path("windows/qtw.ini")), "1");
  const std::string ini = testsupport::ReadBytes(Path("disc/autorun.ini"));
  for (const bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "a hard link" : "a link");
    const platform::RunFiles run;
    std::filesystem::remove(Path("windows/qtw.ini"));
    if (hard) {
      // Both kinds of link make qtw.ini reach the same file as autorun.ini.
      std::filesystem::create_hard_link(Path("disc/autorun.ini"), Path("windows/qtw.ini"));
    } else {
      std::filesystem::create_symlink(Path("disc/autorun.ini"), Path("windows/qtw.ini"));
    }
    errors_.clear();
    CAutorunLauncher linked = Make();
    EXPECT_EQ(linked.StartUp(), AutorunStart::kFailed);
    EXPECT_EQ(testsupport::ReadBytes(Path("disc/autorun.ini")), ini);
    ASSERT_EQ(errors_.size(), 1u);
    // Matched as a substring because the full message also carries a path.
    EXPECT_NE(errors_[0].find("qtw.ini ist eine Datei, die dieses Programm liest"), std::string::npos) << errors_[0];
  }
}

TEST_F(AutorunLauncherTest, NoQuickTimeSettingWritesNothing) {
  // No [Setup] section, so no qtw.ini is created at all.
  WriteIni(
      "[Config]\nRegKey=Software\\Pellam\\Ostrevan\n[Files]\nSetup=PellamSetup.exe\nCover=Bilder\\cover\n"
      "Catalog=katalog.pdf\nReadme=liesmich.txt\n");
  CAutorunLauncher launcher = Make();
  EXPECT_EQ(launcher.StartUp(), AutorunStart::kShowMenu);
  EXPECT_FALSE(std::filesystem::exists(Path("windows/qtw.ini")));
}

TEST_F(AutorunLauncherTest, MissingSetupAtStartIsSaid) {
  CAutorunLauncher launcher = Make();
  ASSERT_EQ(launcher.StartUp(), AutorunStart::kShowMenu);
  // The setup program is removed after a successful StartUp, so StartSetup checks the file again.
  // Its message differs from StartUp's and names the full Setup path.
  std::filesystem::remove(Path("disc/PellamSetup.exe"));
  EXPECT_FALSE(launcher.StartSetup());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], "Das Installationsprogramm " + launcher.Settings().Setup + " konnte nicht gefunden werden?");
}

}  // namespace
