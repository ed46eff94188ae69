// Picture fonts: the metrics medium read with every length checked, fonts
// from archives (colour strips and alpha strips) drawn glyph by glyph with
// clipping, and fonts made from system fonts measured and rendered as
// FreeType sees the same face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/archive/ArchiveServices.h"
#include "engine/archive/ArchiveTestSupport.h"
#include "engine/archive/MediaArchive.h"
#include "engine/controls/FontRecord.h"
#include "engine/controls/VPictureFont.h"
#include "engine/core/MediaTypes.h"
#include "engine/core/VFile.h"
#include "engine/graphics/DrawPort.h"
#include "engine/graphics/PictureFileReader.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VAlphaChannel.h"
#include "engine/graphics/VPicture.h"
#include "engine/image/RawImageFile.h"
#include "platform/FontRasterizer.h"
#include "support/RequireTool.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/WrittenVFile.h"

namespace {

// Splits a value into two bytes, low byte first, so 0x0107 becomes 0x07 then 0x01, the order the
// font record reader expects.
std::string Le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// Writes the low 16 bits, then the high 16 bits, each low byte first, so 0x00050002 becomes 02 00
// 05 00.
std::string Le32(uint32_t v) { return Le16(static_cast<uint16_t>(v & 0xFFFF)) + Le16(static_cast<uint16_t>(v >> 16)); }

// The metrics part of a record: ascent, descent and 256 16-bit widths.
std::string Metrics(int16_t ascent, uint16_t descent, const std::vector<std::pair<uint8_t, uint16_t>>& widths) {
  // The ascent is cast to unsigned, so a negative ascent is stored in two's complement: -2 becomes
  // 0xFFFE. The result is always 4 + 256 * 2 = 516 bytes.
  std::string bytes = Le16(static_cast<uint16_t>(ascent)) + Le16(descent);
  // Every character not named in `widths` keeps width 0; if a character appears twice, the later
  // pair wins.
  std::vector<uint16_t> all(256, 0);
  for (const auto& [c, w] : widths) all[c] = w;
  for (uint16_t w : all) bytes += Le16(w);
  return bytes;
}

// Returns the record even when parsing fails, so callers can check that a rejected medium leaves
// the name empty and the style 0. The success flag is reported only when `ok` is given.
FontRecord Parse(const std::string& bytes, bool full, bool* ok = nullptr) {
  FontRecord record;
  const bool result = ParseFontRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), full, record);
  if (ok != nullptr) *ok = result;
  return record;
}

// Each full-form row appends a 32-bit name length, the name bytes and a 32-bit style to the
// metrics. Truncated tails still parse and keep what fits: a length of 1000 followed by "Ari"
// gives the name "Ari" and style 0.
TEST(FontRecordTest, ParsesEachFormAndKeepsInsideTheMedium) {
  // 0x0107 has the low byte 7, which is the only part of a width the record keeps.
  const std::string metrics = Metrics(15, 4, {{'A', 0x0107}, {'i', 3}});
  struct Row {
    const char* what;
    std::string bytes;
    bool full;
    bool ok;
    std::string name;
    int32_t style;
  } rows[] = {
      {"short form", metrics, false, true, "", 0},
      {"short form ignores a name", metrics + Le32(5) + "Arial" + Le32(3), false, true, "", 0},
      {"full form", metrics + Le32(5) + "Arial" + Le32(3), true, true, "Arial", 3},
      {"style from the low 16 bits", metrics + Le32(1) + "X" + Le32(0x00050002), true, true, "X", 2},
      {"full form without a name", metrics, true, true, "", 0},
      {"name length cut short", metrics + "\x05\x00", true, true, "", 0},
      {"name past the medium", metrics + Le32(1000) + "Ari", true, true, "Ari", 0},
      {"huge name length", metrics + Le32(0xFFFFFFFFu) + "Times", true, true, "Times", 0},
      {"style cut short", metrics + Le32(2) + "Ab" + "\x01", true, true, "Ab", 0},
      {"name stops at a zero byte", metrics + Le32(4) + std::string("Ab\0c", 4) + Le32(1), true, true, "Ab", 1},
      {"one byte short of the metrics", metrics.substr(0, metrics.size() - 1), false, false, "", 0},
      {"empty", "", true, false, "", 0},
  };
  // Name and style are compared on every row, including failed ones; the metrics are checked only
  // where the parse succeeded.
  for (const Row& row : rows) {
    bool ok = false;
    FontRecord r = Parse(row.bytes, row.full, &ok);
    EXPECT_EQ(ok, row.ok) << row.what;
    EXPECT_EQ(r.name, row.name) << row.what;
    EXPECT_EQ(r.style, row.style) << row.what;
    if (row.ok) {
      EXPECT_EQ(r.ascent, 15) << row.what;
      EXPECT_EQ(r.descent, 4) << row.what;
      EXPECT_EQ(r.widths['A'], 7) << row.what << ": only the low byte of a width counts";
      EXPECT_EQ(r.widths['i'], 3) << row.what;
      EXPECT_EQ(r.widths['B'], 0) << row.what;
    }
  }
  // A name longer than a counted string holds is cut to 255 bytes.
  FontRecord longName = Parse(metrics + Le32(300) + std::string(300, 'n') + Le32(2), true);
  // The name is cut to 255 bytes, yet the style after all 300 declared bytes is still found, so
  // the reader skips the whole declared length, not only the kept part.
  EXPECT_EQ(longName.name, std::string(255, 'n'));
  EXPECT_EQ(longName.style, 2);
}

// A round trip through a real file: the byte count written is the metrics, a 4-byte length, the 15
// name bytes and a 4-byte style.
TEST(FontRecordTest, WritesWhatItReads) {
  testsupport::TempDir dir("ostrevan_fontrecord_");
  FontRecord record;
  record.ascent = -2;
  record.descent = 300;
  // Each width is different (0..255), so the final memcmp would catch widths written in the wrong
  // slots.
  for (int c = 0; c < 256; ++c) record.widths[c] = static_cast<uint8_t>(c);
  record.name = "Liberation Sans";
  record.style = 5;
  {
    VFile file;
    ASSERT_TRUE(testsupport::WriteThrough(file, dir.Path("f.bin")));
    EXPECT_EQ(WriteFontRecord(file, record), static_cast<int32_t>(FontRecord::kMetricsSize + 4 + 15 + 4));
    file.Close();
  }
  const std::string bytes = testsupport::ReadBytes(dir.Path("f.bin"));
  // The first six bytes are the ascent -2 as 0xFFFE, the descent 300, and the width of character
  // 0, which is 0.
  EXPECT_EQ(bytes.substr(0, 6), Le16(0xFFFE) + Le16(300) + Le16(0));
  // After the metrics come the length, the name with no terminator, and the style, all
  // little-endian.
  EXPECT_EQ(bytes.substr(FontRecord::kMetricsSize), Le32(15) + "Liberation Sans" + Le32(5));
  FontRecord back = Parse(bytes, true);
  EXPECT_EQ(back.ascent, -2);
  EXPECT_EQ(back.descent, 300);
  EXPECT_EQ(back.name, record.name);
  EXPECT_EQ(back.style, 5);
  EXPECT_EQ(std::memcmp(back.widths, record.widths, 256), 0);
}

// The setter returns the previous value and clamps to 0..3, so 7 is stored as 3 and -4 as 0. The
// original value is restored so later tests see the setting they expect.
TEST(PictureFontSettingsTest, SmoothingIsClamped) {
  const int32_t original = SetPictureFontSmoothing(2);
  EXPECT_EQ(SetPictureFontSmoothing(7), 2);
  EXPECT_EQ(GetPictureFontSmoothing(), 3);
  SetPictureFontSmoothing(-4);
  EXPECT_EQ(GetPictureFontSmoothing(), 0);
  SetPictureFontSmoothing(original);
}

// ---------------------------------------------------------------------------
// Fonts from an archive written by the independent writer.

// The test strip: ' ' 2, 'A' 4, 'B' 3, 'C' 5 columns, 6 rows; every other
// character has width 0. Offsets: ' ' 0, 'A' 2, 'B' 6, 'C' 9; width 14.
constexpr int32_t kStripWidth = 14;
// The strip height is also the picture font's size, as GetSize checks.
constexpr int32_t kStripHeight = 6;
// These widths add up to the 14-column strip; characters not listed have width 0 and take no
// columns.
const std::vector<std::pair<uint8_t, uint16_t>> kWidths = {{' ', 2}, {'A', 4}, {'B', 3}, {'C', 5}};

// Red rises with the column (8x + 8, at most 112) and green with the row, so every strip pixel has
// its own colour and a drawn pixel can be traced to its source column and row.
VRGBColor StripColor(int32_t x, int32_t y) {
  return VRGBColor(static_cast<uint8_t>(8 * x + 8), static_cast<uint8_t>(16 * y + 8), 64);
}
// Levels stay in 0..63, the coverage range where 63 is full. For example (8, 2) gives (56 + 6 + 1)
// % 64 = 63, and (9, 0) gives 64 % 64 = 0.
uint8_t StripLevel(int32_t x, int32_t y) { return static_cast<uint8_t>((x * 7 + y * 3 + 1) % 64); }

// Builds one archive holding every font case. Id 500 is an alpha strip with full metrics (name
// "Test", style 2). Id 501 is a colour strip reached with metrics id 521. Id 502 has widths wider
// than its strip. Ids 503 to 505 are broken or incomplete fonts.
class PictureFontArchiveTest : public ArchiveFixture {
 protected:
  // Returns early when the base fixture skipped or failed. Existing fonts are deleted first,
  // because FindFontById hands back a font already made for an id.
  void SetUp() override {
    ArchiveFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    DeleteAllFonts();
    const std::string metrics = Metrics(5, 1, kWidths);
    // Widths that run 20 columns past the strip.
    const std::string wide = Metrics(5, 1, {{' ', 2}, {'A', 4}, {'B', 3}, {'C', 25}});
    // Entries are given as JSON, with binary data written as "hex:" followed by the bytes in
    // hexadecimal.
    std::ostringstream json;
    json << "{\"entries\": ["
         << "{\"id\": 500, \"type\": \"RAX \", \"name\": \"a\", \"data\": \"hex:" << Hex(AlphaStrip()) << "\"},"
         << "{\"id\": 500, \"type\": \"FONT\", \"name\": \"a\", \"data\": \"hex:"
         << Hex(metrics + Le32(4) + "Test" + Le32(2)) << "\"},"
         << "{\"id\": 501, \"type\": \"RIX \", \"name\": \"c\", \"data\": \"hex:" << Hex(ColourStrip()) << "\"},"
         << "{\"id\": 502, \"type\": \"RIX \", \"name\": \"w\", \"data\": \"hex:" << Hex(ColourStrip()) << "\"},"
         << "{\"id\": 502, \"type\": \"FONT\", \"name\": \"w\", \"data\": \"hex:" << Hex(wide) << "\"},"
         << "{\"id\": 503, \"type\": \"RIX \", \"name\": \"x\", \"data\": \"not a picture at all\"},"
         << "{\"id\": 503, \"type\": \"FONT\", \"name\": \"x\", \"data\": \"hex:" << Hex(metrics) << "\"},"
         << "{\"id\": 504, \"type\": \"TEXT\", \"name\": \"t\", \"data\": \"text\"},"
         << "{\"id\": 505, \"type\": \"RIX \", \"name\": \"n\", \"data\": \"hex:" << Hex(ColourStrip()) << "\"},"
         << "{\"id\": 521, \"type\": \"RDX \", \"name\": \"c\", \"data\": \"hex:" << Hex(metrics) << "\"}"
         << "]}";
    // The archive is built from the JSON in the test directory and opened. serve_ wraps it in a
    // ScopedMediaArchive for the length of the test.
    archive_ = std::make_unique<MediaArchive>(VFileSpec(Build("fonts.msf", json.str()).c_str()));
    ASSERT_TRUE(archive_->IsOpen());
    serve_ = std::make_unique<ScopedMediaArchive>(archive_.get());
  }
  // Tears down in reverse of SetUp: the fonts first, then the scope, then the archive.
  void TearDown() override {
    DeleteAllFonts();
    serve_.reset();
    archive_.reset();
  }

  // Fills a channel with StripLevel values, writes it out with VAlphaChannel::Write and returns
  // the file's bytes, which become the "RAX " entry.
  std::string AlphaStrip() {
    VAlphaChannel channel(VRect(0, 0, kStripWidth, kStripHeight));
    for (int32_t y = 0; y < kStripHeight; ++y) {
      for (int32_t x = 0; x < kStripWidth; ++x) *channel.GetPixelMap()->GetPixelAddress(VPoint(x, y)) = StripLevel(x, y);
    }
    VFile file;
    EXPECT_TRUE(testsupport::WriteThrough(file, Path("strip.rax")));
    EXPECT_EQ(channel.Write(file), 0);
    file.Close();
    return ReadBytes(Path("strip.rax"));
  }

  // Paints the 24-bit strip with StripColor and returns the bytes of the written image, used as
  // the "RIX " entries.
  std::string ColourStrip() {
    PixelMap map(VRect(0, 0, kStripWidth, kStripHeight), 24, nullptr, nullptr, nullptr, PixelMap::kStorageMemory);
    for (int32_t y = 0; y < kStripHeight; ++y) {
      for (int32_t x = 0; x < kStripWidth; ++x) map.SetPixel(VPoint(x, y), StripColor(x, y));
    }
    VFile file;
    EXPECT_TRUE(testsupport::WriteThrough(file, Path("strip.rix")));
    VRawImageWriter writer(&file);
    EXPECT_EQ(writer.WriteImage(-1, map, 1, -2, -1, 1), 0);
    file.Close();
    return ReadBytes(Path("strip.rix"));
  }

  // Two lowercase digits per byte, high nibble first, so 0xA5 becomes "a5".
  static std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  }

  // A 24-bit canvas filled with one colour, for DrawText.
  struct Canvas {
    PixelMap map;
    // Grey 200 is the background, so any glyph colour, including the dark strip pixels, shows as
    // ink.
    explicit Canvas(int32_t w = 40, int32_t h = 12)
        : map(VRect(0, 0, w, h), 24, nullptr, nullptr, nullptr, PixelMap::kStorageMemory) {
      const VRGBColor grey(200, 200, 200);
      map.FillRect(nullptr, &grey);
    }
    VRGBColor At(int32_t x, int32_t y) {
      VRGBColor c;
      map.GetPixel(VPoint(x, y), c);
      return c;
    }
    // Columns that differ from the fill anywhere, as a string of 0/1.
    std::string Inked() {
      // Returns one character per column: '1' when any pixel in that column differs from the fill
      // grey, '0' otherwise.
      std::string s;
      for (int32_t x = 0; x < map.GetWidth(); ++x) {
        bool any = false;
        for (int32_t y = 0; y < map.GetHeight(); ++y) any = any || !(At(x, y) == VRGBColor(200, 200, 200));
        s += any ? '1' : '0';
      }
      return s;
    }
  };

  std::unique_ptr<MediaArchive> archive_;
  std::unique_ptr<ScopedMediaArchive> serve_;
  ScopedLoadPixelFormat ownDepth_{-1};
};

// Font 500 is made once and cached. Glyph offsets are running sums of the widths, so every
// character after 'C' sits at 14. Text widths add per-character widths up to the count or the
// first zero byte.
TEST_F(PictureFontArchiveTest, ReadsMetricsAndFindsFontsAgain) {
  EXPECT_EQ(FindFontById(0, 0), nullptr);
  VPictureFont* alpha = FindFontById(500, 0);
  ASSERT_NE(alpha, nullptr);
  EXPECT_FALSE(alpha->IsSystemFont());
  EXPECT_EQ(FindFontById(500, 0), alpha) << "made once";
  EXPECT_EQ(alpha->GetSize(), kStripHeight);
  EXPECT_EQ(alpha->GetAscent(nullptr), 5);
  EXPECT_EQ(alpha->GetDescent(nullptr), 1);
  EXPECT_STREQ(alpha->GetName().GetChars(), "Test");
  EXPECT_EQ(alpha->GetStyle(), 2);
  EXPECT_TRUE(alpha->HasAlphaGlyphs());
  const int32_t offsets[][2] = {{' ', 0}, {'A', 2}, {'B', 6}, {'C', 9}, {'D', 14}, {255, 14}};
  for (const auto& [c, x] : offsets) EXPECT_EQ(alpha->GetGlyphOffset(static_cast<uint8_t>(c)), x) << c;
  // 'A' 4 + 'B' 3 + ' ' 2 + 'C' 5 = 14; with a count of 2 only "AB" is measured, giving 7.
  EXPECT_EQ(alpha->GetTextWidth("AB C", 100), 14);
  EXPECT_EQ(alpha->GetTextWidth("AB C", 2), 7);
  // Measuring stops at the zero byte, so only "AB" is counted despite the count of 100.
  EXPECT_EQ(alpha->GetTextWidth("AB\0C", 100), 7);
  EXPECT_EQ(alpha->GetPrinterFont(300), nullptr);

  // The short form under another id keeps no name and style 0.
  VPictureFont* colour = FindFontById(501, 521);
  ASSERT_NE(colour, nullptr);
  EXPECT_NE(colour, alpha);
  EXPECT_STREQ(colour->GetName().GetChars(), "");
  EXPECT_EQ(colour->GetStyle(), 0);
  // 4 + 3 + 5 = 12, from the metrics in the id 521 entry.
  EXPECT_EQ(colour->GetTextWidth("ABC", 3), 12);
  EXPECT_FALSE(colour->HasAlphaGlyphs());
  VPicture* picture = colour->GetPicture();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetWidth(), kStripWidth);
  // GetPicture hands the caller a reference, which must be released.
  picture->Release();
}

// Draws "BA" with the pen at x 3. 'B' fills x 3..5 from strip columns 6..8, and 'A' follows at x
// 6..9 from strip columns 2..5.
TEST_F(PictureFontArchiveTest, DrawsGlyphColumnsFromTheStrip) {
  VPictureFont* font = FindFontById(501, 521);
  ASSERT_NE(font, nullptr);
  Canvas canvas;
  DrawPort port(&canvas.map);
  // Baseline 7: the glyph rows run from 7 - 5 = 2 to 8.
  port.DrawText("BA", 2, 3, 7, font, nullptr, true, nullptr);
  for (int32_t y = 0; y < kStripHeight; ++y) {
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(canvas.At(3 + x, 2 + y), StripColor(6 + x, y)) << x << "," << y;
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(canvas.At(6 + x, 2 + y), StripColor(2 + x, y)) << x << "," << y;
  }
  // Rows 1 and 8 lie just outside glyph rows 2..7, so nothing is drawn there.
  EXPECT_EQ(canvas.At(3, 1), VRGBColor(200, 200, 200));
  EXPECT_EQ(canvas.At(3, 8), VRGBColor(200, 200, 200));
}

// The pen starts at x 2: 'A' covers 2..5, ' ' covers 6..7, and 'B' covers 8..10. The space is
// inked too, because its strip columns are coloured, not grey.
TEST_F(PictureFontArchiveTest, ClipsGlyphByGlyph) {
  VPictureFont* font = FindFontById(501, 521);
  ASSERT_NE(font, nullptr);
  const VRect none(-1, -1, -1, -1);
  struct Row {
    const char* what;
    const char* text;
    int32_t count;
    VRect clip;  // left, top, right, bottom; `none` for no clip
    std::string inked;
  } rows[] = {
      {"no clip", "A B", 3, none, "0011111111100000"},
      {"count 0", "A B", 0, none, "0000000000000000"},
      {"width 0 characters do not move the pen", "AxyB", 4, none, "0011111110000000"},
      {"stops at code 0", "A\0B", 3, none, "0011110000000000"},
      {"clip left of the text", "A B", 3, VRect(0, 0, 2, 12), "0000000000000000"},
      {"clip inside the text", "A B", 3, VRect(4, 0, 9, 12), "0000111110000000"},
      {"clip around the text", "A B", 3, VRect(0, 0, 16, 12), "0011111111100000"},
      {"clip above the glyph rows", "A B", 3, VRect(0, 0, 16, 2), "0000000000000000"},
  };
  for (const Row& row : rows) {
    Canvas canvas(16, 12);
    DrawPort port(&canvas.map);
    // A negative left edge marks a row with no clip, and DrawText is then given a null clip.
    port.DrawText(row.text, row.count, 2, 7, font, nullptr, true, row.clip.left < 0 ? nullptr : &row.clip);
    EXPECT_EQ(canvas.Inked(), row.inked) << row.what;
  }
}

// The 'C' offset 9 plus 25 columns would reach 33 in a 14-column strip. The pen still advances 25,
// but only strip columns 9..13 are copied.
TEST_F(PictureFontArchiveTest, BadMediaDrawNothingOrStayInsideTheStrip) {
  // Widths that run past the strip: 'C' claims 25 columns of a 14-column strip.
  VPictureFont* wide = FindFontById(502, 0);
  ASSERT_NE(wide, nullptr);
  // 25 for 'C' plus 4 for 'A'.
  EXPECT_EQ(wide->GetTextWidth("CA", 2), 29);
  {
    Canvas canvas(40, 12);
    DrawPort port(&canvas.map);
    // The first 'C' inks 0..4 and leaves 5..24 blank, 'A' fills 25..28, the second 'C' inks
    // 29..33, and 34..39 stay blank: 40 columns in all.
    port.DrawText("CAC", 3, 0, 7, wide, nullptr, true, nullptr);
    // 'C' shows the 5 columns the strip has; 'A' at 25 is whole.
    EXPECT_EQ(canvas.Inked(), std::string("11111") + std::string(20, '0') + "1111" + "11111" + std::string(6, '0'));
  }
  // A colour strip carries no coverage levels, so no alpha channel is made.
  VAlphaChannel* none = RenderPictureFontText("C", 1, *wide);
  EXPECT_EQ(none, nullptr) << "a colour strip has no coverage";

  // Glyphs that are not a picture, a medium of another type, a missing
  // metrics medium, a missing font: nothing is drawn and nothing fails.
  for (uint16_t id : {503, 504, 505, 999}) {
    // A font object is returned even for a missing id or broken media, so drawing with it is
    // always possible and simply paints nothing.
    VPictureFont* font = FindFontById(id, 0);
    ASSERT_NE(font, nullptr) << id;
    Canvas canvas(16, 12);
    DrawPort port(&canvas.map);
    port.DrawText("ABC", 3, 0, 7, font, nullptr, true, nullptr);
    EXPECT_EQ(canvas.Inked(), std::string(16, '0')) << id;
  }
  // The 503 glyph data is not a picture, so no strip is loaded, though its metrics were read.
  EXPECT_EQ(FindFontById(503, 0)->PeekPicture(), nullptr);
  EXPECT_EQ(FindFontById(505, 0)->GetTextWidth("ABC", 3), 0) << "no metrics medium";
  EXPECT_FALSE(FindFontById(505, 0)->HasMetrics());
  EXPECT_TRUE(FindFontById(503, 0)->HasMetrics()) << "metrics read, glyphs not";
  EXPECT_TRUE(FindFontById(500, 0)->HasMetrics()) << "a font without M";
  // 'M' is not in kWidths, so its width is 0.
  EXPECT_EQ(FindFontById(500, 0)->GetTextWidth("M", 1), 0);
}

TEST_F(PictureFontArchiveTest, AlphaStripCoverageAndColour) {
  VPictureFont* font = FindFontById(500, 0);
  ASSERT_NE(font, nullptr);
  // The coverage is 5 + 4 + 2 + 3 = 14 columns wide and as tall as the strip, with glyphs laid
  // side by side in text order.
  VAlphaChannel* coverage = RenderPictureFontText("CA B", 100, *font);
  ASSERT_NE(coverage, nullptr);
  ASSERT_EQ(coverage->GetWidth(), 14);
  ASSERT_EQ(coverage->GetHeight(), kStripHeight);
  // Columns: C 0..4 from 9..13, A 5..8 from 2..5, ' ' 9..10 from 0..1, B 11..13 from 6..8.
  const int32_t sourceColumn[14] = {9, 10, 11, 12, 13, 2, 3, 4, 5, 0, 1, 6, 7, 8};
  for (int32_t y = 0; y < kStripHeight; ++y) {
    for (int32_t x = 0; x < 14; ++x) {
      EXPECT_EQ(coverage->GetValueAt(x, y), StripLevel(sourceColumn[x], y)) << x << "," << y;
    }
  }
  coverage->Release();

  // The glyphs take the colour: a white font on a black 16-bit map paints
  // white where the level is full and leaves black where it is 0.
  PixelMap screen(VRect(0, 0, 12, 8), 16, nullptr, nullptr, nullptr, PixelMap::kStorageMemory);
  screen.ClearPixels();
  {
    DrawPort port(&screen);
    const VRGBColor white(255, 255, 255);
    port.DrawText("BC", 2, 0, 5, font, &white, true, nullptr);
  }
  // PeekPicture returns the strip without a reference, so nothing is released. Drawing with white
  // leaves the strip's pixel map a solid white, while the shape comes from the coverage.
  PixelMap* strip = font->PeekPicture()->GetPixelMap();
  ASSERT_TRUE(strip->IsSolidColor());
  EXPECT_EQ(strip->GetSolidColor(), VRGBColor(255, 255, 255));
  // 'B' column 2, row 2 is strip column 8 at level 63; 'C' column 0, row 0
  // is strip column 9 at level 0.
  ASSERT_EQ(StripLevel(8, 2), 63);
  ASSERT_EQ(StripLevel(9, 0), 0);
  VRGBColor full, none;
  // 'B' fills x 0..2, so x 2 is strip column 8. With ascent 5 at baseline 5 the glyph rows start
  // at y 0, making y 2 strip row 2. 'C' starts at x 3, which is strip column 9, row 0.
  screen.GetPixel(VPoint(2, 2), full);
  screen.GetPixel(VPoint(3, 0), none);
  EXPECT_EQ(full, VRGBColor(255, 255, 255));
  EXPECT_EQ(none, VRGBColor(0, 0, 0));
}

// ---------------------------------------------------------------------------
// Fonts made from system fonts.

class SystemPictureFontTest : public ::testing::Test {
 protected:
  // Keeps the current smoothing so TearDown can restore it, and deletes cached fonts so each test
  // builds its own.
  void SetUp() override {
    DeleteAllFonts();
    smoothing_ = SetPictureFontSmoothing(3);
  }
  void TearDown() override {
    SetPictureFontSmoothing(smoothing_);
    DeleteAllFonts();
  }
  int32_t smoothing_ = 3;
};

TEST_F(SystemPictureFontTest, MadeOnceAndFoundAgainByKind) {
  // The last argument picks a picture font (false) or a system font (true). Both are cached by
  // name, size and style, and the picture font's source is the system font of the same face.
  VFont* picture = FindOrCreateFont("Arial", 16, 0, nullptr, false);
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(picture->IsSystemFont());
  EXPECT_EQ(FindOrCreateFont("Arial", 16, 0, nullptr, false), picture);
  VFont* system = FindOrCreateFont("Arial", 16, 0, nullptr, true);
  ASSERT_NE(system, nullptr);
  EXPECT_TRUE(system->IsSystemFont());
  EXPECT_NE(system, picture);
  EXPECT_EQ(static_cast<VPictureFont*>(picture)->GetSourceFont(), system);
  EXPECT_NE(FindOrCreateFont("Arial", 16, kFontStyleBold, nullptr, false), picture);
  EXPECT_EQ(FindOrCreateFont(nullptr, 16, 0, nullptr, false), nullptr);
  // Glyphs are rendered when drawn: nothing yet, then what was drawn.
  auto* font = static_cast<VPictureFont*>(picture);
  // Glyphs are rendered only when first needed.
  EXPECT_FALSE(font->IsGlyphRendered('H'));
  PixelMap canvas(VRect(0, 0, 60, 24), 24, nullptr, nullptr, nullptr, PixelMap::kStorageMemory);
  canvas.ClearPixels();
  {
    DrawPort port(&canvas);
    const VRGBColor white(255, 255, 255);
    port.DrawText("Hi", 2, 2, 18, font, &white, true, nullptr);
  }
  EXPECT_TRUE(font->IsGlyphRendered('H'));
  EXPECT_TRUE(font->IsGlyphRendered('i'));
  EXPECT_FALSE(font->IsGlyphRendered('Q'));
  int32_t lit = 0;
  for (int32_t y = 0; y < 24; ++y) {
    for (int32_t x = 0; x < 60; ++x) {
      VRGBColor c;
      canvas.GetPixel(VPoint(x, y), c);
      // Counts pixels with red above 128; more than 20 is a loose check that visible text was
      // painted.
      lit += c.red > 128;
    }
  }
  EXPECT_GT(lit, 20);
  // The picture the builder writes has every glyph.
  VPicture* strip = font->GetPicture();
  ASSERT_NE(strip, nullptr);
  for (int c = 0; c < 256; ++c) EXPECT_TRUE(font->IsGlyphRendered(static_cast<uint8_t>(c))) << c;
  strip->Release();
}

// Smoothing n renders 2^n times larger and counts covered pixels: every
// level of the strip is one of the levels that count can give.
TEST_F(SystemPictureFontTest, CoverageLevelsFollowTheSmoothing) {
  for (int32_t smoothing = 0; smoothing <= 3; ++smoothing) {
    SetPictureFontSmoothing(smoothing);
    // The size changes with each smoothing value, so a new font is built instead of a cached one
    // rendered at another smoothing.
    auto* font = static_cast<VPictureFont*>(FindOrCreateFont("Times", 18 + smoothing, 0, nullptr, false));
    ASSERT_NE(font, nullptr);
    VPicture* strip = font->GetPicture();
    ASSERT_NE(strip, nullptr);
    VAlphaChannel* alpha = strip->GetPixelMap()->GetAlphaChannel();
    ASSERT_NE(alpha, nullptr);
    std::vector<bool> possible(64, false);
    // Marks every level SmoothTextCoverage can return for 0..4^s covered subpixels; at smoothing 0
    // that is just the counts 0 and 1.
    for (int32_t n = 0; n <= (1 << (2 * smoothing)); ++n) possible[static_cast<size_t>(SmoothTextCoverage(n, smoothing))] = true;
    int32_t full = 0, partial = 0;
    for (int32_t y = 0; y < alpha->GetHeight(); ++y) {
      for (int32_t x = 0; x < alpha->GetWidth(); ++x) {
        const int32_t v = alpha->GetValueAt(x, y);
        ASSERT_TRUE(v >= 0 && v < 64 && possible[static_cast<size_t>(v)]) << smoothing << ": " << v;
        full += v == 63;
        partial += v > 0 && v < 63;
      }
    }
    EXPECT_GT(full, 500) << smoothing;
    // Smoothing 0 is monochrome, so every level must be 0 or 63; higher values must produce some
    // partial edges.
    if (smoothing == 0) {
      EXPECT_EQ(partial, 0);
    } else {
      EXPECT_GT(partial, 200) << smoothing;
    }
    alpha->Release();
    strip->Release();
  }
}

// The Python imaging library over FreeType, where Debian installs it.
std::string PythonWithImaging() {
  // A bare name is looked up on the path. A candidate counts only if importing PIL.ImageFont
  // prints exactly "1".
  for (const char* candidate : {"python3", "/usr/bin/python3"}) {
    std::string path = candidate[0] == '/' ? std::string(candidate) : testsupport::FindProgram(candidate);
    if (path.empty() || !testsupport::FileExists(path)) continue;
    if (testsupport::Capture("'" + path + "' -c 'import PIL.ImageFont; print(1)' 2>/dev/null") == "1\n") return path;
  }
  return std::string();
}

// Widths, ascent and descent against FreeType driven from Python (its basic
// layout with monochrome hinting, as the device contexts render): every code
// page 1252 byte is the character Python's code page gives.
TEST_F(SystemPictureFontTest, MetricsAgreeWithFreeType) {
  const std::string python = PythonWithImaging();
  // Without the tool the test is skipped locally but fails under CI, so the check cannot silently
  // vanish there.
  if (python.empty()) {
    if (testsupport::RunningInCi()) GTEST_FAIL() << "needs python3 with PIL (Debian package python3-pil)";
    GTEST_SKIP() << "needs python3 with PIL (Debian package python3-pil)";
  }
  testsupport::TempDir dir("ostrevan_fontmetrics_");
  struct Face {
    const char* name;
    int32_t size;
  } faces[] = {{"Arial", 20}, {"Times", 13}, {"Arial", 33}};
  for (const Face& face : faces) {
    auto* font = static_cast<VPictureFont*>(FindOrCreateFont(face.name, face.size, 0, nullptr, false));
    ASSERT_NE(font, nullptr);
    auto file = platform::MatchFontFile(face.name, false, false);
    ASSERT_TRUE(file.has_value());
    const std::string script = dir.Path("m.py");
    std::ofstream(script) << "import sys\n"
                             "from PIL import ImageFont\n"
                             "f = ImageFont.truetype(sys.argv[1], int(sys.argv[2]), layout_engine=ImageFont.Layout.BASIC)\n"
                             "a, d = f.getmetrics()\n"
                             "print(a, d)\n"
                             "for c in range(256):\n"
                             "    try:\n"
                             "        ch = bytes([c]).decode('cp1252')\n"
                             "    except UnicodeDecodeError:\n"
                             "        ch = chr(c)\n"
                             "    print(round(f.getlength(ch, mode='1')))\n";
    std::istringstream out(testsupport::Capture("'" + python + "' '" + script + "' '" + file->path + "' " +
                                                std::to_string(face.size)));
    int32_t pyAscent = 0, pyDescent = 0;
    ASSERT_TRUE(out >> pyAscent >> pyDescent) << face.name;
    // The leading is the part of ascent + descent beyond the nominal size, and it comes off the
    // expected ascent. For example, Python's 19 and 5 at size 20 give a leading of 4, so the
    // expected ascent is 15.
    const int32_t pyLeading = std::max(0, pyAscent + pyDescent - face.size);
    EXPECT_NEAR(font->GetAscent(nullptr), pyAscent - pyLeading, 1) << face.name << " " << face.size;
    EXPECT_NEAR(font->GetDescent(nullptr), pyDescent, 1) << face.name << " " << face.size;
    for (int c = 0; c < 256; ++c) {
      int32_t width = 0;
      ASSERT_TRUE(out >> width);
      const int32_t ours = font->GetCharWidths(nullptr)[c];
      // Widths must fit the byte that a font record keeps for each character.
      EXPECT_LE(ours, 255);
      EXPECT_EQ(ours, width) << face.name << " " << face.size << " byte " << c;
    }
  }
}

// A byte's glyph in the strip is the glyph FreeType gives the byte's code
// page 1252 character: at smoothing 0 the strip's coverage is the monochrome
// rendering of that character.
TEST_F(SystemPictureFontTest, StripGlyphIsTheCodePageCharacter) {
  const std::string python = PythonWithImaging();
  if (python.empty()) {
    if (testsupport::RunningInCi()) GTEST_FAIL() << "needs python3 with PIL (Debian package python3-pil)";
    GTEST_SKIP() << "needs python3 with PIL (Debian package python3-pil)";
  }
  // At smoothing 0 full coverage is 63, matching FreeType's monochrome "1" mode pixel for pixel.
  SetPictureFontSmoothing(0);
  auto* font = static_cast<VPictureFont*>(FindOrCreateFont("Arial", 24, 0, nullptr, false));
  ASSERT_NE(font, nullptr);
  VPicture* strip = font->GetPicture();
  ASSERT_NE(strip, nullptr);
  VAlphaChannel* alpha = strip->GetPixelMap()->GetAlphaChannel();
  ASSERT_NE(alpha, nullptr);
  auto file = platform::MatchFontFile("Arial", false, false);
  ASSERT_TRUE(file.has_value());
  testsupport::TempDir dir("ostrevan_fontglyph_");
  std::ofstream(dir.Path("g.py")) << "import sys\n"
                                     "from PIL import ImageFont\n"
                                     "f = ImageFont.truetype(sys.argv[1], 24, layout_engine=ImageFont.Layout.BASIC)\n"
                                     "for c in sys.argv[2:]:\n"
                                     "    m = f.getmask(bytes([int(c)]).decode('cp1252'), mode='1')\n"
                                     "    print(sum(1 for v in m if v))\n";
  // A mix of ASCII letters and bytes above 0x7F, so the code page mapping is exercised where it
  // differs from Latin-1.
  const uint8_t bytes[] = {'A', 'g', 0x80, 0x95, 0x99, 0xC4, 0xE9, 0x9F, 0xDF};
  std::string command = "'" + python + "' '" + dir.Path("g.py") + "' '" + file->path + "'";
  for (uint8_t b : bytes) command += " " + std::to_string(b);
  std::istringstream out(testsupport::Capture(command));
  for (uint8_t b : bytes) {
    int32_t expected = -1;
    ASSERT_TRUE(out >> expected) << int(b);
    int32_t inked = 0;
    // Counts full-coverage pixels in the glyph's own columns, from its offset across its advance
    // width.
    const int32_t left = font->GetGlyphOffset(b);
    for (int32_t y = 0; y < alpha->GetHeight(); ++y) {
      for (int32_t x = left; x < left + font->GetCharWidths(nullptr)[b]; ++x) inked += alpha->GetValueAt(x, y) == 63;
    }
    // Glyph ink outside the advance is cut off in a strip, so allow a little.
    EXPECT_NEAR(inked, expected, expected / 10 + 2) << "byte " << int(b);
  }
  alpha->Release();
  strip->Release();
}

}  // namespace
