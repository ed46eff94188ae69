// The launchers' shared routines: tokenizer, path parts, command-line
// splitting, the name list and its file, text files, and files found on disc
// or in a launcher archive.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "Rar20TestEncoder.h"
#include "launchers/common/ArchiveAwareFile.h"
#include "launchers/common/CommandLine.h"
#include "launchers/common/FileNameList.h"
#include "launchers/common/LauncherFiles.h"
#include "launchers/common/PathParts.h"
#include "launchers/common/StringTokenizer.h"
#include "support/FifoGuard.h"
#include "support/TempDir.h"

namespace {

// Expected tokens by 1-based index. The last entry asks for one index past the end, which must
// give "".
struct TokenCase {
  const char* text;
  const char* separator;
  int count;
  std::vector<std::string> tokens;  // tokens 1..count+1 (the last past the end)
};

TEST(StringTokenizer, CountsAndTokens) {
  // The cases show that empty tokens count, spaces around a token are dropped, and an empty text
  // has 0 tokens. For example, ",x," gives three tokens: "", "x" and "".
  const TokenCase cases[] = {
      {"a,b,c", ",", 3, {"a", "b", "c", ""}},
      {"", ",", 0, {""}},
      {" one , two ", ",", 2, {"one", "two", ""}},
      {",x,", ",", 3, {"", "x", "", ""}},
      {"solo", ",", 1, {"solo", ""}},
      {"D:\\a\\b\\x.bmp", "\\", 4, {"D:", "a", "b", "x.bmp", ""}},
      {"a;;b", ";", 3, {"a", "", "b", ""}},
  };
  for (const TokenCase& c : cases) {
    CStringTokenizer t;
    t.SetText(c.text);
    t.SetSeparator(c.separator);
    EXPECT_EQ(t.CountTokens(), c.count) << c.text;
    for (size_t i = 0; i < c.tokens.size(); ++i) {
      EXPECT_EQ(t.GetToken(static_cast<int>(i) + 1), c.tokens[i]) << c.text << " token " << i + 1;
    }
  }
  CStringTokenizer t("a,b");
  // Index 0 gives the same token as index 1.
  EXPECT_EQ(t.GetToken(0), "a");
  // Start and length are preset to 9 so the checks prove GetTokenBounds wrote them.
  size_t start = 9, length = 9;
  // A token past the end of "a,b" is still found: it starts at 3, the text's length, with length
  // 0.
  EXPECT_TRUE(t.GetTokenBounds(5, &start, &length));
  EXPECT_EQ(start, 3u);
  EXPECT_EQ(length, 0u);
  EXPECT_FALSE(CStringTokenizer("").GetTokenBounds(1, &start, &length));
}

TEST(PathParts, SplitsAtLastBackslashAndPoint) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
    const char* extension;
  };
  // The directory runs up to the last backslash; the extension starts at a point after it. With no
  // backslash or no point, all parts are empty. When the last point precedes the last backslash,
  // as in "D:\dir.v2\readme", the name is empty and the extension runs from that point to the end.
  const Case cases[] = {
      {"D:\\Games\\Title\\start.exe", "D:\\Games\\Title\\", "start", ".exe"},
      {"\\start.exe", "\\", "start", ".exe"},
      {"D:\\dir.v2\\readme", "D:\\dir.v2\\", "", ".v2\\readme"},
      {"D:\\x\\.hidden", "D:\\x\\", "", ".hidden"},
      {"start.exe", "", "", ""},
      {"D:\\Games\\start", "", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    CPathParts parts(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
    EXPECT_EQ(parts.fileName, std::string(c.name) + c.extension) << c.path;
    // The full path is kept only when a directory was found.
    EXPECT_EQ(parts.path, parts.directory.empty() ? "" : c.path);
  }
}

TEST(CommandLine, SplitsLikeTheLaunchers) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  };
  // The cases show that quotes group spaces, "" gives an empty argument, an unclosed quote runs to
  // the end, and a closing quote ends an argument even without a space.
  const Case cases[] = {
      {"\"D:\\Pellam Setup\\setup.exe\" /FORCE", {"D:\\Pellam Setup\\setup.exe", "/FORCE"}},
      {"  D:\\tess.exe   /FORCE  ", {"D:\\tess.exe", "/FORCE"}},
      {"prog \"\" x", {"prog", "", "x"}},
      {"prog \"open quote runs on", {"prog", "open quote runs on"}},
      {"prog \"a\"b", {"prog", "a", "b"}},
      {"", {}},
      {"   ", {}},
      {"a b c d e f g h i j", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
  std::string longLine = "prog";
  for (int i = 0; i < 2000; ++i) longLine += " argument" + std::to_string(i);
  std::vector<std::string> args = SplitCommandLine(longLine);
  // 2001 arguments come back, the program name plus 2000.
  ASSERT_EQ(args.size(), 2001u);
  EXPECT_EQ(args.back(), "argument1999");
}

TEST(FileNameList, EditsAndRecords) {
  CFileNameList list;
  EXPECT_FALSE(list.RemoveAt(0));
  // An index past the end appends, so the list is then just "b.bmp".
  EXPECT_TRUE(list.InsertAt(5, MakeFileNameBlock("b.bmp")));  // past the end: appended
  EXPECT_TRUE(list.InsertAt(0, MakeFileNameBlock("a.bmp")));
  EXPECT_TRUE(list.Add(MakeFileNameBlock("c.bmp")));
  // Swapping 0 and 2 of a, b, c gives c, b, a. Equal indices and index 3 are refused.
  EXPECT_TRUE(list.Swap(0, 2));
  EXPECT_FALSE(list.Swap(1, 1));
  EXPECT_FALSE(list.Swap(0, 3));
  // A 300-character name is cut to 127 characters and a terminating zero, filling the 128-byte
  // block.
  EXPECT_TRUE(list.SetAt(1, MakeFileNameBlock(std::string(300, 'n'))));  // cut to 127
  EXPECT_FALSE(list.SetAt(3, MakeFileNameBlock("x")));
  FileNameBlock block{};
  ASSERT_TRUE(list.Get(1, &block));
  EXPECT_EQ(FileNameText(block), std::string(127, 'n'));
  EXPECT_EQ(block[127], 0);

  testsupport::TempDir dir("namelist");
  ASSERT_TRUE(list.Save(dir.Path("names.lst")));
  // The file is the raw 128-byte blocks one after another, so three names take 384 bytes.
  EXPECT_EQ(std::filesystem::file_size(dir.Path("names.lst")), 3u * 128u);
  CFileNameList loaded;
  ASSERT_TRUE(loaded.Load(dir.Path("names.lst")));
  ASSERT_EQ(loaded.GetCount(), 3u);
  std::vector<std::string> names;
  for (size_t i = 0; i < loaded.GetCount(); ++i) names.push_back(FileNameText(*loaded.GetNode(i)));
  EXPECT_EQ(names, (std::vector<std::string>{"c.bmp", std::string(127, 'n'), "a.bmp"}));
  EXPECT_EQ(loaded.GetNode(3), nullptr);

  CFileNameList copy;
  copy.Add(MakeFileNameBlock("old"));
  ASSERT_TRUE(loaded.CopyTo(copy));
  // CopyTo replaces what the target held, so its count is 3 and not 4.
  EXPECT_EQ(copy.GetCount(), 3u);
  ASSERT_TRUE(loaded.RemoveAt(1));
  // Removing index 1 moves "a.bmp" down from 2 to 1.
  EXPECT_EQ(FileNameText(*loaded.GetNode(1)), "a.bmp");

  // A partial last record: the list is left empty.
  std::ofstream(dir.Path("names.lst"), std::ios::app) << "partial";
  // "partial" adds 7 bytes, so the size is no longer a multiple of 128; Load fails and leaves the
  // list empty.
  EXPECT_FALSE(loaded.Load(dir.Path("names.lst")));
  EXPECT_EQ(loaded.GetCount(), 0u);
  EXPECT_FALSE(loaded.Load(dir.Path("missing.lst")));
  // A named pipe in the file's place is no list, and is never waited for
  // (the guard lets a waiting open go after 6 s).
  {
    testsupport::FifoGuard pipe(dir.Path("pipe.lst"));
    ASSERT_TRUE(pipe.Made());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(loaded.Load(dir.Path("pipe.lst")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  }
  // An empty file is an empty list.
  std::ofstream(dir.Path("empty.lst")).close();
  EXPECT_TRUE(loaded.Load(dir.Path("empty.lst")));
  // Saving into a folder that does not exist fails.
  EXPECT_FALSE(list.Save(dir.Path("no/such/folder/names.lst")));
}

TEST(LauncherFiles, ExistenceAndText) {
  testsupport::TempDir dir("launchfiles");
  // 25 bytes, including a zero byte after "second".
  testsupport::WriteBytes(dir.Path("ReadMe.TXT"), std::string("first line\r\nsecond\0hidden", 25));
  std::filesystem::create_directory(dir.Path("folder"));
  EXPECT_TRUE(FileExists(dir.Path("readme.txt")));  // any case
  EXPECT_FALSE(FileExists(dir.Path("folder")));
  EXPECT_FALSE(FileExists(dir.Path("absent.txt")));
  std::string text;
  ASSERT_TRUE(ReadTextFile(dir.Path("README.txt"), text));
  // The text stops at the zero byte, and the name was found regardless of case.
  EXPECT_EQ(text, "first line\r\nsecond");
  testsupport::WriteBytes(dir.Path("long.txt"), std::string(70000, 'x'));
  ASSERT_TRUE(ReadTextFile(dir.Path("long.txt"), text));
  // Reading stops at 65535 bytes.
  EXPECT_EQ(text.size(), 65535u);
  EXPECT_FALSE(ReadTextFile(dir.Path("absent.txt"), text));
  // A failed read leaves the output string empty.
  EXPECT_TRUE(text.empty());
}

class ArchiveAwareFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    const char* old = std::getenv("OSTREVAN_DRIVE_D");
    if (old != nullptr) oldDrive_ = old;
    hadDrive_ = old != nullptr;
    setenv("OSTREVAN_DRIVE_D", dir_.Path().c_str(), 1);
    std::filesystem::create_directories(dir_.Path("x"));
  }
  void TearDown() override {
    if (hadDrive_) {
      setenv("OSTREVAN_DRIVE_D", oldDrive_.c_str(), 1);
    } else {
      unsetenv("OSTREVAN_DRIVE_D");
    }
  }
  void WriteArchive(const std::string& hostName, const std::string& member, const std::vector<uint8_t>& data) {
    rartest::EncodeMember m;
    m.name = member;
    m.data = data;
    // The archive holds a single member with the given name and bytes.
    std::vector<uint8_t> archive = rartest::BuildRarArchive({m}, false);
    testsupport::WriteBytes(dir_.Path(hostName), std::string(archive.begin(), archive.end()));
  }

  testsupport::TempDir dir_{"archaware"};
  std::string oldDrive_;
  bool hadDrive_ = false;
};

TEST_F(ArchiveAwareFileTest, MemberOfTheNearestFolderArchive) {
  const std::vector<uint8_t> picture(5000, 0x7E);
  WriteArchive("x/setup.KVT", "setup.jpg", picture);
  CArchiveAwareFile file;
  // No Setup folder exists on disc. The file is found as member setup.jpg of Setup.kvt beside
  // where the folder would be, though that archive is spelled setup.KVT on disc.
  ASSERT_TRUE(file.Open("D:\\x\\Setup\\setup.jpg"));
  EXPECT_FALSE(file.IsPlainFile());
  EXPECT_EQ(file.Archive(), "D:\\x\\Setup.kvt");
  EXPECT_EQ(file.Member(), "setup.jpg");
  std::vector<uint8_t> out;
  ASSERT_TRUE(file.ReadAll(out));
  EXPECT_TRUE(out == picture);
  // ReadAll can run again on the same open file and gives the full data once more.
  ASSERT_TRUE(file.ReadAll(out));  // extracts again
  EXPECT_EQ(out.size(), picture.size());
}

TEST_F(ArchiveAwareFileTest, FurtherFolderAndPlainFiles) {
  const std::vector<uint8_t> data = {1, 2, 3};
  WriteArchive("x.kvt", "Setup\\deep.bmp", data);
  CArchiveAwareFile file;
  // With no Setup.kvt, the archive for folder x, x.kvt, is used. The member name keeps the path
  // below x.
  ASSERT_TRUE(file.Open("D:\\x\\Setup\\deep.bmp"));
  EXPECT_EQ(file.Archive(), "D:\\x.kvt");
  EXPECT_EQ(file.Member(), "Setup\\deep.bmp");
  std::vector<uint8_t> out;
  ASSERT_TRUE(file.ReadAll(out));
  EXPECT_TRUE(out == data);

  // A member missing from the archive found: Open succeeds, ReadAll fails.
  ASSERT_TRUE(file.Open("D:\\x\\Setup\\other.bmp"));
  EXPECT_FALSE(file.ReadAll(out));
  EXPECT_TRUE(out.empty());

  testsupport::WriteBytes(dir_.Path("x/plain.bin"), "plain");
  // A plain file is opened regardless of case and read as is.
  ASSERT_TRUE(file.Open("D:\\X\\PLAIN.BIN"));
  EXPECT_TRUE(file.IsPlainFile());
  ASSERT_TRUE(file.ReadAll(out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "plain");

  testsupport::WriteBytes(dir_.Path("x/empty.bin"), "");
  ASSERT_TRUE(file.Open("D:\\x\\empty.bin"));
  // An empty plain file opens, but ReadAll reports failure.
  EXPECT_FALSE(file.ReadAll(out));

  // The drive is never an archive name, and a two-part path is never looked
  // for in one.
  EXPECT_FALSE(file.Open("D:\\nothing\\here.bmp"));
  EXPECT_TRUE(file.Path().empty());
  // A relative two-part path finds nothing.
  EXPECT_FALSE(file.Open("x\\deep.bmp"));
}

TEST_F(ArchiveAwareFileTest, LongPathsAndTemporaryFiles) {
  std::string deep = "D:\\x";
  for (int i = 0; i < 30; ++i) deep += "\\folder" + std::to_string(i);
  deep += "\\file.bmp";
  // A path of more than 200 characters through 30 folders.
  ASSERT_GT(deep.size(), 200u);
  {
    CArchiveAwareFile file;
    EXPECT_FALSE(file.Open(deep));
    testsupport::WriteBytes(dir_.Path("temp.tmp"), "t");
    // When the file object goes out of scope, the files named in its TempFiles list are removed,
    // as the check after the block shows.
    file.TempFiles().Add(MakeFileNameBlock(dir_.Path("temp.tmp")));
  }
  EXPECT_FALSE(testsupport::FileExists(dir_.Path("temp.tmp")));
}

}  // namespace
