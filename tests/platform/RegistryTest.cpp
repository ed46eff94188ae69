// The file-backed registry: names without case, enumeration order, values
// shared between processes under the store's lock, and a file that holds no
// store kept as it is.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <csignal>
#include <string>
#include <unistd.h>

#include "platform/FileReplacement.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "platform/StopWait.h"
#include "support/FifoGuard.h"
#include "support/TempDir.h"

namespace {

using platform::RegistryRoot;

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv(platform::kRegistryFileVariable);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(platform::kRegistryFileVariable, dir_.Path("sub/registry").c_str(), 1);
  }
  void TearDown() override {
    if (had_) {
      setenv(platform::kRegistryFileVariable, old_.c_str(), 1);
    } else {
      unsetenv(platform::kRegistryFileVariable);
    }
  }
  testsupport::TempDir dir_{"registry"};
  bool had_ = false;
  std::string old_;
};

TEST_F(RegistryTest, ValuesByNameAndInOrder) {
  const std::string key = "Software\\Ostrevan\\Haus";
  EXPECT_FALSE(platform::RegistryKeyExists(RegistryRoot::kLocalMachine, key));
  std::string none;
  EXPECT_FALSE(platform::RegistryQueryString(RegistryRoot::kLocalMachine, key, "Path", &none));
  // Look-ups in a store not yet made make nothing: neither its folder nor its lock.
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("sub")));
  ASSERT_TRUE(platform::RegistryCreateKey(RegistryRoot::kLocalMachine, key));
  EXPECT_TRUE(platform::RegistryKeyExists(RegistryRoot::kLocalMachine, "SOFTWARE/ostrevan"));
  EXPECT_FALSE(platform::RegistryKeyExists(RegistryRoot::kCurrentUser, key));
  ASSERT_TRUE(platform::RegistrySetString(RegistryRoot::kLocalMachine, key, "Path", "D:\\Ostrevan\\"));
  ASSERT_TRUE(platform::RegistrySetString(RegistryRoot::kLocalMachine, key, "Odd=Name[x]", "line1\nline2\\"));
  ASSERT_TRUE(platform::RegistrySetString(RegistryRoot::kLocalMachine, key, "Long", std::string(5000, 'L')));
  ASSERT_TRUE(platform::RegistrySetString(RegistryRoot::kLocalMachine, key, "PATH", "E:\\"));  // replaces
  std::string value;
  ASSERT_TRUE(platform::RegistryQueryString(RegistryRoot::kLocalMachine, "software\\OSTREVAN\\haus", "path", &value));
  EXPECT_EQ(value, "E:\\");
  ASSERT_TRUE(platform::RegistryQueryString(RegistryRoot::kLocalMachine, key, "odd=name[X]", &value));
  EXPECT_EQ(value, "line1\nline2\\");
  std::vector<std::string> names;
  std::string name, data;
  for (size_t i = 0; platform::RegistryEnumValue(RegistryRoot::kLocalMachine, key, i, &name, &data); ++i) {
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Path", "Odd=Name[x]", "Long"}));
  EXPECT_FALSE(platform::RegistryQueryString(RegistryRoot::kLocalMachine, key, "absent", &value));
}

TEST_F(RegistryTest, AnotherProcessWritesWhatThisOneReads) {
  const std::string key = "Software\\Ostrevan";
  constexpr int kWriters = 4;
  constexpr int kValues = 25;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int v = 0; v < kValues; ++v) {
        ok = platform::RegistrySetString(RegistryRoot::kLocalMachine, key,
                                         "w" + std::to_string(w) + "v" + std::to_string(v), std::to_string(v)) &&
             ok;
      }
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int w = 0; w < kWriters; ++w) {
    for (int v = 0; v < kValues; ++v) {
      std::string value;
      ASSERT_TRUE(platform::RegistryQueryString(RegistryRoot::kLocalMachine, key,
                                                "W" + std::to_string(w) + "V" + std::to_string(v), &value));
      EXPECT_EQ(value, std::to_string(v));
    }
  }
}

// A change that cannot be written whole (here: the file size limit stops
// the write half-way, as a full disc or a kill between truncating and
// writing would) keeps every key the store held: the store is replaced,
// never cut and written again. A store that is a link to an endless device
// is not read forever.
TEST_F(RegistryTest, AFailedWriteLosesNothing) {
  const std::string key = "Software\\Pellam\\Ostrevan";
  ASSERT_TRUE(platform::RegistrySetString(RegistryRoot::kLocalMachine, key, "InstallPath", "C:\\Ostrevan"));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  const std::string said = dir_.Path("said.txt");
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const int out = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, 2) < 0) _exit(3);
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool written =
        platform::RegistrySetString(RegistryRoot::kLocalMachine, key, "Big", std::string(100000, 'b'));
    _exit((written ? 1 : 0) | (platform::RegistryStoreRefused() ? 0 : 2));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "the write that could not be whole succeeded";
  // The setting lost is said, and tells the program's end.
  EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "the store was not found refused";
  EXPECT_EQ(testsupport::ReadBytes(said), "registry store '" + dir_.Path("sub/registry") +
                                              "': the change cannot be written (File too large); the store is kept "
                                              "as it was, and the setting is not kept\n");
  std::string value;
  ASSERT_TRUE(platform::RegistryQueryString(RegistryRoot::kLocalMachine, key, "InstallPath", &value));
  EXPECT_EQ(value, "C:\\Ostrevan");
  EXPECT_FALSE(platform::RegistryQueryString(RegistryRoot::kLocalMachine, key, "Big", &value));

  setenv(platform::kRegistryFileVariable, dir_.Path("zero").c_str(), 1);
  ASSERT_EQ(symlink("/dev/zero", dir_.Path("zero").c_str()), 0);
  EXPECT_FALSE(platform::RegistryQueryString(RegistryRoot::kLocalMachine, key, "InstallPath", &value));
}

// The store's lock is a file of the run: a settings file (or any store)
// reached through a link to it is refused as such, and the lock stays the
// empty file it was.
TEST_F(RegistryTest, TheLockIsAFileOfTheRun) {
  const platform::RunFiles run;
  // A store made (a look-up in none makes no lock), then looked up in.
  ASSERT_TRUE(platform::RegistryCreateKey(RegistryRoot::kLocalMachine, "Software"));
  std::string value;
  EXPECT_FALSE(platform::RegistryQueryString(RegistryRoot::kLocalMachine, "Software", "Missing", &value));
  const std::string lock = dir_.Path("sub/registry.lock");
  ASSERT_EQ(symlink(lock.c_str(), dir_.Path("qtw.ini").c_str()), 0);
  errno = 0;
  EXPECT_FALSE(platform::WritePrivateProfileString("Video", "Optimize", "Hardware", dir_.Path("qtw.ini")));
  EXPECT_EQ(errno, platform::kFileOfTheRun);
  EXPECT_EQ(testsupport::ReadBytes(lock), "");
  struct stat info {};
  ASSERT_EQ(lstat(lock.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
}

// What is no regular file of a store's size is no store: a named pipe, a
// folder, a device (through a link) and a file larger than any store (a
// sparse gigabyte that begins with a valid store). A read and a change fail
// without waiting (the guard lets a waiting open of the pipe go after 6 s,
// so a wait fails here by its time) or reading without end, nothing in its
// place is replaced, and stderr says why in one line.
TEST_F(RegistryTest, AStoreThatIsNoRegularFileOfAStoreIsNeverWaitedFor) {
  const std::string nothing = "no setting is read from it or written to it";
  struct Row {
    const char* name;
    std::string said;  // after "registry store '<name>': "
  } rows[] = {
      {"pipe", "no regular file stands in the store's place (a named pipe, a device or a socket); " + nothing},
      {"folder", "a folder stands in the store's place; " + nothing},
      {"zero", "no regular file stands in the store's place (a named pipe, a device or a socket); " + nothing},
      {"huge", "the file is larger than any registry store; it is kept as it is, and " + nothing},
  };
  const std::string key = "Software\\Pellam\\Ostrevan";
  const std::string valid = "[HKEY_LOCAL_MACHINE]\n[HKEY_LOCAL_MACHINE\\Software]\nDisableSplash=1\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string store = dir_.Path(row.name);
    std::unique_ptr<testsupport::FifoGuard> pipe;
    if (std::string(row.name) == "pipe") {
      pipe = std::make_unique<testsupport::FifoGuard>(store);
      ASSERT_TRUE(pipe->Made());
    } else if (std::string(row.name) == "folder") {
      ASSERT_EQ(mkdir(store.c_str(), 0700), 0);
    } else if (std::string(row.name) == "zero") {
      ASSERT_EQ(symlink("/dev/zero", store.c_str()), 0);
    } else {
      testsupport::WriteBytes(store, valid);
      ASSERT_EQ(truncate(store.c_str(), off_t{1} << 30), 0);
    }
    setenv(platform::kRegistryFileVariable, store.c_str(), 1);
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStderr();
    std::string value;
    EXPECT_FALSE(platform::RegistryQueryString(RegistryRoot::kLocalMachine, "Software", "DisableSplash", &value));
    EXPECT_FALSE(platform::RegistrySetString(RegistryRoot::kLocalMachine, key, "InstallPath", "C:\\Ostrevan"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(said, "registry store '" + store + "': " + row.said + "\n");
    EXPECT_TRUE(platform::RegistryStoreRefused());
    struct stat info {};
    ASSERT_EQ(lstat(store.c_str(), &info), 0);
    const std::string name = row.name;
    EXPECT_EQ(S_ISFIFO(info.st_mode), name == "pipe");
    EXPECT_EQ(S_ISDIR(info.st_mode), name == "folder");
    EXPECT_EQ(S_ISLNK(info.st_mode), name == "zero");
    if (name == "huge") {
      EXPECT_EQ(info.st_size, off_t{1} << 30);
    }
  }
}

// A lock another process holds is waited for only until the run's stop test
// says the program was asked to end: the look-up and the change then fail
// and stderr says so once. (The holder lets the lock go after 6 s, so a
// wait the stop test does not end fails here by its result.)
TEST_F(RegistryTest, AWaitForAHeldLockEndsWhenTheProgramIsAskedToEnd) {
  const std::string key = "Software\\Pellam\\Ostrevan";
  ASSERT_TRUE(platform::RegistrySetString(RegistryRoot::kLocalMachine, key, "InstallPath", "C:\\Ostrevan"));
  const std::string store = dir_.Path("sub/registry");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const int fd = open((store + ".lock").c_str(), O_RDWR);
    const bool held = fd >= 0 && flock(fd, LOCK_EX) == 0;
    if (write(ready[1], held ? "1" : "0", 1) != 1) _exit(1);
    sleep(6);
    _exit(0);
  }
  close(ready[1]);
  char held = 0;
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  close(ready[0]);
  ASSERT_EQ(held, '1');
  // The program is asked to end once the wait has asked its stop test.
  static std::atomic<int> asked{0};
  asked = 0;
  const platform::StopTestFunction previous = platform::SetRunStopTest([] { return ++asked > 1; });
  const auto start = std::chrono::steady_clock::now();
  testing::internal::CaptureStderr();
  std::string value;
  const bool found = platform::RegistryQueryString(RegistryRoot::kLocalMachine, key, "InstallPath", &value);
  const bool set = platform::RegistrySetString(RegistryRoot::kLocalMachine, key, "InstallPath", "D:\\Ostrevan");
  const std::string said = testing::internal::GetCapturedStderr();
  const auto waited = std::chrono::steady_clock::now() - start;
  platform::SetRunStopTest(previous);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_FALSE(found);
  EXPECT_FALSE(set);
  EXPECT_LT(waited, std::chrono::seconds(2));
  EXPECT_EQ(said, "registry store '" + store +
                      "': the program was ended while it waited for the store's lock; no setting was read or "
                      "written\n");
  // The store is as it was.
  ASSERT_TRUE(platform::RegistryQueryString(RegistryRoot::kLocalMachine, key, "InstallPath", &value));
  EXPECT_EQ(value, "C:\\Ostrevan");
}

// A file named for the store that holds something else (a text, bytes of
// another kind, a settings file of another program, either named or reached
// through a link) is no store: every look-up and every change fails, the
// file keeps every byte (a link stays a link), and stderr says it once. An
// empty file, or a link to one or to a store, is a store: a change is
// written where the name leads.
TEST_F(RegistryTest, AFileThatHoldsNoStoreIsKept) {
  const std::string key = "Software\\Pellam\\Ostrevan";
  const std::string store = "[HKEY_LOCAL_MACHINE]\n[HKEY_LOCAL_MACHINE\\Software]\nDisableSplash=1\n";
  struct Row {
    const char* name;
    std::string bytes;
    bool throughLink;
    bool isStore;
  } rows[] = {
      {"a text", "Notizen zum Haus\nzweite Zeile\n", false, false},
      {"bytes of a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false, false},
      {"a settings file", "[Config]\nRegKey=Software\\Pellam\n", false, false},
      {"a store's key, then a line of no value", "[HKEY_LOCAL_MACHINE]\nno value here\n", false, false},
      {"a text through a link", "Notizen zum Haus\n", true, false},
      {"an empty file", "", false, true},
      {"an empty file through a link", "", true, true},
      {"a store through a link", store, true, true},
  };
  int number = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = dir_.Path("file" + std::to_string(++number));
    const std::string named = row.throughLink ? file + ".link" : file;
    testsupport::WriteBytes(file, row.bytes);
    if (row.throughLink) {
      ASSERT_EQ(symlink(file.c_str(), named.c_str()), 0);
    }
    setenv(platform::kRegistryFileVariable, named.c_str(), 1);
    testing::internal::CaptureStderr();
    std::string value, name;
    const bool set = platform::RegistrySetString(RegistryRoot::kLocalMachine, key, "InstallPath", "C:\\Ostrevan");
    const bool created = platform::RegistryCreateKey(RegistryRoot::kCurrentUser, key);
    const bool found = platform::RegistryQueryString(RegistryRoot::kLocalMachine, key, "InstallPath", &value);
    const bool listed = platform::RegistryEnumValue(RegistryRoot::kLocalMachine, "Software", 0, &name, &value);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(set, row.isStore);
    EXPECT_EQ(created, row.isStore);
    EXPECT_EQ(found, row.isStore);
    EXPECT_EQ(listed, row.bytes == store);
    const std::string kept = testsupport::ReadBytes(file);
    struct stat info {};
    ASSERT_EQ(lstat(named.c_str(), &info), 0);
    EXPECT_EQ(S_ISLNK(info.st_mode), row.throughLink);
    if (row.isStore) {
      EXPECT_EQ(said, "");
      EXPECT_NE(kept.find("InstallPath=C:\\\\Ostrevan\n"), std::string::npos) << kept;
    } else {
      EXPECT_EQ(kept, row.bytes);
      EXPECT_EQ(said, "registry store '" + named +
                          "': the file holds no registry store; it is kept as it is, and no setting is read from it "
                          "or written to it\n");
    }
  }
}

}  // namespace
