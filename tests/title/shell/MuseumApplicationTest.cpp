// The title's application object and its program ostrevan-haus: the start's
// failures with their messages (on stderr in UTF-8 where no display can show
// a box), the main window's place, the command line, and under Xvfb the
// start on a small disc up to its first frame and the tour in the main
// panel turning under a drag and walking through a door.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ShellTestSupport.h"
#include "engine/windows/VApplication.h"
#include "support/ArchiveTool.h"
#include "support/BuildPaths.h"
#include "support/FifoGuard.h"
#include "support/RequireTool.h"
#include "support/RunningTitle.h"
#include "support/PpmFile.h"
#include "support/Subprocess.h"
#include "support/XvfbSession.h"
#include "title/shell/HistoryLog.h"
#include "title/run/TitleRun.h"
#include "title/shell/MuseumApplication.h"

namespace {

std::string ProgramPath() { return testsupport::TitleProgramPath(); }

// The program's output (stdout and stderr) and exit code, run in `folder`
// with SDL's dummy drivers (no display: boxes go to stderr).
std::string RunProgram(const std::string& folder, const std::string& env, const std::string& args, int& code) {
  const std::string out = testsupport::Capture(
      "cd '" + folder + "' && env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 " + env +
      " timeout 60 '" + ProgramPath() + "' " + args + " 2>&1; echo \"exit=$?\"");
  const size_t at = out.rfind("exit=");
  code = at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 5);
  return out.substr(0, at == std::string::npos ? out.size() : at);
}

// The programs started here keep their single-instance lock in a runtime
// folder of the test's own, so parallel tests never meet a running title.
class MuseumApplicationTest : public shelltest::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) previousRuntime_ = runtime;
    std::filesystem::create_directories(Path("runtime"));
    setenv("XDG_RUNTIME_DIR", Path("runtime").c_str(), 1);
  }
  // A start of the title in the test's folder (the small disc as its
  // CD-ROM) and what it must give: its status, a text among what it said,
  // and a file it must not have made ("" for none).
  struct ExpectedRun {
    std::string env;
    std::string args;
    int code;
    const char* said;
    const char* notMade;
  };
  void ExpectRuns(const std::vector<ExpectedRun>& runs) {
    for (const ExpectedRun& row : runs) {
      SCOPED_TRACE(row.env + " " + row.args);
      int code = -1;
      const std::string out = RunProgram(Path(""), "OSTREVAN_CD=CD " + row.env, row.args, code);
      EXPECT_EQ(code, row.code) << out;
      EXPECT_NE(out.find(row.said), std::string::npos) << out;
      if (*row.notMade != '\0') {
        EXPECT_FALSE(testsupport::FileExists(Path(row.notMade))) << row.notMade;
      }
    }
  }
  // The GUI archive made again by the tool (it has the picture and font
  // conversions) with `lines` and the twelve picture fonts the title does
  // not start without (glyphs 500-511, metrics 520-531, all of one face).
  void BuildGuiWithFonts(const std::string& lines, const std::string& archive = "Media/QV_GUI.msf") {
    std::string fonts;
    for (int i = 0; i < 12; ++i) {
      for (int id : {500 + i, 520 + i}) fonts += std::to_string(id) + " -11 \"DejaVu Sans\" 10 0\n";
    }
    WriteFile("gui.txt", "50 -20 \"gui\"\n" + lines + fonts);
    ASSERT_EQ(testsupport::BuildArchiveWithTool(Path("gui.txt"), Path(archive), {"ASAN_OPTIONS=detect_leaks=0"}), "");
  }
  // The strip: 684 x 60, red on its left half, blue on its right, in the GUI
  // archive as picture 200, with the fonts. It has a folder of its own: the
  // archive of the same script and sources, made once in the program, is
  // then copied to the tests that follow (whatever else their folders hold).
  void AddStrip(const std::string& convert) {
    std::filesystem::create_directories(Path("strip"));
    ASSERT_EQ(std::system(("'" + convert + "' -size 342x60 xc:'rgb(200,40,40)' -size 342x60 xc:'rgb(40,40,200)' " +
                           "+append BMP3:'" + Path("strip/strip.bmp") + "'").c_str()),
              0);
    BuildGuiWithFonts("200 10 \"" + Path("strip/strip.bmp") + "\" 2 0 0\n");
  }

  void TearDown() override {
    if (previousRuntime_) {
      setenv("XDG_RUNTIME_DIR", previousRuntime_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    ShellFixture::TearDown();
  }

 private:
  std::optional<std::string> previousRuntime_;
};

TEST_F(MuseumApplicationTest, MainWindowIsCentredInTheScreen) {
  const struct {
    VRect screen;
    VRect window;
  } cases[] = {
      {VRect(0, 0, 640, 480), VRect(0, 0, 640, 480)},
      {VRect(0, 0, 1024, 768), VRect(192, 144, 832, 624)},
      {VRect(0, 0, 641, 481), VRect(0, 0, 640, 480)},      // half a pixel rounds down
      {VRect(0, 0, 600, 400), VRect(-20, -40, 620, 440)},  // smaller screen
      {VRect(0, 0, 639, 479), VRect(-1, -1, 639, 479)},    // -1/2 rounds down too
      {VRect(100, 50, 1380, 1010), VRect(420, 290, 1060, 770)},
  };
  for (const auto& c : cases) {
    const VRect got = MuseumApplication::CenteredWindowRect(c.screen);
    EXPECT_EQ(got.left, c.window.left) << c.screen.right;
    EXPECT_EQ(got.top, c.window.top) << c.screen.bottom;
    EXPECT_EQ(got.right, c.window.right);
    EXPECT_EQ(got.bottom, c.window.bottom);
  }
}

// Each failure of the start shows its message (German, UTF-8 on stderr) and
// ends the program with 1, quickly; the complete disc starts.
TEST_F(MuseumApplicationTest, ProgramStartFailures) {
  BuildDisc();
  // A program archive without the picture fonts, beside the same CD-ROM.
  std::filesystem::create_directories(Path("no-fonts/Media"));
  std::filesystem::copy_file(Path("Media/QV_GUI.msf"), Path("no-fonts/Media/QV_GUI.msf"));
  BuildGuiWithFonts("");
  const struct {
    const char* name;
    std::string folder;
    std::string env;
    bool starts;
    std::string said;
  } cases[] = {
      {"DirectX missing", Path(""), "OSTREVAN_NO_DIRECTX=1", false,
       "DirectX wurde nicht (korrekt) installiert. Bitte starten Sie das Setup-Programm erneut."},
      {"no archives here", Path("CD"), "", false,
       "Die Dateien f\xC3\xBCr 'Das Ostrevan Haus' konnten nicht gefunden werden. Installieren Sie das Programm neu."},
      {"no CD-ROM", Path(""), "OSTREVAN_CD=" + Path("nowhere"), false,
       "Die CD-ROM 'Das Ostrevan Haus' konnte nicht gefunden werden. Legen Sie die CD-ROM in das Laufwerk ein und "
       "starten Sie neu."},
      {"no picture fonts", Path("no-fonts"), "OSTREVAN_CD=" + Path("CD"), false,
       "Die Dateien f\xC3\xBCr 'Das Ostrevan Haus' sind besch\xC3\xA4"
       "digt oder nicht lesbar. Installieren Sie das Programm neu.\n\nMedia/QV_GUI.msf: picture fonts missing or "
       "damaged: media 500 and 520, 501 and 521,"},
      {"complete disc", Path(""), "OSTREVAN_CD=CD", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int code = -1;
    const std::string out = RunProgram(c.folder, c.env, c.starts ? "--quit-after 0" : "", code);
    EXPECT_EQ(code, c.starts ? 0 : 1) << out;
    if (!c.said.empty()) {
      EXPECT_NE(out.find(c.said), std::string::npos) << out;
    }
  }
}

TEST_F(MuseumApplicationTest, CommandLine) {
  int code = -1;
  std::string out = RunProgram(Path(""), "", "--help", code);
  EXPECT_EQ(code, 0);
  for (const char* said : {"--log", "--quit-after", "OSTREVAN_CD", "OSTREVAN_WINDOWED", "OSTREVAN_NO_DIRECTX"}) {
    EXPECT_NE(out.find(said), std::string::npos) << said;
  }
  out = RunProgram(Path(""), "", "--bogus", code);
  EXPECT_EQ(code, 2);
  EXPECT_NE(out.find("unknown option '--bogus'"), std::string::npos) << out;
  out = RunProgram(Path(""), "", "stray", code);
  EXPECT_EQ(code, 2);
  EXPECT_NE(out.find("unexpected argument 'stray'"), std::string::npos) << out;
  out = RunProgram(Path(""), "", "--quit-after soon", code);
  EXPECT_EQ(code, 2);
  out = RunProgram(Path(""), "", "--log", code);
  EXPECT_EQ(code, 2);
  // A log that cannot be opened, or that takes no line (a full disc), is
  // said at start, and the run fails.
  for (const std::string& log : {Path("no/such/folder/log.txt"), std::string("/dev/full")}) {
    SCOPED_TRACE(log);
    out = RunProgram(Path(""), "", "--log " + log, code);
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("cannot write the log '" + log + "'"), std::string::npos) << out;
  }
}

// The options of the demo tours and of the test runs that play a tour on
// the stepped clock are named in the help. One demo-tour option at a time,
// each with its file; a step of 1 to 1000 ms, a shot's time and file, a
// key's time and name; --paced only with a step; no option given twice but the shots and keys, and no
// two shots that write one file under any name; a tour to play that is
// there (playing never makes it). A command line refused makes nothing.
TEST_F(MuseumApplicationTest, DemoTourAndTestRunOptionsAreCheckedBeforeTheStart) {
  int code = -1;
  const std::string help = RunProgram(Path(""), "", "--help", code);
  for (const char* said : {"--record-demo FILE", "--play-demo FILE", "--demo-keys", "--fixed-step-clock MS",
                           "--paced", "--shot-at MS:FILE", "--key-at MS:KEY"}) {
    EXPECT_NE(help.find(said), std::string::npos) << said;
  }
  // The usage line names every option the text below it explains.
  const std::string usage = help.substr(0, help.find("\nOptions:"));
  for (const char* option : {"--log", "--quit-after", "--record-demo", "--play-demo", "--demo-keys",
                             "--fixed-step-clock", "--paced", "--shot-at", "--key-at", "--help"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option << "\n" << usage;
  }
  struct Case {
    std::string args;
    int code;
    const char* said;
  } cases[] = {
      {"--play-demo missing.mse", 1, "cannot read the demo tour 'missing.mse'"},
      {"--record-demo", 2, "needs a value"},
      {"--play-demo ''", 2, "needs a file"},
      {"--log ''", 2, "option '--log' needs a file"},
      {"--record-demo a.mse --play-demo b.mse", 2, "only one of"},
      {"--demo-keys --demo-keys", 2, "option '--demo-keys' given twice"},
      {"--help --help", 2, "option '--help' given twice\nusage: "},
      {"-h --log a.log -h", 2, "option '-h' given twice\nusage: "},
      {"--fixed-step-clock", 2, "option '--fixed-step-clock' needs a value"},
      {"--fixed-step-clock 0", 2, "bad duration '0' for --fixed-step-clock (milliseconds, 1 to 1000)"},
      {"--fixed-step-clock 1001", 2, "bad duration '1001' for --fixed-step-clock"},
      {"--fixed-step-clock 20ms", 2, "bad duration '20ms' for --fixed-step-clock"},
      {"--paced", 2, "option '--paced' paces the stepped clock: it needs --fixed-step-clock"},
      {"--paced --quit-after 100", 2, "it needs --fixed-step-clock"},
      {"--fixed-step-clock 20 --paced --paced", 2, "option '--paced' given twice\nusage: "},
      {"--shot-at 100", 2, "bad shot '100' for --shot-at (MS:FILE)"},
      {"--shot-at x:a.ppm", 2, "bad shot 'x:a.ppm' for --shot-at"},
      {"--shot-at -5:a.ppm", 2, "bad shot '-5:a.ppm' for --shot-at"},
      {"--shot-at 100:", 2, "option '--shot-at' needs a file after its time"},
      {"--key-at F1", 2, "bad key 'F1' for --key-at (MS:KEY)"},
      {"--key-at x:F1", 2, "bad key 'x:F1' for --key-at"},
      {"--key-at 100:", 2, "unknown key '' for --key-at"},
      {"--key-at 100:F99", 2, "unknown key 'F99' for --key-at (e.g. F1, space, alt+F4)"},
      {"--key-at 100:hyper+a", 2, "unknown key 'hyper+a' for --key-at"},
      // An option given twice, shots and keys aside; an output named twice
      // by two shots that write one file (one name, another spelling of it,
      // a link to it).
      {"--log a.log --log b.log", 2, "option '--log' given twice\nusage: "},
      {"--quit-after 1 --quit-after 2", 2, "option '--quit-after' given twice\nusage: "},
      {"--fixed-step-clock 20 --fixed-step-clock 30", 2, "option '--fixed-step-clock' given twice\nusage: "},
      {"--play-demo a.mse --play-demo a.mse", 2, "option '--play-demo' given twice\nusage: "},
      {"--shot-at 0:a.ppm --shot-at 5:a.ppm", 2, "the shots 'a.ppm' and 'a.ppm' write one file\nusage: "},
      {"--shot-at 0:a.ppm --key-at 2:F1 --shot-at 5:./a.ppm", 2, "the shots 'a.ppm' and './a.ppm' write one file"},
      {"--shot-at 0:a.ppm --shot-at 5:shot-link.ppm", 2, "the shots 'a.ppm' and 'shot-link.ppm' write one file"},
  };
  std::filesystem::create_symlink("a.ppm", Path("shot-link.ppm"));
  for (const Case& c : cases) {
    const std::string out = RunProgram(Path(""), "", c.args, code);
    EXPECT_EQ(code, c.code) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.said), std::string::npos) << c.args << "\n" << out;
  }
  EXPECT_FALSE(testsupport::FileExists(Path("missing.mse")));
  EXPECT_FALSE(testsupport::FileExists(Path("a.mse")));
  for (const char* made : {"a.log", "b.log", "a.ppm"}) EXPECT_FALSE(testsupport::FileExists(Path(made))) << made;
}

// The disk driver's file that cannot be made (a folder on the way missing,
// a folder) is refused before the title starts (here: before it finds no
// disc), on the stepped clock and on the wall clock alike.
TEST_F(MuseumApplicationTest, ASoundFileThatCannotBeMadeIsRefusedBeforeTheStart) {
  int code = -1;
  std::filesystem::create_directories(Path("a-folder"));
  for (const std::string& sound : {Path("no/such/folder/sound.raw"), Path("a-folder")}) {
    for (const char* clock : {"--fixed-step-clock 20", "--quit-after 0"}) {
      SCOPED_TRACE(sound + " " + clock);
      const std::string refused = RunProgram(Path(""), "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + sound, clock, code);
      EXPECT_EQ(code, 1) << refused;
      EXPECT_NE(refused.find("cannot write the sound '" + sound + "'"), std::string::npos) << refused;
      EXPECT_EQ(refused.find("Die Dateien"), std::string::npos) << refused;
    }
  }
}

// No output of the run is one of the files it reads or writes: refused
// before the program starts, the file untouched.
TEST_F(MuseumApplicationTest, NoOutputIsWrittenOverAFileOfTheRun) {
  int code = -1;
  // A recording is never made over the program's archive, however it is
  // named (another spelling, a link).
  std::filesystem::create_directories(Path("Media"));
  const std::string archive = std::string("\x05\x00\x00\x00\x00\x00\x00\x00", 8) + "the program archive";
  testsupport::WriteBytes(Path("Media/QV_GUI.msf"), archive);
  std::filesystem::create_symlink("Media/QV_GUI.msf", Path("gui-link.msf"));
  for (const char* name : {"Media/QV_GUI.msf", "./Media/../Media/QV_GUI.msf", "gui-link.msf"}) {
    const std::string out = RunProgram(Path(""), "", std::string("--record-demo ") + name, code);
    EXPECT_EQ(code, 1) << name << "\n" << out;
    EXPECT_NE(out.find("is the program's archive"), std::string::npos) << name << "\n" << out;
    EXPECT_EQ(testsupport::ReadBytes(Path("Media/QV_GUI.msf")), archive);
  }
  // The log named in another case of the archive's name is the archive (the
  // title opens it blind to case), answered so every time: a first run makes
  // no file of that name that a second would answer otherwise.
  for (int run = 0; run < 2; ++run) {
    const std::string out = RunProgram(Path(""), "", "--log Media/qv_gui.msf", code);
    EXPECT_EQ(code, 1) << "run " << run << "\n" << out;
    EXPECT_NE(out.find("the log 'Media/qv_gui.msf' is the program's archive"), std::string::npos) << out;
    EXPECT_FALSE(testsupport::FileExists(Path("Media/qv_gui.msf")));
  }
  // The file of SDL's disk sound driver, put in place at the run's end on
  // the stepped clock and written by SDL from the sound's open on without
  // it, is never a file the run reads or writes (a tour the played one goes
  // on to among them), nor one of its screenshots. The driver is the one SDL starts: its name in any case, the
  // first of a list that starts.
  const std::string tour = std::string(4, '\xFF');
  testsupport::WriteBytes(Path("played.mse"), tour);
  testsupport::WriteBytes(Path("DemoTour2.mse"), tour);
  testsupport::WriteBytes(Path("DemoTour3.mse"), tour);
  testsupport::WriteBytes(Path("kept.log"), "kept\n");
  testsupport::WriteBytes(Path("kept.ppm"), "kept\n");
  testsupport::WriteBytes(Path("history.log"), "kept\n");
  const struct {
    const char* driver;
    const char* file;
    std::string args;
    const char* said;
  } sounds[] = {
      {"disk", "Media/QV_GUI.msf", "--fixed-step-clock 20", "is the program's archive"},
      {"DISK", "Media/QV_GUI.msf", "--quit-after 0", "is the program's archive"},
      {"Disk", "played.mse", "--fixed-step-clock 20 --play-demo played.mse", "is the demo tour this run plays"},
      {"disk,dummy", "kept.log", "--log kept.log", "is the log"},
      {"nosuchdriver,disk", "history.log", "", "is the visit history"},
      {"disk", "kept.ppm", "--fixed-step-clock 20 --shot-at 0:kept.ppm", "is a screenshot"},
      {"disk", "kept.ppm", "--shot-at 0:kept.ppm", "is a screenshot"},
      {"disk", "DemoTour3.mse", "--fixed-step-clock 20 --play-demo DemoTour2.mse", "is a demo tour this run goes on to"},
  };
  for (const auto& row : sounds) {
    SCOPED_TRACE(std::string(row.driver) + " " + row.file + " " + row.args);
    const std::string before = testsupport::ReadBytes(Path(row.file));
    const std::string out = RunProgram(
        Path(""), std::string("SDL_AUDIODRIVER=") + row.driver + " SDL_DISKAUDIOFILE=" + row.file, row.args, code);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find(std::string("the sound '") + row.file + "' " + row.said), std::string::npos) << out;
    EXPECT_EQ(testsupport::ReadBytes(Path(row.file)), before);
  }
}

// A run that ends before a shot or a key it was asked for says which and
// fails, and so does one that ends before the tour it plays ends (a tour
// that ends within the run still makes 0) and one whose disk driver's file
// or shot takes nothing (a full disc), on the wall clock too.
TEST_F(MuseumApplicationTest, ARunThatEndsBeforeWhatItWasAskedForFails) {
  BuildDisc();
  BuildGuiWithFonts("");
  if (HasFatalFailure()) return;
  titlerun::DemoTourFile longTour;
  for (const uint32_t ms : {0u, 100u, 5000u}) longTour.Move(ms, 100, 100);
  testsupport::WriteBytes(Path("long.mse"), longTour.Bytes());
  titlerun::DemoTourFile shortTour;
  for (const uint32_t ms : {0u, 100u}) shortTour.Move(ms, 100, 100);
  testsupport::WriteBytes(Path("short.mse"), shortTour.Bytes());
  const std::vector<ExpectedRun> runs = {
      {"", "--fixed-step-clock 20 --quit-after 200 --shot-at 5000:late.ppm", 1,
       "the shot 'late.ppm' at 5000 ms was not taken: the run ended at ", "late.ppm"},
      {"", "--fixed-step-clock 20 --quit-after 200 --key-at 5000:space", 1,
       "the key 'space' at 5000 ms was not typed: the run ended at ", ""},
      {"SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/full", "--quit-after 1000", 1,
       "the sound '/dev/full' could not be written whole: No space left on device\n", ""},
      {"", "--fixed-step-clock 20 --quit-after 200 --shot-at 0:/dev/full", 1,
       "cannot write the screenshot '/dev/full': No space left on device\n", ""},
      {"", "--fixed-step-clock 20 --quit-after 200 --play-demo long.mse", 1,
       "the demo tour 'long.mse' was not played to its end: the run ended first (2 records played)\n", ""},
      {"", "--fixed-step-clock 20 --quit-after 200 --play-demo short.mse", 0, "", ""},
  };
  ExpectRuns(runs);
}

// While another title runs, a plain start brings it to the front and ends
// with 0, said in one line; a start asked for an output or a tour says that
// another title runs, makes nothing and fails. The first title runs on. A
// title that cannot be brought to the front (here one that holds the lock
// and has shown no window yet) fails every second start, said.
TEST_F(MuseumApplicationTest, ASecondStartAskedForAnOutputOrATourFails) {
  BuildDisc();
  BuildGuiWithFonts("");
  if (HasFatalFailure()) return;
  testsupport::WriteBytes(Path("played.mse"), std::string(4, '\xFF'));
  {
    // This process holds the title's lock, with no window published.
    ASSERT_FALSE(VInstanceChecker::IsAnotherInstanceRunning(std::filesystem::path(ProgramPath()).filename().string()));
    struct Release {
      ~Release() { VInstanceChecker::ReleaseInstanceLock(); }
    } release;
    const char* kNotRaised = "another Das Ostrevan Haus runs, but it could not be brought to the front; nothing this "
                             "start was asked for was done\n";
    ExpectRuns({{"", "", 1, kNotRaised, ""}, {"", "--log unraised.log", 1, kNotRaised, "unraised.log"}});
  }
  const pid_t first = testsupport::Spawn(
      {"/bin/sh", "-c", "cd '" + Path("") + "' && exec '" + ProgramPath() + "' --log first.log 2>first.err"},
      {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0", "OSTREVAN_CD=CD"});
  ASSERT_GT(first, 0);
  testsupport::KillOnExit firstGuard(first);
  ASSERT_TRUE(testsupport::WaitForText(Path("first.log"), "first-frame-ms ", 60))
      << testsupport::ReadBytes(Path("first.log"));
  const char* kAsked = "another Das Ostrevan Haus runs (brought to the front); nothing this start was asked for was "
                       "done\n";
  const std::vector<ExpectedRun> runs = {
      {"", "", 0, "another Das Ostrevan Haus runs: brought to the front\n", ""},
      {"", "--fixed-step-clock 20 --shot-at 0:second.ppm", 1, kAsked, "second.ppm"},
      {"", "--record-demo second.mse", 1, kAsked, "second.mse"},
      {"", "--play-demo played.mse", 1, kAsked, ""},
      {"", "--log second.log", 1, kAsked, "second.log"},
      {"SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=second.raw", "--fixed-step-clock 20", 1, kAsked, "second.raw"},
      {"", "--key-at 0:space", 1, kAsked, ""},
  };
  ExpectRuns(runs);
  kill(first, SIGTERM);
  int status = 0;
  ASSERT_TRUE(testsupport::WaitFor(first, 60, &status)) << testsupport::ReadBytes(Path("first.log"));
  firstGuard.pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << testsupport::ReadBytes(Path("first.err"));
}

// The names on the command line are Linux names, taken as written: a
// recording, a tour to play and the log never reach a file whose name
// differs in case, "\" and ":" are characters of the name, and a folder of
// another case is not the folder named. The log is never a file the run
// reads or writes (refused before the start, the file untouched).
TEST_F(MuseumApplicationTest, CommandLineNamesAreTakenAsWritten) {
  BuildDisc();
  BuildGuiWithFonts("");
  if (HasFatalFailure()) return;
  std::filesystem::create_directories(Path("Sub"));
  std::filesystem::create_directories(Path("chain"));
  const std::string kept = "PRECIOUS\n";
  const std::vector<std::string> keptFiles = {"mytour.mse",    "run.log",       "tour.mse",           "Media/QV_GUI.msf",
                                              "DemoTour1.mse", "DemoTour2.mse", "chain/demotour1.mse", "DemoTour3.mse"};
  std::filesystem::create_symlink("DemoTour1.mse", Path("tour1-link.mse"));
  std::vector<std::string> before;
  for (const std::string& name : keptFiles) {
    if (name.rfind("Media/", 0) != 0) testsupport::WriteBytes(Path(name), kept);
    before.push_back(testsupport::ReadBytes(Path(name)));
  }
  const std::string marker("\xFF\xFF\xFF\xFF", 4);
  struct Case {
    const char* name;
    std::string args;
    int code;
    std::string said;
    const char* made;  // the file the run makes, "" for none
  } cases[] = {
      {"a recording named in another case", "--record-demo MYTOUR.MSE", 0, "", "MYTOUR.MSE"},
      {"a recording named with a colon", "--record-demo 'x:y.mse'", 0, "", "x:y.mse"},
      {"a recording named with a backslash", "--record-demo 'a\\b.mse'", 0, "", "a\\b.mse"},
      {"a recording into a folder of another case", "--record-demo sub/t.mse", 1,
       "the demo tour 'sub/t.mse' was not recorded: the file cannot be made: " + std::string(std::strerror(ENOENT)),
       ""},
      {"a tour to play named in another case", "--play-demo TOUR.MSE", 1, "cannot read the demo tour 'TOUR.MSE'", ""},
      {"the log named in another case", "--log RUN.LOG", 0, "", "RUN.LOG"},
      {"the log is the tour played", "--play-demo tour.mse --log ./tour.mse", 1,
       "the log './tour.mse' is the demo tour this run plays", ""},
      {"the log is the tour recorded", "--record-demo new.mse --log ./new.mse", 1,
       "the log './new.mse' is the demo tour this run records", ""},
      {"the log is the program's archive", "--log Media/QV_GUI.msf", 1,
       "the log 'Media/QV_GUI.msf' is the program's archive", ""},
      {"the log is the visit history", "--log ./history.log", 1, "the log './history.log' is the visit history", ""},
      // The tours the played one chains to are files of the run from its
      // start: DemoTour2.mse goes on with DemoTour3.mse, found blind to
      // case, there or not; DemoTour1.mse (from any folder) with
      // ./DemoTour1.mse, over and over.
      {"the log is the tour the played one goes on to", "--play-demo DemoTour2.mse --log DemoTour3.mse", 1,
       "the log 'DemoTour3.mse' is a demo tour this run goes on to", ""},
      {"a shot over that tour in another case", "--play-demo DemoTour2.mse --shot-at 500:demotour3.MSE", 1,
       "the screenshot 'demotour3.MSE' is a demo tour this run goes on to", ""},
      {"the log through a link to the tour a tour in another folder starts over with",
       "--play-demo chain/demotour1.mse --log tour1-link.mse", 1,
       "the log 'tour1-link.mse' is a demo tour this run goes on to", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int code = -1;
    // A drive letter of the old lookup would land in a folder of the test's.
    const std::string out = RunProgram(Path(""), "OSTREVAN_CD=CD OSTREVAN_DRIVE_X='" + Path("drive-x") + "'",
                                       c.args + " --quit-after 0", code);
    EXPECT_EQ(code, c.code) << out;
    if (!c.said.empty()) {
      EXPECT_NE(out.find(c.said), std::string::npos) << out;
    }
    if (std::string(c.made).empty()) continue;
    const std::string made = testsupport::ReadBytes(Path(c.made));
    if (c.args.rfind("--record-demo", 0) == 0) {
      ASSERT_GE(made.size(), 4u) << c.made;
      EXPECT_EQ(made.substr(made.size() - 4), marker) << c.made;
    } else {
      EXPECT_NE(made.find("start\n"), std::string::npos) << made;
    }
    std::filesystem::remove(Path(c.made));
  }
  for (size_t i = 0; i < keptFiles.size(); ++i) {
    EXPECT_EQ(testsupport::ReadBytes(Path(keptFiles[i])), before[i]) << keptFiles[i];
  }
  EXPECT_TRUE(std::filesystem::is_empty(Path("Sub")));
  EXPECT_FALSE(std::filesystem::exists(Path("a")));
  EXPECT_FALSE(std::filesystem::exists(Path("drive-x")));
  EXPECT_FALSE(std::filesystem::exists(Path("new.mse")));
  EXPECT_FALSE(std::filesystem::exists(Path("demotour3.MSE")));

  // A recording into a stream that holds bytes already is written behind
  // them, and what the shell writes next follows the recording.
  const std::string command = "cd '" + Path("") + "' && { printf 'PRE\\n'; env SDL_VIDEODRIVER=dummy " +
                              "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 OSTREVAN_CD=CD timeout 60 '" +
                              ProgramPath() + "' --record-demo /dev/stdout --quit-after 0; echo \"exit=$?\"; } " +
                              "> pre.mse 2>err.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string stream = testsupport::ReadBytes(Path("pre.mse"));
  ASSERT_GE(stream.size(), 4u + 4u + 7u) << testsupport::ReadBytes(Path("err.txt"));
  EXPECT_EQ(stream.substr(0, 4), "PRE\n");
  EXPECT_EQ(stream.substr(stream.size() - 11), marker + "exit=0\n");
  EXPECT_EQ((stream.size() - 4 - 7) % 20, 4u);

  // A recording into a pipe is written as it comes and whole; one into a
  // file the shell writes into meanwhile is written in sequence with it,
  // never over a line the shell wrote after the recording began (the run
  // ends with SIGTERM once that line is there).
  const std::string env = "env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 OSTREVAN_CD=CD ";
  struct StreamCase {
    const char* name;
    std::string shell;
    const char* file;
    std::string line;  // what the shell writes while the recording runs, "" for nothing
  } streams[] = {
      {"a pipe",
       "{ " + env + "'" + ProgramPath() + "' --record-demo /dev/stdout --quit-after 0 2>err.txt; " +
           "echo \"exit=$?\" >status.txt; } | cat > piped.mse",
       "piped.mse", ""},
      {"a file the shell writes meanwhile",
       "{ rm -f shared.log; " + env + "'" + ProgramPath() + "' --record-demo /dev/stdout --log shared.log " +
           "2>err.txt & pid=$!; until grep -q 'demo-record ' shared.log 2>/dev/null; do sleep 0.05; done; " +
           "echo LINE; kill -TERM $pid; wait $pid; echo \"exit=$?\" >status.txt; } > shared.mse",
       "shared.mse", "LINE\n"},
  };
  for (const StreamCase& c : streams) {
    SCOPED_TRACE(c.name);
    testsupport::WriteBytes(Path("stream.sh"), c.shell + "\n");
    EXPECT_EQ(std::system(("cd '" + Path("") + "' && timeout 120 sh stream.sh").c_str()), 0);
    EXPECT_EQ(testsupport::ReadBytes(Path("status.txt")), "exit=0\n") << testsupport::ReadBytes(Path("err.txt"));
    const std::string bytes = testsupport::ReadBytes(Path(c.file));
    // The records (none or the pointer's), the shell's line among them
    // whole, the end marker last.
    std::string records = bytes;
    if (!c.line.empty()) {
      const size_t line = records.find(c.line);
      EXPECT_NE(line, std::string::npos) << "the shell's line was written over";
      if (line != std::string::npos) records.erase(line, c.line.size());
    }
    EXPECT_EQ(records.size() % 20, 4u);
    EXPECT_EQ(records.substr(records.size() < 4 ? 0 : records.size() - 4), marker);
  }
}

// The log and a recording are decided by what their names reach, and never
// reach a file the run reads or writes: the visit history and the program's
// archive as the title finds them (its lookup is blind to case, so a name of
// another case is the history too, whether the history is there or not),
// the CD-ROM's archives in every Media folder the
// lookup searches and in every case it matches (a disc that shows its names
// in lower case, an archive beside a stray file of its name as spelt, an
// empty folder searched before the one that holds them), a standard stream
// closed at the start in any spelling (its number holds a placeholder), a
// folder (a name ending in '/'), and for a recording a folder or a folder
// on the way that is not there. Refused before the start: the run fails
// with its reason on standard error, nothing is made where the title would
// find it (nor the log of a run refused for its recording), and the title's
// files keep every byte.
TEST_F(MuseumApplicationTest, TheLogAndARecordingNeverReachAFileTheRunReadsOrWrites) {
  BuildDisc();
  BuildGuiWithFonts("");
  if (HasFatalFailure()) return;
  // The disc again as an ISO mount may show it (lower-case names), once
  // more with a stray file of the language archive's name as spelt beside
  // it, and an empty Media folder.
  std::vector<std::string> archives = {"Media/QV_GUI.msf", "CD/Media/QV_extra.msf", "CD/Media/QV_DE.msf",
                                       "CD/Media/QV_DE_VI.msf"};
  for (const char* disc : {"cd2", "cd3"}) {
    std::filesystem::create_directories(Path(disc) + "/media");
    for (const char* name : {"QV_extra.msf", "QV_DE.msf", "QV_DE_VI.msf"}) {
      std::string lower = name;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      std::filesystem::copy_file(Path("CD/Media/") + name, Path(disc) + "/media/" + lower);
      archives.push_back(std::string(disc) + "/media/" + lower);
    }
  }
  testsupport::WriteBytes(Path("cd3/media/QV_DE.msf"), "stray bytes\n");
  archives.push_back("cd3/media/QV_DE.msf");
  std::filesystem::create_directories(Path("cdA/Media"));
  std::vector<std::string> before;
  for (const std::string& name : archives) before.push_back(testsupport::ReadBytes(Path(name)));
  const std::string history = HistoryLog::FreshContents();
  const auto program = [this](const std::string& cd) {
    return "cd '" + Path("") + "' && env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 " +
           "OSTREVAN_CD=" + cd + " timeout 60 '" + ProgramPath() + "' ";
  };
  struct Case {
    const char* name;
    bool withHistory;  // history.log is there before the run
    std::string shell;  // the program's arguments and redirections
    int code;
    std::string said;   // on standard error
    const char* absent;  // a name the run must not make, "" for none
    const char* cd = "CD";  // OSTREVAN_CD
  } cases[] = {
      {"the log in another case of the history not made yet", false, "--log HISTORY.LOG", 1,
       "the log 'HISTORY.LOG' is the visit history", "HISTORY.LOG"},
      {"the log in another case beside the history", true, "--log HISTORY.LOG", 1,
       "the log 'HISTORY.LOG' is the visit history", "HISTORY.LOG"},
      {"the log is an archive of the CD-ROM", true, "--log CD/Media/QV_extra.msf", 1,
       "the log 'CD/Media/QV_extra.msf' is one of the CD-ROM's archives", ""},
      {"the log is the program's archive by another path", true, "--log ./Media/../Media/QV_GUI.msf", 1,
       "is the program's archive", ""},
      {"the log on standard output closed", true, "--log /dev/stdout >&-", 1,
       "cannot write the log '/dev/stdout': " + std::string(std::strerror(EBADF)), ""},
      {"the log on /dev/fd/1 closed", true, "--log /dev/fd/1 >&-", 1, "cannot write the log '/dev/fd/1'", ""},
      {"the log on /proc/self/fd/1 closed", true, "--log /proc/self/fd/1 >&-", 1,
       "cannot write the log '/proc/self/fd/1'", ""},
      {"the log named as a folder", true, "--log newlog/", 1, "cannot write the log 'newlog/'", "newlog"},
      {"a recording over the history", true, "--record-demo history.log", 1,
       "'history.log' is the visit history; a demo tour is never recorded over it", ""},
      {"a recording in another case of the history not made yet", false, "--record-demo History.Log", 1,
       "'History.Log' is the visit history", "History.Log"},
      {"a recording over an archive of the CD-ROM", true, "--record-demo CD/Media/QV_DE_VI.msf", 1,
       "'CD/Media/QV_DE_VI.msf' is one of the CD-ROM's archives", ""},
      {"a recording into a folder not there", true, "--record-demo no/such/dir/x.mse --log started.log", 1,
       "the demo tour 'no/such/dir/x.mse' was not recorded: the file cannot be made: " +
           std::string(std::strerror(ENOENT)),
       "started.log"},
      {"a recording named as a folder", true, "--record-demo rec/ --log started.log", 1,
       "the demo tour 'rec/' was not recorded: the file cannot be made: " + std::string(std::strerror(ENOENT)),
       "started.log"},
      {"a recording into a folder", true, "--record-demo cdA --log started.log", 1,
       "the demo tour 'cdA' was not recorded: the file cannot be made: " + std::string(std::strerror(EISDIR)),
       "started.log"},
      {"the log in the case of the name as spelt on a lower-case disc", true, "--log cd2/media/QV_DE.msf", 1,
       "the log 'cd2/media/QV_DE.msf' is one of the CD-ROM's archives", "cd2/media/QV_DE.msf", "cd2"},
      {"the log in a third case on a lower-case disc", true, "--log cd2/media/Qv_De.msf", 1,
       "the log 'cd2/media/Qv_De.msf' is one of the CD-ROM's archives", "cd2/media/Qv_De.msf", "cd2"},
      {"a recording in the case of the name as spelt on a lower-case disc", true,
       "--record-demo cd2/media/QV_DE_VI.msf", 1, "'cd2/media/QV_DE_VI.msf' is one of the CD-ROM's archives",
       "cd2/media/QV_DE_VI.msf", "cd2"},
      {"the log into an archive beside a stray file of its name as spelt", true, "--log cd3/media/qv_de.msf", 1,
       "the log 'cd3/media/qv_de.msf' is one of the CD-ROM's archives", "", "cd3"},
      {"the log into an empty Media folder searched first", true, "--log cdA/Media/QV_DE.msf", 1,
       "the log 'cdA/Media/QV_DE.msf' is one of the CD-ROM's archives", "cdA/Media/QV_DE.msf", "cdA:CD"},
      {"a screenshot over the program's archive", true, "--shot-at 0:Media/QV_GUI.msf --log started.log", 1,
       "the screenshot 'Media/QV_GUI.msf' is the program's archive", "started.log"},
      {"a screenshot in another case of an archive on a lower-case disc", true,
       "--shot-at 0:cd2/media/QV_DE.msf --log started.log", 1,
       "the screenshot 'cd2/media/QV_DE.msf' is one of the CD-ROM's archives", "cd2/media/QV_DE.msf", "cd2"},
      {"a screenshot into the log", true, "--shot-at 0:shot.log --log shot.log", 1,
       "the screenshot 'shot.log' is the log", "shot.log"},
      {"a screenshot into a folder not there", true, "--shot-at 0:no/such/shot.ppm --log started.log", 1,
       "cannot write the screenshot 'no/such/shot.ppm': " + std::string(std::strerror(ENOENT)), "started.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("history.log"));
    if (c.withHistory) testsupport::WriteBytes(Path("history.log"), history);
    const std::string out =
        testsupport::Capture(program(c.cd) + c.shell + " --quit-after 0 2>err.txt; echo \"exit=$?\"");
    const std::string err = testsupport::ReadBytes(Path("err.txt"));
    EXPECT_NE(out.find("exit=" + std::to_string(c.code) + "\n"), std::string::npos) << out << err;
    if (!c.said.empty()) {
      EXPECT_NE(err.find(c.said), std::string::npos) << err;
    }
    if (c.withHistory || c.code == 0) {
      EXPECT_EQ(testsupport::ReadBytes(Path("history.log")), history);
    } else {
      EXPECT_FALSE(std::filesystem::exists(Path("history.log")));
    }
    if (std::string(c.absent).empty()) continue;
    std::error_code ignored;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Path(c.absent), ignored))) << c.absent;
  }
  for (size_t i = 0; i < archives.size(); ++i) {
    EXPECT_EQ(testsupport::ReadBytes(Path(archives[i])), before[i]) << archives[i];
  }
}

// A log the system stops taking mid-run (a full disc; here the file-size
// limit, a byte short of the second line) fails the run with one line on
// standard error; what the log held before stays.
TEST_F(MuseumApplicationTest, ALogCutShortFailsTheRun) {
  BuildDisc();
  BuildGuiWithFonts("");
  if (HasFatalFailure()) return;
  // bash's ulimit -f counts 1024 bytes; the history (12060 bytes) fits.
  constexpr size_t kLimit = 21 * 1024;
  const std::string earlier(kLimit - 10, 'x');
  testsupport::WriteBytes(Path("cut.log"), earlier);
  const std::string out = testsupport::Capture(
      "cd '" + Path("") + "' && bash -c \"trap '' XFSZ; ulimit -f 21; exec env SDL_VIDEODRIVER=dummy " +
      "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 OSTREVAN_CD=CD '" + ProgramPath() +
      "' --log cut.log --quit-after 0\" 2>err.txt; echo \"exit=$?\"");
  const std::string err = testsupport::ReadBytes(Path("err.txt"));
  EXPECT_NE(out.find("exit=1\n"), std::string::npos) << out << err;
  EXPECT_NE(err.find("the log 'cut.log' could not be written whole: " + std::string(std::strerror(EFBIG))),
            std::string::npos)
      << err;
  const std::string log = testsupport::ReadBytes(Path("cut.log"));
  EXPECT_EQ(log.size(), kLimit);
  EXPECT_EQ(log.substr(0, earlier.size() + 6), earlier + "start\n");
}

// A recording named by a descriptor the program was not started with (a
// closed standard output, a /dev/fd/N the shell did not pass) is refused
// with its name before the start and fails the run; nothing of it lands in
// another file the run would write (the log, which would take the closed
// descriptor's number, is not even begun).
TEST_F(MuseumApplicationTest, ARecordingIntoADescriptorNotPassedIsRefused) {
  BuildDisc();
  BuildGuiWithFonts("");
  if (HasFatalFailure()) return;
  const std::string program = "cd '" + Path("") + "' && env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " +
                              "ASAN_OPTIONS=detect_leaks=0 OSTREVAN_CD=CD timeout 60 '" + ProgramPath() + "' ";
  struct Case {
    const char* name;
    std::string shell;  // the program's arguments and redirections
    const char* target;
  } cases[] = {
      {"/dev/fd/3 not passed", "--record-demo /dev/fd/3 --quit-after 0 --log cl.log 3>&- 2>err.txt", "/dev/fd/3"},
      {"standard output closed", "--record-demo /dev/stdout --log cl.log --quit-after 0 2>err.txt >&-",
       "/dev/stdout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteBytes(Path("cl.log"), "EARLIER\n");
    const std::string out = testsupport::Capture(program + c.shell + "; echo \"exit=$?\"");
    const std::string err = testsupport::ReadBytes(Path("err.txt"));
    EXPECT_NE(out.find("exit=1"), std::string::npos) << out << err;
    EXPECT_NE(err.find("the demo tour '" + std::string(c.target) + "' was not recorded"), std::string::npos) << err;
    EXPECT_EQ(testsupport::ReadBytes(Path("cl.log")), "EARLIER\n") << "the run started";
  }
}

// SIGHUP (a closed terminal or session) ends a recording run as SIGTERM and
// SIGINT do: the recording is ended and put in place, and no temporary file
// of it is left.
TEST_F(MuseumApplicationTest, AHangUpEndsARecordingAsSigtermDoes) {
  BuildDisc();
  BuildGuiWithFonts("");
  if (HasFatalFailure()) return;
  const std::string marker("\xFF\xFF\xFF\xFF", 4);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    const std::string log = Path("run-" + std::to_string(signal) + ".log");
    const std::string tour = "tour-" + std::to_string(signal) + ".mse";
    const pid_t child = testsupport::Spawn(
        {"/bin/sh", "-c",
         "cd '" + Path("") + "' && exec '" + ProgramPath() + "' --record-demo " + tour + " --log '" + log + "'"},
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0", "OSTREVAN_CD=CD"});
    ASSERT_GT(child, 0);
    testsupport::KillOnExit guard(child);
    ASSERT_TRUE(testsupport::WaitForText(log, "demo-record ", 60)) << testsupport::ReadBytes(log);
    bool pending = false;
    for (const auto& e : std::filesystem::directory_iterator(Path(""))) {
      pending = pending || e.path().filename().string().rfind(".ostrevan.part-", 0) == 0;
    }
    EXPECT_TRUE(pending) << "no temporary while the recording runs";
    kill(child, signal);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitFor(child, 60, &status)) << testsupport::ReadBytes(log);
    guard.pid = -1;
    EXPECT_TRUE(WIFEXITED(status)) << status;
    for (const auto& e : std::filesystem::directory_iterator(Path(""))) {
      EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
    }
    const std::string recorded = testsupport::ReadBytes(Path(tour));
    ASSERT_GE(recorded.size(), 4u);
    EXPECT_EQ(recorded.substr(recorded.size() - 4), marker);
  }
}

// A recording into a named pipe no one reads waits for its reader when it
// starts (at the first frame, in the pass whose frame brings the log's
// first "panel" line), and so does a screenshot at the first frame of a run
// on the stepped clock, yet SIGTERM, SIGINT and SIGHUP still end the run
// within two seconds: what was not written is said on standard error, the
// status is 1, and the pipe stays a pipe with no temporary beside it. (A run
// that waits regardless is killed when the two seconds are over; the guard
// lets nothing through the pipe before the test is done with it.) So does a
// write into a pipe whose reader has it open but takes nothing: the test
// fills the pipe before the run (a screenshot, a recording), or, for the
// streams the run writes from its start (the log, the stepped sound), once
// it has read their first bytes (the log up to its "first-frame-ms" line)
// and sends the signal once the program waits to write. The log into a
// pipe no one reads is waited for before the window opens, and the same
// signals end that wait: the stepped sound's temporary, begun before it,
// goes with the run. The disk sound driver's file of a run on the wall
// clock waits as the stepped one does: for its reader before the window
// opens, for room once the sound plays.
TEST_F(MuseumApplicationTest, ATerminationEndsARecordingThatWaitsForAPipesReader) {
  BuildDisc();
  BuildGuiWithFonts("");
  if (HasFatalFailure()) return;
  enum Reader {
    kNoReader,    // no one opens the pipe
    kFull,        // a reader that takes nothing, the pipe full from the start
    kFullOnRead,  // a reader that takes the run's first bytes, then nothing;
                  // the signal comes once the program waits to write
  };
  // The recording with each signal; a screenshot of a run on the stepped
  // clock, written at its first pass, with SIGTERM; then the writers that
  // wait for room.
  const struct {
    int signal;
    const char* option;  // %s: the pipe
    const char* said;
    const char* waitsAfter;  // the log's line of the pass before the wait; for
                             // kFullOnRead what is read from the pipe first
    Reader reader;
    const char* sound;      // SDL's sound driver
    const char* soundFile;  // the disk driver's file; nullptr: the pipe
  } rows[] = {
      {SIGTERM, "--record-demo %s", "the demo tour '%s' was not recorded", "panel ", kNoReader, "dummy", nullptr},
      {SIGINT, "--record-demo %s", "the demo tour '%s' was not recorded", "panel ", kNoReader, "dummy", nullptr},
      {SIGHUP, "--record-demo %s", "the demo tour '%s' was not recorded", "panel ", kNoReader, "dummy", nullptr},
      {SIGTERM, "--fixed-step-clock 20 --shot-at 0:%s", "cannot write the screenshot '%s'", "first-frame-ms ",
       kNoReader, "dummy", nullptr},
      {SIGTERM, "--fixed-step-clock 20 --shot-at 0:%s", "cannot write the screenshot '%s'", "first-frame-ms ", kFull,
       "dummy", nullptr},
      {SIGINT, "--record-demo %s", "the demo tour '%s' was not recorded: writing it failed", "panel ", kFull, "dummy",
       nullptr},
      {SIGHUP, "--log %s", "the log '%s' could not be written whole", "first-frame-ms ", kFullOnRead, "dummy", nullptr},
      {SIGTERM, "--fixed-step-clock 20", "the sound '%s' could not be written whole", "", kFullOnRead, "disk", nullptr},
      // Before the window: the log's pipe waited for ("" for the line).
      {SIGTERM, "--fixed-step-clock 20 --log %s", "cannot write the log '%s'", "", kNoReader, "disk", "sound.raw"},
      {SIGINT, "--log %s", "cannot write the log '%s'", "", kNoReader, "dummy", nullptr},
      {SIGHUP, "--log %s", "cannot write the log '%s'", "", kNoReader, "dummy", nullptr},
      // The disk driver's file on the wall clock: made before the window
      // (waited for there, with no line to wait for), written from the
      // sound's open on.
      {SIGTERM, "--quit-after 60000", "cannot write the sound '%s'", "", kNoReader, "disk", nullptr},
      {SIGINT, "--quit-after 60000", "cannot write the sound '%s'", "", kNoReader, "disk", nullptr},
      {SIGHUP, "--quit-after 60000", "cannot write the sound '%s'", "", kNoReader, "disk", nullptr},
      {SIGTERM, "--quit-after 60000", "the sound '%s' could not be written whole", "first-frame-ms ", kFull, "disk",
       nullptr},
  };
  // Whether the program's thread comes to wait in one of the kernel's
  // functions named (its wchan).
  const auto waitsIn = [](pid_t child, const std::vector<std::string>& functions) {
    const std::string wchan = "/proc/" + std::to_string(child) + "/wchan";
    for (int i = 0; i < 3000; ++i) {
      const std::string waits = testsupport::ReadBytes(wchan);
      for (const std::string& function : functions) {
        if (waits.find(function) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  const auto named = [](std::string text, const std::string& pipe) {
    for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + pipe.size())) {
      text.replace(at, 2, pipe);
    }
    return text;
  };
  // Writes into the pipe until it takes no more.
  const auto fill = [](const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    const bool full = errno == EAGAIN;
    close(fd);
    return full;
  };
  for (const auto& row : rows) {
    const int signal = row.signal;
    SCOPED_TRACE(std::string(row.option) + " " + std::to_string(signal) + " reader " + std::to_string(row.reader));
    const std::string name = "pipe-" + std::to_string(&row - rows);
    const std::string log = Path(name + ".log");
    const std::string err = Path(name + ".err");
    const std::string tour = name + ".mse";
    testsupport::FifoGuard pipe(Path(tour), 60000);
    ASSERT_TRUE(pipe.Made());
    const int reader = row.reader == kNoReader ? -1 : open(Path(tour).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_EQ(reader < 0, row.reader == kNoReader);
    if (row.reader == kFull) {
      ASSERT_TRUE(fill(Path(tour)));
    }
    // The log goes into the pipe, or into a file the test reads.
    const bool logInPipe = std::string(row.option).find("--log ") != std::string::npos;
    const std::string args = named(row.option, tour) + (logInPipe ? "" : " --log '" + log + "'");
    const pid_t child = testsupport::Spawn(
        {"/bin/sh", "-c", "cd '" + Path("") + "' && exec '" + ProgramPath() + "' " + args + " 2>'" + err + "'"},
        {"SDL_VIDEODRIVER=dummy", std::string("SDL_AUDIODRIVER=") + row.sound,
         "SDL_DISKAUDIOFILE=" + (row.soundFile != nullptr ? std::string(row.soundFile) : tour),
         "ASAN_OPTIONS=detect_leaks=0", "OSTREVAN_CD=CD"});
    ASSERT_GT(child, 0);
    testsupport::KillOnExit guard(child);
    if (row.reader == kFullOnRead) {
      std::string read;
      char bytes[4096];
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while ((read.empty() || read.find(row.waitsAfter) == std::string::npos) &&
             std::chrono::steady_clock::now() < until) {
        struct pollfd entry = {reader, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) continue;
        const ssize_t n = ::read(reader, bytes, sizeof bytes);
        if (n > 0) read.append(bytes, static_cast<size_t>(n));
      }
      ASSERT_FALSE(read.empty() || read.find(row.waitsAfter) == std::string::npos)
          << read.size() << "\n" << testsupport::ReadBytes(err) << testsupport::ReadBytes(log);
      ASSERT_TRUE(fill(Path(tour)));
      // The program's thread waits in a write, or in a wait for room.
      ASSERT_TRUE(waitsIn(child, {"pipe_write", "poll"}));
    } else if (*row.waitsAfter == '\0') {
      // In the open of the pipe, or between its tries (a slice of the
      // wait that a request to end cuts short).
      ASSERT_TRUE(waitsIn(child, {"fifo_open", "wait_for_partner", "nanosleep", "poll"}))
          << testsupport::ReadBytes(err);
    } else {
      ASSERT_TRUE(testsupport::WaitForText(log, row.waitsAfter, 60)) << testsupport::ReadBytes(log);
    }
    kill(child, signal);
    int status = 0;
    const bool ended = testsupport::WaitFor(child, 2, &status);
    if (reader >= 0) close(reader);
    EXPECT_TRUE(ended) << "still running 2 s after the signal\n" << testsupport::ReadBytes(log);
    guard.pid = -1;
    if (!ended) continue;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << testsupport::ReadBytes(log);
    EXPECT_NE(testsupport::ReadBytes(err).find(named(row.said, tour) +
                                               ": the program was ended while it waited for a reader\n"),
              std::string::npos)
        << testsupport::ReadBytes(err);
    struct stat info {};
    EXPECT_TRUE(lstat(Path(tour).c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    for (const auto& e : std::filesystem::directory_iterator(Path(""))) {
      EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
    }
  }
}

// The keys' file dialog (F12, then R or P) waited for while it never
// answers: SIGTERM, SIGINT or SIGHUP ends the wait and the dialog with it,
// and the run ends within two seconds as after any other wait that was
// ended: what was not done is said on standard error, the status is 1.
// (The stand-in dialog ends by itself after 20 s, so a run that waits for
// it regardless is killed when the two seconds are over.)
TEST_F(MuseumApplicationTest, ATerminationEndsTheWaitForTheKeysFileDialog) {
  BuildDisc();
  BuildGuiWithFonts("");
  if (HasFatalFailure()) return;
  const std::string up = Path("dialog-up");
  const std::string dialog = Path("dialog.sh");
  WriteFile("dialog.sh", "#!/bin/sh\necho $$ > '" + up + "'\nexec sleep 20\n");
  ASSERT_EQ(chmod(dialog.c_str(), 0755), 0);
  const struct {
    int signal;
    const char* key;
    const char* said;
  } rows[] = {
      {SIGTERM, "r", "no demo tour was recorded: the program was ended while it waited for the save dialog\n"},
      {SIGINT, "p", "no demo tour was played: the program was ended while it waited for the open dialog\n"},
      {SIGHUP, "r", "no demo tour was recorded: the program was ended while it waited for the save dialog\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " " + std::to_string(row.signal));
    unlink(up.c_str());
    const std::string name = "dialog-" + std::to_string(&row - rows);
    const std::string log = Path(name + ".log");
    const std::string err = Path(name + ".err");
    const pid_t child = testsupport::Spawn(
        {"/bin/sh", "-c",
         "cd '" + Path("") + "' && exec '" + ProgramPath() + "' --demo-keys --key-at 0:F12 --key-at 100:" + row.key +
             " --log '" + log + "' 2>'" + err + "'"},
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0", "OSTREVAN_CD=CD",
         "OSTREVAN_FILE_DIALOG=" + dialog});
    ASSERT_GT(child, 0);
    testsupport::KillOnExit guard(child);
    std::string dialogPid;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (dialogPid.empty() && std::chrono::steady_clock::now() < until) {
      const std::string text = testsupport::ReadBytes(up);
      if (!text.empty() && text.back() == '\n') dialogPid = text.substr(0, text.size() - 1);
      if (dialogPid.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(dialogPid.empty()) << "no dialog\n" << testsupport::ReadBytes(err) << testsupport::ReadBytes(log);
    kill(child, row.signal);
    int status = 0;
    const bool ended = testsupport::WaitFor(child, 2, &status);
    EXPECT_TRUE(ended) << "still running 2 s after the signal\n" << testsupport::ReadBytes(log);
    guard.pid = -1;
    if (!ended) continue;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << testsupport::ReadBytes(err);
    EXPECT_NE(testsupport::ReadBytes(err).find(std::string("ostrevan-haus: ") + row.said), std::string::npos)
        << testsupport::ReadBytes(err);
    // The dialog went with the run (ended, or a zombie no one reaps yet).
    const std::string stat = testsupport::ReadBytes("/proc/" + dialogPid + "/stat");
    const size_t close = stat.rfind(')');
    EXPECT_TRUE(stat.empty() || (close != std::string::npos && stat.compare(close, 3, ") Z") == 0)) << stat;
  }
}

// A demo tour played that is damaged is said, as a cut one is (no end
// marker, or one that ends within a record or within the marker: an empty
// file too): one line on standard error, "demo-damaged TOUR RECORDS" in the
// log before the playback's end line, and the run fails. A whole tour plays
// as before. Each run is ended with SIGTERM once the tour's end is in the
// log.
TEST_F(MuseumApplicationTest, ADamagedTourPlayedIsSaidAndFailsTheRun) {
  BuildDisc();
  BuildGuiWithFonts("");
  if (HasFatalFailure()) return;
  titlerun::DemoTourFile tour;
  for (int i = 0; i < 5; ++i) tour.Move(static_cast<uint32_t>(i), 10 + i, 10);
  const std::string whole = tour.Bytes();
  const struct {
    const char* name;
    std::string bytes;
    int records;  // played
    bool damaged;
  } cases[] = {
      {"a whole tour", whole, 5, false},
      {"five records with the last 7 bytes gone", whole.substr(0, whole.size() - 7), 4, true},
      {"an empty file", "", 0, true},
      {"three bytes", whole.substr(0, 3), 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteBytes(Path("tour.mse"), c.bytes);
    const std::string log = Path("play.log");
    std::filesystem::remove(log);
    const pid_t child = testsupport::Spawn(
        {"/bin/sh", "-c",
         "cd '" + Path("") + "' && exec '" + ProgramPath() + "' --play-demo tour.mse --log '" + log + "' 2>err.txt"},
        {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0", "OSTREVAN_CD=CD"});
    ASSERT_GT(child, 0);
    testsupport::KillOnExit guard(child);
    ASSERT_TRUE(testsupport::WaitForText(log, "demo-play-end ", 60)) << testsupport::ReadBytes(log);
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitFor(child, 60, &status)) << testsupport::ReadBytes(log);
    guard.pid = -1;
    const std::string err = testsupport::ReadBytes(Path("err.txt"));
    const std::string played = testsupport::ReadBytes(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (c.damaged ? 1 : 0)) << status << "\n" << err;
    const std::string records = std::to_string(c.records);
    EXPECT_NE(played.find("demo-play-end tour.mse " + records + "\n"), std::string::npos) << played;
    const size_t damaged = played.find("demo-damaged tour.mse " + records + "\n");
    EXPECT_EQ(damaged != std::string::npos, c.damaged) << played;
    if (c.damaged) {
      EXPECT_LT(damaged, played.find("demo-play-end ")) << played;
      EXPECT_NE(err.find("ostrevan-haus: the demo tour 'tour.mse' is damaged: "), std::string::npos) << err;
      EXPECT_NE(err.find(" (" + records + " records played)\n"), std::string::npos) << err;
    } else {
      EXPECT_EQ(err.find("damaged"), std::string::npos) << err;
    }
  }
}

// In the test process itself: the DirectX stand-in's failure shows the error
// box and the start goes no further (no archive is opened).
TEST_F(MuseumApplicationTest, DirectXFailureShowsTheErrorBox) {
  setenv("OSTREVAN_NO_DIRECTX", "1", 1);
  BuildDisc();
  {
    MuseumApplication app;
    EXPECT_FALSE(app.StartApplication());
  }
  unsetenv("OSTREVAN_NO_DIRECTX");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].icon, platform::MessageBoxIcon::kError);
  EXPECT_EQ(boxes_[0].text, "DirectX wurde nicht (korrekt) installiert. Bitte starten Sie das Setup-Programm erneut.");
  EXPECT_EQ(GetMuseumArchives().Get(ArchiveSlot::kGui), nullptr);
}

using testsupport::RunningTitle;
using testsupport::Shot;
using testsupport::WaitForText;

// Waits for the title's first frame and its window, then for the main
// panel's first script to uncover the tour (the strip's second-long switch,
// then the cover's half-second fade).
// A run that the test ends: the title ends by itself only long after the
// test, however busy the machine.
constexpr int kQuitAfterTheTestMs = 300000;

void WaitUntilTheTourShows(const RunningTitle& title) {
  ASSERT_TRUE(title.Started()) << "Xvfb did not start";
  ASSERT_TRUE(WaitForText(title.Log(), "first-frame-ms ", 30)) << testsupport::ReadBytes(title.Log());
  EXPECT_TRUE(title.Xdotool({"search", "--sync", "--name", "Das Ostrevan Haus"}));
  // The main panel's first script uncovers the tour; the view then rests.
  ASSERT_TRUE(titlerun::WaitForStillView(title, 60)) << testsupport::ReadBytes(title.Log());
}

// The title on a small disc under Xvfb: it starts, its first frame reaches
// the window (the main panel's tour on a disc without bubbles: black), the
// start-up time is logged and the program ends cleanly.
TEST_F(MuseumApplicationTest, StartsOnASmallDiscUnderXvfb) {
  REQUIRE_TOOL(xvfb, "Xvfb");
  REQUIRE_TOOL(xdotool, "xdotool");
  REQUIRE_TOOL(import, "import");
  REQUIRE_TOOL(convert, "convert");
  BuildDisc();
  AddStrip(convert);
  if (HasFatalFailure()) return;

  // It ends by itself a while after its first frame: time for the window
  // to be seen at rest, and little more (an idle title still costs the
  // processor). A machine too busy to show it at rest by then gets a second
  // run that lasts longer; each run must end by itself cleanly.
  Shot shot;
  for (const int quitAfterMs : {8000, 30000}) {
    SCOPED_TRACE("--quit-after " + std::to_string(quitAfterMs));
    std::filesystem::remove(Path("run.log"));
    const RunningTitle title(xvfb, xdotool, import, Path(""), quitAfterMs);
    ASSERT_TRUE(title.Started()) << "Xvfb did not start";
    const std::string log = title.Log();
    ASSERT_TRUE(WaitForText(log, "first-frame-ms ", 30)) << testsupport::ReadBytes(log);
    EXPECT_TRUE(WaitForText(log, "resident-kb ", 5)) << testsupport::ReadBytes(log);
    const bool found = title.Xdotool({"search", "--sync", "--name", "Das Ostrevan Haus"});
    const ::testing::AssertionResult atRest = titlerun::TakeAtRest(title, "screen", shot, 15);
    int status = 0;
    EXPECT_TRUE(testsupport::WaitFor(title.Child(), 60, &status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const bool ended = testsupport::ReadBytes(log).find("exit 0") != std::string::npos;
    EXPECT_TRUE(ended) << testsupport::ReadBytes(log);
    // Ended by itself before the window was seen at rest: the longer run.
    if ((!found || !atRest) && ended && quitAfterMs == 8000) continue;
    EXPECT_TRUE(found);
    EXPECT_TRUE(atRest);
    break;
  }

  ASSERT_EQ(shot.width, 640);
  EXPECT_TRUE(shot.Near(320, 200, {0, 0, 0}));
  // Above the strip's bar (which spans the window from y 427), at both ends.
  EXPECT_TRUE(shot.Near(10, 419, {0, 0, 0}));
  EXPECT_TRUE(shot.Near(639, 419, {0, 0, 0}));
}

// The tour in the main panel: on a disc whose start bubble has a panorama
// (green, with a red-to-blue band around it), the opening panel hands over
// to the main panel, whose first script uncovers the panorama, and holding
// the button with the pointer left of the middle turns the view: the
// picture changes.
TEST_F(MuseumApplicationTest, MainPanelShowsTheTourAndADragTurnsIt) {
  REQUIRE_TOOL(xvfb, "Xvfb");
  REQUIRE_TOOL(xdotool, "xdotool");
  REQUIRE_TOOL(import, "import");
  REQUIRE_TOOL(convert, "convert");
  ASSERT_EQ(std::system(("'" + convert + "' -size 256x1024 gradient:'rgb(230,20,20)-rgb(20,20,230)' -rotate 90 " +
                         "-bordercolor 'rgb(30,160,30)' -border 0x128 -quality 95 '" + Path("pano.jpg") + "'")
                            .c_str()),
            0);
  WriteFile("bubble.txt", "BUBBLE { ID BU001 DEFAULTVIEWANGLE 0 0 }");
  BuildDisc("CD", {{1, shelltest::UniformTable(18400)}}, {"18400 40 \"" + Path("bubble.txt") + "\"", "18401 0 \"" + Path("pano.jpg") + "\""});
  AddStrip(convert);
  if (HasFatalFailure()) return;

  const RunningTitle title(xvfb, xdotool, import, Path(""), kQuitAfterTheTestMs);
  ASSERT_NO_FATAL_FAILURE(WaitUntilTheTourShows(title));
  Shot first;
  ASSERT_TRUE(title.Take("first.ppm", first));
  EXPECT_FALSE(first.Near(320, 200, {0, 0, 0})) << "the panorama shows, not the cover";
  const std::vector<int> middle = first.At(320, 200);
  EXPECT_GT(middle[0] + middle[2], 120) << "the band of the panorama in the middle";

  ASSERT_TRUE(title.MoveTo(320, 200));
  ASSERT_TRUE(title.Xdotool({"mousedown", "1"}));
  for (int x = 300; x >= 100; x -= 20) {
    ASSERT_TRUE(title.MoveTo(x, 200));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The button held a while longer (a hand's drag), then let go; the view
  // turns on until it stops.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_TRUE(title.Xdotool({"mouseup", "1"}));
  Shot turned;
  ASSERT_TRUE(titlerun::TakeAtRest(title, "turned", turned));
  EXPECT_FALSE(turned.Near(320, 200, {0, 0, 0}));
  EXPECT_GT(turned.RowDifference(first, 200), 640L * 60) << "the view has turned";
}

// A walk in the main panel's tour: the start bubble has a door (a hotspot in
// the middle of its view) to a yellow room; a click on it plays the walk and
// arrives in the second bubble, whose panorama then fills the view.
TEST_F(MuseumApplicationTest, MainPanelWalksThroughADoor) {
  REQUIRE_TOOL(xvfb, "Xvfb");
  REQUIRE_TOOL(xdotool, "xdotool");
  REQUIRE_TOOL(import, "import");
  REQUIRE_TOOL(convert, "convert");
  ASSERT_EQ(std::system(("'" + convert + "' -size 1024x512 xc:'rgb(40,40,200)' -quality 95 '" + Path("hall.jpg") +
                         "' && '" + convert + "' -size 1024x512 xc:'rgb(230,210,30)' -quality 95 '" +
                         Path("kitchen.jpg") + "'")
                            .c_str()),
            0);
  WriteFile("hall.txt",
            "BUBBLE { ID BU001 DEFAULTVIEWANGLE 0 0 HOTSPOTS { HOTSPOT { ID BU002 HITRECT -1.2 -0.8 1.2 0.8 INFO "
            "BT001 } } }");
  WriteFile("hall-door.txt", "In die Küche");
  WriteFile("kitchen.txt", "BUBBLE { ID BU002 DEFAULTVIEWANGLE 0 0 }");
  WriteFile("walk.txt",
            "BUBBLETRANSITION { ID BT001 STARTBUBBLE BU001 STARTANGLE 0 0 ENDBUBBLE BU002 ENDANGLE 0 0 "
            "SEQUENCE { } }");
  // Bubble 1 at 18400, bubble 2 at 18410; transition 1 at 18420.
  std::string bubbles = "0,18400,18410,";
  for (int i = 3; i < 1000; ++i) bubbles += "0,";
  std::string walks = "0,18420,";
  for (int i = 2; i < 1000; ++i) walks += "0,";
  BuildDisc("CD", {{1, bubbles}, {8, walks}},
            {"18400 40 \"" + Path("hall.txt") + "\"", "18401 0 \"" + Path("hall.jpg") + "\"",
             "18408 40 \"" + Path("hall-door.txt") + "\"", "18410 40 \"" + Path("kitchen.txt") + "\"",
             "18411 0 \"" + Path("kitchen.jpg") + "\"", "18420 40 \"" + Path("walk.txt") + "\""});
  AddStrip(convert);
  if (HasFatalFailure()) return;

  const RunningTitle title(xvfb, xdotool, import, Path(""), kQuitAfterTheTestMs);
  ASSERT_NO_FATAL_FAILURE(WaitUntilTheTourShows(title));
  Shot hall;
  ASSERT_TRUE(title.Take("hall.ppm", hall));
  EXPECT_TRUE(hall.Near(100, 100, {40, 40, 200}));

  ASSERT_TRUE(title.MoveTo(322, 212));
  ASSERT_TRUE(titlerun::WaitForStillView(title, 60)) << "the view at rest on the door";
  EXPECT_TRUE(title.Xdotool({"click", "1"}));
  Shot kitchen;
  EXPECT_TRUE(titlerun::TakeOnceItShows(
      title, "kitchen", [](const Shot& shot) { return shot.Near(100, 100, {230, 210, 30}); }, kitchen, 60))
      << "the walk ends in the yellow room";
}

// The launchers' sample disc made with a title disc installs the real
// program: Tesselby starts installed/OstrevanHaus.exe in its folder, and
// with the launcher disc as its CD-ROM it starts there.
TEST_F(MuseumApplicationTest, LauncherDiscInstallsTheTitle) {
  REQUIRE_TOOL(convert, "convert");
  REQUIRE_TOOL(python, "python3");
  BuildDisc("title/CD");
  BuildGuiWithFonts("");
  std::filesystem::create_directories(Path("title/Media"));
  std::filesystem::rename(Path("Media/QV_GUI.msf"), Path("title/Media/QV_GUI.msf"));
  const std::string disc = Path("launcher-disc");
  ASSERT_EQ(testsupport::Capture("bash '" + testsupport::SourceDir() + "/content/launchers/make-disc.sh' '" + disc +
                                 "' '" + testsupport::BuildDir() + "' '" + Path("title") + "' >/dev/null 2>&1; echo $?"),
            "0\n");
  EXPECT_EQ(testsupport::ReadBytes(disc + "/installed/OstrevanHaus.exe"), testsupport::ReadBytes(ProgramPath()));
  EXPECT_EQ(testsupport::ReadBytes(disc + "/installed/Media/QV_GUI.msf"),
            testsupport::ReadBytes(Path("title/Media/QV_GUI.msf")));
  for (const char* name : {"QV_extra.msf", "QV_DE.msf", "QV_DE_VI.msf"}) {
    EXPECT_EQ(testsupport::ReadBytes(disc + "/Media/" + name), testsupport::ReadBytes(Path("title/CD/Media/") + name))
        << name;
  }
  const std::string out = testsupport::Capture(
      "cd '" + disc + "/installed' && env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 " +
      "OSTREVAN_CD='" + disc + "' timeout 60 ./OstrevanHaus.exe --quit-after 0 2>&1; echo \"exit=$?\"");
  EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
}

}  // namespace
