// Profile files: values found with the Windows rules, and updates that keep
// the rest of the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/ProfileFile.h"
#include "support/FifoGuard.h"
#include "support/TempDir.h"

namespace {

const char* kIni =
    "; autorun settings\r\n"
    "[Autorun]\r\n"
    "Splash = 1\r\n"
    "Program=\"D:\\Ostrevan\\start.exe\"\r\n"
    "Quoted='single'\r\n"
    "Half=\"open\r\n"
    ";Commented=yes\r\n"
    "Inline=value ; not a comment\r\n"
    "Empty=\r\n"
    "Long=0123456789012345678901234567890123456789\r\n"
    "\r\n"
    "[Other]\r\n"
    "Splash=2\r\n";

TEST(ProfileFile, ReadsValuesAsWindowsDoes) {
  testsupport::TempDir dir("profile");
  testsupport::WriteBytes(dir.Path("autorun.ini"), kIni);
  struct Case {
    const char* section;
    const char* key;
    size_t buffer;
    const char* expected;
  };
  const Case cases[] = {
      {"Autorun", "Splash", 128, "1"},
      {"AUTORUN", "splash", 128, "1"},
      {"other", "SPLASH", 128, "2"},
      {"Autorun", "Program", 128, "D:\\Ostrevan\\start.exe"},
      {"Autorun", "Quoted", 128, "single"},
      {"Autorun", "Half", 128, "\"open"},
      {"Autorun", "Commented", 128, "default"},
      {"Autorun", "Inline", 128, "value ; not a comment"},
      {"Autorun", "Empty", 128, ""},
      {"Autorun", "Long", 11, "0123456789"},
      {"Autorun", "Long", 1, ""},
      {"Autorun", "Long", 0, ""},
      {"Missing", "Splash", 128, "default"},
      {"Autorun", "Missing", 4, "def"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::GetPrivateProfileString(c.section, c.key, "default", c.buffer, dir.Path("AUTORUN.INI")),
              c.expected)
        << c.section << "/" << c.key << "/" << c.buffer;
  }
  EXPECT_EQ(platform::GetPrivateProfileString("A", "B", "none", 128, dir.Path("absent.ini")), "none");
}

TEST(ProfileFile, WritesOneKeyAndKeepsTheRest) {
  testsupport::TempDir dir("profilew");
  const std::string path = dir.Path("qtw.ini");
  testsupport::WriteBytes(path, kIni);
  ASSERT_TRUE(platform::WritePrivateProfileString("autorun", "SPLASH", "0", path));
  ASSERT_TRUE(platform::WritePrivateProfileString("Other", "Added", "x y", path));
  ASSERT_TRUE(platform::WritePrivateProfileString("Video", "QTOptimize", "1", path));
  EXPECT_EQ(platform::GetPrivateProfileString("Autorun", "Splash", "", 128, path), "0");
  EXPECT_EQ(platform::GetPrivateProfileString("Other", "Splash", "", 128, path), "2");
  EXPECT_EQ(platform::GetPrivateProfileString("Other", "Added", "", 128, path), "x y");
  EXPECT_EQ(platform::GetPrivateProfileString("Video", "QTOptimize", "", 128, path), "1");
  const std::string text = testsupport::ReadBytes(path);
  EXPECT_NE(text.find("; autorun settings\r\n"), std::string::npos);
  EXPECT_NE(text.find(";Commented=yes\r\n"), std::string::npos);
  EXPECT_NE(text.find("Splash=2\r\nAdded=x y\r\n"), std::string::npos) << text;
  EXPECT_LT(text.find("Added=x y"), text.find("[Video]"));
  // A file that does not exist yet is created.
  ASSERT_TRUE(platform::WritePrivateProfileString("S", "K", "V", dir.Path("new.ini")));
  EXPECT_EQ(testsupport::ReadBytes(dir.Path("new.ini")), "[S]\r\nK=V\r\n");
  EXPECT_FALSE(platform::WritePrivateProfileString("S", "K", "V", dir.Path("no/folder/x.ini")));
}

// A rewrite changes the one line it sets (or adds) and gives back every
// other byte: each line keeps its own end (LF, CR LF, a lone CR inside a
// line, a last line without one), and a line added ends as the line before
// it does.
TEST(ProfileFile, ARewriteKeepsEveryOtherByte) {
  testsupport::TempDir dir("profilek");
  const std::string path = dir.Path("qtw.ini");
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } rows[] = {
      {"LF ends, a section added", "[Other]\nKeep=1\n", "[Other]\nKeep=1\n[Video]\nOptimize=Hardware\n"},
      {"mixed ends, a value set", "[Video]\r\nOptimize=None\nA=b\rc\n;x",
       "[Video]\r\nOptimize=Hardware\nA=b\rc\n;x"},
      {"LF ends, a key added, no last end", "[Video]\nA=1\n\n[Other]\nB=2",
       "[Video]\nA=1\nOptimize=Hardware\n\n[Other]\nB=2"},
      {"no last end, a section added", "[Other]\r\nB=2", "[Other]\r\nB=2\r\n[Video]\r\nOptimize=Hardware\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::WriteBytes(path, row.before);
    ASSERT_TRUE(platform::WritePrivateProfileString("Video", "Optimize", "Hardware", path));
    EXPECT_EQ(testsupport::ReadBytes(path), row.after);
  }
}

// A file that holds no settings (bytes of a picture, a program: a NUL byte),
// named or reached through a link, is kept whole: the write fails with
// kNotASettingsFile, a link stays a link, and stderr says so once for the
// file however often it is written to.
TEST(ProfileFile, AFileOfAnotherKindIsKept) {
  testsupport::TempDir dir("profilen");
  const std::string picture("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\n[Video]\r\n", 20);
  testsupport::WriteBytes(dir.Path("upgrade.jpg"), picture);
  ASSERT_EQ(symlink(dir.Path("upgrade.jpg").c_str(), dir.Path("qtw.ini").c_str()), 0);
  for (const char* name : {"upgrade.jpg", "qtw.ini"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.Path(name);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) {
      errno = 0;
      EXPECT_FALSE(platform::WritePrivateProfileString("Video", "Optimize", "Hardware", path));
      EXPECT_EQ(errno, platform::kNotASettingsFile);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "settings file '" + path +
                  "': it holds no settings (it is not text); it is kept as it is, and no setting is written to it\n");
    EXPECT_EQ(testsupport::ReadBytes(dir.Path("upgrade.jpg")), picture);
  }
  struct stat info {};
  ASSERT_EQ(lstat(dir.Path("qtw.ini").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// A profile file is read once for many keys, and never without end: a link
// to an endless device and a file larger than any profile read as missing,
// and such a file is not rewritten.
TEST(ProfileFile, ReadOnceAndBounded) {
  testsupport::TempDir dir("profileb");
  const std::string path = dir.Path("autorun.ini");
  testsupport::WriteBytes(path, kIni);
  platform::ProfileFile file;
  ASSERT_EQ(file.Load(path), platform::ProfileFile::State::kLoaded);
  std::remove(path.c_str());
  // Gone from the disc, still answered: it was read once.
  EXPECT_EQ(file.GetString("Autorun", "Splash", "", 128), "1");
  EXPECT_EQ(file.GetString("Other", "Splash", "", 128), "2");

  // A device or a named pipe is no profile file: refused, never waited for
  // (the guard lets a waiting open go after 6 s: a wait fails by its time),
  // and never replaced by a write.
  ASSERT_EQ(symlink("/dev/zero", dir.Path("zero.ini").c_str()), 0);
  testsupport::FifoGuard pipe(dir.Path("pipe.ini"));
  ASSERT_TRUE(pipe.Made());
  for (const char* name : {"zero.ini", "pipe.ini"}) {
    SCOPED_TRACE(name);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(file.Load(dir.Path(name)), platform::ProfileFile::State::kUnreadable);
    EXPECT_EQ(platform::GetPrivateProfileString("Other", "Splash", "none", 128, dir.Path(name)), "none");
    EXPECT_FALSE(platform::WritePrivateProfileString("Other", "Splash", "3", dir.Path(name)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  }
  struct stat info {};
  ASSERT_EQ(lstat(dir.Path("pipe.ini").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(lstat(dir.Path("zero.ini").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  testsupport::WriteBytes(dir.Path("huge.ini"), kIni);
  truncate(dir.Path("huge.ini").c_str(), 200 << 20);
  EXPECT_EQ(file.Load(dir.Path("huge.ini")), platform::ProfileFile::State::kTooLarge);
  EXPECT_FALSE(platform::WritePrivateProfileString("Other", "Splash", "3", dir.Path("huge.ini")));
  EXPECT_EQ(file.Load(dir.Path("absent.ini")), platform::ProfileFile::State::kMissing);
}

// A settings file that is there but cannot be read (no permission) is
// never replaced by one holding only the new entry: the write is refused and
// the file stays as it was. Run in a child that is no superuser, for whom
// permissions hold.
TEST(ProfileFile, AFileThatCannotBeReadIsNotReplaced) {
  testsupport::TempDir dir("profileu");
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  const std::string path = dir.Path("locked.ini");
  testsupport::WriteBytes(path, kIni);
  ASSERT_EQ(chmod(path.c_str(), 0200), 0);  // writable, not readable
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    _exit(platform::WritePrivateProfileString("Autorun", "Splash", "0", path) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write was not refused";
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(testsupport::ReadBytes(path), kIni);
}

}  // namespace
