// The archives the screens' fixtures build from media the archive tool
// converted once in the program (support/ToolConvertedMedia.h) come out byte
// for byte as the tool builds them from the whole script, one after another
// in one program: a picture line whose source changed (on disc or held in
// memory) gets its new picture, a changed text its new text, and a font
// line its two entries.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/BuildPaths.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/ToolConvertedMedia.h"
#include "title/shell/StripTestSupport.h"

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Bmp(uint32_t colour) {
  return striptest::Bmp24(6, 4, [colour](int32_t, int32_t) { return colour; });
}

TEST(ToolConvertedMediaTest, ArchivesComeOutAsTheToolBuildsTheWholeScript) {
  testsupport::TempDir dir("ostrevan_tool_media_");
  const std::string folder = dir.Path("");
  // Held pictures live as long as the program: one address, one content.
  static const std::string kHeldGreen = Bmp(0x20C020);
  static const std::string kHeldGrey = Bmp(0x808080);
  struct Case {
    const char* name;
    std::string text;
    uint32_t picture;         // the picture file's colour
    const std::string* held;  // the held picture's bytes
    bool font;
  };
  const Case cases[] = {
      {"first", "Eins", 0xC02020, &kHeldGreen, true},
      {"the same again", "Eins", 0xC02020, &kHeldGreen, true},
      {"another text", "Zwei", 0xC02020, &kHeldGreen, false},
      {"another picture file", "Zwei", 0x2020C0, &kHeldGreen, false},
      {"another held picture", "Zwei", 0x2020C0, &kHeldGrey, false},
      {"the first picture file again", "Eins", 0xC02020, &kHeldGrey, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(folder + "text.txt", c.text);
    Write(folder + "picture.bmp", Bmp(c.picture));
    // The held picture's file holds something else until it is written.
    Write(folder + "held.bmp", Bmp(0xFFFFFF));
    std::vector<std::string> lines = {"50 -20 \"gui\"", "700 10 \"" + folder + "picture.bmp\" 2",
                                      "701 40 \"" + folder + "text.txt\" 0", "702 10 \"" + folder + "held.bmp\" 2"};
    if (c.font) lines.push_back("502 -11 \"DejaVu Sans\" 11 0");
    ASSERT_EQ(testsupport::BuildArchiveWithToolMedia(folder, lines, folder + "built.msf",
                                                     {{folder + "held.bmp", c.held}}),
              "");
    Write(folder + "held.bmp", *c.held);
    std::string script;
    for (const std::string& line : lines) script += line + "\n";
    Write(folder + "whole.txt", script);
    const std::string out = testsupport::Capture("env ASAN_OPTIONS=detect_leaks=0 '" + OSTREVAN_TOOL_BIN +
                                                 "' archive build '" + folder + "whole.txt' '" + folder +
                                                 "whole.msf' 2>&1; echo \"exit=$?\"");
    ASSERT_NE(out.find("exit=0"), std::string::npos) << out;
    const std::string whole = Bytes(folder + "whole.msf");
    ASSERT_FALSE(whole.empty());
    EXPECT_TRUE(Bytes(folder + "built.msf") == whole) << "the archive differs from the tool's";
  }
}

}  // namespace
