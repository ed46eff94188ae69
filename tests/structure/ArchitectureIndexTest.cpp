// The index of ARCHITECTURE.md ("## Files by feature") against the source
// tree: every source file of the library and program folders is named in its
// folder's entry, once, and every name an entry gives is a file of its folder.
// First on small trees made for the test, then on the real tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "structure/IncludeRules.h"
#include "support/BuildPaths.h"
#include "support/TempDir.h"

namespace architecture_index {
namespace {

namespace fs = std::filesystem;

// A source file as its folder's entry may name it: the folder is the nearest
// one above it that has a CMakeLists.txt (a library or a program), the
// relative path is the file's place within that folder.
struct SourceFile {
  std::string folder;
  std::string relative;
};

std::vector<SourceFile> CollectSources(const fs::path& root) {
  std::vector<SourceFile> out;
  for (const fs::path& file : structure::SourceFiles(root)) {
    const fs::path top = root / *file.lexically_relative(root).begin();
    fs::path folder = file.parent_path();
    while (folder != top && !fs::exists(folder / "CMakeLists.txt")) folder = folder.parent_path();
    if (!fs::exists(folder / "CMakeLists.txt")) folder = file.parent_path();
    out.push_back({folder.lexically_relative(root).generic_string(), file.lexically_relative(folder).generic_string()});
  }
  std::sort(out.begin(), out.end(), [](const SourceFile& a, const SourceFile& b) {
    return a.folder != b.folder ? a.folder < b.folder : a.relative < b.relative;
  });
  return out;
}

// The names a folder's entry gives a file: its stem, its name, its relative
// path with and without the extension.
bool Names(const std::string& token, const std::string& relative) {
  const fs::path path(relative);
  const std::string withoutExtension = (path.parent_path() / path.stem()).generic_string();
  return token == path.stem().string() || token == path.filename().string() || token == relative ||
         token == withoutExtension;
}

// The section's entries: a line "`folder`:" opens one, which runs to the next.
// Text in parentheses says what a file holds (a class, a function) and names
// no file; every other backticked name in an entry is a file of its folder.
struct Entry {
  std::vector<std::string> names;
  int headings = 0;
};

std::map<std::string, Entry> ReadIndex(const std::string& markdown, bool& sectionFound) {
  std::map<std::string, Entry> entries;
  std::istringstream in(markdown);
  bool inSection = false;
  sectionFound = false;
  Entry* current = nullptr;
  int depth = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) {
      inSection = line == "## Files by feature";
      sectionFound = sectionFound || inSection;
      current = nullptr;
      continue;
    }
    if (!inSection) continue;
    size_t from = 0;
    if (line.size() > 2 && line[0] == '`') {
      const size_t close = line.find('`', 1);
      if (close != std::string::npos && close + 1 < line.size() && line[close + 1] == ':') {
        current = &entries[line.substr(1, close - 1)];
        ++current->headings;
        depth = 0;
        from = close + 2;
      }
    }
    if (current == nullptr) continue;
    for (size_t i = from; i < line.size(); ++i) {
      if (line[i] == '(') ++depth;
      if (line[i] == ')' && depth > 0) --depth;
      if (line[i] != '`') continue;
      const size_t close = line.find('`', i + 1);
      if (close == std::string::npos) break;
      if (depth == 0) current->names.push_back(line.substr(i + 1, close - i - 1));
      i = close;
    }
  }
  return entries;
}

// What is wrong with the index of the tree at root, one line a fault.
std::vector<std::string> CheckIndex(const fs::path& root) {
  std::ifstream in(root / "ARCHITECTURE.md", std::ios::binary);
  const std::string markdown((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bool sectionFound = false;
  const std::map<std::string, Entry> entries = ReadIndex(markdown, sectionFound);
  if (!sectionFound) return {"ARCHITECTURE.md has no section \"## Files by feature\""};

  std::vector<std::string> faults;
  std::map<std::string, std::vector<std::string>> filesOf;
  for (const SourceFile& file : CollectSources(root)) filesOf[file.folder].push_back(file.relative);

  for (const auto& [folder, files] : filesOf) {
    const auto entry = entries.find(folder);
    for (const std::string& file : files) {
      const long times =
          entry == entries.end()
              ? 0
              : std::count_if(entry->second.names.begin(), entry->second.names.end(),
                              [&](const std::string& token) { return Names(token, file); });
      if (times == 0) faults.push_back(folder + "/" + file + " is named nowhere in the entry of `" + folder + "`");
      if (times > 1) {
        faults.push_back(folder + "/" + file + " is named " + std::to_string(times) + " times in the entry of `" +
                         folder + "`");
      }
    }
  }
  for (const auto& [folder, entry] : entries) {
    const auto files = filesOf.find(folder);
    if (files == filesOf.end()) {
      faults.push_back("the entry of `" + folder + "` names a folder without source files");
      continue;
    }
    if (entry.headings > 1) faults.push_back("`" + folder + "` has " + std::to_string(entry.headings) + " entries");
    for (const std::string& token : entry.names) {
      if (std::none_of(files->second.begin(), files->second.end(),
                       [&](const std::string& file) { return Names(token, file); })) {
        faults.push_back("the entry of `" + folder + "` names `" + token + "`, which is no source file of " + folder);
      }
    }
  }
  return faults;
}

class ArchitectureIndexTreeTest : public testsupport::TempDirTest {
 protected:
  ArchitectureIndexTreeTest() : TempDirTest("architecture-index-") {}
  void Write(const std::string& relative, const std::string& text = "") {
    const fs::path path = fs::path(dir_) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
};

TEST_F(ArchitectureIndexTreeTest, AcceptsATreeWhoseEveryFileIsNamedOnce) {
  Write("engine/core/CMakeLists.txt");
  Write("engine/core/VFile.h");
  Write("engine/core/VFile.cpp");
  Write("engine/core/Tables.inl");
  Write("engine/core/detail/Bits.h");
  Write("engine/core/README.md");  // not a source
  Write("tools/CMakeLists.txt");
  Write("tools/main.cpp");
  Write("tools/demo/CMakeLists.txt");
  Write("tools/demo/Demo.cpp");
  Write("launchers/common/CMakeLists.txt");
  Write("launchers/common/winmsg/winmsg.cpp");  // no CMakeLists.txt of its own
  Write("tests/engine/core/VFileTest.cpp");      // not indexed
  Write("ARCHITECTURE.md",
        "## Files by feature\n\n"
        "`engine/core`:\n\n"
        "- files: `VFile` (the class `VFile`, `Open`), `Tables.inl`\n"
        "- bits: `detail/Bits`\n\n"
        "`tools`: the program (`main.cpp`),\n"
        "its `main.cpp`\n\n"
        "`tools/demo`: `Demo`\n\n"
        "`launchers/common`:\n\n- the winmsg program: `winmsg/winmsg.cpp`\n\n"
        "## Build and checks\n\n`engine/core`: `Gone` (another section)\n");
  const auto faults = CheckIndex(dir_);
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST_F(ArchitectureIndexTreeTest, NamesEachFileMissingAndEachNameThatIsNoFile) {
  Write("engine/core/CMakeLists.txt");
  Write("engine/core/VFile.h");
  Write("engine/core/VFile.cpp");
  Write("engine/core/Clock.h");
  Write("engine/app/CMakeLists.txt");
  Write("engine/app/VControl.h");
  Write("title/shell/CMakeLists.txt");
  Write("title/shell/Shell.cpp");
  Write("ARCHITECTURE.md",
        "## Files by feature\n\n"
        "`engine/core`:\n\n"
        "- files: `VFile`, `VFile.cpp`, `VControl`, `Gone.h`\n\n"
        "`engine/sound`: `Mixer`\n\n"
        "`title/shell`: `Shell`\n\n"
        "`title/shell`: `Shell.cpp`\n");
  auto faults = CheckIndex(dir_);
  std::sort(faults.begin(), faults.end());
  EXPECT_EQ(faults, (std::vector<std::string>{
                        "`title/shell` has 2 entries",
                        "engine/app/VControl.h is named nowhere in the entry of `engine/app`",
                        "engine/core/Clock.h is named nowhere in the entry of `engine/core`",
                        "engine/core/VFile.cpp is named 2 times in the entry of `engine/core`",
                        "the entry of `engine/core` names `Gone.h`, which is no source file of engine/core",
                        "the entry of `engine/core` names `VControl`, which is no source file of engine/core",
                        "the entry of `engine/sound` names a folder without source files",
                        "title/shell/Shell.cpp is named 2 times in the entry of `title/shell`",
                    }));
}

TEST_F(ArchitectureIndexTreeTest, ReportsAMissingSection) {
  Write("ARCHITECTURE.md", "## Files\n\n`engine/core`: `VFile`\n");
  EXPECT_EQ(CheckIndex(dir_), (std::vector<std::string>{"ARCHITECTURE.md has no section \"## Files by feature\""}));
}

TEST(ArchitectureIndexTest, NamesEverySourceFileOfTheTree) {
  const auto faults = CheckIndex(OSTREVAN_SOURCE_DIR);
  std::string report;
  for (const std::string& fault : faults) report += fault + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults in ARCHITECTURE.md's index:\n" << report;
}

}  // namespace
}  // namespace architecture_index
