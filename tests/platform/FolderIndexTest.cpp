// FolderIndex: one read of a folder resolves names as the path layer does
// (exact spelling wins, else the first in sorted order without regard to
// case, else the name as given) and files made through it are found again.
#include "platform/FolderIndex.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "platform/File.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class FolderIndexTest : public testsupport::TempDirTest {
 protected:
  FolderIndexTest() : TempDirTest("ostrevan_folderindex_") {}
};

TEST_F(FolderIndexTest, ResolvesLikeThePathLayer) {
  fs::create_directories(Path("Disc"));
  testsupport::WriteBytes(Path("Disc/File.txt"), "1");
  testsupport::WriteBytes(Path("Disc/file.txt"), "2");
  testsupport::WriteBytes(Path("Disc/QV_GUI.msf"), "3");
  // The folder itself is named in another case.
  platform::FolderIndex index(dir_ + "/DISC/");
  EXPECT_EQ(index.GetFolder(), dir_ + "/Disc");
  struct Row {
    const char* asked;
    const char* expected;
  } rows[] = {
      {"file.txt", "file.txt"},  // exact wins
      {"File.txt", "File.txt"},
      {"FILE.TXT", "File.txt"},  // neither: the first in sorted order
      {"qv_gui.MSF", "QV_GUI.msf"},
      {"New.txt", "New.txt"},  // missing: as given
  };
  for (const Row& row : rows) EXPECT_EQ(index.Resolve(row.asked), row.expected) << row.asked;
}

TEST_F(FolderIndexTest, NamesFilesUnderTheirSpellingOnDiscAndRemembersNewOnes) {
  testsupport::WriteBytes(Path("OLD.BIN"), "stale bytes");
  platform::FolderIndex index(dir_);
  EXPECT_EQ(index.HostPath("old.bin"), Path("OLD.BIN"));
  EXPECT_EQ(index.HostPath("Fresh.mf"), Path("Fresh.mf"));
  testsupport::WriteBytes(Path("Fresh.mf"), "abc");
  index.Add("Fresh.mf");
  // Made by this program and recorded, so found without reading the folder again.
  EXPECT_EQ(index.Resolve("FRESH.MF"), "Fresh.mf");
  EXPECT_EQ(index.HostPath("FRESH.MF"), Path("Fresh.mf"));

  // A folder that is not there: an empty index that names files as given.
  platform::FolderIndex missing(dir_ + "/none");
  EXPECT_EQ(missing.Resolve("x"), "x");
}

}  // namespace
