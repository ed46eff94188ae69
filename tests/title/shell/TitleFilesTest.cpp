// The title's own files and whether an output name reaches one of them: the
// rule on one file (every case its lookup matches, made or not, links, the
// folder by any name), then the files of a run (the program's archive, the
// visit history, the CD-ROM's archives in every Media folder searched, the
// order FindMediaOnCdRom searches them in, of the title's language).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "engine/windows/MainWindow.h"
#include "title/shell/MuseumArchives.h"
#include "title/shell/TitleFiles.h"

namespace title_files {
namespace {

using shelltest::ShellFixture;

class TitleFilesTest : public ShellFixture {
 protected:
  // Removes everything the test's folder holds.
  void Empty() {
    for (const auto& e : std::filesystem::directory_iterator(Path(""))) std::filesystem::remove_all(e.path());
  }
};

// The title's files are kept by the names the title's lookup finds, blind to
// case: a name of the file's folder equal to the file's name without regard
// to case is the title's file, there or not, whatever else the folder holds
// (a name of another case beside the name as spelt too: the answer is the
// same before and after a run made it); the same file by any other name is
// the title's too. The folder is the one the lookup finds (another case of
// its name, a link to it).
TEST_F(TitleFilesTest, ANameReachesTheFilesTheLookupCouldOpen) {
  const TitleFile history{"", "history.log", ""};
  const TitleFile gui{"Media", "QV_GUI.msf", ""};
  const TitleFile disc{"cd2/Media", "QV_DE.msf", ""};
  struct Case {
    const char* name;
    TitleFile file;
    std::vector<std::string> present;  // files there before ("folder/" a folder)
    std::string path;                  // the user's name
    bool reaches;
  } cases[] = {
      {"the name as spelt, missing", history, {}, "history.log", true},
      {"another case, neither there", history, {}, "HISTORY.LOG", true},
      {"another case through a link to a file not made", history, {"link.log>HISTORY.LOG"}, "link.log", true},
      {"another case in a folder of the title's", gui, {"Media/"}, "Media/qv_gui.msf", true},
      {"another case, another case there", history, {"History.log"}, "HISTORY.LOG", true},
      {"another case beside the name as spelt", history, {"history.log"}, "HISTORY.LOG", true},
      {"another case there beside the name as spelt", history, {"history.log", "HISTORY.LOG"}, "HISTORY.LOG",
       true},
      {"another folder", history, {"other/"}, "other/history.log", false},
      {"another name", history, {}, "history.log.old", false},
      // A CD-ROM's folder as an ISO mount shows it, in lower case.
      {"the name as spelt where another case is there", disc, {"cd2/media/qv_de.msf"}, "cd2/media/QV_DE.msf", true},
      {"a third case where another case is there", disc, {"cd2/media/qv_de.msf"}, "cd2/media/Qv_De.msf", true},
      {"the file there in its only case", disc, {"cd2/media/qv_de.msf"}, "cd2/media/qv_de.msf", true},
      {"the file in another case beside one as spelt", disc, {"cd2/media/qv_de.msf", "cd2/media/QV_DE.msf"},
       "cd2/media/qv_de.msf", true},
      {"a link to the file in another case beside one as spelt", disc,
       {"cd2/media/qv_de.msf", "cd2/media/QV_DE.msf", "link.msf>cd2/media/qv_de.msf"}, "link.msf", true},
      {"a link to the folder", disc, {"cd2/media/", "cdlink>cd2/media"}, "cdlink/QV_DE.msf", true},
      {"a hard link to the file", disc, {"cd2/media/qv_de.msf", "hard.msf=cd2/media/qv_de.msf"}, "hard.msf", true},
      {"an empty folder searched", disc, {"cd2/Media/"}, "cd2/Media/QV_DE.msf", true},
      {"another name in the folder", disc, {"cd2/media/qv_de.msf"}, "cd2/media/QV_DE_VI.msf", false},
      {"no folder searched there", disc, {"cd2/"}, "cd2/Media/QV_DE.msf", false},
      {"an empty name", history, {}, "", false},
      {"a folder's name", history, {}, "history.log/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& entry : c.present) {
      const size_t link = entry.find_first_of(">=");
      if (link != std::string::npos) {
        const std::string target = entry.substr(link + 1), name = entry.substr(0, link);
        if (entry[link] == '>') {
          std::filesystem::create_symlink(target, Path(name));
        } else {
          std::filesystem::create_hard_link(Path(target), Path(name));
        }
      } else if (entry.back() == '/') {
        std::filesystem::create_directories(Path(entry));
      } else {
        std::filesystem::create_directories(std::filesystem::path(Path(entry)).parent_path());
        testsupport::WriteBytes(Path(entry), "kept\n");
      }
    }
    EXPECT_EQ(ReachesTitleFile(c.path, c.file), c.reaches);
    Empty();
  }
}

// The files of a run: the program's archive and the visit history in the
// current folder, the language's three CD-ROM archives in every Media folder
// the lookup searches (each folder of OSTREVAN_CD, in order, whether it
// holds them or not), and nothing else.
TEST_F(TitleFilesTest, TheRunsFilesAreEveryFolderSearched) {
  SetCd(Path("cdA") + ":cd2");
  const std::vector<std::string> folders = CdRomMediaFolders();
  ASSERT_GE(folders.size(), 2u);
  EXPECT_EQ(folders[0], Path("cdA") + "/Media");
  EXPECT_EQ(folders[1], "cd2/Media");
  std::filesystem::create_directories(Path("cdA/Media"));
  std::filesystem::create_directories(Path("cd2/media"));
  std::filesystem::create_directories(Path("Media"));
  for (const char* name : {"qv_extra.msf", "qv_de.msf", "qv_de_vi.msf"}) {
    testsupport::WriteBytes(Path("cd2/media/") + name, "archive\n");
  }
  // The lookup goes through the same folders: cdA's is empty.
  EXPECT_EQ(FindMediaOnCdRom("QV_DE.msf"), "cd2/media/qv_de.msf");
  const char* const program = "the program's archive";
  const char* const history = "the visit history";
  const char* const disc = "one of the CD-ROM's archives";
  const struct {
    std::string path;
    const char* what;
  } cases[] = {
      {"Media/QV_GUI.msf", program},
      {"Media/qv_gui.MSF", program},
      {"HISTORY.LOG", history},
      {Path("history.log"), history},
      {"cdA/Media/QV_DE.msf", disc},
      {"cdA/Media/qv_extra.msf", disc},
      {"cd2/media/QV_DE.msf", disc},
      {"cd2/media/Qv_De.msf", disc},
      {"cd2/media/QV_DE_VI.msf", disc},
      {"cd2/media/qv_de.msf", disc},
      {"cd2/media/QV_EN.msf", nullptr},
      {"cd2/media/QV_GUI.msf", nullptr},
      {"cd2/QV_DE.msf", nullptr},
      {"Media/QV_DE.msf", nullptr},
      {"tour.mse", nullptr},
  };
  // The files are those of the language the title runs in, whatever the
  // engine's language is when asked (the program asks before the title's
  // start sets it).
  const int32_t engineLanguage = MainWindow::GetLanguageCode();
  for (const int32_t language : {engineLanguage, int32_t{1}}) {
    MainWindow::SetLanguageCode(language);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path + " asked in language " + std::to_string(language));
      const char* what = TitleFileReachedBy(c.path);
      EXPECT_EQ(what == nullptr ? std::string("none") : std::string(what),
                c.what == nullptr ? std::string("none") : std::string(c.what));
    }
  }
  MainWindow::SetLanguageCode(engineLanguage);
}

}  // namespace
}  // namespace title_files
