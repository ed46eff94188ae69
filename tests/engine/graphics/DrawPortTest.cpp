// Drawing ports, clip regions and system fonts: primitives and text on pixel
// maps of every depth (read back through the map's own pixel decoding), the
// fill and frame modes, the printer port's point scaling and its PDF pages
// against the screen rendering (pdftoppm), and the font registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/ServiceCheck.h"
#include "engine/graphics/GraphicsServices.h"
#include "engine/graphics/DrawPort.h"
#include "engine/graphics/PixelMap.h"
#include "engine/print/PrintPort.h"
#include "engine/graphics/VAlphaChannel.h"
#include "engine/graphics/VClipRegion.h"
#include "engine/graphics/VColorTable.h"
#include "engine/graphics/VFont.h"
#include "platform/DeviceContext.h"
#include "platform/FontRasterizer.h"
#include "platform/devices/PdfDeviceContext.h"
#include "support/InkMaps.h"
#include "support/RequireTool.h"

namespace {

// The 8-bit cases use only white and black from these colours, and the other depths use red, blue
// and white, so every comparison below is with a colour the map under test holds exactly.
const VRGBColor kRed(255, 0, 0), kBlue(0, 0, 255), kWhite(255, 255, 255), kBlack(0, 0, 0);

// Deletes the fonts a test made.
struct FontScope {
  // Runs DeleteAllFonts when a test's scope ends, so fonts that one test registers through
  // FindOrCreateFont are not found again by a later test's lookups.
  ~FontScope() { DeleteAllFonts(); }
};

using testsupport::Describe;
using testsupport::MapCase;

// Every depth, both storage kinds a port draws into with a device context.
const MapCase kPortMaps[] = {
    {8, 11, PixelMap::kStorageMemory},       {8, 2, PixelMap::kStorageDib},
    {15, 0x8003, PixelMap::kStorageDib},     {15, 0x8003, PixelMap::kStorageMemory},
    {16, 0x8004, PixelMap::kStorageMemory},  {24, 6, PixelMap::kStorageDib},
    {24, 5, PixelMap::kStorageMemory},       {32, 8, PixelMap::kStorageDib},
    {32, 10, PixelMap::kStorageMemory},      {32, 7, PixelMap::kStorageMemory},
};

// '#' where the map's pixel decodes to the colour.
std::vector<std::string> Mask(PixelMap& map, const VRGBColor& color, const VRect& r) {
  // Builds one string per row from top to bottom, one character per column from the left; for
  // example, VRect(0, 0, 16, 9) gives 9 strings of 16 characters each.
  std::vector<std::string> rows;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    std::string s;
    for (int32_t x = r.left; x < r.right; ++x) {
      VRGBColor c;
      // The && short-circuits, so a pixel that GetPixel cannot read counts as '.', just as a pixel
      // of another colour does.
      s += map.GetPixel(VPoint(x, y), c) && c == color ? '#' : '.';
    }
    rows.push_back(s);
  }
  return rows;
}

// Builds a w x h map at the origin with the case's depth, format and storage kind. Only format 2
// gets a colour table; every other format passes nullptr.
std::unique_ptr<PixelMap> MakeMap(const MapCase& c, int32_t w, int32_t h) {
  // Grey maps hold pure black and white exactly; pure red would be grey there,
  // so the indexed and grey cases draw in white on black.
  VColorTable* table = c.format == 2 ? new VColorTable(StandardPalette{4}) : nullptr;
  auto map = std::make_unique<PixelMap>(VRect(0, 0, w, h), c.depth, table, nullptr, nullptr, c.kind, c.format, 0);
  // Drops the test's own reference right after construction, so the table lives on only through
  // whatever the map keeps of it.
  if (table != nullptr) table->Release();
  // EXPECT rather than ASSERT: a map without pixel memory is reported with its case, and the map
  // is still returned to the caller.
  EXPECT_NE(map->GetPixels(), nullptr) << Describe(c);
  return map;
}

// Every 8-bit entry in kPortMaps draws in white, for the reason given in MakeMap. Every other
// entry draws in red.
VRGBColor Ink(const MapCase& c) { return c.depth == 8 ? kWhite : kRed; }

// For each entry of kPortMaps, draws an 8x8 filled ellipse and a short horizontal line on a
// cleared 16x12 map, then compares the ink mask of its top nine rows.
TEST(DrawPort, PrimitivesLandOnTheRightPixelsAtEveryDepth) {
  for (const MapCase& c : kPortMaps) {
    auto map = MakeMap(c, 16, 12);
    map->Clear();
    const VRGBColor ink = Ink(c);
    {
      // The port exists only inside this block, so the map is read back only after the port has
      // been destroyed.
      DrawPort port(map.get());
      // ASSERT ends the test at the first map for which the port gets no device context.
      ASSERT_NE(port.GetDC(), nullptr) << Describe(c);
      // Passes a fill colour but no frame colour, with width 1 and both modes 0. The expected mask
      // puts ink only in rows 1 to 6 and columns 1 to 6, because the box's edge pixels take the
      // black outline.
      port.FillEllipse(VRect(0, 0, 8, 8), &ink, nullptr, 1, 0, 0);
      // The mask shows ink in columns 9 to 13 only, so the end point (14, 1) is not drawn.
      port.DrawLine(VPoint(9, 1), VPoint(14, 1), &ink, 1);
    }
    // The filled ellipse is outlined by the context's default pen (black), as
    // the current pen of a device context does.
    EXPECT_EQ(Mask(*map, ink, VRect(0, 0, 16, 9)),
              (std::vector<std::string>{"................", "..####...#####..", ".######.........",
                                        ".######.........", ".######.........", ".######.........",
                                        "..####..........", "................", "................"}))
        << Describe(c);
  }
}

// Runs every case on a fresh, cleared 8x7 map for each DIB-storage entry of kPortMaps. Each case
// fills and frames the rectangle (1, 1, 7, 6).
TEST(DrawPort, FramesAndFillModes) {
  struct Case {
    const char* name;
    bool fill;
    bool frame;
    int32_t width;
    int16_t fillMode, frameMode;
    std::vector<std::string> ink;  // '#' = ink colour in the rectangle (1, 1, 7, 6) and around it
  };
  // The width-2 case shows that the frame grows inward, to rows and columns 1–2 and 5–6. Frame
  // mode 5 leaves no ink at all. A frame width of 0 or -4 both give a one-pixel frame; the -4 case
  // also sets fill mode 3, but it has no fill colour.
  const std::vector<Case> cases = {
      {"fill and frame", true, true, 1, 0, 0, {"........", ".######.", ".#....#.", ".#....#.", ".#....#.", ".######.", "........"}},
      {"fill mode 3 draws only the frame", true, true, 2, 3, 0,
       {"........", ".######.", ".######.", ".##..##.", ".######.", ".######.", "........"}},
      {"frame mode 5 draws no frame", true, true, 1, 0, 5,
       {"........", "........", "........", "........", "........", "........", "........"}},
      {"frame width 0 draws one pixel", false, true, 0, 0, 0,
       {"........", ".######.", ".#....#.", ".#....#.", ".#....#.", ".######.", "........"}},
      {"negative frame width draws one pixel", false, true, -4, 3, 0,
       {"........", ".######.", ".#....#.", ".#....#.", ".#....#.", ".######.", "........"}},
  };
  for (const MapCase& m : kPortMaps) {
    // Memory-storage maps draw no frame (see InvertModeAndPlainMemoryFills), so these frame masks
    // would not hold for them.
    if (m.kind != PixelMap::kStorageDib) continue;
    for (const Case& c : cases) {
      auto map = MakeMap(m, 8, 7);
      map->Clear();
      const VRGBColor ink = Ink(m);
      // The fill colour differs from the ink, so the frame stands out in the mask. On 8-bit maps
      // the fill is black, the same as the cleared background, which is why the check of the
      // interior below skips depth 8.
      const VRGBColor fill = m.depth == 8 ? kBlack : kBlue;
      {
        DrawPort port(map.get());
        port.FillRect(VRect(1, 1, 7, 6), c.fill ? &fill : nullptr, c.frame ? &ink : nullptr, c.width, c.fillMode,
                      c.frameMode);
      }
      EXPECT_EQ(Mask(*map, ink, VRect(0, 0, 8, 7)), c.ink) << c.name << " " << Describe(m);
      // The only cases here are the two that fill in mode 0. Both have a one-pixel frame, so (3,
      // 3) lies inside it and must hold the fill colour.
      if (c.fill && c.fillMode == 0 && m.depth != 8) {
        VRGBColor inside;
        ASSERT_TRUE(map->GetPixel(VPoint(3, 3), inside));
        EXPECT_EQ(inside, kBlue) << c.name;
      }
    }
  }
}

TEST(DrawPort, InvertModeAndPlainMemoryFills) {
  // Fill mode 5 inverts a DIB map's pixels.
  auto dib = MakeMap(MapCase{24, 6, PixelMap::kStorageDib}, 4, 4);
  dib->Clear();
  {
    DrawPort port(dib.get());
    // There is neither a fill colour nor a frame colour. Fill mode 5 inverts the 2x2 block from
    // (1, 1) to (3, 3), so the cleared black turns white there, while (0, 0), outside the block,
    // stays black.
    port.FillRect(VRect(1, 1, 3, 3), nullptr, nullptr, 1, 5, 3);
  }
  VRGBColor c;
  ASSERT_TRUE(dib->GetPixel(VPoint(1, 1), c));
  EXPECT_EQ(c, kWhite);
  ASSERT_TRUE(dib->GetPixel(VPoint(0, 0), c));
  EXPECT_EQ(c, kBlack);

  // A plain-memory map fills itself whatever the fill mode, and draws no frame.
  for (int16_t mode : {int16_t{0}, int16_t{3}, int16_t{5}}) {
    // A new map for each mode, so what one mode draws cannot hide what the next one does.
    auto mem = MakeMap(MapCase{16, 0x8004, PixelMap::kStorageMemory}, 6, 6);
    mem->Clear();
    {
      DrawPort port(mem.get());
      // For modes 0, 3 and 5 alike, the expected mask is red over the whole 4x4 rectangle: no blue
      // frame pixels and no inversion.
      port.FillRect(VRect(1, 1, 5, 5), &kRed, &kBlue, 1, mode, 0);
    }
    EXPECT_EQ(Mask(*mem, kRed, VRect(0, 0, 6, 6)),
              (std::vector<std::string>{"......", ".####.", ".####.", ".####.", ".####.", "......"}))
        << "mode " << mode;
  }
}

// Text drawn through the port lands where FreeType's own glyphs say.
TEST(DrawPort, SystemFontTextMatchesTheRasterisedFace) {
  FontScope fonts;
  // The final true asks for a system font; the registry test's false form goes to the picture-font
  // factory instead.
  VFont* font = FindOrCreateFont("Arial", 18, 0, nullptr, true);
  ASSERT_NE(font, nullptr);
  ASSERT_NE(font->GetPlatformFont(), nullptr);
  // Built straight from the platform rasteriser with the same name and size. It is the yardstick
  // for the metrics, the width and the glyph pixels checked below.
  auto reference = platform::Font::Create(platform::FontRequest{"Arial", 18});
  ASSERT_NE(reference, nullptr);
  for (const MapCase& c : kPortMaps) {
    auto map = MakeMap(c, 60, 30);
    map->Clear();
    const VRGBColor ink = Ink(c);
    int32_t width = 0;
    {
      DrawPort port(map.get());
      // Three characters, the last a byte above 127, drawn with the baseline at y = 20. The raw
      // buffer below receives the same text at the same point.
      port.DrawString("Ha\xE9", 4, 20, font, &ink, true, nullptr);
      width = port.GetStringWidth("Ha\xE9", font);
      // The port's ascent is the face's ascent minus its internal leading; the descent is passed
      // through unchanged.
      EXPECT_EQ(port.GetFontAscent(font),
                reference->GetMetrics().ascent - reference->GetMetrics().internalLeading);
      EXPECT_EQ(port.GetFontDescent(font), reference->GetMetrics().descent);
    }
    EXPECT_EQ(width, reference->GetTextWidth("Ha\xE9", 3));
    // The same glyphs drawn straight onto a raw buffer.
    std::vector<uint8_t> raw(60 * 30, 0);
    platform::PixelBuffer buffer{raw.data(), 60, 60, 30, platform::PixelLayout::kGrey8, false};
    platform::RasterDeviceContext dc(buffer);
    dc.SelectFont(reference);
    // Baseline alignment puts (4, 20) at the baseline origin, matching DrawString. The transparent
    // background leaves every untouched byte at zero.
    dc.SetTextAlign(platform::TextAlign::kBaseline);
    dc.SetBackgroundMode(platform::BackgroundMode::kTransparent);
    dc.SetTextColor(platform::Color{255, 255, 255});
    dc.TextOut(4, 20, "Ha\xE9", 3);
    std::vector<std::string> expected;
    for (int y = 0; y < 30; ++y) {
      std::string s;
      // Any non-zero byte counts, even partial coverage. The masks therefore match only if the
      // port puts the exact ink colour on exactly the pixels the rasteriser touched.
      for (int x = 0; x < 60; ++x) s += raw[static_cast<size_t>(y) * 60 + x] ? '#' : '.';
      expected.push_back(s);
    }
    EXPECT_EQ(Mask(*map, ink, VRect(0, 0, 60, 30)), expected) << Describe(c);
  }
}

TEST(DrawPort, TextIsClippedAndTheClipRestored) {
  FontScope fonts;
  VFont* font = FindOrCreateFont("Times", 20, 0, nullptr, true);
  auto map = MakeMap(MapCase{32, 8, PixelMap::kStorageDib}, 60, 30);
  map->Clear();
  DrawPort port(map.get());
  const VRect clip(10, 0, 20, 30);
  // Draws four characters from x = 0 with the baseline at 22, clipped to columns 10 to 19. Only
  // the columns outside the clip are checked, and they must stay black.
  port.DrawText("MMMM", 4, 0, 22, font, &kWhite, false, &clip);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      VRGBColor c;
      map->GetPixel(VPoint(x, y), c);
      if (x < 10 || x >= 20) {
        EXPECT_EQ(c, kBlack) << x << "," << y;
      }
    }
  platform::Rect box;
  // After DrawText returns, the clip box is the whole map again, so the clip rectangle applied to
  // that call alone.
  ASSERT_TRUE(port.GetDC()->GetClipBox(box));
  EXPECT_EQ(box, (platform::Rect{0, 0, 60, 30}));
}

// A picture font stand-in that records how the port hands it the drawing.
class RecordingPictureFont : public VFont {
 public:
  // Marks the font as measured and gives every character a width of 7, so the port can measure
  // text without a device context; three characters give 21.
  RecordingPictureFont() : VFont("Picture", 10, 0) {
    measured_ = 1;
    for (auto& w : charWidths_) w = 7;
  }
  bool IsSystemFont() const override { return false; }
  // Records only the position and count the port passes in; the port, the text and the clip are
  // ignored.
  void DrawText(DrawPort*, int32_t x, int32_t y, const char*, int32_t count, const VRect*) override {
    calls.push_back({x, y, count});
  }
  void SetColor(const VRGBColor& c) override { color = c; }
  struct Call {
    int32_t x, y, count;
  };
  std::vector<Call> calls;
  VRGBColor color;
};

TEST(DrawPort, PictureFontsDrawThemselvesEvenWithoutADeviceContext) {
  FontScope fonts;
  auto* picture = new RecordingPictureFont();
  // The cast picks the device-context constructor, with a null context, over the one that takes a
  // map.
  DrawPort port(static_cast<platform::DeviceContext*>(nullptr));
  port.SetCurrentPictureFont(picture);
  // With the picture font current and the system font not, DrawText with a nullptr font draws
  // through the picture font.
  port.SetSystemFontCurrent(false);
  port.DrawText("abc", 3, 5, 9, nullptr, &kRed, true, nullptr);
  ASSERT_EQ(picture->calls.size(), 1u);
  EXPECT_EQ(picture->calls[0].x, 5);
  EXPECT_EQ(picture->calls[0].y, 9);
  EXPECT_EQ(picture->color, kRed);
  EXPECT_EQ(port.GetTextWidth("abc", 3, nullptr), 21);
  // Without a device context system-font work does nothing.
  VFont* system = FindOrCreateFont("Arial", 12, 0, nullptr, true);
  // With no device context, system-font width, ascent and smooth text all come back empty: 0, 0
  // and nullptr.
  EXPECT_EQ(port.GetTextWidth("abc", 3, system), 0);
  EXPECT_EQ(port.GetFontAscent(system), 0);
  EXPECT_EQ(port.DrawSmoothText("abc", 3, system, 1), nullptr);
}

TEST(DrawPort, SmoothTextCoverage) {
  struct Case {
    int32_t covered, shift, coverage;
  };
  // Pins down SmoothTextCoverage(covered, shift). Zero covered gives 0, and the counts that give
  // the full value 63 here are 1, 16 and 64 for shifts 0, 2 and 3. The scale is not linear: 8 of
  // 16 gives 36, not 31, while 1 at shift 3 gives 0.
  const Case cases[] = {{8, 2, 36}, {16, 2, 63}, {0, 2, 0}, {1, 0, 63}, {1, 1, 20},
                        {3, 1, 52}, {64, 3, 63}, {60, 3, 59}, {1, 3, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(SmoothTextCoverage(c.covered, c.shift), c.coverage) << c.covered << "/" << c.shift;
  }

  FontScope fonts;
  VFont* font = FindOrCreateFont("Arial", 16, 0, nullptr, true);
  auto map = MakeMap(MapCase{32, 8, PixelMap::kStorageDib}, 8, 8);
  DrawPort port(map.get());
  // Shifts 4 and -1 both return nullptr, while shift 2 returns a channel.
  EXPECT_EQ(port.DrawSmoothText("Ag", 2, font, 4), nullptr);
  EXPECT_EQ(port.DrawSmoothText("Ag", 2, font, -1), nullptr);
  VAlphaChannel* channel = port.DrawSmoothText("Ag", 2, font, 2);
  ASSERT_NE(channel, nullptr);
  // The channel is as wide as the text's measured width and, for this 16-point font, 16 rows high.
  EXPECT_EQ(channel->GetWidth(), port.GetTextWidth("Ag", 2, font));
  EXPECT_EQ(channel->GetHeight(), 16);
  int full = 0, partial = 0;
  for (int y = 0; y < channel->GetHeight(); ++y)
    for (int x = 0; x < channel->GetWidth(); ++x) {
      const int v = channel->GetValueAt(x, y);
      // Every value is either 0 or between 6 and 63, and both full and partial values must appear.
      EXPECT_TRUE(v == 0 || (v >= 6 && v <= 63)) << v;
      full += v == 63;
      partial += v > 0 && v < 63;
    }
  EXPECT_GT(full, 0);
  EXPECT_GT(partial, 0);
  // The test releases the returned channel itself.
  channel->Release();
}

TEST(DrawPort, DrawRectsNest) {
  DrawPort port(static_cast<platform::DeviceContext*>(nullptr));
  VRect previous;
  // The first push reports false. The nested push reports true and hands back the outer rectangle,
  // which PopDrawRect restores.
  EXPECT_FALSE(port.PushDrawRect(VRect(0, 0, 10, 10), previous));
  EXPECT_TRUE(port.PushDrawRect(VRect(1, 1, 5, 5), previous));
  EXPECT_EQ(previous, VRect(0, 0, 10, 10));
  port.PopDrawRect(previous);
  EXPECT_EQ(port.GetDrawRect(), VRect(0, 0, 10, 10));
}

TEST(VClipRegion, ClipsForItsScopeAndRestores) {
  auto map = MakeMap(MapCase{32, 8, PixelMap::kStorageDib}, 50, 50);
  map->Clear();
  DrawPort port(map.get());
  {
    VClipRegion region(&port, VRect(10, 20, 30, 40));
    // Fills the whole map through the device context while the region is alive; only the region's
    // rectangle (10, 20, 30, 40) turns red.
    port.GetDC()->FillSolidRect(platform::Rect{0, 0, 50, 50}, platform::Color{255, 0, 0});
  }
  std::vector<std::string> mask = Mask(*map, kRed, VRect(0, 0, 50, 50));
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 50; ++x)
      EXPECT_EQ(mask[y][x] == '#', x >= 10 && x < 30 && y >= 20 && y < 40) << x << "," << y;
  platform::Rect box;
  ASSERT_TRUE(port.GetDC()->GetClipBox(box));
  // Once the region has been destroyed, the clip box covers the full 50x50 map again.
  EXPECT_EQ(box, (platform::Rect{0, 0, 50, 50}));

  DrawPort none(static_cast<platform::DeviceContext*>(nullptr));
  VClipRegion nothing(&none, VRect(1, 2, 3, 4));
  // On a port with no device context, the saved clip box stays an empty VRect.
  EXPECT_EQ(nothing.GetSavedClipBox(), VRect());
}

std::string TempPath(const std::string& name) {
  // The process id in the name keeps test processes that run at the same time from writing the
  // same temporary files.
  return (std::filesystem::temp_directory_path() / ("ostrevan-port-" + std::to_string(::getpid()) + "-" + name))
      .string();
}

TEST(PrintPort, ScalesPointsToPrinterDotsAndClipsInPoints) {
  const std::string pdf = TempPath("scale.pdf");
  {
    PrintPort port(std::make_unique<platform::PdfDeviceContext>(pdf, 300));
    EXPECT_TRUE(port.IsPrinting());
    EXPECT_FALSE(port.HasStartFailed());
    EXPECT_EQ(port.GetResolutionX(), 300);
    {
      // The clip is given in points and comes out in dots: 36 pt x 300 / 72 = 150 and 72 pt x 300
      // / 72 = 300.
      VClipRegion region(&port, VRect(36, 0, 72, 72));
      platform::Rect box;
      ASSERT_TRUE(port.GetDC()->GetClipBox(box));
      EXPECT_EQ(box.left, 150);
      EXPECT_EQ(box.right, 300);
    }
    ASSERT_TRUE(port.NewPage());
    // Draws on the started page: a square 72 points wide, which is 300 dots at this resolution.
    port.FillRect(VRect(0, 0, 72, 72), &kRed, nullptr, 1, 0, 0);
  }
  REQUIRE_TOOL(pdftoppm, "pdftoppm");
  const std::string stem = TempPath("scale");
  // Renders the page's top-left 320x320 pixels at 300 dpi, the device's own resolution, so each
  // pixel of the PPM is one printer dot. -singlefile names the output stem.ppm.
  const std::string render = pdftoppm + " -r 300 -x 0 -y 0 -W 320 -H 320 -singlefile '" + pdf + "' '" + stem + "'";
  ASSERT_EQ(std::system(render.c_str()), 0);
  std::ifstream in(stem + ".ppm", std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  ASSERT_EQ(w, 320);
  auto px = [&](int x, int y) { return std::vector<int>{rgb[(y * w + x) * 3], rgb[(y * w + x) * 3 + 1], rgb[(y * w + x) * 3 + 2]}; };
  // Dots 298 lie inside the 300-dot square and dots 302 lie past it, as does (310, 100), to its
  // right.
  EXPECT_EQ(px(10, 10), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(px(298, 298), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(px(302, 302), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(px(310, 100), (std::vector<int>{255, 255, 255}));
  std::filesystem::remove(pdf);
  std::filesystem::remove(stem + ".ppm");
}

TEST(PrintPort, JobWithoutPagesEndsTheDocument) {
  const std::string pdf = TempPath("nopage.pdf");
  {
    PrintPort port(std::make_unique<platform::PdfDeviceContext>(pdf, 300));
    // A job that never starts a page still leaves a PDF file behind once the port is destroyed.
    EXPECT_EQ(port.GetPagesStarted(), 0);
  }
  EXPECT_TRUE(std::filesystem::exists(pdf));
  std::filesystem::remove(pdf);
  {
    // A directory that does not exist makes the start fail, yet the port still accepts drawing
    // calls.
    PrintPort failed(std::make_unique<platform::PdfDeviceContext>("/nonexistent-dir/out.pdf", 300));
    EXPECT_TRUE(failed.HasStartFailed());
    failed.FillRect(VRect(0, 0, 10, 10), &kRed, nullptr, 1, 0, 0);  // usable, draws nowhere
  }
  // Sets the path and resolution that OpenDefault uses. The last line resets them to an empty path
  // and 300 dpi, so later tests do not inherit this file.
  PrintPort::SetPrinterSettings(TempPath("default.pdf"), 150);
  PrintPort* port = PrintPort::OpenDefault();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->GetResolutionY(), 150);
  EXPECT_TRUE(port->NewPage());
  EXPECT_TRUE(port->NewPage());
  // Each NewPage adds one page started.
  EXPECT_EQ(port->GetPagesStarted(), 2);
  delete port;
  // The file exists only after the port has been deleted and checked then.
  EXPECT_TRUE(std::filesystem::exists(TempPath("default.pdf")));
  std::filesystem::remove(TempPath("default.pdf"));
  PrintPort::SetPrinterSettings("", 300);
}

// The same drawing on the screen (a 32-bit map, one pixel per point) and on
// paper (288 dots per inch, four dots per point), rendered back at 72 dots
// per inch. Pen widths are device pixels on both (a printed frame is a
// hairline), so the scene keeps them at 1.
void DrawScene(DrawPort& port, VFont* font) {
  port.FillRect(VRect(8, 8, 100, 50), &kRed, &kBlack, 1, 0, 0);
  const VRGBColor green(0, 160, 0), yellow(255, 255, 0);
  port.FillEllipse(VRect(110, 8, 190, 60), &yellow, &green, 1, 0, 0);
  port.FillRect(VRect(120, 70, 190, 100), &kBlue, nullptr, 1, 0, 0);
  port.DrawLine(VPoint(10, 70), VPoint(100, 90), &kBlue, 1);
  // 13 is the length of the string; x = 12 and the baseline at y = 120 put the text below the
  // shapes.
  port.DrawText("Ostrevan Haus", 13, 12, 120, font, &kBlack, true, nullptr);
}

TEST(PrintPort, PrintedPageMatchesTheScreenRendering) {
  REQUIRE_TOOL(pdftoppm, "pdftoppm");
  FontScope fonts;
  VFont* font = FindOrCreateFont("Arial", 16, 0, nullptr, true);
  const std::string pdf = TempPath("scene.pdf");
  {
    // 288 dots per inch is four dots per point, so the page is four times as fine as the screen
    // map.
    PrintPort port(std::make_unique<platform::PdfDeviceContext>(pdf, 288));
    ASSERT_TRUE(port.NewPage());
    DrawScene(port, font);
  }
  const int w = 200, h = 140;
  auto map = MakeMap(MapCase{32, 8, PixelMap::kStorageDib}, w, h);
  {
    DrawPort screen(map.get());
    // The map is cleared to black, but paper is white, so the screen is painted white first.
    screen.FillRect(VRect(0, 0, w, h), &kWhite, nullptr, 1, 0, 0);
    DrawScene(screen, font);
  }
  const std::string stem = TempPath("scene");
  // Rendering at 72 dpi gives one PPM pixel per point, the same grid as the 200x140 screen map.
  const std::string render = pdftoppm + " -r 72 -x 0 -y 0 -W 200 -H 140 -singlefile '" + pdf + "' '" + stem + "'";
  ASSERT_EQ(std::system(render.c_str()), 0);
  std::ifstream in(stem + ".ppm", std::ios::binary);
  std::string magic;
  int pw = 0, ph = 0, maxval = 0;
  in >> magic >> pw >> ph >> maxval;
  in.get();
  ASSERT_EQ(pw, w);
  ASSERT_EQ(ph, h);
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  double squared = 0;
  int differing = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      VRGBColor s;
      ASSERT_TRUE(map->GetPixel(VPoint(x, y), s));
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      const int dr = p[0] - s.red, dg = p[1] - s.green, db = p[2] - s.blue;
      squared += dr * dr + dg * dg + db * db;
      // Counts a pixel as differing when its summed absolute channel difference exceeds 48.
      differing += std::abs(dr) + std::abs(dg) + std::abs(db) > 48;
    }
  // When the environment variable is set, writes the screen map to screen.ppm and returns before
  // any check, leaving the PDF and its rendering in the temporary directory.
  if (std::getenv("OSTREVAN_KEEP_PRINT_TEST") != nullptr) {
    std::ofstream out(TempPath("screen.ppm"), std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        VRGBColor s;
        map->GetPixel(VPoint(x, y), s);
        out.put(static_cast<char>(s.red)).put(static_cast<char>(s.green)).put(static_cast<char>(s.blue));
      }
    return;
  }
  // Shapes agree up to their smoothed edges; glyphs are hinted for 16 pixels
  // on screen and for 64 dots on paper, so the text drifts by a pixel or two.
  const double mse = squared / (3.0 * w * h);
  // PSNR from the per-channel mean squared error. Identical images give an MSE of 0, which would
  // divide by zero, so they get 99. An MSE of 1625 gives about 16.02 dB, just past the threshold.
  const double psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
  EXPECT_GT(psnr, 16.0);
  // 28000 / 12 in integer division gives a limit of 2333 differing pixels.
  EXPECT_LT(differing, w * h / 12);
  auto paper = [&](int x, int y) {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    return VRGBColor(p[0], p[1], p[2]);
  };
  // These points are well inside their shapes: the red rectangle, the centre of the ellipse
  // (110..190, 8..60), the blue rectangle, and a blank corner.
  EXPECT_EQ(paper(50, 30), kRed);
  EXPECT_EQ(paper(150, 34), VRGBColor(255, 255, 0));
  EXPECT_EQ(paper(150, 85), kBlue);
  EXPECT_EQ(paper(5, 5), kWhite);
  // The text covers the same columns within a few pixels.
  auto inkColumns = [&](bool onPaper, int& first, int& last) {
    first = w;
    last = -1;
    // Rows 104 to 125 bracket the text around baseline 120 and lie below the blue line and
    // rectangle, whose red channel is also below 128.
    for (int y = 104; y < 126; ++y)
      for (int x = 0; x < w; ++x) {
        VRGBColor c;
        if (onPaper) {
          c = paper(x, y);
        } else {
          map->GetPixel(VPoint(x, y), c);
        }
        if (c.red < 128) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
      }
  };
  int screenFirst, screenLast, paperFirst, paperLast;
  inkColumns(false, screenFirst, screenLast);
  inkColumns(true, paperFirst, paperLast);
  EXPECT_NEAR(paperFirst, screenFirst, 2);
  // The right edge gets a wider tolerance than the left, since the glyph drift adds up along the
  // string.
  EXPECT_NEAR(paperLast, screenLast, 6);
  std::filesystem::remove(pdf);
  std::filesystem::remove(stem + ".ppm");
}

TEST(VFont, RegistryMeasuringAndPrinterCopies) {
  FontScope fonts;
  // A null name gives nullptr. Equal name, size and style return the same object; a different
  // style returns another.
  EXPECT_EQ(FindOrCreateFont(nullptr, 12, 0, nullptr, true), nullptr);
  VFont* a = FindOrCreateFont("Arial", 12, 0, nullptr, true);
  VFont* b = FindOrCreateFont("Arial", 12, 0, nullptr, true);
  VFont* bold = FindOrCreateFont("Arial", 12, kFontStyleBold, nullptr, true);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, bold);
  {
    // Picture fonts come from the installed picture fonts alone.
    ScopedMissingServicesAllowed allowed;
    // Takes the installed factory out so that a non-system request finds nothing, then puts the
    // factory back before the scope closes.
    PictureFontFactory installed = SetPictureFontFactory(nullptr);
    EXPECT_EQ(FindOrCreateFont("Arial", 12, 0, nullptr, false), nullptr);
    SetPictureFontFactory(std::move(installed));
  }
  // A system font is unmeasured until GetCharWidths is called with a port, which measures it.
  EXPECT_FALSE(a->IsMeasured());

  auto map = MakeMap(MapCase{8, 2, PixelMap::kStorageDib}, 4, 4);
  DrawPort port(map.get());
  const uint8_t* widths = a->GetCharWidths(&port);
  auto reference = platform::Font::Create(platform::FontRequest{"Arial", 12});
  EXPECT_TRUE(a->IsMeasured());
  EXPECT_EQ(widths['W'], reference->GetGlyph('W').advance);
  EXPECT_EQ(a->GetTextWidth("Wi", 2), reference->GetTextWidth("Wi", 2));
  // The count is 4, but the width stops at the embedded NUL, giving the width of "Wi".
  EXPECT_EQ(a->GetTextWidth("Wi\0x", 4), reference->GetTextWidth("Wi", 2));
  EXPECT_EQ(a->GetAscent(&port), reference->GetMetrics().ascent - reference->GetMetrics().internalLeading);
  EXPECT_EQ(a->GetDescent(&port), reference->GetMetrics().descent);

  VFont* printer = a->GetPrinterFont(300);
  ASSERT_NE(printer, nullptr);
  // Asking again at the same resolution returns the same copy.
  EXPECT_EQ(printer->GetSize(), 50);  // 12 x 300 / 72
  EXPECT_EQ(a->GetPrinterFont(300), printer);
  VFont copy(*a, kFontStyleItalic);
  EXPECT_EQ(copy.GetStyle(), kFontStyleItalic);
  EXPECT_EQ(copy.GetSize(), 12);
  VFont larger(*a, 30);
  EXPECT_EQ(larger.GetSize(), 30);
  // A printer copy deleted first leaves its owner consistent.
  delete printer;
  // After the first copy was deleted, a request at 150 dpi yields a new copy of size 12 x 150 / 72
  // = 25.
  VFont* again = a->GetPrinterFont(150);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetSize(), 25);
}

}  // namespace
