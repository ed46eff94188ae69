// The software device context: colour packing per layout, primitive geometry
// at every depth and storage order, clipping, inversion, stretching, and text
// checked against FreeType's own rendering and metrics.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/DeviceContext.h"
#include "platform/FontRasterizer.h"
#include "support/FifoGuard.h"
#include "support/TempDir.h"

namespace {

using platform::Color;
using platform::PixelBuffer;
using platform::PixelLayout;
using platform::Rect;

// Pixel memory of one layout, top-down or bottom-up, padded rows.
struct Memory {
  std::vector<uint8_t> bytes;
  PixelBuffer buffer;
  // Each row is padded to a multiple of four bytes by (w * bpp + 3) & ~3. A 3-pixel row of a
  // 3-byte layout needs 9 bytes and is rounded up to 12. The memory starts zeroed, so any non-zero
  // pixel read back was drawn.
  Memory(int32_t w, int32_t h, PixelLayout layout, bool bottomUp = false, bool bigEndian = false) {
    const int bpp = platform::LayoutBytesPerPixel(layout);
    const int32_t rowBytes = (w * bpp + 3) & ~3;
    bytes.assign(static_cast<size_t>(rowBytes) * h, 0);
    buffer.width = w;
    buffer.height = h;
    buffer.layout = layout;
    buffer.bigEndianWords = bigEndian;
    // For a bottom-up buffer the step between rows is negative and first points at the last row in
    // memory, so row 0 of the picture is stored last. The tests that index bytes directly use
    // top-down memory.
    buffer.rowStep = bottomUp ? -rowBytes : rowBytes;
    buffer.first = bottomUp ? bytes.data() + static_cast<size_t>(rowBytes) * (h - 1) : bytes.data();
  }
  uint32_t Get(int32_t x, int32_t y) const {
    // Reads through the buffer's own addressing and byte order, so the result is the packed value,
    // comparable with what PackPixel returns.
    return platform::LoadPixel(buffer.PixelAddress(x, y), buffer.layout, buffer.bigEndianWords);
  }
  // Rows of '#' where the pixel equals `value`, '.' elsewhere.
  std::vector<std::string> Mask(uint32_t value, const Rect& r) const {
    // Rows run from r.top to r.bottom and columns from r.left to r.right, the bottom and right
    // ends excluded.
    std::vector<std::string> rows;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      std::string s;
      for (int32_t x = r.left; x < r.right; ++x) s += Get(x, y) == value ? '#' : '.';
      rows.push_back(s);
    }
    return rows;
  }
};

// The bytes one colour must take in one layout, with 16-bit words stored either little- or
// big-endian.
struct LayoutCase {
  PixelLayout layout;
  bool bigEndian;
  std::vector<uint8_t> bytes;  // of the colour (0x12, 0x34, 0x56) in memory order
};

TEST(PixelBuffer, ColourLandsInEveryLayoutsByteOrder) {
  // Index 1, (0x10, 0x30, 0x50), is the palette entry closest to the drawn colour (0x12, 0x34,
  // 0x56), and the indexed row expects that index.
  platform::PixelPalette palette;
  palette.count = 3;
  palette.colors[0] = Color{0, 0, 0};
  palette.colors[1] = Color{0x10, 0x30, 0x50};
  palette.colors[2] = Color{255, 255, 255};
  // The 16-bit rows keep the top bits of each channel. For 5-5-5, 0x12 >> 3 = 2, 0x34 >> 3 = 6 and
  // 0x56 >> 3 = 10 give (2 << 10) | (6 << 5) | 10 = 0x08CA. For 5-6-5, green keeps six bits, 0x34
  // >> 2 = 13, which gives (2 << 11) | (13 << 5) | 10 = 0x11AA. Little-endian words store the low
  // byte first, and big-endian ones swap the pair.
  const std::vector<LayoutCase> cases = {
      {PixelLayout::kIndexed8, false, {1}},
      {PixelLayout::kGrey8, false, {0x2E}},  // 0.299 x 18 + 0.587 x 52 + 0.114 x 86 = 46.2
      {PixelLayout::kRgb555, false, {0xCA, 0x08}},
      {PixelLayout::kRgb555, true, {0x08, 0xCA}},
      {PixelLayout::kRgb565, false, {0xAA, 0x11}},
      {PixelLayout::kRgb565, true, {0x11, 0xAA}},
      {PixelLayout::kRgb24, false, {0x12, 0x34, 0x56}},
      {PixelLayout::kBgr24, false, {0x56, 0x34, 0x12}},
      {PixelLayout::kRgbx32, false, {0x12, 0x34, 0x56, 0}},
      {PixelLayout::kBgrx32, false, {0x56, 0x34, 0x12, 0}},
      {PixelLayout::kXrgb32, false, {0, 0x12, 0x34, 0x56}},
      {PixelLayout::kXbgr32, false, {0, 0x56, 0x34, 0x12}},
  };
  for (const LayoutCase& c : cases) {
    // A 3 x 2 buffer with a one-pixel fill at (1, 1) leaves neighbours on three sides to check for
    // spills.
    Memory m(3, 2, c.layout, false, c.bigEndian);
    platform::RasterDeviceContext dc(m.buffer, &palette);
    dc.FillSolidRect(Rect{1, 1, 2, 2}, Color{0x12, 0x34, 0x56});
    const uint8_t* p = m.buffer.PixelAddress(1, 1);
    // Only as many bytes as the layout uses per pixel are compared, so row padding does not enter
    // the comparison.
    std::vector<uint8_t> got(p, p + c.bytes.size());
    EXPECT_EQ(got, c.bytes) << "layout " << static_cast<int>(c.layout) << " big-endian " << c.bigEndian;
    // Nothing else was touched.
    EXPECT_EQ(m.Get(0, 1), 0u);
    EXPECT_EQ(m.Get(2, 1), 0u);
    EXPECT_EQ(m.Get(1, 0), 0u);
  }
}

TEST(PixelBuffer, UnpackWidensFiveAndSixBitComponents) {
  // The expected values match widening each channel by shifting left and repeating its top bits in
  // the freed low bits. A 5-bit 31 becomes 248 + 7 = 255, a 5-bit 1 becomes 8, and a 6-bit 1
  // becomes 4.
  EXPECT_EQ(platform::UnpackPixel(0x7FFF, PixelLayout::kRgb555, nullptr), (Color{255, 255, 255}));
  EXPECT_EQ(platform::UnpackPixel(0x0421, PixelLayout::kRgb555, nullptr), (Color{8, 8, 8}));
  EXPECT_EQ(platform::UnpackPixel(0x0020, PixelLayout::kRgb565, nullptr), (Color{0, 4, 0}));
  // 0x80 lies in the range where code page 1252 differs from Latin-1, while 0xE9 maps to the same
  // value.
  EXPECT_EQ(platform::Cp1252ToUnicode(0x80), 0x20ACu);
  EXPECT_EQ(platform::Cp1252ToUnicode(0xE9), 0xE9u);
}

// Every shape and text case runs in each of these layouts, so one geometry must come out the same
// in indexed, 16-, 24- and 32-bit storage.
const PixelLayout kAllLayouts[] = {PixelLayout::kIndexed8, PixelLayout::kRgb555, PixelLayout::kRgb565,
                                   PixelLayout::kBgr24,    PixelLayout::kRgb24,  PixelLayout::kBgrx32,
                                   PixelLayout::kXbgr32};

platform::PixelPalette TwoColours() {
  // Four entries give indexed drawing exact matches for black, red, blue and white.
  platform::PixelPalette p;
  p.count = 4;
  p.colors[0] = Color{0, 0, 0};
  p.colors[1] = Color{255, 0, 0};
  p.colors[2] = Color{0, 0, 255};
  p.colors[3] = Color{255, 255, 255};
  return p;
}

struct ShapeCase {
  const char* name;
  // Each case draws on a fresh context for every layout and row order, so pens, brushes and clips
  // selected in one run never carry into the next.
  std::function<void(platform::RasterDeviceContext&)> draw;
  Rect window;
  std::vector<std::string> expected;  // '#' = red
};

TEST(RasterDeviceContext, ShapesLandOnTheSamePixelsAtEveryDepthAndRowOrder) {
  const Color red{255, 0, 0};
  const std::vector<ShapeCase> cases = {
      {"filled circle",
       [&](platform::RasterDeviceContext& dc) {
         // The null pen draws no outline, so the circle is the brush alone. A brush whose first
         // field is false fills the shape.
         dc.SelectPen(platform::Pen{platform::PenStyle::kNull, 1, red});
         dc.SelectBrush(platform::Brush{false, red});
         dc.DrawEllipse(Rect{0, 0, 8, 8});
       },
       Rect{0, 0, 8, 8},
       {"..####..", ".######.", "########", "########", "########", "########", ".######.", "..####.."}},
      {"outlined circle, pen 1",
       [&](platform::RasterDeviceContext& dc) {
         dc.SelectPen(platform::Pen{platform::PenStyle::kInsideFrame, 1, red});
         // A brush whose first field is true fills nothing, as the hollow rows of the expected
         // circle show.
         dc.SelectBrush(platform::Brush{true, {}});
         dc.DrawEllipse(Rect{0, 0, 8, 8});
       },
       Rect{0, 0, 8, 8},
       {"..####..", ".#....#.", "#......#", "#......#", "#......#", "#......#", ".#....#.", "..####.."}},
      {"frame of width 2 inside the rectangle",
       [&](platform::RasterDeviceContext& dc) {
         // Width 2 in the inside-frame style keeps the whole frame within {1, 1, 8, 7}: rows 1 to
         // 2 and 5 to 6, and columns 1 to 2 and 6 to 7, with the right and bottom edges excluded.
         dc.SelectPen(platform::Pen{platform::PenStyle::kInsideFrame, 2, red});
         dc.SelectBrush(platform::Brush{true, {}});
         dc.DrawRectangle(Rect{1, 1, 8, 7});
       },
       Rect{0, 0, 9, 8},
       {".........", ".#######.", ".#######.", ".##...##.", ".##...##.", ".#######.", ".#######.",
        "........."}},
      {"frame around a brush fill of another colour",
       [&](platform::RasterDeviceContext& dc) {
         dc.SelectPen(platform::Pen{platform::PenStyle::kInsideFrame, 1, red});
         // The blue interior does not match the red mask, so the mask shows only the one-pixel
         // border, and that border must be red, not blue.
         dc.SelectBrush(platform::Brush{false, Color{0, 0, 255}});
         dc.DrawRectangle(Rect{0, 0, 4, 3});
       },
       Rect{0, 0, 5, 4},
       {"####.", "#..#.", "####.", "....."}},
      {"horizontal line leaves out its end point",
       [&](platform::RasterDeviceContext& dc) {
         dc.SelectPen(platform::Pen{platform::PenStyle::kInsideFrame, 1, red});
         dc.MoveTo({0, 1});
         // From (0, 1) to (5, 1) the pixels at x 0 to 4 are set, and the end point at x = 5 stays
         // clear.
         dc.LineTo({5, 1});
       },
       Rect{0, 0, 6, 3},
       {"......", "#####.", "......"}},
      {"diagonal line",
       [&](platform::RasterDeviceContext& dc) {
         dc.SelectPen(platform::Pen{platform::PenStyle::kInsideFrame, 1, red});
         dc.MoveTo({0, 0});
         // The end point (4, 4) is again left out, so only four diagonal pixels are set.
         dc.LineTo({4, 4});
       },
       Rect{0, 0, 5, 5},
       {"#....", ".#...", "..#..", "...#.", "....."}},
      {"wide line with round ends",
       [&](platform::RasterDeviceContext& dc) {
         // A 3-pixel pen on the segment (2, 2) to (6, 2) covers rows 1 to 3, and the round ends
         // reach columns 1 to 7.
         dc.SelectPen(platform::Pen{platform::PenStyle::kInsideFrame, 3, red});
         dc.MoveTo({2, 2});
         dc.LineTo({6, 2});
       },
       Rect{0, 0, 9, 5},
       {".........", ".#######.", ".#######.", ".#######.", "........."}},
      {"fill clipped to a rectangle",
       [&](platform::RasterDeviceContext& dc) {
         const Rect clip{2, 1, 4, 3};
         // The clip is passed by pointer. The fill of the whole 6 x 4 area may land only inside
         // {2, 1, 4, 3}.
         dc.SetClipRect(&clip);
         dc.FillSolidRect(Rect{0, 0, 6, 4}, red);
       },
       Rect{0, 0, 6, 4},
       {"......", "..##..", "..##..", "......"}},
  };
  const platform::PixelPalette palette = TwoColours();
  for (const ShapeCase& c : cases) {
    for (PixelLayout layout : kAllLayouts) {
      for (bool bottomUp : {false, true}) {
        // 12 x 10 is larger than every window, which leaves room to detect drawing past it.
        Memory m(12, 10, layout, bottomUp);
        platform::RasterDeviceContext dc(m.buffer, &palette);
        c.draw(dc);
        // The expected colour is packed per layout, so the mask compares native pixel values.
        const uint32_t redValue = platform::PackPixel(red, layout, &palette);
        EXPECT_EQ(m.Mask(redValue, c.window), c.expected)
            << c.name << " layout " << static_cast<int>(layout) << " bottom-up " << bottomUp;
        // Nothing outside the expected window was drawn.
        int outside = 0;
        // Every window starts at the origin, so the pixels to the right of it or below it are all
        // of the buffer outside it.
        for (int32_t y = 0; y < 10; ++y)
          for (int32_t x = 0; x < 12; ++x)
            if ((x >= c.window.right || y >= c.window.bottom) && m.Get(x, y) == redValue) ++outside;
        EXPECT_EQ(outside, 0) << c.name;
      }
    }
  }
}

TEST(RasterDeviceContext, InvertFlipsColourBitsOnly) {
  struct Case {
    PixelLayout layout;
    uint32_t before, after;
  };
  // Each expected value is the before value with its colour bits flipped and other bits kept. 0x0F
  // becomes 0xF0, and a 5-5-5 zero becomes 0x7FFF with its top bit untouched. In the 32-bit
  // layouts the 0xAA byte outside the three colour bytes survives.
  const Case cases[] = {
      {PixelLayout::kIndexed8, 0x0F, 0xF0},
      {PixelLayout::kRgb555, 0x0000, 0x7FFF},
      {PixelLayout::kRgb565, 0x1234, 0xEDCB},
      {PixelLayout::kBgr24, 0x00FF00, 0xFF00FF},
      {PixelLayout::kBgrx32, 0xAA000000, 0xAAFFFFFF},
      {PixelLayout::kXbgr32, 0x000000AA, 0xFFFFFFAA},
  };
  for (const Case& c : cases) {
    Memory m(2, 1, c.layout);
    // Both pixels get the same value but only the first is inverted, so the second shows that the
    // rectangle's right edge is excluded.
    platform::StorePixel(m.buffer.PixelAddress(0, 0), c.before, c.layout, false);
    platform::StorePixel(m.buffer.PixelAddress(1, 0), c.before, c.layout, false);
    platform::RasterDeviceContext dc(m.buffer);
    dc.InvertRect(Rect{0, 0, 1, 1});
    EXPECT_EQ(m.Get(0, 0), c.after) << static_cast<int>(c.layout);
    EXPECT_EQ(m.Get(1, 0), c.before);
  }
}

TEST(RasterDeviceContext, ClipBoxAndCapabilities) {
  Memory m(40, 30, PixelLayout::kBgrx32);
  platform::RasterDeviceContext dc(m.buffer);
  Rect box;
  ASSERT_TRUE(dc.GetClipBox(box));
  EXPECT_EQ(box, (Rect{0, 0, 40, 30}));
  const Rect clip{20, 10, 60, 20};
  dc.SetClipRect(&clip);
  ASSERT_TRUE(dc.GetClipBox(box));
  // The clip is cut to the device: {20, 10, 60, 20} against 40 x 30 leaves {20, 10, 40, 20}.
  EXPECT_EQ(box, (Rect{20, 10, 40, 20}));
  // A null clip removes the clip, and the box returns to the whole device.
  dc.SetClipRect(nullptr);
  ASSERT_TRUE(dc.GetClipBox(box));
  EXPECT_EQ(box, (Rect{0, 0, 40, 30}));
  // The resolution is reported as 96 pixels per inch on both axes, while the size capabilities
  // follow the buffer.
  EXPECT_EQ(dc.GetDeviceCaps(platform::DeviceCap::kLogPixelsY), 96);
  EXPECT_EQ(dc.GetDeviceCaps(platform::DeviceCap::kLogPixelsX), 96);
  EXPECT_EQ(dc.GetDeviceCaps(platform::DeviceCap::kHorzRes), 40);
  EXPECT_EQ(dc.GetDeviceCaps(platform::DeviceCap::kVertRes), 30);
  EXPECT_NE(dc.GetDeviceCaps(platform::DeviceCap::kRasterCaps) & platform::kRasterCapStretchDib, 0);

  // Shapes far outside the device and huge coordinates draw nothing and do not crash.
  dc.SelectBrush(platform::Brush{false, Color{255, 255, 255}});
  // Here right minus left is 4 000 000 000, which does not fit in 32 bits, and the ellipse lies
  // wholly above the device.
  dc.DrawEllipse(Rect{-2000000000, -2000000000, 2000000000, -1999999990});
  // This rectangle lies wholly to the right of and below the 40 x 30 device.
  dc.DrawRectangle(Rect{100, 100, 200, 200});
  dc.SelectPen(platform::Pen{platform::PenStyle::kSolid, 1, Color{9, 9, 9}});
  // Only the middle of this line lies on the device, so row 5 must be drawn while (0, 0) stays
  // clear after all three shapes.
  dc.MoveTo({-1000000, 5});
  dc.LineTo({1000000, 5});
  EXPECT_EQ(m.Get(0, 0), 0u);
  EXPECT_NE(m.Get(0, 5), 0u);  // the long line crosses the device

  // A default buffer has no pixels. No clip box is reported, and the fill below must simply
  // return.
  PixelBuffer none;
  platform::RasterDeviceContext empty(none);
  EXPECT_FALSE(empty.GetClipBox(box));
  empty.FillSolidRect(Rect{0, 0, 10, 10}, Color{1, 2, 3});
}

TEST(RasterDeviceContext, StretchPixelsByNearestNeighbour) {
  // Two one-byte pixels are padded to a 4-byte row, so bytes 0 and 1 form row 0 and bytes 4 and 5
  // form row 1.
  Memory src(2, 2, PixelLayout::kIndexed8);
  src.bytes[0] = 1;
  src.bytes[1] = 2;
  src.bytes[4] = 3;
  src.bytes[5] = 0;
  const platform::PixelPalette palette = TwoColours();
  // The destination is bottom-up and 32-bit and has no palette. The palette is passed only for the
  // indexed source.
  Memory dst(5, 5, PixelLayout::kXrgb32, true);
  platform::RasterDeviceContext dc(dst.buffer);
  // The 2 x 2 source fills a 4 x 4 destination, so each source pixel becomes a 2 x 2 block. Index
  // 1 (red) lands at x 1 to 2 and index 2 (blue) at x 3 to 4 on rows 1 to 2; index 3 (white) and
  // index 0 (black) fill rows 3 to 4.
  ASSERT_TRUE(dc.StretchPixels(Rect{1, 1, 5, 5}, Rect{0, 0, 2, 2}, src.buffer, &palette));
  auto at = [&](int x, int y) { return platform::UnpackPixel(dst.Get(x, y), PixelLayout::kXrgb32, nullptr); };
  EXPECT_EQ(at(1, 1), (Color{255, 0, 0}));
  EXPECT_EQ(at(2, 2), (Color{255, 0, 0}));
  EXPECT_EQ(at(3, 1), (Color{0, 0, 255}));
  EXPECT_EQ(at(4, 2), (Color{0, 0, 255}));
  EXPECT_EQ(at(1, 4), (Color{255, 255, 255}));
  EXPECT_EQ(at(4, 4), (Color{0, 0, 0}));
  EXPECT_EQ(dst.Get(0, 0), 0u);
  // A destination of zero width is refused.
  EXPECT_FALSE(dc.StretchPixels(Rect{0, 0, 0, 5}, Rect{0, 0, 2, 2}, src.buffer, &palette));
}

// ---------------------------------------------------------------------------
// Fonts and text

TEST(FontRasterizer, EngineFaceNamesMapToInstalledFamilies) {
  struct Case {
    const char* face;
    const char* family;
  };
  // Each face name the engine asks for must resolve to the family shown, looked up among the
  // installed fonts.
  const Case cases[] = {{"Times", "Liberation Serif"},
                        {"Arial", "Liberation Sans"},
                        {"MS Sans Serif", "DejaVu Sans"},
                        {"Small Fonts", "DejaVu Sans"}};
  for (const Case& c : cases) {
    auto file = platform::MatchFontFile(c.face, false, false);
    ASSERT_TRUE(file.has_value()) << c.face;
    EXPECT_EQ(file->family, c.family) << c.face;
  }
  auto bold = platform::MatchFontFile("Arial", true, false);
  ASSERT_TRUE(bold.has_value());
  // Asking for bold picks a different file, one whose path contains "Bold".
  EXPECT_NE(bold->path.find("Bold"), std::string::npos);
  // A request of size 0 yields no font.
  EXPECT_EQ(platform::Font::Create(platform::FontRequest{"Arial", 0}), nullptr);
}

// FreeType's own view of a face, loaded independently of the font class.
struct FreeTypeOracle {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  // Loads the same file and face index at the same pixel size as the font under test, so both
  // should agree glyph for glyph. Setup failures are reported but not fatal.
  FreeTypeOracle(const std::string& path, int index, int pixels) {
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    EXPECT_EQ(FT_New_Face(lib, path.c_str(), index, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
  }
  ~FreeTypeOracle() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
  // Renders a character monochrome; fills the covered pixels, relative to
  // the pen position on the baseline, and returns the advance.
  int Render(uint32_t code, int penX, int baseline, std::vector<std::pair<int, int>>& on) {
    // A monochrome bitmap holds one bit per pixel, most significant bit first, and its rows are
    // pitch bytes apart. Column c is bit 7 - (c & 7) of byte c >> 3.
    FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
    const FT_Bitmap& bm = face->glyph->bitmap;
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned c = 0; c < bm.width; ++c)
        if ((bm.buffer[r * bm.pitch + (c >> 3)] >> (7 - (c & 7))) & 1)
          on.emplace_back(penX + face->glyph->bitmap_left + static_cast<int>(c),
                          baseline - face->glyph->bitmap_top + static_cast<int>(r));
    // The advance is in 26.6 fixed point, and adding 32 before the shift rounds to the nearest
    // pixel: 700 becomes (700 + 32) >> 6 = 11.
    return static_cast<int>((face->glyph->advance.x + 32) >> 6);
  }
};

TEST(FontRasterizer, TextMatchesFreeTypeGlyphsAndMetrics) {
  auto font = platform::Font::Create(platform::FontRequest{"Arial", 20});
  ASSERT_NE(font, nullptr);
  // The oracle opens exactly the file and face index the font chose.
  FreeTypeOracle ft(font->GetFile().path, font->GetFile().index, 20);
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft.face, FT_SFNT_OS2));
  ASSERT_NE(os2, nullptr);
  const int upem = ft.face->units_per_EM;
  // usWinAscent and usWinDescent are scaled to the 20-pixel em and rounded. With 2048 units per em
  // and 1900 units, (38000 + 1024) / 2048 = 18.
  const int ascent = (os2->usWinAscent * 20 + upem / 2) / upem;
  const int descent = (os2->usWinDescent * 20 + upem / 2) / upem;
  EXPECT_EQ(font->GetMetrics().ascent, ascent);
  EXPECT_EQ(font->GetMetrics().descent, descent);
  // The internal leading is how much the cell height exceeds the 20-pixel em.
  EXPECT_EQ(font->GetMetrics().internalLeading, ascent + descent - 20);

  for (PixelLayout layout : kAllLayouts) {
    for (bool bottomUp : {false, true}) {
      Memory m(80, 40, layout, bottomUp);
      const platform::PixelPalette palette = TwoColours();
      platform::RasterDeviceContext dc(m.buffer, &palette);
      dc.SelectFont(font);
      // With baseline alignment, the y of 25 is the baseline, the same one given to the oracle.
      // Transparent mode leaves the background alone, so only glyph pixels turn red.
      dc.SetTextAlign(platform::TextAlign::kBaseline);
      dc.SetBackgroundMode(platform::BackgroundMode::kTransparent);
      dc.SetTextColor(Color{255, 0, 0});
      // The third byte is given to the oracle as code 0xE9, the value Cp1252ToUnicode returns for
      // it.
      const char text[] = "Hg\xE9";
      dc.TextOut(3, 25, text, 3);

      std::vector<std::pair<int, int>> on;
      int pen = 3;
      // Each character starts where the previous advance left the pen, so the pen ends at 3 plus
      // the sum of the rounded advances.
      pen += ft.Render('H', pen, 25, on);
      pen += ft.Render('g', pen, 25, on);
      pen += ft.Render(0xE9, pen, 25, on);
      std::vector<std::string> expected(40, std::string(80, '.'));
      for (auto [x, y] : on) expected[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
      const uint32_t redValue = platform::PackPixel(Color{255, 0, 0}, layout, &palette);
      EXPECT_EQ(m.Mask(redValue, Rect{0, 0, 80, 40}), expected) << static_cast<int>(layout);

      int32_t w = 0, h = 0;
      ASSERT_TRUE(dc.GetTextExtent(text, 3, w, h));
      // The extent width must equal the sum of the rounded advances, and the height must equal the
      // cell, ascent plus descent.
      EXPECT_EQ(w, pen - 3);
      EXPECT_EQ(h, ascent + descent);
    }
  }
}

// A font is read from a regular file only (named, or reached through a
// link): a named pipe in its place is no font at once, never waited for (the
// guard lets a waiting open go after 6 s, so a wait fails here by its time),
// and neither are a folder, a device or an empty file.
TEST(FontRasterizer, AFontFileIsReadFromARegularFileOnly) {
  const auto matched = platform::Font::Create(platform::FontRequest{"Arial", 20});
  ASSERT_NE(matched, nullptr);
  const platform::FontFile& file = matched->GetFile();
  testsupport::TempDir dir("fontfile");
  // A symbolic link to the real file must load just as the file itself does.
  ASSERT_EQ(symlink(file.path.c_str(), dir.Path("link.ttf").c_str()), 0);
  testsupport::FifoGuard pipe(dir.Path("pipe.ttf"));
  ASSERT_TRUE(pipe.Made());
  ASSERT_EQ(mkdir(dir.Path("folder.ttf").c_str(), 0700), 0);
  testsupport::WriteBytes(dir.Path("empty.ttf"), "");
  const struct {
    std::string path;
    bool loads;
  } rows[] = {
      {file.path, true},          {dir.Path("link.ttf"), true}, {dir.Path("pipe.ttf"), false},
      {dir.Path("folder.ttf"), false}, {"/dev/zero", false},         {dir.Path("empty.ttf"), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    const auto start = std::chrono::steady_clock::now();
    const auto font = platform::Font::CreateFromFile(platform::FontRequest{"Arial", 20}, row.path, file.index);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    ASSERT_EQ(font != nullptr, row.loads);
    // Refused paths give no font to compare.
    if (!row.loads) continue;
    // A font loaded from a path must match the matched font in metrics, widths and glyph coverage.
    EXPECT_EQ(font->GetMetrics().ascent, matched->GetMetrics().ascent);
    EXPECT_EQ(font->GetMetrics().descent, matched->GetMetrics().descent);
    EXPECT_EQ(font->GetTextWidth("Hg\xE9", 3), matched->GetTextWidth("Hg\xE9", 3));
    EXPECT_EQ(font->GetGlyph('g').coverage, matched->GetGlyph('g').coverage);
  }
}

TEST(FontRasterizer, OpaqueTextFillsTheCellAndTopAlignmentMovesTheBaseline) {
  auto font = platform::Font::Create(platform::FontRequest{"Times", 16});
  ASSERT_NE(font, nullptr);
  const int ascent = font->GetMetrics().ascent, descent = font->GetMetrics().descent;
  Memory m(60, 40, PixelLayout::kBgrx32);
  platform::RasterDeviceContext dc(m.buffer);
  dc.SelectFont(font);
  dc.SetBackgroundMode(platform::BackgroundMode::kOpaque);
  dc.SetBackgroundColor(Color{0, 0, 255});
  dc.SetTextColor(Color{255, 255, 255});
  // Top alignment makes y = 4 the top of the cell, which puts the baseline ascent rows lower.
  dc.SetTextAlign(platform::TextAlign::kTop);
  dc.TextOut(5, 4, "ii", 2);
  // The opaque background must fill exactly this width times ascent + descent rows, starting at
  // (5, 4).
  const int width = font->GetTextWidth("ii", 2);
  const uint32_t blue = platform::PackPixel(Color{0, 0, 255}, PixelLayout::kBgrx32, nullptr);
  const uint32_t white = platform::PackPixel(Color{255, 255, 255}, PixelLayout::kBgrx32, nullptr);
  int cell = 0, text = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool inCell = x >= 5 && x < 5 + width && y >= 4 && y < 4 + ascent + descent;
      const uint32_t v = m.Get(x, y);
      if (inCell) {
        cell += v == blue;
        text += v == white;
      } else {
        outside += v != 0;
      }
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(text, 0);
  // Every pixel of the cell must be either background or text colour, none left at zero.
  EXPECT_EQ(cell + text, width * (ascent + descent));
  // The dot of the i lies above the baseline (4 + ascent), the stem ends on it.
  EXPECT_EQ(m.Get(5 + font->GetGlyph('i').left + 1, 4 + ascent), blue);
}

}  // namespace
