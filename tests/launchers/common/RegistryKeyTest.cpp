// The launchers' registry key: opening creates the key, a read-only key
// refuses writes, values are found by name whatever stands before them; a
// file that holds no store is kept.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "launchers/common/Registry.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

using platform::RegistryRoot;

TEST(RegistryKey, OpenReadWrite) {
  testsupport::TempDir dir("regkey");
  const char* old = std::getenv(platform::kRegistryFileVariable);
  const std::string saved = old != nullptr ? old : "";
  setenv(platform::kRegistryFileVariable, dir.Path("registry").c_str(), 1);
  {
    CRegistry key;
    EXPECT_FALSE(key.WriteString("x", "y"));  // not open
    ASSERT_TRUE(key.Open(RegistryRoot::kLocalMachine, "Software\\Tesselby", false));
    // A value longer than the original 512-byte buffers before the one looked for.
    ASSERT_TRUE(key.WriteString("Readme", std::string(2000, 'r')));
    ASSERT_TRUE(key.WriteString("RegEntry", "D:\\Ostrevan\\haus.exe"));
    ASSERT_TRUE(key.WriteString("Splash", "1"));
    std::string value;
    ASSERT_TRUE(key.ReadString("REGENTRY", value));
    EXPECT_EQ(value, "D:\\Ostrevan\\haus.exe");
    EXPECT_FALSE(key.ReadString("absent", value));
    EXPECT_TRUE(value.empty());
    std::string name, data;
    ASSERT_TRUE(key.EnumValue(2, name, data));
    EXPECT_EQ(name, "Splash");
    EXPECT_FALSE(key.EnumValue(3, name, data));
  }
  {
    CRegistry key;
    ASSERT_TRUE(key.Open(RegistryRoot::kLocalMachine, "SOFTWARE\\tesselby", true));
    EXPECT_FALSE(key.WriteString("Splash", "0"));
    std::string value;
    ASSERT_TRUE(key.ReadString("splash", value));
    EXPECT_EQ(value, "1");
    key.Close();
    EXPECT_FALSE(key.ReadString("splash", value));
  }
  if (old != nullptr) {
    setenv(platform::kRegistryFileVariable, saved.c_str(), 1);
  } else {
    unsetenv(platform::kRegistryFileVariable);
  }
}

// A registry file that holds something else (named, or reached through a
// link) is kept as it is: the key does not open, no value is read or
// written, and stderr says it once for all of them.
TEST(RegistryKey, AFileThatHoldsNoStoreIsKept) {
  testsupport::TempDir dir("regkey");
  const struct {
    const char* name;
    std::string bytes;
    bool throughLink;
  } rows[] = {
      {"a text", "Readme=liesmich.txt\n", false},
      {"bytes of a picture", std::string("BM\x36\0\0\0\0\0", 8), false},
      {"a text through a link", "Notizen\n", true},
  };
  int number = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = dir.Path("file" + std::to_string(++number));
    const std::string named = row.throughLink ? file + ".link" : file;
    testsupport::WriteBytes(file, row.bytes);
    if (row.throughLink) {
      ASSERT_EQ(symlink(file.c_str(), named.c_str()), 0);
    }
    const testsupport::ScopedEnv store(platform::kRegistryFileVariable, named);
    testing::internal::CaptureStderr();
    CRegistry key;
    EXPECT_FALSE(key.Open(RegistryRoot::kLocalMachine, "Software\\Tesselby", false));
    EXPECT_FALSE(key.WriteString("Splash", "1"));
    std::string value = "before", name, data;
    EXPECT_FALSE(key.ReadString("Splash", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(key.EnumValue(0, name, data));
    EXPECT_FALSE(key.CreateKey(RegistryRoot::kCurrentUser, "Software"));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testsupport::ReadBytes(file), row.bytes);
    EXPECT_EQ(said, "registry store '" + named +
                        "': the file holds no registry store; it is kept as it is, and no setting is read from it or "
                        "written to it\n");
  }
}

}  // namespace
