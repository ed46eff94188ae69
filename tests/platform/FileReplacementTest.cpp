// The one way files are written safely (FileReplacement): the old file
// stays until the commit; what a writer killed before its commit left is
// cleared by the next writer of the registry or a profile file when its
// process is gone; a process
// ended by SIGTERM, SIGINT or SIGHUP removes its own temporaries.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/FileReplacement.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "support/TempDir.h"

namespace {

using platform::FileReplacement;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A process id that ran and is gone.
pid_t GonePid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

class FileReplacementTest : public testsupport::TempDirTest {
 protected:
  FileReplacementTest() : TempDirTest("replace") {}
};

TEST_F(FileReplacementTest, TheOldFileStaysUntilTheCommit) {
  WriteBytes(Path("f"), "old bytes");
  {
    FileReplacement file;
    ASSERT_TRUE(file.Begin(Path("f")));
    ASSERT_EQ(write(file.Descriptor(), "new", 3), 3);
    EXPECT_EQ(ReadBytes(Path("f")), "old bytes");
    EXPECT_EQ(Names(dir_).size(), 2u);
  }  // never committed
  EXPECT_EQ(ReadBytes(Path("f")), "old bytes");
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"f"});
  for (auto sync : {FileReplacement::Sync::kNone, FileReplacement::Sync::kData}) {
    ASSERT_TRUE(platform::ReplaceFileContents(Path("f"), "short", sync));
    EXPECT_EQ(ReadBytes(Path("f")), "short");
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"f"});
  }
  // A folder that is not there: nothing is made, errno says why.
  EXPECT_FALSE(platform::ReplaceFileContents(Path("none/f"), "x", FileReplacement::Sync::kNone));
  EXPECT_EQ(errno, ENOENT);
}

// A writer of the registry store or of a profile file killed between its
// temporary's making and its commit left it behind (sixty such kills once
// left 243 MB): the next writer removes those of processes that no longer
// run, in both the present and the older form of their names, and leaves
// those of running processes and every other file alone.
TEST_F(FileReplacementTest, TheNextWriterClearsTheTemporariesOfGoneWriters) {
  struct Row {
    const char* name;
    std::function<bool()> write;
    std::function<bool()> check;
  } rows[] = {
      {"registry",
       [] { return platform::RegistrySetString(platform::RegistryRoot::kCurrentUser, "Software\\Ostrevan", "A", "1"); },
       [] {
         std::string value;
         return platform::RegistryQueryString(platform::RegistryRoot::kCurrentUser, "Software\\Ostrevan", "A",
                                              &value) &&
                value == "1";
       }},
      {"settings.ini", [this] { return platform::WritePrivateProfileString("Autorun", "A", "1", Path("settings.ini")); },
       [this] { return platform::GetPrivateProfileString("Autorun", "A", "", 16, Path("settings.ini")) == "1"; }},
  };
  setenv(platform::kRegistryFileVariable, Path("registry").c_str(), 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string store = Path(row.name), name = row.name;
    // A writer really killed in the middle.
    const pid_t killed = fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
      FileReplacement file;
      if (!file.Begin(store) || write(file.Descriptor(), "[HKEY", 5) != 5) _exit(1);
      raise(SIGKILL);
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(Names(dir_).size(), 1u) << "the killed writer left no temporary";
    const std::string gone = std::to_string(GonePid());
    const std::string running = std::to_string(getppid());
    const std::vector<std::string> stale = {"." + name + ".part-" + gone + "-3", name + ".writing-" + gone};
    const std::vector<std::string> kept = {"." + name + ".part-" + running + "-0", name + ".writing-" + running,
                                           name + ".writing-" + gone + "x", "." + name + ".part-" + gone,
                                           ".other.part-" + gone + "-0"};
    for (const auto& stray : stale) WriteBytes(Path(stray), std::string(1000, 'x'));
    for (const auto& stray : kept) WriteBytes(Path(stray), "x");
    ASSERT_TRUE(row.write());
    std::vector<std::string> expected = kept;
    expected.push_back(name);
    if (name == "registry") expected.push_back("registry.lock");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir_), expected);
    EXPECT_TRUE(row.check());
    for (const auto& stray : Names(dir_)) std::filesystem::remove(Path(stray));
  }
  unsetenv(platform::kRegistryFileVariable);
}

// Ended by a termination signal in the middle of a write, a process that
// asked for it removes its temporaries and still ends by that signal; the
// old file keeps its bytes.
TEST_F(FileReplacementTest, ATerminationSignalRemovesTheTemporaries) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    WriteBytes(Path("out"), "old");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::RemoveTemporariesOnTerminationSignals();
      FileReplacement first, second;
      if (!first.Begin(Path("out")) || !second.Begin(Path("other")) || write(first.Descriptor(), "new", 3) != 3) {
        _exit(1);
      }
      (void)!write(ready[1], "r", 1);
      for (;;) pause();
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    EXPECT_EQ(Names(dir_).size(), 3u);
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"out"});
    EXPECT_EQ(ReadBytes(Path("out")), "old");
  }
}

}  // namespace
