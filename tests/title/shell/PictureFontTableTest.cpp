// The title's table of twelve picture fonts (glyphs 500 + i, metrics
// 520 + i in the program archive), built with the program's archive tool
// from the system's DejaVu face: a table whose fonts were read is accepted
// whatever characters they hold; a font whose glyphs or metrics are missing
// is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "engine/controls/VPictureFont.h"
#include "engine/graphics/VFont.h"
#include "support/ArchiveTool.h"
#include "support/BuildPaths.h"
#include "support/Subprocess.h"
#include "title/shell/MuseumArchives.h"
#include "title/shell/PictureFontTable.h"

namespace {

using shelltest::ShellFixture;

uint32_t Le32At(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return v;
}

class PictureFontTableTest : public ShellFixture {
 protected:
  void TearDown() override {
    FreePictureFonts();
    DeleteAllFonts();
    ShellFixture::TearDown();
  }

  // The program archive with the twelve fonts, without the media in `leave`.
  // The tool makes the fonts (the costly part) once in the program, all
  // twelve, and takes their media out of that archive as files; each
  // archive is then built of copies of its media (a copy keeps a medium's
  // type and name): byte for byte the archive the tool makes of the fonts'
  // lines.
  void BuildFonts(const std::vector<int32_t>& leave = {}) {
    std::string script;
    for (int32_t i = 0; i < 12; ++i) {
      for (const int32_t id : {500 + i, 520 + i}) script += std::to_string(id) + " -11 \"DejaVu Sans\" 11 0\n";
    }
    std::string said;
    const std::map<std::string, std::string>& media = testsupport::ToolMadeMedia(script, Path("tool-fonts"), said);
    ASSERT_EQ(media.size(), 48u) << said;
    std::vector<std::string> lines;
    for (const auto& [name, bytes] : media) {
      const int32_t id = std::stoi(name.substr(5, 4));
      if (std::find(leave.begin(), leave.end(), id) != leave.end()) continue;
      WriteFile("fonts/" + name, bytes);
      lines.push_back(std::to_string(id) + " 0 \"" + Path("fonts/" + name) + "\"");
    }
    ASSERT_TRUE(BuildArchive("Media/QV_GUI.msf", lines));
  }

  // Sets the width of the characters to 0 in the metrics medium `id` (its
  // "FONT" entry: ascent, descent, then one 16-bit width per character).
  void DropCharacters(uint16_t id, const std::string& characters) {
    std::string bytes = testsupport::ReadBytes(Path("Media/QV_GUI.msf"));
    ASSERT_GE(bytes.size(), 8u);
    const int32_t count = static_cast<int16_t>(static_cast<uint8_t>(bytes[2]) | (static_cast<uint8_t>(bytes[3]) << 8));
    bool found = false;
    for (int32_t e = 0; e < count; ++e) {
      const size_t at = 8 + 22 * static_cast<size_t>(e);
      ASSERT_LE(at + 22, bytes.size());
      const uint16_t entryId = static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                                     (static_cast<uint8_t>(bytes[at + 1]) << 8));
      if (entryId != id || bytes.compare(at + 2, 4, "FONT") != 0) continue;
      const uint32_t offset = Le32At(bytes, at + 14);
      for (const char c : characters) {
        const size_t width = offset + 4 + 2 * static_cast<uint8_t>(c);
        ASSERT_LT(width + 1, bytes.size());
        bytes[width] = bytes[width + 1] = '\0';
      }
      found = true;
    }
    ASSERT_TRUE(found) << "no FONT entry " << id;
    testsupport::WriteBytes(Path("Media/QV_GUI.msf"), bytes);
  }

  bool Load(std::string& missing) {
    DeleteAllFonts();
    EXPECT_TRUE(GetMuseumArchives().Open(ArchiveSlot::kGui, Path("Media/QV_GUI.msf")));
    return LoadPictureFonts(&missing);
  }
};

// A font that holds no "M" (nor any capital) is a font all the same: the
// table takes it, and it measures the characters it holds.
TEST_F(PictureFontTableTest, AFontWithoutMIsAccepted) {
  BuildFonts();
  if (HasFatalFailure()) return;
  DropCharacters(520, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  if (HasFatalFailure()) return;
  std::string missing = "unchanged";
  EXPECT_TRUE(Load(missing));
  EXPECT_EQ(missing, "");
  VPictureFont* font = GetPictureFont(0);
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->HasMetrics());
  EXPECT_EQ(font->GetTextWidth("M", 1), 0);
  EXPECT_GT(font->GetTextWidth("m", 1), 0);
  EXPECT_GT(GetPictureFont(1)->GetTextWidth("M", 1), 0);
}

// Fonts whose glyphs or metrics the archive lacks are refused and named.
TEST_F(PictureFontTableTest, FontsWithoutGlyphsOrMetricsAreNamed) {
  struct Case {
    const char* what;
    std::vector<int32_t> leave;
    const char* named;
  };
  for (const Case& c : {Case{"metrics 521", {521}, "picture fonts missing or damaged: media 501 and 521"},
                        Case{"glyphs 511", {511}, "picture fonts missing or damaged: media 511 and 531"},
                        Case{"both of 503 and 531", {503, 531},
                             "picture fonts missing or damaged: media 503 and 523, 511 and 531"}}) {
    SCOPED_TRACE(c.what);
    BuildFonts(c.leave);
    if (HasFatalFailure()) return;
    std::string missing;
    EXPECT_FALSE(Load(missing));
    EXPECT_EQ(missing, c.named);
  }
}

}  // namespace
