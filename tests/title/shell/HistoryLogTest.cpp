// The visit history in history.log, against an independent Python model of
// the file (tests/data/history_log_model.py): the layout after a table of
// set and get calls, the repair of short, long and foreign files, the
// places where no file can be kept, a file put in its place during the run,
// and a repair that cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ShellTestSupport.h"
#include "engine/script/ItemRef.h"
#include "engine/script/VisitHistory.h"
#include "platform/File.h"
#include "platform/FileReplacement.h"
#include "support/BuildPaths.h"
#include "support/FifoGuard.h"
#include "support/RequireTool.h"
#include "support/Subprocess.h"
#include "title/shell/HistoryLog.h"

namespace {

class HistoryLogTest : public shelltest::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    const std::string found = testsupport::RequireTool("python3");
    // The interpreter that python3 runs, asked once in the program: where
    // python3 is a wrapper that chooses a version (pyenv's shims), the
    // wrapper costs several times the interpreter's own start, and the model
    // runs after every call of a table.
    static const std::string interpreter = [&found] {
      if (found.empty()) return found;
      std::string path =
          testsupport::Capture("'" + found + "' -c 'import sys; print(sys.executable)' 2>/dev/null");
      while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
      return path.empty() || path.find('\'') != std::string::npos ? found : path;
    }();
    python_ = found.empty() ? found : interpreter;
  }

  // The model's file after setting the flags, from fresh or from `old`.
  std::string Model(const std::vector<std::pair<std::string, int>>& sets, const std::string& old = "") {
    std::string command = "'" + python_ + "' '" + std::string(OSTREVAN_SOURCE_DIR) +
                          "/tests/data/history_log_model.py' '" + Path("model.log") + "'";
    if (!old.empty()) {
      testsupport::WriteBytes(Path("old.log"), old);
      command += " '" + Path("old.log") + "'";
    }
    command += " --";
    for (const auto& [code, number] : sets) command += " " + code + " " + std::to_string(number);
    EXPECT_EQ(std::system(command.c_str()), 0);
    return testsupport::ReadBytes(Path("model.log"));
  }

  static ItemRef Item(const std::string& code, int number) { return ItemRef(FindCategoryCode(code.c_str()), number); }

  std::string python_;
};

TEST_F(HistoryLogTest, FlagOffsets) {
  EXPECT_EQ(HistoryLog::FlagOffset(1, 1), 4);  // BU001
  EXPECT_EQ(HistoryLog::FlagOffset(1, 0), 3);
  // TL999: 1005 x 11 + 3 + 999, two bytes before the end (CR LF).
  EXPECT_EQ(HistoryLog::FlagOffset(12, 999), 12057);
  EXPECT_EQ(HistoryLog::kFileLength, 12060);
  EXPECT_EQ(HistoryLog::FreshContents(), Model({}));
}

// A table of calls in order; after each the file equals the model's of the
// flags set so far, and every get answers what was set.
TEST_F(HistoryLogTest, FileAfterSetsAndGetsMatchesTheModel) {
  HistoryLog history(Path("history.log"));
  EXPECT_FALSE(testsupport::FileExists(Path("history.log")));
  // A get in a fresh installation creates the whole file.
  EXPECT_FALSE(history.GetFlag(Item("BU", 1)));
  EXPECT_EQ(testsupport::ReadBytes(Path("history.log")), Model({}));

  const std::vector<std::pair<std::string, int>> calls = {
      {"BU", 1}, {"TL", 999}, {"BU", 0}, {"EV", 17}, {"PE", 500}, {"BU", 1}, {"SH", 999}, {"HP", 3}, {"ST", 0}};
  std::vector<std::pair<std::string, int>> set;
  for (const auto& call : calls) {
    EXPECT_TRUE(history.SetFlag(Item(call.first, call.second))) << call.first << call.second;
    set.push_back(call);
    const std::string contents = testsupport::ReadBytes(Path("history.log"));
    ASSERT_EQ(contents, Model(set)) << "after " << call.first << call.second;
  }
  const std::string contents = testsupport::ReadBytes(Path("history.log"));
  ASSERT_EQ(contents.size(), 12060u);
  EXPECT_EQ(contents[4], '1');      // BU001
  EXPECT_EQ(contents[12057], '1');  // TL999
  for (const auto& call : calls) EXPECT_TRUE(history.GetFlag(Item(call.first, call.second)));
  for (const auto& unset : std::vector<std::pair<std::string, int>>{{"BU", 2}, {"TL", 998}, {"BH", 1}, {"DF", 0}}) {
    EXPECT_FALSE(history.GetFlag(Item(unset.first, unset.second))) << unset.first << unset.second;
  }
  // Invalid items are not kept and touch nothing.
  EXPECT_FALSE(history.SetFlag(ItemRef(13, 1)));
  EXPECT_FALSE(history.SetFlag(ItemRef(1, 1000)));
  EXPECT_FALSE(history.GetFlag(ItemRef(0, 0)));
  EXPECT_EQ(testsupport::ReadBytes(Path("history.log")), contents);
}

// Registered as the engine's history, items mark and ask through it.
TEST_F(HistoryLogTest, ItemReferencesReachTheFile) {
  HistoryLog history(Path("history.log"));
  ScopedVisitHistory scope(&history);
  EXPECT_TRUE(SetHistoryFlag(Item("VI", 1)));
  EXPECT_TRUE(GetHistoryFlag(Item("VI", 1)));
  EXPECT_TRUE(Item("VI", 1).IsItemVisited());
  EXPECT_EQ(testsupport::ReadBytes(Path("history.log")), Model({{"VI", 1}}));
}

// Files of the wrong size or not of the history are repaired before a flag
// is written, never written at an offset that is not the item's. What the
// old file held is kept beside it whole, said in one line with where it went
// (an empty file holds nothing and is only repaired); a kept file already
// there stays, and a huge file is neither read whole nor copied.
TEST_F(HistoryLogTest, WrongFilesAreRepaired) {
  std::string valid = Model({{"BU", 1}, {"DF", 5}, {"TL", 999}, {"AS", 10}});
  std::string wrongHeader = valid;
  wrongHeader.replace(static_cast<size_t>(HistoryLog::kLineLength) * 2, 3, "XX ");  // DF's line
  std::string badFlags = valid;
  badFlags[100] = 'x';
  badFlags[1005 * 4 + 10] = '\0';
  std::string noLineEnds = valid;
  noLineEnds[1003] = 'a';
  const struct {
    const char* name;
    std::string old;
  } cases[] = {
      {"empty", ""},
      {"short", valid.substr(0, 5000)},
      {"cut inside a header", valid.substr(0, 1006)},
      {"long", valid + "extra text at the end\r\n"},
      {"foreign", std::string(20000, 'z')},
      {"foreign, short", "Hallo Welt"},
      {"wrong header", wrongHeader},
      {"bad flag characters", badFlags},
      {"line end damaged", noLineEnds},
      {"lines shifted by one", "B" + valid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteBytes(Path("history.log"), c.old);
    HistoryLog history(Path("history.log"));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(history.SetFlag(Item("HP", 7)));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testsupport::ReadBytes(Path("history.log")), Model({{"HP", 7}}, c.old));
    EXPECT_FALSE(testsupport::FileExists(Path("history.log.new")));
    if (c.old.empty()) {
      EXPECT_EQ(said, "");
      EXPECT_FALSE(testsupport::FileExists(Path("history.log.damaged")));
      continue;
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind(Path("history.log") + ": not a visit history (", 0), 0u) << said;
    EXPECT_NE(said.find("kept as '" + Path("history.log.damaged") + "'"), std::string::npos) << said;
    EXPECT_EQ(testsupport::ReadBytes(Path("history.log.damaged")), c.old);
    std::filesystem::remove(Path("history.log.damaged"));
  }
  // 100 GiB of zeros (a sparse file), beside a file kept before.
  testsupport::WriteBytes(Path("history.log.damaged"), "kept before");
  {
    std::filesystem::remove(Path("history.log"));
    testsupport::WriteBytes(Path("history.log"), "");
    std::filesystem::resize_file(Path("history.log"), uintmax_t{100} << 30);
    HistoryLog history(Path("history.log"));
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(history.SetFlag(Item("HP", 7)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("(107374182400 bytes where a history has 12060): kept as '" + Path("history.log.damaged-2") +
                        "'"),
              std::string::npos)
        << said;
    EXPECT_EQ(testsupport::ReadBytes(Path("history.log")), Model({{"HP", 7}}));
    EXPECT_EQ(std::filesystem::file_size(Path("history.log.damaged-2")), uintmax_t{100} << 30);
    EXPECT_EQ(testsupport::ReadBytes(Path("history.log.damaged")), "kept before");
    std::filesystem::remove(Path("history.log.damaged-2"));
  }
}

// A file changed behind the history's back (cut short while the title runs)
// is seen at the next access.
TEST_F(HistoryLogTest, FileCutWhileRunningIsRepairedAtTheNextAccess) {
  HistoryLog history(Path("history.log"));
  ASSERT_TRUE(history.SetFlag(Item("BU", 1)));
  std::filesystem::resize_file(Path("history.log"), 2000);
  EXPECT_TRUE(history.SetFlag(Item("TL", 999)));
  EXPECT_EQ(testsupport::ReadBytes(Path("history.log")), Model({{"BU", 1}, {"TL", 999}}));
}

// Where no file can be kept every flag reads "not seen", setting fails, and
// the reason is told once, not at every call. A history.log that reaches
// another file the run reads (the program's archive, through a link, a hard
// link, a name of another case) is such a place: never made or repaired
// over it, and the run fails (RefusedAFileOfTheRun). The history's own file
// is read and replaced in the same run.
TEST_F(HistoryLogTest, NoFileMeansNotSeenWithOneNotice) {
  const platform::RunFiles run;
  std::filesystem::create_directories(Path("history.log"));  // a folder of that name
  const std::string archive = std::string(31000, 'A');
  testsupport::WriteBytes(Path("QV_GUI.msf"), archive);
  const int read = platform::OpenFile(Path("QV_GUI.msf"), platform::kFileRead);
  ASSERT_GE(read, 0);
  platform::CloseFile(read);
  for (const char* folder : {"linked", "hard", "case"}) std::filesystem::create_directories(Path(folder));
  std::filesystem::create_symlink(Path("QV_GUI.msf"), Path("linked/history.log"));
  std::filesystem::create_hard_link(Path("QV_GUI.msf"), Path("hard/history.log"));
  std::filesystem::create_symlink("../QV_GUI.msf", Path("case/History.Log"));
  const struct {
    const char* name;
    std::string path;
    bool fileOfTheRun = false;
  } places[] = {
      {"read-only file system", "/proc/self/history.log"},
      {"folder of the name", Path("history.log")},
      {"folder missing", Path("missing/history.log")},
      {"a link to the program's archive", Path("linked/history.log"), true},
      {"a hard link to the program's archive", Path("hard/history.log"), true},
      {"a link to the program's archive in another case", Path("case/history.log"), true},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    HistoryLog history(place.path);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 50; ++i) {
      EXPECT_FALSE(history.GetFlag(Item("BU", i)));
      EXPECT_FALSE(history.SetFlag(Item("BU", i)));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("history.log"), std::string::npos);
    EXPECT_EQ(history.RefusedAFileOfTheRun(), place.fileOfTheRun);
    if (place.fileOfTheRun) {
      EXPECT_NE(said.find("is a file this run reads or writes"), std::string::npos) << said;
    }
    EXPECT_EQ(testsupport::ReadBytes(Path("QV_GUI.msf")), archive);
  }
  EXPECT_TRUE(std::filesystem::is_directory(Path("history.log")));
  EXPECT_FALSE(testsupport::FileExists(Path("missing")));
  EXPECT_TRUE(std::filesystem::is_symlink(Path("linked/history.log")));
  // The history's own file, made, cut short and repaired in one run.
  HistoryLog own(Path("own.log"));
  EXPECT_TRUE(own.SetFlag(Item("BU", 1)));
  std::filesystem::resize_file(Path("own.log"), 2000);
  EXPECT_TRUE(own.SetFlag(Item("TL", 999)));
  EXPECT_EQ(testsupport::ReadBytes(Path("own.log")), Model({{"BU", 1}, {"TL", 999}}));
  EXPECT_FALSE(own.RefusedAFileOfTheRun());
}

}  // namespace

namespace {

// A named pipe or a device in place of history.log is no history: it is
// said once and never waited for (a guard lets a waiting open go after 6 s,
// so a wait fails here by its time instead of hanging), and it is left as it
// is, not replaced.
TEST_F(HistoryLogTest, PipesAndDevicesInItsPlaceAreNeverWaitedFor) {
  for (const bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "a named pipe" : "a link to /dev/zero");
    const std::string path = Path(pipe ? "pipe/history.log" : "zero/history.log");
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::unique_ptr<testsupport::FifoGuard> guard;
    if (pipe) {
      guard = std::make_unique<testsupport::FifoGuard>(path);
      ASSERT_TRUE(guard->Made());
    } else {
      ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
    }
    HistoryLog history(path);
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
      EXPECT_FALSE(history.GetFlag(Item("BU", i)));
      EXPECT_FALSE(history.SetFlag(Item("BU", i)));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(pipe ? S_ISFIFO(info.st_mode) : S_ISLNK(info.st_mode));
  }
}

// The file is made or repaired through a new file of a name no one can
// plant: a link or a named pipe called history.log.new is neither written
// through nor waited for, and a repaired file keeps the mode it was given.
TEST_F(HistoryLogTest, MakingTheFileTouchesNothingPlantedBesideIt) {
  testsupport::WriteBytes(Path("victim.txt"), "victim");
  const struct {
    const char* name;
    std::function<void(const std::string&)> plant;
  } plants[] = {
      {"a link to a victim",
       [this](const std::string& at) { ASSERT_EQ(symlink(Path("victim.txt").c_str(), at.c_str()), 0); }},
      {"a named pipe", [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
  };
  int n = 0;
  for (const auto& planted : plants) {
    SCOPED_TRACE(planted.name);
    const std::string folder = Path("run" + std::to_string(n++));
    std::filesystem::create_directories(folder);
    planted.plant(folder + "/history.log.new");
    HistoryLog history(folder + "/history.log");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(history.SetFlag(Item("BU", 3)));
    EXPECT_TRUE(history.GetFlag(Item("BU", 3)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    struct stat info {};
    ASSERT_EQ(lstat((folder + "/history.log").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(testsupport::ReadBytes(Path("victim.txt")), "victim");
    // A damaged file made private is repaired private.
    testsupport::WriteBytes(folder + "/history.log", "cut");
    ASSERT_EQ(chmod((folder + "/history.log").c_str(), 0600), 0);
    HistoryLog again(folder + "/history.log");
    EXPECT_TRUE(again.SetFlag(Item("BU", 4)));
    ASSERT_EQ(stat((folder + "/history.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_NE(testsupport::ReadBytes(folder + "/history.log"), "cut");
  }
}

// The flags go only into the file the history read or made: another file
// renamed into its place during the run (another history, a file of the
// history's length, a file of another length) is neither written into nor
// read, repaired or kept aside; that is said once, and setting fails. With
// the history's own file back in its place, flags go into it again.
TEST_F(HistoryLogTest, AFilePutInItsPlaceDuringTheRunIsLeftAsItIs) {
  const struct {
    const char* name;
    std::string other;
  } rows[] = {
      {"another history", Model({{"EV", 3}})},
      {"a file of the history's length", std::string(static_cast<size_t>(HistoryLog::kFileLength), 'z')},
      {"a file of another length", "notes"},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string folder = Path("run" + std::to_string(n++));
    std::filesystem::create_directories(folder);
    HistoryLog history(folder + "/history.log");
    ASSERT_TRUE(history.SetFlag(Item("BU", 1)));
    std::filesystem::create_hard_link(folder + "/history.log", folder + "/mine");
    testsupport::WriteBytes(folder + "/other", row.other);
    std::filesystem::rename(folder + "/other", folder + "/history.log");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i) {
      EXPECT_FALSE(history.SetFlag(Item("TL", 999)));
      EXPECT_FALSE(history.GetFlag(Item("EV", 3)));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testsupport::ReadBytes(folder + "/history.log"), row.other);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind(folder + "/history.log: replaced by another file during the run", 0), 0u) << said;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"history.log", "mine"}));

    std::filesystem::rename(folder + "/mine", folder + "/history.log");
    EXPECT_TRUE(history.SetFlag(Item("TL", 999)));
    EXPECT_EQ(testsupport::ReadBytes(folder + "/history.log"), Model({{"BU", 1}, {"TL", 999}}));
  }
}

// A damaged history whose repair cannot be written (a file size limit makes
// the writes fail, as a full disc does) is kept aside once, stays in place,
// and that is said once with why, however many accesses meet it; every flag
// reads "not seen". Once the repair can be written, the same kept file
// serves and the repair is said.
TEST_F(HistoryLogTest, ARepairThatCannotBeWrittenIsSaidOnceAndKeptOnce) {
  std::filesystem::create_directories(Path("full"));
  const std::string log = Path("full/history.log");
  testsupport::WriteBytes(log, "Hallo Welt");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int said = open(Path("said.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (said < 0 || dup2(said, 2) < 0) _exit(2);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 4096;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    HistoryLog history(log);
    bool answered = false;
    for (int i = 0; i < 20; ++i) {
      answered = history.SetFlag(Item("BU", i)) || history.GetFlag(Item("BU", i)) || answered;
    }
    _exit(answered ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a flag was set or read without its file";
  const std::string kept = Path("full/history.log.damaged");
  EXPECT_EQ(testsupport::ReadBytes(Path("said.txt")),
            log + ": not a visit history (10 bytes where a history has 12060): kept as '" + kept +
                "'; a repaired history cannot be written (" + std::strerror(EFBIG) +
                "), so the damaged one stays in place; visited places are not remembered in this run\n");
  EXPECT_EQ(testsupport::ReadBytes(log), "Hallo Welt");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Path("full"))) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"history.log", "history.log.damaged"}));

  HistoryLog history(log);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(history.SetFlag(Item("BU", 3)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            log + ": not a visit history (10 bytes where a history has 12060): kept as '" + kept +
                "'; a repaired history replaces it\n");
  EXPECT_EQ(testsupport::ReadBytes(kept), "Hallo Welt");
  EXPECT_FALSE(testsupport::FileExists(kept + "-2"));
}

}  // namespace
