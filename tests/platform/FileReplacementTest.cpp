// The one way files are written safely (FileReplacement): the old file
// stays until the commit; what each kind of target (a file, a link, a link
// to a file not yet made, a name taken from an input, a file the writer may
// not write, a long name, a name ending in "/", a device, a descriptor in any
// spelling) becomes, and what can be known of it before (CanBegin); a named
// pipe waited for until its reader comes or the writer stops waiting;
// a descriptor is written through only when the program was started with
// it; a temporary belongs to the writer holding its lock, and what writers
// killed before their commit left is cleared by the next writer in the
// folder; a process ended by SIGTERM, SIGINT or SIGHUP removes its own
// temporaries; a name made beside an output is made only beside a regular
// file; within a run, no output lands on a file the run reads or wrote
// (through a link, a hard link, another spelling, a stream), a store's own
// file excepted.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/FileReplacement.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/StopWait.h"
#include "support/FifoGuard.h"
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

// A copy of this program started by WriterStartedWith runs the actions in
// its environment, one a line, before any test, and reports each on a line
// of its own ("ok" or the errno number) in the report file:
//   write <path>  the whole file "new\n" through ReplaceFileContents
//   hold <path>   a replacement begun, "held\n" written, committed at the end
//   print         "report\n" written to descriptor 1, as a report line is
//   check <path>  whether FileReplacement::CanBegin takes the path
//   limit <bytes> the file size limit (ulimit -f) lowered to that, for the
//                 actions after it; the report is written without it
// "%PID%" in a path is the copy's process id.
constexpr char kWriterActions[] = "FILE_REPLACEMENT_TEST_ACTIONS";
constexpr char kWriterReport[] = "FILE_REPLACEMENT_TEST_REPORT";

int RunWriterActions(const char* actions, const char* reportPath) {
  std::istringstream lines(actions);
  std::string line, report;
  std::vector<std::unique_ptr<FileReplacement>> held;
  struct rlimit started {};
  getrlimit(RLIMIT_FSIZE, &started);
  while (std::getline(lines, line)) {
    for (size_t pid = line.find("%PID%"); pid != std::string::npos; pid = line.find("%PID%")) {
      line.replace(pid, 5, std::to_string(getpid()));
    }
    bool ok = false;
    if (line.rfind("write ", 0) == 0) {
      ok = platform::ReplaceFileContents(line.substr(6), "new\n", FileReplacement::Sync::kNone);
    } else if (line.rfind("hold ", 0) == 0) {
      held.push_back(std::make_unique<FileReplacement>());
      ok = held.back()->Begin(line.substr(5)) && platform::WriteAll(held.back()->Descriptor(), "held\n", 5);
    } else if (line == "print") {
      ok = platform::WriteAll(1, "report\n", 7);
    } else if (line.rfind("check ", 0) == 0) {
      ok = FileReplacement::CanBegin(line.substr(6));
    } else if (line.rfind("limit ", 0) == 0) {
      const struct rlimit lowered = {std::stoul(line.substr(6)), started.rlim_max};
      ok = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    report += ok ? "ok\n" : std::to_string(errno) + "\n";
  }
  for (auto& file : held) {
    if (file->Descriptor() >= 0 && !file->Commit(FileReplacement::Sync::kNone)) report += "commit failed\n";
  }
  setrlimit(RLIMIT_FSIZE, &started);
  return platform::ReplaceFileContents(reportPath, report, FileReplacement::Sync::kNone) ? 0 : 1;
}

[[maybe_unused]] const bool gRunsWriterActions = [] {
  const char* actions = std::getenv(kWriterActions);
  const char* report = std::getenv(kWriterReport);
  if (actions != nullptr && report != nullptr) _exit(RunWriterActions(actions, report));
  return false;
}();

// Starts a copy of this program with its descriptors as `arrange` leaves
// them (3 and up closed before), has it run `actions` and returns its report.
std::string WriterStartedWith(const std::function<void()>& arrange, const std::string& actions,
                              const std::string& report) {
  std::filesystem::remove(report);
  const pid_t child = fork();
  if (child == 0) {
    for (int fd = 3; fd < 256; ++fd) close(fd);
    arrange();
    setenv(kWriterActions, actions.c_str(), 1);
    setenv(kWriterReport, report.c_str(), 1);
    execl("/proc/self/exe", "file-replacement-writer", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "the writer failed";
  }
  return ReadBytes(report);
}

// Runs `write` in a child that dropped to uid and gid 65534 in no other
// group (when running as root; as itself otherwise); its result (an errno,
// 0 for success).
int AsUnprivileged(const std::function<int()>& write) {
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(250);
    _exit(write() & 0xff);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 251;
  return WEXITSTATUS(status);
}

class FileReplacementTest : public testsupport::TempDirTest {
 protected:
  FileReplacementTest() : TempDirTest("replace") {}

  // Opens the file to read, as the run's reads do (by the store `store`
  // when not null), and closes it again.
  static void ReadInTheRun(const std::string& path, const char* store = nullptr) {
    const int fd = platform::OpenHostFile(path, platform::kFileRead, store);
    ASSERT_GE(fd, 0) << path;
    close(fd);
  }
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
// link names, and what stays untouched; a file the writer may not write is
// refused as '>' refuses it, and a name ending in "/" as naming a folder (a
// refusal makes and removes nothing).
TEST_F(FileReplacementTest, EachKindOfTargetIsWrittenAsAShellWould) {
  using Name = FileReplacement::Name;
  const bool root = geteuid() == 0;
  // A read-only file of the writer's own (uid 65534 when running as root).
  const auto readOnlyOfTheWriter = [this, root] {
    WriteBytes(Path("out"), "old");
    ASSERT_EQ(chmod(Path("out").c_str(), 0444), 0);
    if (root) {
      ASSERT_EQ(chown(Path("out").c_str(), 65534, 65534), 0);
    }
  };
  const std::string longName(255, 'n');  // the longest name a file system takes
  struct Row {
    const char* kind;
    Name name;
    std::function<void()> make;
    const char* written;  // the path that gets the new bytes ("" none)
    const char* link;     // a path that must still be a link ("" none)
    const char* kept;     // a path that must keep "old" ("" none)
    mode_t mode;          // the mode the written file has (0: not checked)
    int refused = 0;      // the errno of a refusal (0: written)
    bool unprivileged = false;        // written by uid 65534 (see AsUnprivileged)
    std::string begun = "";                   // the name given to Begin ("": the path of "out")
    std::function<void()> between = nullptr;  // done between Begin and Commit
    gid_t group = static_cast<gid_t>(-1);  // the written file's group (-1: not checked)
    bool inRun = false;          // made and written in one run (platform::RunFiles)
    const char* store = nullptr;  // the store Begin writes (FileReplacement::SetStore)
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
      // A file a shell's '>' could not write is not replaced either, though
      // the folder would let it be.
      {"the writer's own read-only file", Name::kChosen,
       readOnlyOfTheWriter,
       "", "", "out", 0, EACCES, true},
      {"another user's file", Name::kChosen,
       [this, root] {
         WriteBytes(Path("out"), "old");
         ASSERT_EQ(chmod(Path("out").c_str(), 0644), 0);
         if (!root) {
           ASSERT_EQ(chmod(Path("out").c_str(), 0444), 0);
         }
       },
       "", "", "out", 0, EACCES, true},
      {"a name from an input, a read-only file", Name::kFromInput,
       readOnlyOfTheWriter,
       "", "", "out", 0, EACCES, true},
      // The writer's group takes none of the bits of a group it could not
      // keep (nobody:adm 0640 never becomes nobody:nogroup 0640).
      {"a file of a group the writer is not in", Name::kChosen,
       [this, root] {
         WriteBytes(Path("out"), "old");
         ASSERT_EQ(chmod(Path("out").c_str(), 02640), 0);
         if (root) {
           ASSERT_EQ(chown(Path("out").c_str(), 65534, 4), 0);
         }
       },
       "out", "", "", static_cast<mode_t>(root ? 0600 : 02640), 0, true, "", {},
       static_cast<gid_t>(root ? 65534 : -1)},
      // The temporary's name does not grow with the final name.
      {"a name of 255 bytes", Name::kChosen, [this, longName] { WriteBytes(Path(longName), "old"); },
       longName.c_str(), "", "", 0, 0, false, Path(longName)},
      {"a name from an input of 255 bytes", Name::kFromInput, [] {}, longName.c_str(), "", "", 0, 0, false,
       Path(longName)},
      // The folder is the one the name reached at Begin.
      {"a relative name, the working folder changed before the commit", Name::kChosen,
       [this] {
         WriteBytes(Path("out"), "old");
         ASSERT_EQ(chdir(dir_.c_str()), 0);
       },
       "out", "", "", 0, 0, false, "out", [] { ASSERT_EQ(chdir("/"), 0); }},
      // A name ending in "/" names a folder: never a file, and nothing is
      // made for it.
      {"a file named with a final /", Name::kChosen, [this] { WriteBytes(Path("out"), "old"); }, "", "", "out", 0,
       ENOTDIR, false, Path("out") + "/"},
      {"a file named with a final /.", Name::kChosen, [this] { WriteBytes(Path("out"), "old"); }, "", "", "out", 0,
       ENOTDIR, false, Path("out") + "/."},
      {"a name from an input, a file named with a final /", Name::kFromInput,
       [this] { WriteBytes(Path("out"), "old"); }, "", "", "out", 0, ENOTDIR, false, Path("out") + "/"},
      {"a link to a file, named with a final /", Name::kChosen,
       [this] {
         WriteBytes(Path("target"), "old");
         ASSERT_EQ(symlink("target", Path("out").c_str()), 0);
       },
       "", "out", "target", 0, ENOTDIR, false, Path("out") + "/"},
      {"a link whose target ends in / to a file", Name::kChosen,
       [this] {
         WriteBytes(Path("target"), "old");
         ASSERT_EQ(symlink("target/", Path("out").c_str()), 0);
       },
       "", "out", "target", 0, ENOTDIR},
      {"a name not yet made, with a final /", Name::kChosen, [] {}, "", "", "", 0, ENOENT, false, Path("new") + "/"},
      {"a link to a file not yet made, named with a final /", Name::kChosen,
       [this] { ASSERT_EQ(symlink("future", Path("out").c_str()), 0); }, "", "out", "", 0, ENOENT, false,
       Path("out") + "/"},
      {"a folder, named with a final /", Name::kChosen,
       [this] { ASSERT_TRUE(std::filesystem::create_directory(Path("out"))); }, "", "", "", 0, EISDIR, false,
       Path("out") + "/"},
      // No output lands on a file the run reads or wrote, however the name
      // reaches it; nothing is written.
      {"a link to a file the run reads", Name::kChosen,
       [this] {
         WriteBytes(Path("target"), "old");
         ASSERT_EQ(symlink("target", Path("out").c_str()), 0);
         ReadInTheRun(Path("target"));
       },
       "", "out", "target", 0, platform::kFileOfTheRun, false, "", {}, static_cast<gid_t>(-1), true},
      {"a hard link to a file the run reads", Name::kChosen,
       [this] {
         WriteBytes(Path("out"), "old");
         ASSERT_EQ(link(Path("out").c_str(), Path("second").c_str()), 0);
         ReadInTheRun(Path("second"));
       },
       "", "", "out", 0, platform::kFileOfTheRun, false, "", {}, static_cast<gid_t>(-1), true},
      {"a file the run reads, spelt otherwise", Name::kChosen,
       [this] {
         WriteBytes(Path("out"), "old");
         ASSERT_TRUE(std::filesystem::create_directory(Path("sub")));
         ReadInTheRun(Path("out"));
       },
       "", "", "out", 0, platform::kFileOfTheRun, false, dir_ + "/./sub/../out", {}, static_cast<gid_t>(-1), true},
      {"a name from an input, a hard link to a file the run reads", Name::kFromInput,
       [this] {
         WriteBytes(Path("victim"), "old");
         ASSERT_EQ(link(Path("victim").c_str(), Path("out").c_str()), 0);
         ReadInTheRun(Path("victim"));
       },
       "", "", "victim", 0, platform::kFileOfTheRun, false, "", {}, static_cast<gid_t>(-1), true},
      // Nor is a link that names such a file, in the place of a name from an
      // input, replaced.
      {"a name from an input, a link to a file the run reads", Name::kFromInput,
       [this] {
         WriteBytes(Path("victim"), "old");
         ASSERT_EQ(symlink(Path("victim").c_str(), Path("out").c_str()), 0);
         ReadInTheRun(Path("victim"));
       },
       "", "out", "victim", 0, platform::kFileOfTheRun, false, "", {}, static_cast<gid_t>(-1), true},
      {"a file the run wrote", Name::kChosen,
       [this] { ASSERT_TRUE(platform::ReplaceFileContents(Path("out"), "old", FileReplacement::Sync::kNone)); }, "",
       "", "out", 0, platform::kFileOfTheRun, false, "", {}, static_cast<gid_t>(-1), true},
      {"a link to a file the run appends to", Name::kChosen,
       [this] {
         WriteBytes(Path("target"), "old");
         ASSERT_EQ(symlink("target", Path("out").c_str()), 0);
         const int fd = platform::OpenForAppending(Path("target"));
         ASSERT_GE(fd, 0);
         close(fd);
       },
       "", "out", "target", 0, platform::kFileOfTheRun, false, "", {}, static_cast<gid_t>(-1), true},
      // A file read while the output is written is never replaced by it.
      {"a file the run reads after Begin", Name::kChosen, [this] { WriteBytes(Path("out"), "old"); }, "", "", "out",
       0, platform::kFileOfTheRun, false, "", [this] { ReadInTheRun(Path("out")); }, static_cast<gid_t>(-1), true},
      // A store replaces the file it read, and the file it wrote, under its
      // key; never a file the run uses otherwise, nor another store's.
      {"a store's own file, read and written before", Name::kChosen,
       [this] {
         WriteBytes(Path("out"), "old");
         ReadInTheRun(Path("out"), "settings");
         ASSERT_TRUE(platform::ReplaceFileContents(Path("out"), "old", FileReplacement::Sync::kNone, 0666, {},
                                                   "settings"));
       },
       "out", "", "", 0, 0, false, "", {}, static_cast<gid_t>(-1), true, "settings"},
      {"a store's file that the run also reads", Name::kChosen,
       [this] {
         WriteBytes(Path("target"), "old");
         ASSERT_EQ(symlink("target", Path("out").c_str()), 0);
         ReadInTheRun(Path("target"), "settings");
         ReadInTheRun(Path("target"));
       },
       "", "out", "target", 0, platform::kFileOfTheRun, false, "", {}, static_cast<gid_t>(-1), true, "settings"},
      {"another store's file", Name::kChosen,
       [this] {
         WriteBytes(Path("out"), "old");
         ReadInTheRun(Path("out"), "history");
       },
       "", "", "out", 0, platform::kFileOfTheRun, false, "", {}, static_cast<gid_t>(-1), true, "settings"},
      {"a store's file, the target of an output of no store", Name::kChosen,
       [this] {
         WriteBytes(Path("out"), "old");
         const int fd = open(Path("out").c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         platform::NoteFileRead(fd, "settings");
         close(fd);
       },
       "", "", "out", 0, platform::kFileOfTheRun, false, "", {}, static_cast<gid_t>(-1), true},
  };
  char start[PATH_MAX];
  ASSERT_NE(getcwd(start, sizeof start), nullptr);
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);  // for the unprivileged writer
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    std::optional<platform::RunFiles> run;
    if (row.inRun) run.emplace();
    row.make();
    const std::vector<std::string> before = Names(dir_);
    const auto write = [&]() -> int {
      const std::string target = row.begun.empty() ? Path("out") : row.begun;
      // Asked before, CanBegin foretells Begin's refusal with its errno, and
      // makes, opens and changes nothing (for a write that is no store's).
      const int foretold = row.store != nullptr || FileReplacement::CanBegin(target, row.name) ? 0 : errno;
      if (Names(dir_) != before) return 252;
      FileReplacement file;
      if (row.store != nullptr) file.SetStore(row.store);
      if (!file.Begin(target, row.name)) return errno == foretold || row.store != nullptr ? errno : 253;
      if (foretold != 0) return 254;
      if (file.IsDirect()) return EINVAL;
      if (!platform::WriteAll(file.Descriptor(), "new", 3)) return errno;
      if (row.between) row.between();
      return file.Commit(FileReplacement::Sync::kData) ? 0 : errno;
    };
    const int result = row.unprivileged ? AsUnprivileged(write) : write();
    ASSERT_EQ(chdir(start), 0);
    EXPECT_EQ(result, row.refused) << strerror(result);
    if (*row.written) {
      EXPECT_EQ(ReadBytes(Path(row.written)), "new");
      EXPECT_TRUE(S_ISREG(StatOf(Path(row.written)).st_mode));
      if (row.mode != 0) {
        EXPECT_EQ(StatOf(Path(row.written)).st_mode & 07777, row.mode);
      }
      if (row.group != static_cast<gid_t>(-1)) {
        EXPECT_EQ(StatOf(Path(row.written)).st_gid, row.group);
      }
    }
    if (*row.link) {
      EXPECT_TRUE(S_ISLNK(StatOf(Path(row.link)).st_mode));
    }
    if (*row.kept) {
      EXPECT_EQ(ReadBytes(Path(row.kept)), "old");
    }
    if (row.refused != 0) {
      EXPECT_EQ(Names(dir_), before) << "a refused name made or removed a file";
    }
    for (const auto& name : Names(dir_)) {
      EXPECT_EQ(name.find(".part-"), std::string::npos) << name;
      std::filesystem::remove(Path(name));
    }
  }
  // A log appended to is refused the same way, before it is opened.
  {
    const platform::RunFiles run;
    WriteBytes(Path("read"), "old");
    ASSERT_EQ(symlink("read", Path("log").c_str()), 0);
    ReadInTheRun(Path("read"));
    EXPECT_EQ(platform::OpenForAppending(Path("log")), -1);
    EXPECT_EQ(errno, platform::kFileOfTheRun);
    EXPECT_EQ(ReadBytes(Path("read")), "old");
  }
}

// A name that reaches the program's own descriptors, however it is spelled,
// is that descriptor: one the program was started with is written through
// (at its offset, keeping its append mode, the file staying the one it
// names); one it was not started with (a standard stream closed at start, a
// number the program opened itself) is refused, and what the program opened
// there keeps its bytes.
TEST_F(FileReplacementTest, ADescriptorIsWrittenOnlyWhenTheProgramWasStartedWithIt) {
  const std::string log = Path("app.log"), held = Path("held"), report = Path("report");
  const auto appending = [log](int fd) {
    return [log, fd] {
      const int opened = open(log.c_str(), O_WRONLY | O_APPEND);
      if (opened < 0 || dup2(opened, fd) != fd) _exit(126);
    };
  };
  const auto closing = [](int fd) { return [fd] { close(fd); }; };
  const std::string ok = "ok\n", badf = std::to_string(EBADF) + "\n", enotdir = std::to_string(ENOTDIR) + "\n";
  struct Row {
    const char* kind;
    std::function<void()> arrange;
    std::string actions;
    std::string report;
    std::string log;   // app.log afterwards (it holds "KEEP\n" before)
    std::string held;  // "held" afterwards ("" for none)
  } rows[] = {
      {"/dev/stdout, appending", appending(1), "check /dev/stdout\nwrite /dev/stdout", ok + ok, "KEEP\nnew\n", ""},
      {"/proc/thread-self/fd/1", appending(1), "write /proc/thread-self/fd/1", ok, "KEEP\nnew\n", ""},
      {"/dev/./fd/1", appending(1), "write /dev/./fd/1", ok, "KEEP\nnew\n", ""},
      {"/proc/self/./fd/1", appending(1), "write /proc/self/./fd/1", ok, "KEEP\nnew\n", ""},
      {"/proc/self/fd/../fd/1", appending(1), "write /proc/self/fd/../fd/1", ok, "KEEP\nnew\n", ""},
      {"/dev/fd/../fd/1", appending(1), "write /dev/fd/../fd/1", ok, "KEEP\nnew\n", ""},
      // A final "/" asks for a folder, which the stream is not.
      {"/dev/stdout/", appending(1), "write /dev/stdout/\nwrite /proc/self/fd/1/", enotdir + enotdir, "KEEP\n", ""},
      {"/proc/<own pid>/fd/1", appending(1), "write /proc/%PID%/fd/1", ok, "KEEP\nnew\n", ""},
      {"/proc/<own pid>/task/<thread>/fd/1", appending(1), "write /proc/%PID%/task/%PID%/fd/1", ok, "KEEP\nnew\n",
       ""},
      {"/dev/stderr", appending(2), "write /dev/stderr", ok, "KEEP\nnew\n", ""},
      {"/dev/fd/3 passed by the starter, through a link", appending(3), "write " + Path("to-stream"), ok,
       "KEEP\nnew\n", ""},
      {"/proc/self/fd/5 passed by the starter", appending(5), "write /proc/self/fd/5", ok, "KEEP\nnew\n", ""},
      {"a stream that is no append, where it stands",
       [log] {
         const int opened = open(log.c_str(), O_WRONLY);
         if (opened < 0 || lseek(opened, 0, SEEK_END) != 5 || dup2(opened, 1) != 1) _exit(126);
       },
       "write /dev/stdout", ok, "KEEP\nnew\n", ""},
      // Closed at start: whatever the program opens later is not the stream.
      {"/dev/stdout closed at start", closing(1), "hold " + held + "\ncheck /dev/stdout\nwrite /dev/stdout\nprint",
       ok + badf + badf + badf, "KEEP\n", "held\n"},
      {"/dev/stderr closed at start", closing(2), "hold " + held + "\nwrite /dev/stderr", ok + badf, "KEEP\n",
       "held\n"},
      {"/dev/stdin closed at start", closing(0), "hold " + held + "\nwrite /dev/stdin", ok + badf, "KEEP\n",
       "held\n"},
      {"/dev/fd/3 and /dev/fd/4 not passed", [] {},
       "hold " + held + "\ncheck /dev/fd/3\nwrite /dev/fd/3\nwrite /dev/fd/4\nwrite /proc/self/fd/3",
       ok + badf + badf + badf + badf, "KEEP\n", "held\n"},
  };
  ASSERT_EQ(symlink("/dev/fd/3", Path("to-stream").c_str()), 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    WriteBytes(log, "KEEP\n");
    const ino_t inode = StatOf(log).st_ino;
    std::filesystem::remove(held);
    EXPECT_EQ(WriterStartedWith(row.arrange, row.actions, report), row.report);
    EXPECT_EQ(ReadBytes(log), row.log);
    EXPECT_EQ(StatOf(log).st_ino, inode) << "the stream's file was replaced";
    if (!row.held.empty()) {
      EXPECT_EQ(ReadBytes(held), row.held);
    }
  }
  EXPECT_TRUE(S_ISLNK(StatOf(Path("to-stream")).st_mode));
  for (const auto& name : Names(dir_)) EXPECT_EQ(name.find(".part-"), std::string::npos) << name;

  // This test program itself was not started with a descriptor it opens
  // now: a name of it is refused, and the file keeps its bytes.
  const int opened = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(opened, 0);
  EXPECT_FALSE(platform::IsStartingDescriptor(opened));
  EXPECT_TRUE(platform::IsStartingDescriptor(1));
  for (const std::string& name : {"/dev/fd/" + std::to_string(opened), "/proc/self/fd/" + std::to_string(opened)}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(FileReplacement::CanBegin(name));
    EXPECT_EQ(errno, EBADF);
    FileReplacement file;
    EXPECT_FALSE(file.Begin(name));
    EXPECT_EQ(errno, EBADF);
  }
  close(opened);
  EXPECT_EQ(ReadBytes(log), "KEEP\n");
}

// A write the system would answer with a signal whose default action ends
// the program (SIGPIPE into a pipe whose reader has gone, SIGXFSZ past the
// file size limit) fails instead, with EPIPE or EFBIG, in a program started
// with those defaults: the replacement's temporary goes, the old file stays.
// The programs it starts get the default action back.
TEST_F(FileReplacementTest, AWriteTheSystemWouldEndTheProgramForFails) {
  const std::string out = Path("out"), report = Path("report");
  const std::string epipe = std::to_string(EPIPE) + "\n", efbig = std::to_string(EFBIG) + "\n";
  const auto readerGone = [] {
    int ends[2];
    if (pipe(ends) != 0 || dup2(ends[1], 1) != 1) _exit(126);
    close(ends[0]);
    close(ends[1]);
  };
  const struct {
    const char* kind;
    std::function<void()> arrange;
    std::string actions;
    std::string report;
  } rows[] = {
      {"a pipe whose reader has gone", readerGone, "write /dev/stdout\nprint", epipe + epipe},
      {"a file past the size limit", [] {}, "limit 2\nwrite " + out, "ok\n" + efbig},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    WriteBytes(out, "old");
    EXPECT_EQ(WriterStartedWith(row.arrange, row.actions, report), row.report);
    std::filesystem::remove(report);
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"out"});
    EXPECT_EQ(ReadBytes(out), "old");
  }
  for (const char* signal : {"PIPE", "XFSZ"}) {
    SCOPED_TRACE(signal);
    const int status = std::system((std::string("kill -s ") + signal + " $$").c_str());
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
  }
}

// A device is written as it is, never resolved and replaced; a folder is
// refused.
TEST_F(FileReplacementTest, DevicesAreWrittenDirectly) {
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
  // A named pipe with a reader: what is written goes through it.
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  const int reader = open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(platform::ReplaceFileContents(Path("pipe"), "through", FileReplacement::Sync::kNone));
  char bytes[16] = {};
  EXPECT_EQ(read(reader, bytes, sizeof bytes), 7);
  close(reader);
  EXPECT_TRUE(S_ISFIFO(StatOf(Path("pipe")).st_mode));

  std::filesystem::create_directory(Path("folder"));
  FileReplacement folder;
  EXPECT_FALSE(folder.Begin(Path("folder")));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"folder", "pipe"}));
}

// A named pipe no one reads yet is waited for, as the system's open waits
// for its reader: what is written then goes to the reader that came, through
// a descriptor that blocks as one the system opened. The writer's `stop` is
// asked while the wait lasts and ends it (EINTR), nothing made or replaced,
// and so is the run's stop test when no `stop` is given;
// CanBegin never waits. (The guard lets a writer that waited regardless go
// after its grace time, so a wait that ignores `stop` fails, never hangs.)
TEST_F(FileReplacementTest, APipeWithoutAReaderIsWaitedForUntilTheWriterStops) {
  testsupport::FifoGuard guard(Path("pipe"));
  ASSERT_TRUE(guard.Made());
  EXPECT_TRUE(FileReplacement::CanBegin(Path("pipe")));
  int asked = 0;
  FileReplacement stopped;
  EXPECT_FALSE(stopped.Begin(Path("pipe"), FileReplacement::Name::kChosen, 0666, [&asked] { return ++asked == 3; }));
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(stopped.Descriptor(), -1);
  // A writer given no stop test asks the run's, when the program installed
  // one (the launchers: a request to end the program).
  static int runAsked = 0;
  runAsked = 0;
  const platform::StopTestFunction previous = platform::SetRunStopTest([] { return ++runAsked == 2; });
  FileReplacement unstopped;
  const bool begun = unstopped.Begin(Path("pipe"));
  const int error = errno;
  platform::SetRunStopTest(previous);
  EXPECT_FALSE(begun);
  EXPECT_EQ(error, EINTR);
  EXPECT_EQ(runAsked, 2);
  // The reader comes while the writer waits (when it is first asked).
  int reader = -1;
  FileReplacement waited;
  ASSERT_TRUE(waited.Begin(Path("pipe"), FileReplacement::Name::kChosen, 0666, [this, &reader] {
    if (reader < 0) reader = open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return reader < 0;
  }));
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(waited.IsDirect());
  EXPECT_EQ(fcntl(waited.Descriptor(), F_GETFL) & O_NONBLOCK, 0);
  ASSERT_TRUE(platform::WriteAll(waited.Descriptor(), "through", 7));
  EXPECT_TRUE(waited.Commit(FileReplacement::Sync::kNone));
  char bytes[16] = {};
  EXPECT_EQ(read(reader, bytes, sizeof bytes), 7);
  EXPECT_EQ(std::string(bytes, 7), "through");
  close(reader);
  EXPECT_TRUE(S_ISFIFO(StatOf(Path("pipe")).st_mode));
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"pipe"});
}

// A stream whose reader has it open but takes nothing holds a write: the
// writer's `stop` is asked while it waits for room and ends the wait
// (EINTR), through each way into a stream; what the stream took before
// stays taken, in order, and the pipe stays a pipe. A stop that answers
// true does not keep bytes from a stream with room. (A write that waits
// regardless is let go by reading the pipe after two seconds, so it fails,
// never hangs.)
TEST_F(FileReplacementTest, AStreamWhoseReaderTakesNothingIsWaitedForUntilTheWriterStops) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  const std::string bytes(256 * 1024, 'w');
  using Stop = std::function<bool()>;
  const auto throughDescriptor = [&bytes](const std::string& path, const Stop& stop) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && platform::WriteAll(fd, bytes.data(), bytes.size(), stop);
    const int error = errno;
    if (fd >= 0) close(fd);
    errno = error;
    return written;
  };
  const struct {
    const char* name;
    std::function<bool(const std::string&, const Stop&)> write;
  } writers[] = {
      {"ReplaceFileContents",
       [&bytes](const std::string& path, const Stop& stop) {
         return platform::ReplaceFileContents(path, bytes, FileReplacement::Sync::kNone, 0666, stop);
       }},
      {"FileReplacement::Write",
       [&bytes](const std::string& path, const Stop& stop) {
         FileReplacement file;
         return file.Begin(path, FileReplacement::Name::kChosen, 0666, stop) &&
                file.Write(bytes.data(), bytes.size()) && file.Commit(FileReplacement::Sync::kNone);
       }},
      {"WriteAll", throughDescriptor},
  };
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.name);
    const int reader = open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::atomic<int> asked{0};
    int error = 0;
    auto done = std::async(std::launch::async, [&] {
      const bool written = writer.write(Path("pipe"), [&asked] { return ++asked == 3; });
      error = errno;
      return written;
    });
    std::string taken;
    char block[65536];
    const auto take = [&] {
      for (ssize_t n; (n = read(reader, block, sizeof block)) > 0;) taken.append(block, static_cast<size_t>(n));
    };
    const bool ended = done.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) take();
    const bool written = done.get();
    take();
    close(reader);
    EXPECT_TRUE(ended) << "the write waited past its stop";
    EXPECT_FALSE(written);
    EXPECT_EQ(error, EINTR);
    EXPECT_EQ(asked, 3);
    EXPECT_GT(taken.size(), 0u);
    EXPECT_LT(taken.size(), bytes.size());
    EXPECT_EQ(taken, bytes.substr(0, taken.size()));
  }
  const int reader = open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int fd = open(Path("pipe").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(platform::WriteAll(fd, "end", 3, [] { return true; }));
  close(fd);
  char end[8] = {};
  EXPECT_EQ(read(reader, end, sizeof end), 3);
  close(reader);
  EXPECT_TRUE(S_ISFIFO(StatOf(Path("pipe")).st_mode));
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"pipe"});
}

// A writer that holds a temporary of its own in `folder` (a name of its
// own, "live") until it is told to commit; in a pid namespace of its own
// when the system lets this process make one, as a writer in a container
// sharing the folder. Its pipe: a byte when the temporary is made, then a
// byte to commit; the exit status says whether the commit held.
struct LiveWriter {
  pid_t pid = -1;
  int ready = -1, go = -1;

  explicit LiveWriter(const std::string& path) {
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(up[0]);
      close(down[1]);
      // Its own pid namespace: the writer is the first process in it.
      if (unshare(CLONE_NEWPID) == 0) {
        const pid_t inner = fork();
        if (inner != 0) {
          int status = 0;
          _exit(inner > 0 && waitpid(inner, &status, 0) == inner && WIFEXITED(status) ? WEXITSTATUS(status) : 1);
        }
      }
      FileReplacement file;
      char byte = 0;
      if (!file.Begin(path) || !platform::WriteAll(file.Descriptor(), "live", 4) || write(up[1], "r", 1) != 1 ||
          read(down[0], &byte, 1) != 1) {
        _exit(1);
      }
      _exit(file.Commit(FileReplacement::Sync::kNone) ? 0 : 2);
    }
    close(up[1]);
    close(down[0]);
    ready = up[0];
    go = down[1];
    char byte = 0;
    if (pid < 0 || read(ready, &byte, 1) != 1) pid = -1;
  }
  // The writer's exit status after its commit.
  int Commit() {
    int status = 0;
    if (pid < 0 || write(go, "g", 1) != 1 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  ~LiveWriter() {
    close(ready);
    close(go);
  }
};

// The names of the helper's temporaries' form in the folder.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& name : Names(folder)) {
    if (name.size() == 31 && name.rfind(".ostrevan.part-", 0) == 0 &&
        name.find_first_not_of("0123456789abcdef", 15) == std::string::npos) {
      found.push_back(name);
    }
  }
  return found;
}

// A writer of the registry store, of a profile file or of any other file
// killed between its temporary's making and its commit left it behind
// (sixty such kills once left 243 MB): the next writer in that folder
// removes the temporaries no writer holds (a killed writer's, a zombie's),
// and leaves alone the temporary a running writer holds, in whatever pid
// namespace, and every name that is not the helper's own: names that merely
// look like temporaries of an older form, a user's own files.
TEST_F(FileReplacementTest, TheNextWriterClearsTheTemporariesNoWriterHolds) {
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
    // A writer that runs beside all the others, its temporary held.
    LiveWriter live(Path("live"));
    ASSERT_GT(live.pid, 0);
    // A writer ended and not yet waited for (a zombie) holds nothing: it
    // begins before the next, and ends once the killed writer below has begun.
    int zombieReady[2], zombieEnd[2];
    ASSERT_EQ(pipe(zombieReady), 0);
    ASSERT_EQ(pipe(zombieEnd), 0);
    const pid_t zombie = fork();
    ASSERT_GE(zombie, 0);
    if (zombie == 0) {
      close(zombieEnd[1]);
      FileReplacement file;
      char byte = 0;
      if (!file.Begin(store) || write(file.Descriptor(), "[HKEY", 5) != 5 || write(zombieReady[1], "r", 1) != 1) {
        _exit(1);
      }
      _exit(read(zombieEnd[0], &byte, 1) == 0 ? 0 : 1);  // the temporary stays
    }
    close(zombieReady[1]);
    close(zombieEnd[0]);
    char byte = 0;
    ASSERT_EQ(read(zombieReady[0], &byte, 1), 1);
    close(zombieReady[0]);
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
    close(zombieEnd[1]);
    siginfo_t ended {};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(zombie), &ended, WEXITED | WNOWAIT), 0);  // ended, not reaped
    ASSERT_EQ(Temporaries(dir_).size(), 3u) << "the killed writer and the zombie left no temporary";
    // A stale temporary of the helper's form, and names of other forms.
    WriteBytes(Path(".ostrevan.part-0123456789abcdef"), std::string(1000, 'x'));
    const std::vector<std::string> liveTemporary = Temporaries(dir_);
    ASSERT_EQ(liveTemporary.size(), 4u);
    const std::string gone = std::to_string(GonePid());
    const std::vector<std::string> kept = {"." + name + ".part-" + gone + "-3",
                                           name + ".writing-" + gone,
                                           name + ".writing-4242",
                                           ".out.wav.part-0-0",
                                           ".ostrevan.part-0123456789abcdef0",
                                           ".ostrevan.part-0123456789ABCDEF",
                                           ".ostrevan.part-012345678"};
    for (const auto& stray : kept) WriteBytes(Path(stray), "x");
    std::filesystem::create_directory(Path(".ostrevan.part-00000000000000ff"));
    ASSERT_TRUE(row.write());
    std::vector<std::string> expected = kept;
    expected.push_back(name);
    expected.push_back(".ostrevan.part-00000000000000ff");
    if (name == "registry") expected.push_back("registry.lock");
    // The live writer's temporary: the one not there before it began.
    for (const auto& temporary : liveTemporary) {
      if (ReadBytes(Path(temporary)) == "live") expected.push_back(temporary);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir_), expected);
    EXPECT_EQ(Temporaries(dir_).size(), 2u) << "the live writer's temporary and the folder of that name";
    EXPECT_TRUE(row.check());
    EXPECT_EQ(live.Commit(), 0) << "the live writer lost its temporary";
    EXPECT_EQ(ReadBytes(Path("live")), "live");
    ASSERT_EQ(waitpid(zombie, &status, 0), zombie);
    for (const auto& stray : Names(dir_)) std::filesystem::remove_all(Path(stray));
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

// A name reaches the file a descriptor holds when it opens that file: by
// its own name, a link, a hard link, the descriptor's name in /dev/fd or
// /proc/self/fd; never another file, a name not made, a closed descriptor.
TEST_F(FileReplacementTest, ANameReachesTheFileADescriptorHolds) {
  WriteBytes(Path("log"), "held\n");
  WriteBytes(Path("other"), "other\n");
  ASSERT_EQ(symlink("log", Path("to-log").c_str()), 0);
  ASSERT_EQ(link(Path("log").c_str(), Path("hard-log").c_str()), 0);
  const int fd = open(Path("log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const struct {
    std::string name;
    bool reaches;
  } rows[] = {
      {Path("log"), true},
      {Path("./log"), true},
      {Path("to-log"), true},
      {Path("hard-log"), true},
      {"/dev/fd/" + std::to_string(fd), true},
      {"/proc/self/fd/" + std::to_string(fd), true},
      {Path("other"), false},
      {Path("not-yet"), false},
      {Path("log/"), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(platform::IsSameFileAsDescriptor(row.name, fd), row.reaches);
  }
  close(fd);
  EXPECT_FALSE(platform::IsSameFileAsDescriptor(Path("log"), fd));
  EXPECT_FALSE(platform::IsSameFileAsDescriptor(Path("log"), -1));
}

// A name made from another output (a store's lock, a build's log) is made
// only beside a regular file or a file not yet made, never beside a device,
// a pipe, a folder or a descriptor: a registry store named /dev/null or
// /dev/full makes no /dev/null.lock; and the store's lock never follows a
// link in its place, nor makes a dangling link's target.
TEST_F(FileReplacementTest, ANameMadeBesideAnOutputIsMadeOnlyBesideARegularFile) {
  WriteBytes(Path("store"), "");
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(Path("folder"));
  ASSERT_EQ(symlink("/dev/null", Path("to-null").c_str()), 0);
  ASSERT_EQ(symlink("store", Path("to-store").c_str()), 0);
  struct Row {
    std::string output;
    std::string beside;  // "" for none
  } rows[] = {
      {Path("store"), Path("store") + ".lock"},
      {Path("not-yet"), Path("not-yet") + ".lock"},
      {Path("to-store"), Path("to-store") + ".lock"},
      {"/dev/null", ""},
      {"/dev/full", ""},
      {"/dev/stdout", ""},
      {Path("to-null"), ""},
      {Path("pipe"), ""},
      {Path("folder"), ""},
      {Path("no-folder/store"), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.output);
    EXPECT_EQ(platform::NameBesideRegularFile(row.output, ".lock"), row.beside);
  }

  // The registry's store.
  const auto setValue = [] {
    return platform::RegistrySetString(platform::RegistryRoot::kCurrentUser, "Software\\Ostrevan", "A", "1");
  };
  for (const char* device : {"/dev/null", "/dev/full"}) {
    SCOPED_TRACE(device);
    const std::string lock = std::string(device) + ".lock";
    setenv(platform::kRegistryFileVariable, device, 1);
    EXPECT_FALSE(setValue());
    const bool made = S_ISREG(StatOf(lock).st_mode);
    EXPECT_FALSE(made) << lock << " was made";
    if (made) std::filesystem::remove(lock);
  }
  setenv(platform::kRegistryFileVariable, Path("registry").c_str(), 1);
  ASSERT_EQ(symlink(Path("made-by-link").c_str(), Path("registry.lock").c_str()), 0);
  EXPECT_FALSE(setValue());
  EXPECT_FALSE(S_ISREG(StatOf(Path("made-by-link")).st_mode)) << "the dangling link's target was made";
  EXPECT_TRUE(S_ISLNK(StatOf(Path("registry.lock")).st_mode));
  std::filesystem::remove(Path("registry.lock"));
  EXPECT_TRUE(setValue());
  EXPECT_TRUE(S_ISREG(StatOf(Path("registry.lock")).st_mode));
  unsetenv(platform::kRegistryFileVariable);
}

}  // namespace

namespace {

// A file kept aside (KeepAside) gets one second name however often it is
// kept: a name that already is the file is the answer, wherever it stands
// among the names tried. The names tried are bounded: with all of them
// taken by other files it fails with EEXIST and makes nothing.
TEST_F(FileReplacementTest, AFileIsKeptAsideOnceUnderABoundedNumberOfNames) {
  WriteBytes(Path("store"), "damaged");
  WriteBytes(Path("store.bad"), "kept before");
  const std::string kept = platform::KeepAside(Path("store"), ".bad");
  EXPECT_EQ(kept, Path("store.bad-2"));
  for (int again = 0; again < 3; ++again) EXPECT_EQ(platform::KeepAside(Path("store"), ".bad"), kept);
  EXPECT_EQ(Names(Path("")), (std::vector<std::string>{"store", "store.bad", "store.bad-2"}));
  EXPECT_EQ(StatOf(Path("store")).st_nlink, 2u);
  EXPECT_EQ(ReadBytes(Path("store.bad")), "kept before");
  // Kept under a later name, with an earlier one free again.
  std::filesystem::rename(Path("store.bad-2"), Path("store.bad-7"));
  std::filesystem::remove(Path("store.bad"));
  EXPECT_EQ(platform::KeepAside(Path("store"), ".bad"), Path("store.bad-7"));
  EXPECT_EQ(Names(Path("")), (std::vector<std::string>{"store", "store.bad-7"}));

  WriteBytes(Path("other"), "damaged too");
  WriteBytes(Path("other.bad"), "someone's");
  for (int n = 2; n <= 100; ++n) WriteBytes(Path("other.bad-" + std::to_string(n)), "someone's");
  errno = 0;
  EXPECT_EQ(platform::KeepAside(Path("other"), ".bad"), "");
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(StatOf(Path("other")).st_nlink, 1u);
  EXPECT_EQ(Names(Path("")).size(), 2u + 101u);
}

}  // namespace
