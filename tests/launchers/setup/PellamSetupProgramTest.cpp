// Pellam Setup as a program on a disc folder without a display: a missing
// picture is reported, ends with exit code -1 and starts nothing, whatever
// stands in the dialog fonts' place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launchers/support/LauncherDisc.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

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

}  // namespace
