// The file-backed registry: names without case, enumeration order, values
// shared between processes under the store's lock, and a file that holds no
// store kept as it is.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <string>
#include <unistd.h>

#include "platform/Registry.h"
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
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool written =
        platform::RegistrySetString(RegistryRoot::kLocalMachine, key, "Big", std::string(100000, 'b'));
    _exit(written ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write that could not be whole succeeded";
  std::string value;
  ASSERT_TRUE(platform::RegistryQueryString(RegistryRoot::kLocalMachine, key, "InstallPath", &value));
  EXPECT_EQ(value, "C:\\Ostrevan");
  EXPECT_FALSE(platform::RegistryQueryString(RegistryRoot::kLocalMachine, key, "Big", &value));

  setenv(platform::kRegistryFileVariable, dir_.Path("zero").c_str(), 1);
  ASSERT_EQ(symlink("/dev/zero", dir_.Path("zero").c_str()), 0);
  EXPECT_FALSE(platform::RegistryQueryString(RegistryRoot::kLocalMachine, key, "InstallPath", &value));
}

// A store that is a named pipe is no store: a read fails without waiting for
// a writer (the guard lets a waiting open go after 6 s, so a wait fails here
// by its time), and a change fails without replacing the pipe.
TEST_F(RegistryTest, AStoreThatIsANamedPipeIsNeverWaitedFor) {
  const std::string store = dir_.Path("pipe");
  setenv(platform::kRegistryFileVariable, store.c_str(), 1);
  testsupport::FifoGuard pipe(store);
  ASSERT_TRUE(pipe.Made());
  const std::string key = "Software\\Pellam\\Ostrevan";
  const auto start = std::chrono::steady_clock::now();
  std::string value;
  EXPECT_FALSE(platform::RegistryQueryString(RegistryRoot::kLocalMachine, key, "InstallPath", &value));
  EXPECT_FALSE(platform::RegistrySetString(RegistryRoot::kLocalMachine, key, "InstallPath", "C:\\Ostrevan"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  struct stat info {};
  ASSERT_EQ(lstat(store.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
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
