// Pellam Setup as a program on a disc folder without a display: a picture
// that cannot be shown is reported, ends with exit code -1 and starts
// nothing, whatever stands in the dialog fonts' place; one missing, and
// small files of pictures larger than the dialogs draw, refused from their
// headers within a bounded memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "launchers/common/KitTestSupport.h"
#include "launchers/support/LauncherDisc.h"
#include "support/RequireTool.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

struct SetupRun {
  std::string said;  // standard error and the status line
  long peakKb = 0;   // the largest resident set, under GNU time
};

// Runs Pellam Setup on a disc whose Setup\setup.jpg holds `picture` (none
// when empty) in a folder of its own; with `time` (GNU time) its peak
// resident set is taken from the kernel's account of the ended process.
SetupRun RunSetup(const std::string& folder, const std::string& picture, const std::string& time = "") {
  testsupport::TempDir dir(folder);
  const std::string disc = dir.Path("disc");
  SetupRun run;
  if (!launchertest::CopyProgram(launchertest::PellamSetupBin(), disc + "/PellamSetup.exe") ||
      !launchertest::CopyProgram(launchertest::InstallerBin(), disc + "/Setup/install.exe")) {
    return run;
  }
  if (!picture.empty()) testsupport::WriteBytes(disc + "/Setup/setup.jpg", picture);
  std::string command = "env";
  for (const std::string& e : launchertest::LauncherEnvironment(dir.Path())) command += " '" + e + "'";
  command += " SDL_VIDEODRIVER=dummy ";
  if (!time.empty()) command += "'" + time + "' -f %M -o '" + dir.Path("peak") + "' ";
  command += "'" + disc + "/PellamSetup.exe' 2>&1 >/dev/null; echo \"status=$?\"";
  run.said = testsupport::Capture(command);
  if (!time.empty()) {
    // The last line: a status other than 0 is said on a line before it.
    std::string peak = testsupport::ReadBytes(dir.Path("peak"));
    while (!peak.empty() && peak.back() == '\n') peak.pop_back();
    run.peakKb = std::atol(peak.c_str() + (peak.rfind('\n') == std::string::npos ? 0 : peak.rfind('\n') + 1));
  }
  if (!launchertest::ReadRecords(dir.Path("record.txt")).empty()) run.said += "\ninstaller started";
  return run;
}

// The same with a named pipe in the dialog fonts' place: the dialogs are
// made with the fallback face, never waiting on the pipe.
TEST(PellamSetupProgram, MissingPictureEndsWithItsMessageAndCodeAndNoStart) {
  for (const bool pipeFonts : {false, true}) {
    SCOPED_TRACE(pipeFonts ? "named pipes as the dialog fonts" : "the fonts as installed");
    testsupport::TempDir dir("pellamprog");
    const std::string disc = dir.Path("disc");
    ASSERT_TRUE(launchertest::CopyProgram(launchertest::PellamSetupBin(), disc + "/PellamSetup.exe"));
    ASSERT_TRUE(launchertest::CopyProgram(launchertest::InstallerBin(), disc + "/Setup/install.exe"));
    std::vector<std::string> env = launchertest::LauncherEnvironment(dir.Path());
    env.push_back("SDL_VIDEODRIVER=dummy");
    if (pipeFonts) {
      std::filesystem::create_directories(dir.Path("fonts"));
      for (const char* face : {"ms_sans_serif.ttf", "small_fonts.ttf"}) {
        ASSERT_EQ(mkfifo(dir.Path(std::string("fonts/") + face).c_str(), 0600), 0);
      }
      env.push_back("OSTREVAN_WINE_FONTS=" + dir.Path("fonts"));
    }
    const std::string errors = dir.Path("stderr");
    const pid_t pid =
        testsupport::Spawn({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\" >/dev/null", disc + "/PellamSetup.exe", errors},
                           env);
    ASSERT_GT(pid, 0);
    int status = -1;
    ASSERT_TRUE(testsupport::WaitFor(pid, 20, &status)) << "still running after 20 s";
    const std::string out = testsupport::ReadBytes(errors);
    EXPECT_NE(out.find("F E H L E R: Setup\\Setup.jpg konnte nicht ge\xc3\xb6" "ffnet werden !?"), std::string::npos)
        << out;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
    EXPECT_TRUE(launchertest::ReadRecords(dir.Path("record.txt")).empty());
  }
}

// A few kilobytes of run-length BMP, GIF or progressive JPEG that stand for
// 5792 x 5792 pixels (hundreds of megabytes decoded) are refused with the
// picture's message and cost no more memory than a missing picture beyond
// their file; a file of 30 MB (within what is read, no picture) is held once.
TEST(PellamSetupProgram, OversizedPictureIsRefusedWithinBoundedMemory) {
  REQUIRE_TOOL(time, "time");
  REQUIRE_TOOL(convert, "convert");
  testsupport::TempDir work("pellamsmall");
  ASSERT_EQ(std::system(("'" + convert + "' -size 16x16 plasma:fractal -seed 3 -interlace JPEG '" +
                         work.Path("progressive.jpg") + "'")
                            .c_str()),
            0);
  const auto rle = kittest::MakeRle8Bmp(5792, 5792);
  const auto gif = kittest::MakeOneColourGif(5792, 5792);
  std::string noPicture = "\x89PNG";
  noPicture.resize(30u << 20, '\0');
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"run-length BMP", std::string(rle.begin(), rle.end())},
      {"GIF", std::string(gif.begin(), gif.end())},
      {"progressive JPEG",
       kittest::WithJpegFrameSize(testsupport::ReadBytes(work.Path("progressive.jpg")), 5792, 5792)},
      {"30 MB of no picture", noPicture},
  };
  const SetupRun missing = RunSetup("pellammem", "", time);
  ASSERT_GT(missing.peakKb, 0) << missing.said;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SetupRun run = RunSetup("pellammem", c.bytes, time);
    EXPECT_NE(run.said.find("Setup\\Setup.jpg konnte nicht ge\xc3\xb6" "ffnet werden !?"), std::string::npos)
        << run.said;
    EXPECT_NE(run.said.find("status=255"), std::string::npos) << run.said;
    EXPECT_EQ(run.said.find("installer started"), std::string::npos);
    // The file once and 16 MB of allocator slack: never the pixels, nor the
    // file twice.
    EXPECT_LT(run.peakKb - missing.peakKb, static_cast<long>(c.bytes.size() / 1024) + 16 * 1024)
        << run.peakKb << " kB against " << missing.peakKb << " kB without a picture";
  }
}

}  // namespace
