// The one way files are written safely (FileReplacement): the old file
// stays until the commit; what each kind of target (a file, a link, a link
// to a file not yet made, a name taken from an input, a device, a standard
// stream) becomes; what a writer killed before its commit left is cleared
// by the next writer of that name when its process is gone; a process
// ended by SIGTERM, SIGINT or SIGHUP removes its own temporaries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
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

struct stat StatOf(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) info.st_mode = 0;
  return info;
}

// Each kind of target, written through Begin, the descriptor and Commit as
// a shell's '>' would write it: what is left at the name, at the files a
// link names, and what stays untouched.
TEST_F(FileReplacementTest, EachKindOfTargetIsWrittenAsAShellWould) {
  using Name = FileReplacement::Name;
  struct Row {
    const char* kind;
    Name name;
    std::function<void()> make;
    const char* written;  // the path that gets the new bytes
    const char* link;     // a path that must still be a link ("" none)
    const char* kept;     // a path that must keep "old" ("" none)
    mode_t mode;          // the mode the written file has (0: not checked)
  } rows[] = {
      {"a file made private", Name::kChosen,
       [this] {
         WriteBytes(Path("out"), "old");
         chmod(Path("out").c_str(), 0600);
       },
       "out", "", "", 0600},
      {"a link to a file", Name::kChosen,
       [this] {
         WriteBytes(Path("target"), "old");
         chmod(Path("target").c_str(), 0640);
         ASSERT_EQ(symlink("target", Path("out").c_str()), 0);
       },
       "target", "out", "", 0640},
      {"a link to a link to a file not yet made", Name::kChosen,
       [this] {
         ASSERT_EQ(symlink("middle", Path("out").c_str()), 0);
         ASSERT_EQ(symlink("future", Path("middle").c_str()), 0);
       },
       "future", "out", "", 0},
      {"a name from an input, a link out of the folder", Name::kFromInput,
       [this] {
         WriteBytes(Path("victim"), "old");
         ASSERT_EQ(symlink(Path("victim").c_str(), Path("out").c_str()), 0);
       },
       "out", "", "victim", 0},
      {"a name from an input, a dangling link", Name::kFromInput,
       [this] { ASSERT_EQ(symlink(Path("victim").c_str(), Path("out").c_str()), 0); }, "out", "", "", 0},
      {"a file with a second hard link", Name::kChosen,
       [this] {
         WriteBytes(Path("out"), "old");
         ASSERT_EQ(link(Path("out").c_str(), Path("second").c_str()), 0);
       },
       "out", "", "second", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    row.make();
    FileReplacement file;
    ASSERT_TRUE(file.Begin(Path("out"), row.name)) << strerror(errno);
    EXPECT_FALSE(file.IsDirect());
    ASSERT_TRUE(platform::WriteAll(file.Descriptor(), "new", 3));
    ASSERT_TRUE(file.Commit(FileReplacement::Sync::kData)) << strerror(errno);
    EXPECT_EQ(ReadBytes(Path(row.written)), "new");
    EXPECT_TRUE(S_ISREG(StatOf(Path(row.written)).st_mode));
    if (row.mode != 0) {
      EXPECT_EQ(StatOf(Path(row.written)).st_mode & 07777, row.mode);
    }
    if (*row.link) {
      EXPECT_TRUE(S_ISLNK(StatOf(Path(row.link)).st_mode));
    }
    if (*row.kept) {
      EXPECT_EQ(ReadBytes(Path(row.kept)), "old");
    }
    for (const auto& name : Names(dir_)) {
      EXPECT_EQ(name.find(".part-"), std::string::npos) << name;
      std::filesystem::remove(Path(name));
    }
  }
}

// A device and a standard stream are written as they are, never resolved
// and replaced: a stream appending to a file keeps what the file held, and
// the file stays the one its descriptor names; a folder is refused.
TEST_F(FileReplacementTest, DevicesAndStreamsAreWrittenDirectly) {
  WriteBytes(Path("all.log"), "EARLIER\n");
  const int appending = open(Path("all.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(appending, 0);
  const ino_t inode = StatOf(Path("all.log")).st_ino;
  for (const std::string& name :
       {"/dev/fd/" + std::to_string(appending), "/proc/self/fd/" + std::to_string(appending)}) {
    SCOPED_TRACE(name);
    FileReplacement file;
    ASSERT_TRUE(file.Begin(name)) << strerror(errno);
    EXPECT_TRUE(file.IsDirect());
    ASSERT_TRUE(platform::WriteAll(file.Descriptor(), "more\n", 5));
    ASSERT_TRUE(file.Commit(FileReplacement::Sync::kData));
  }
  // A link named by the user that leads to a stream is that stream too.
  ASSERT_EQ(symlink(("/dev/fd/" + std::to_string(appending)).c_str(), Path("to-stream").c_str()), 0);
  ASSERT_TRUE(platform::ReplaceFileContents(Path("to-stream"), "last\n", FileReplacement::Sync::kNone));
  EXPECT_EQ(ReadBytes(Path("all.log")), "EARLIER\nmore\nmore\nlast\n");
  EXPECT_EQ(StatOf(Path("all.log")).st_ino, inode);
  EXPECT_TRUE(S_ISLNK(StatOf(Path("to-stream")).st_mode));
  EXPECT_GE(write(appending, "", 0), 0) << "the descriptor stays valid";
  close(appending);

  FileReplacement device;
  ASSERT_TRUE(device.Begin("/dev/null"));
  EXPECT_TRUE(device.IsDirect());
  EXPECT_TRUE(device.Commit(FileReplacement::Sync::kNone));
  EXPECT_TRUE(S_ISCHR(StatOf("/dev/null").st_mode));
  // A full device: the write fails, and says so.
  FileReplacement full;
  ASSERT_TRUE(full.Begin("/dev/full"));
  EXPECT_FALSE(platform::WriteAll(full.Descriptor(), "x", 1));
  EXPECT_EQ(errno, ENOSPC);

  std::filesystem::create_directory(Path("folder"));
  FileReplacement folder;
  EXPECT_FALSE(folder.Begin(Path("folder")));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"all.log", "folder", "to-stream"}));
}

// A writer of the registry store, of a profile file or of any other file
// killed between its temporary's making and its commit left it behind
// (sixty such kills once left 243 MB): the next writer of that name removes
// those of processes that no longer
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
      // Any writer of the name: an output, a recording.
      {"out.ppm", [this] { return platform::ReplaceFileContents(Path("out.ppm"), "P6", FileReplacement::Sync::kNone); },
       [this] { return ReadBytes(Path("out.ppm")) == "P6"; }},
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
