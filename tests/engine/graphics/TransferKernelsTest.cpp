/*
 * Tests the per-row pixel transfer kernels. SelectTransferRowRoutine picks a routine from the
 * transfer attributes, depth, pixel format and whether the source is a solid colour, and every
 * routine reads one TransferRowArgs block that describes the source, destination, alpha and mask
 * planes with their row steps. RunCase sends a table of hand-computed single-value cases through
 * each pairing of top-down and bottom-up storage and checks that only the target rectangle
 * changes. Other tests call named kernels directly for missing inputs, a target-alpha plane,
 * overlapping copies and an odd depth. The last test compares the alpha blends at every depth with
 * ImageMagick's over composition. Most tests hold a gfxtest::ScopedLookupTables while they run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/graphics/ColorConstants.h"
#include "engine/graphics/TransferDispatcher.h"
#include "engine/graphics/TransferKernels.h"
#include "GraphicsTestSupport.h"
#include "support/RequireTool.h"
#include "support/TempDir.h"

namespace {

using gfxtest::Raster;

using gfxtest::BytesOf;

// One hand-computed case: the transfer flags and level, the depth and format, whether the source
// is a solid colour, and the source, destination and alpha values that fill every pixel, together
// with the one value expected inside the rectangle.
struct PixelCase {
  const char* what;
  // Copied unchanged into TransferAttributes::flags; the case names in the tables say which
  // features each value turns on.
  uint32_t flags;
  // Copied into the attributes as well; the level cases use 32, and the scaled-alpha cases use 1
  // or 62.
  uint8_t level;
  int depth;
  // Goes both to the selector and to the routine as pixelFormat, so one depth can be tried under
  // several formats.
  uint16_t format;
  bool solid;
  VRGBColor colour;  // key colour (RGB keys) or solid colour
  uint32_t source;   // source pixel (ignored for solid sources); key index for index keys
  uint32_t destination;
  // Written to every byte of the 1-byte alpha plane, so the kernel sees the whole byte, values
  // above 63 included.
  uint8_t alpha;
  // Only pixels inside the 3 x 2 rectangle must equal this; every other pixel must still hold
  // destination.
  uint32_t expected;
};

// Runs one case on a 3 x 2 rectangle of equal pixels inside 5 x 4 maps, with
// top-down and bottom-up storage for source, destination and planes, and
// checks the rectangle and that nothing around it was touched.
void RunCase(const PixelCase& c, const ColorTableData* palette, const uint8_t* maskFlags = nullptr,
             uint8_t region = 0) {
  // Bit 0 stores the source and its alpha plane bottom-up and bit 1 stores the destination
  // bottom-up, so each case runs with all four pairings of storage direction.
  for (int layout = 0; layout < 4; ++layout) {
    const bool srcUp = layout & 1, dstUp = layout & 2;
    const int bytes = BytesOf(c.depth);
    // The mask plane is stored the opposite way to the source, so the kernel has to step it by
    // maskRowBytes and not by the source's step.
    Raster src(5, 4, bytes, srcUp), dst(5, 4, bytes, dstUp), alpha(5, 4, 1, srcUp), mask(5, 4, 1, !srcUp);
    // All four maps get the same value in every pixel, border included, so a pixel outside the
    // rectangle that changes shows a write outside the 3 x 2 area.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        src.Set(x, y, c.source);
        dst.Set(x, y, c.destination);
        alpha.Set(x, y, c.alpha);
        mask.Set(x, y, region);
      }
    TransferAttributes at;
    at.flags = c.flags;
    at.level = c.level;
    // The index key is the low byte of the source value, so an index-key case keys on exactly the
    // index its source pixels hold.
    at.keyIndex = static_cast<uint8_t>(c.source);
    at.keyColor = c.colour;
    at.maskFlags = maskFlags;
    // A null routine means the selector has no kernel for this combination, and the case fails at
    // once.
    const TransferRowRoutine routine = SelectTransferRowRoutine(at, c.depth, c.format, c.solid);
    ASSERT_NE(routine, nullptr) << c.what;
    TransferRowArgs a;
    // At(1, 1) starts the rectangle one pixel in, so with width 3 and height 2 the columns 0 and 4
    // and the rows 0 and 3 form an untouched border.
    a.source = src.At(1, 1);
    a.sourceRowBytes = src.Step();
    a.destination = dst.At(1, 1);
    a.destinationRowBytes = dst.Step();
    a.alpha = alpha.At(1, 1);
    a.alphaRowBytes = alpha.Step();
    a.width = 3;
    a.height = 2;
    a.bytesPerPixel = bytes;
    a.depth = c.depth;
    a.pixelFormat = c.format;
    a.attributes = at;
    // Solid cases point at the case's own colour, which lives past the call; other cases pass null
    // so that the kernel reads the source plane.
    a.solidColor = c.solid ? &c.colour : nullptr;
    a.colorTable = palette;
    a.mask = mask.At(1, 1);
    a.maskRowBytes = mask.Step();
    routine(a);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        // x from 1 to 3 and y from 1 to 2 are the pixels the routine was given through At(1, 1),
        // width 3 and height 2.
        const bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 2;
        EXPECT_EQ(dst.Get(x, y), inside ? c.expected : c.destination)
            << c.what << " at " << x << "," << y << " layout " << layout;
      }
  }
}

// Traced examples: fill 16 with (8, 4, 8) keeps the top 5, 6 and 5 bits, 1 << 11 | 1 << 5 | 1 =
// 0x0821; fill 15 with white sets 31 in each 5-bit field, 0x7FFF; the 24-bit key 0x030201 matches
// (1, 2, 3) under format 5, which keeps red in the low byte, but misses under format 6, where the
// same word reads as red 3 and blue 1.
TEST(TransferKernels, HandComputedPixels) {
  gfxtest::ScopedLookupTables tables;
  // The level cases expect 0xFFFF at level 32 to become 0x8410, with fields 31, 63 and 31 turned
  // into 16, 32 and 16, and expect 0xFFFFFF to become 0x828282, which puts each channel near half
  // its range.
  const VRGBColor white = kWhiteColor;
  // As a key, red packs to 0xF800 at 16 bits and to 0x7C00 at 15 bits; 0xF801 differs only in the
  // lowest blue bit and so misses the key.
  const VRGBColor red = kRedColor;
  // More traced values: alpha 32 at 24 bits turns 255 over 0 into 131 (0x83), which is 255 x 33 /
  // 64 rounded down; alpha 40 at 32 bits gives 0x12 x 41 / 64 = 11 (0x0B) and clears the fourth
  // byte, found at the top under format 8 and at the bottom under format 9; alpha 2 at 16 bits
  // adds only 1 to the 6-bit green field (0x0020); alpha 1 leaves the destination as it was.
  const PixelCase cases[] = {
      // Copies and fills.
      {"copy 16", 0, 0, 16, 0x8004, false, {}, 0x1234, 0x4321, 0, 0x1234},
      {"copy 24", 0, 0, 24, 6, false, {}, 0x123456, 0, 0, 0x123456},
      {"fill 15", 0, 0, 15, 0x8003, true, white, 0, 0, 0, 0x7FFF},
      {"fill 16", 0, 0, 16, 0x8004, true, VRGBColor(8, 4, 8), 0, 0, 0, 0x0821},
      {"fill 24 rgb", 0, 0, 24, 5, true, VRGBColor(1, 2, 3), 0, 0, 0, 0x030201},
      {"fill 24 bgr", 0, 0, 24, 6, true, VRGBColor(1, 2, 3), 0, 0, 0, 0x010203},
      {"fill 32 fmt 10", 0, 0, 32, 10, true, VRGBColor(1, 2, 3), 0, 0xFFFFFFFF, 0, 0x01020300},
      {"fill 8 grey", 0, 0, 8, 11, true, VRGBColor(77, 1, 2), 0, 0, 0, 77},
      // Key colours.
      {"index key hit", 1, 0, 8, 2, false, {}, 5, 9, 0, 9},
      {"rgb key 16 hit", 2, 0, 16, 0x8004, false, red, 0xF800, 7, 0, 7},
      {"rgb key 16 miss", 2, 0, 16, 0x8004, false, red, 0xF801, 7, 0, 0xF801},
      {"rgb key 15 hit", 2, 0, 15, 0x8003, false, red, 0x7C00, 7, 0, 7},
      {"rgb key 24 rgb hit", 2, 0, 24, 5, false, VRGBColor(1, 2, 3), 0x030201, 7, 0, 7},
      {"rgb key 24 bgr miss", 2, 0, 24, 6, false, VRGBColor(1, 2, 3), 0x030201, 7, 0, 0x030201},
      {"rgb key 32 masked hit", 2, 0, 32, 8, false, red, 0xAAFF0000, 7, 0, 7},
      {"rgb key 32 keeps dest byte", 2, 0, 32, 8, false, red, 0xAA00FF00, 0x77000000, 0, 0x7700FF00},
      {"rgb key 32 fmt 9 keeps low byte", 2, 0, 32, 9, false, red, 0x00FF00AA, 0x00000077, 0, 0x00FF0077},
      // Levels.
      {"level 24", 4, 32, 24, 6, false, {}, 0xFFFFFF, 0, 0, 0x828282},
      {"level 16", 4, 32, 16, 0x8004, false, {}, 0xFFFF, 0, 0, 0x8410},
      {"level 15", 4, 32, 15, 0x8003, false, {}, 0x7FFF, 0, 0, 0x4210},
      {"level 32 zero fourth byte", 4, 32, 32, 8, false, {}, 0xFFFFFFFF, 0xFF000000, 0, 0x00828282},
      {"solid level 16", 4, 32, 16, 0x8004, true, white, 0, 0, 0, 0x8410},
      {"solid level 24", 4, 32, 24, 6, true, white, 0, 0x646464, 0, 0xB3B3B3},
      {"level rgb key 32 whole word", 6, 32, 32, 8, false, red, 0xAAFF0000, 0, 0, 0x00820000},
      // Alpha channels.
      {"alpha 1 keeps 16", 8, 0, 16, 0x8004, false, {}, 0xFFFF, 0x1234, 1, 0x1234},
      {"alpha 2 is 1/32 at 16", 8, 0, 16, 0x8004, false, {}, 0xFFFF, 0, 2, 0x0020},
      {"alpha 32 at 16", 8, 0, 16, 0x8004, false, {}, 0xF800, 0x001F, 32, 0x780F},
      {"alpha 32 at 15", 8, 0, 15, 0x8003, false, {}, 0x7C00, 0x001F, 32, 0x3C0F},
      {"alpha 63 copies 15", 8, 0, 15, 0x8003, false, {}, 0xFC00, 0, 63, 0xFC00},
      {"alpha 62 rounds down at 24", 8, 0, 24, 6, false, {}, 0x636363, 0x646464, 62, 0x636363},
      {"alpha 32 at 24", 8, 0, 24, 6, false, {}, 0xFFFFFF, 0, 32, 0x838383},
      {"alpha 40 at 32 fmt 8", 8, 0, 32, 8, false, {}, 0xAA123456, 0x55000000, 40, 0x000B2137},
      {"alpha 40 at 32 fmt 9", 8, 0, 32, 9, false, {}, 0x123456AA, 0x00000055, 40, 0x0B213700},
      {"alpha 63 copies whole 32", 8, 0, 32, 8, false, {}, 0xAA123456, 0x55000000, 63, 0xAA123456},
      {"alpha above 63 counts as 63", 8, 0, 24, 6, false, {}, 0x102030, 0, 200, 0x102030},
      {"solid alpha 32 at 16", 8, 0, 16, 0x8004, true, red, 0, 0x001F, 32, 0x780F},
      {"solid alpha 63 at 24", 8, 0, 24, 5, true, VRGBColor(1, 2, 3), 0, 0, 63, 0x030201},
      {"solid alpha 32 at 32", 8, 0, 32, 7, true, white, 0, 0, 32, 0x00838383},
      {"alpha with rgb key hit", 10, 0, 16, 0x8004, false, red, 0xF800, 5, 40, 5},
      {"alpha with rgb key miss", 10, 0, 16, 0x8004, false, red, 0xFFFF, 0x1234, 63, 0xFFFF},
      // Alpha scaled by a level.
      {"alpha 63 level 62 mixes", 12, 62, 32, 8, false, {}, 0xFF000080, 0, 63, 0x0000007E},
      {"scaled alpha 0 keeps", 12, 1, 16, 0x8004, false, {}, 0xFFFF, 0x1234, 31, 0x1234},
      {"scaled alpha reads 6 bits", 12, 62, 24, 6, false, {}, 0xFFFFFF, 0, 64 + 63, 0xFBFBFB},
      {"scaled with key", 14, 62, 24, 6, false, red, 0xFF0000, 9, 63, 9},
  };
  // Every case runs with a null colour table; the only 8-bit case is an index-key hit, and its
  // expected value is just the destination left in place.
  for (const PixelCase& c : cases) RunCase(c, nullptr);
}

// The flags table is indexed by the value stored in the mask plane: region 0 has entry 0 and the
// kernels draw, while region 1 has entry 1 and the same cases must leave every pixel alone.
TEST(TransferKernels, MaskGate) {
  gfxtest::ScopedLookupTables tables;
  uint8_t flags[256] = {};
  flags[1] = 1;
  // Copy, fill and level cases again, now with the mask table set; where an unmasked case of the
  // same kind exists, such as copy 16 or level 15, the expected value is the same.
  const PixelCase open[] = {
      {"mask copy 16", 16, 0, 16, 0x8004, false, {}, 0x1234, 0x4321, 0, 0x1234},
      {"mask copy 32", 16, 0, 32, 8, false, {}, 0xAA123456, 0, 0, 0xAA123456},
      {"mask fill 24", 16, 0, 24, 5, true, VRGBColor(1, 2, 3), 0, 0, 0, 0x030201},
      {"mask level 15", 20, 32, 15, 0x8003, false, {}, 0x7FFF, 0, 0, 0x4210},
      {"mask solid level 16", 20, 32, 16, 0x8004, true, kWhiteColor, 0, 0, 0, 0x8410},
  };
  for (const PixelCase& c : open) RunCase(c, nullptr, flags, 0);
  // Taken by value so that expected can be rewritten without touching the table.
  for (PixelCase c : open) {
    c.expected = c.destination;  // region 1 is switched off: nothing changes
    RunCase(c, nullptr, flags, 1);
  }
}

TEST(TransferKernels, EightBitPalettePixels) {
  gfxtest::ScopedLookupTables tables;
  // Cube() supplies the colours along with shade and nearest-index tables; shade holds 256 entries
  // per level and is indexed as level * 256 + colour index.
  gfxtest::Palette pal = gfxtest::Palette::Cube();
  // Indexes into the cube; the assertion below checks that 236 really is mid grey before any case
  // depends on it.
  const uint32_t black = 0, white = 215, grey128 = 236;
  ASSERT_EQ(pal.colors[grey128], VRGBColor(128, 128, 128));
  // Shade[63][d] is d's own colour at 5-6-5 precision; its nearest index.
  const uint32_t selfOf71 = pal.nearest[pal.shade[63 * 256 + 71]];
  // At 8 bits the expected values are indexes: white at alpha 32 over black, white at level 32 and
  // solid white at level 32 must all land on the mid-grey entry 236.
  const PixelCase cases[] = {
      {"alpha 32 white over black", 8, 0, 8, 2, false, {}, white, black, 32, grey128},
      {"alpha 0 keeps", 8, 0, 8, 2, false, {}, white, 71, 0, 71},
      {"alpha 63 copies", 8, 0, 8, 2, false, {}, 200, 71, 63, 200},
      {"key alpha 0 remaps dest", 9, 0, 8, 2, false, {}, 5, 71, 64, selfOf71},
      {"level 32", 4, 32, 8, 2, false, {}, white, black, 0, grey128},
      {"solid level 32", 4, 32, 8, 2, true, kWhiteColor, 0, black, 0, grey128},
      {"solid alpha 63", 8, 0, 8, 2, true, kWhiteColor, 0, black, 63, white},
      {"solid fill nearest", 0, 0, 8, 2, true, VRGBColor(250, 2, 1), 0, 0, 0, 180},
      {"scaled alpha no shortcut", 12, 62, 8, 2, false, {}, white, black, 63,
       pal.nearest[pal.shade[62 * 256 + white] + pal.shade[1 * 256 + black]]},
  };
  // The palette goes in as its ColorTableData, whose shade and nearest tables the 8-bit mixes
  // read.
  for (const PixelCase& c : cases) RunCase(c, &pal.data);
  // Without shade and nearest-index tables the 8-bit mixes write nothing.
  ColorTableData bare;
  // Only the colours are filled in; the shade and nearest-index tables stay absent.
  bare.colors = pal.colors.data();
  bare.colorCount = 256;
  // White at alpha 32 over black again, but with the tables missing the destination must keep
  // black.
  PixelCase c = cases[0];
  c.expected = c.destination;
  RunCase(c, &bare);
}

TEST(TransferKernels, TargetAlphaAt24Bits) {
  gfxtest::ScopedLookupTables tables;
  // One-row maps, so no row steps are set.
  Raster src(2, 1, 3), dst(2, 1, 3), alpha(2, 1, 1), target(2, 1, 1);
  src.Set(0, 0, 0xFFFFFF);
  src.Set(1, 0, 0xFFFFFF);
  alpha.Set(0, 0, 10);
  alpha.Set(1, 0, 10);
  target.Set(0, 0, 0);   // b <= a: weight 16128 of 16384
  target.Set(1, 0, 20);  // weight 8064
  TransferRowArgs a;
  a.source = src.First();
  a.destination = dst.First();
  a.alpha = alpha.First();
  // Each pixel reads its own target-alpha byte next to its source alpha of 10, so the two pixels
  // differ only in the target value.
  a.targetAlpha = target.First();
  a.width = 2;
  a.height = 1;
  a.bytesPerPixel = 3;
  a.depth = 24;
  a.pixelFormat = 6;
  a.attributes.flags = kTransferAlpha;
  // 8064 is exactly half of 16128, so the second pixel gets half the first one's share of white:
  // 125 against 251.
  TransferMode8Depth24(a);
  EXPECT_EQ(dst.Get(0, 0), 0xFBFBFBu);  // 255 * 16128 >> 14 = 251
  EXPECT_EQ(dst.Get(1, 0), 0x7D7D7Du);  // 255 * 8064 >> 14 = 125
}

// Each call leaves out something its kernel needs: a mask with no flag table or plane, a fill with
// no solid colour, an alpha blend with no source or alpha plane, and a solid level at 0 and at 63.
// The test expects all of them to return without writing.
TEST(TransferKernels, MissingInputsWriteNothing) {
  gfxtest::ScopedLookupTables tables;
  // Only (0, 0) gets a marked value and (1, 1) is expected to keep 0, so a write to either pixel
  // shows.
  Raster dst(2, 2, 2);
  dst.Set(0, 0, 0x1111);
  TransferRowArgs a;
  a.destination = dst.First();
  a.destinationRowBytes = dst.Step();
  a.width = 2;
  a.height = 2;
  a.bytesPerPixel = 2;
  a.depth = 16;
  a.pixelFormat = 0x8004;
  // No maskFlags and no mask plane are given.
  a.attributes.flags = kTransferMask;  // no mask table, no plane
  TransferMode16FlaggedDepth16(a);
  TransferMode0Depth16(a);  // no solid colour
  a.attributes.flags = kTransferAlpha;
  TransferMode8Depth16(a);  // no source, no alpha
  a.attributes.flags = kTransferLevel;
  a.attributes.level = 0;
  const VRGBColor c = kWhiteColor;
  a.solidColor = &c;
  TransferMode4FlaggedDepth16(a);  // level 0
  a.attributes.level = 63;
  TransferMode4FlaggedDepth16(a);  // level 63
  // Checked once after all five calls, so any one of them writing would fail the test.
  EXPECT_EQ(dst.Get(0, 0), 0x1111u);
  EXPECT_EQ(dst.Get(1, 1), 0u);
}

TEST(TransferKernels, CopyPixelRowsOverlapAndOddDepth) {
  // Moving a block down inside one map reads every row before overwriting it.
  Raster map(4, 6, 2);
  // Each pixel holds y * 16 + x, so the value shows where a pixel came from.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 4; ++x) map.Set(x, y, static_cast<uint32_t>(y * 16 + x));
  TransferRowArgs a;
  a.source = map.At(0, 0);
  a.sourceRowBytes = map.Step();
  // The destination starts one column right and two rows down, so source rows 2 and 3 are also
  // destination rows 0 and 1; copying from the top would overwrite them before they were read.
  a.destination = map.At(1, 2);
  a.destinationRowBytes = map.Step();
  a.width = 3;
  a.height = 4;
  a.bytesPerPixel = 2;
  CopyPixelRows(a);
  // Pixel (x + 1, y + 2) must hold what (x, y) held before: (1, 2) holds 0 and (3, 5) holds 3 * 16
  // + 2 = 50.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(map.Get(x + 1, y + 2), static_cast<uint32_t>(y * 16 + x));
  // Depth 12 (unusual): width x bytes per pixel bytes per row.
  std::vector<uint8_t> s = {1, 2, 3, 4, 5, 6}, d(6, 0);
  TransferAttributes at;
  // No flags at depth 12 must select the plain row copy.
  TransferRowRoutine r = SelectTransferRowRoutine(at, 12, 0, false);
  ASSERT_EQ(r, CopyPixelRows);
  // One row only, so the row steps stay unset.
  TransferRowArgs b;
  b.source = s.data();
  b.destination = d.data();
  b.width = 2;
  b.height = 1;
  b.bytesPerPixel = 2;
  r(b);
  // Width 2 at 2 bytes a pixel copies the first 4 bytes; the last 2 keep their zeros.
  EXPECT_EQ(d, (std::vector<uint8_t>{1, 2, 3, 4, 0, 0}));
}

// --- Blends against ImageMagick's "over" ------------------------------------

void WritePnm(const std::string& path, int w, int h, int channels, const std::vector<uint8_t>& pixels) {
  // Binary PNM: P6 for 3 channels, otherwise P5 grey, with a maximum of 255 and the raw bytes in
  // row order.
  std::ofstream f(path, std::ios::binary);
  f << (channels == 3 ? "P6" : "P5") << "\n" << w << " " << h << "\n255\n";
  f.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
}

// Accepts only a binary P6 of exactly w x h with maximum 255; any other header gives an empty
// vector, which the caller's size check turns into a failure.
std::vector<uint8_t> ReadPpm(const std::string& path, int w, int h) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int fw = 0, fh = 0, maxv = 0;
  f >> magic >> fw >> fh >> maxv;
  // Skips the single whitespace byte that ends the header before the pixel bytes.
  f.get();
  // Sized before the header check; if the file is short, the unread tail stays zero.
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
  if (magic != "P6" || fw != w || fh != h || maxv != 255) return {};
  f.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return out;
}

// Composes src over dst with the 6-bit alpha scaled to 0..255.
std::vector<uint8_t> ImageMagickOver(const std::string& convert, const std::vector<uint8_t>& src,
                                     const std::vector<uint8_t>& dst, const std::vector<uint8_t>& alpha6, int w,
                                     int h) {
  const testsupport::TempDir temp("transfer-over-");  // own folder: parallel runs must not share files
  const std::string dir = temp.Path() + "/";
  std::vector<uint8_t> a8(alpha6.size());
  // Scales the 6-bit alpha to 8 bits with rounding: 63 gives 255, 32 gives (8160 + 31) / 63 = 130,
  // 0 gives 0.
  for (size_t i = 0; i < a8.size(); ++i) a8[i] = static_cast<uint8_t>((alpha6[i] * 255 + 31) / 63);
  WritePnm(dir + "over_src.ppm", w, h, 3, src);
  WritePnm(dir + "over_dst.ppm", w, h, 3, dst);
  WritePnm(dir + "over_alpha.pgm", w, h, 1, a8);
  // The bracketed group builds the source's opacity from the grey alpha image (alpha off, then
  // CopyOpacity); the result is then composed over the destination and written at 8 bits per
  // channel.
  const std::string cmd = convert + " " + dir + "over_dst.ppm \\( " + dir + "over_src.ppm " + dir +
                          "over_alpha.pgm -alpha off -compose CopyOpacity -composite \\) -compose over -composite " +
                          "-depth 8 " + dir + "over_out.ppm";
  // A failed command gives an empty result, which the caller's size assertion reports as a failed
  // convert.
  if (std::system(cmd.c_str()) != 0) return {};
  return ReadPpm(dir + "over_out.ppm", w, h);
}

struct BlendSetup {
  int w = 37, h = 23;
  std::vector<uint8_t> src, dst, alpha;  // RGB top-down, alpha 0..63
  BlendSetup() {
    // The fixed seed 7 gives the same source and destination bytes on every run.
    std::mt19937 rng(7);
    src.resize(static_cast<size_t>(w) * h * 3);
    dst.resize(src.size());
    alpha.resize(static_cast<size_t>(w) * h);
    for (auto& v : src) v = static_cast<uint8_t>(rng());
    for (auto& v : dst) v = static_cast<uint8_t>(rng());
    // Alpha cycles through 0..63 along the pixels, so each of the 64 levels appears many times
    // among the 851 pixels.
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<uint8_t>(i % 64);
  }
};

// Packs an RGB triple into a pixel of the given depth and format, and back.
uint32_t PackPixel(const uint8_t* rgb, int depth, uint16_t format) {
  const VRGBColor c(rgb[0], rgb[1], rgb[2]);
  switch (depth) {
    // 5-bit fields keep the top 5 bits of each channel; red 200, for example, becomes 25.
    case 15: return ((c.red >> 3) << 10) | ((c.green >> 3) << 5) | (c.blue >> 3);
    case 16: return ((c.red >> 3) << 11) | ((c.green >> 2) << 5) | (c.blue >> 3);
    // Format 5 puts red in the low byte; any other 24-bit format puts blue there.
    case 24: return format == 5 ? (c.red | c.green << 8 | c.blue << 16) : (c.blue | c.green << 8 | c.red << 16);
    // 32-bit pixels use the engine's own PackColor, so their layout comes from the format.
    default: return PackColor(c, format);
  }
}
// Reverses PackPixel into field values at the depth's own precision, not scaled to 0..255.
void UnpackPixel(uint32_t v, int depth, uint16_t format, int out[3]) {
  switch (depth) {
    case 15: out[0] = (v >> 10) & 31; out[1] = (v >> 5) & 31; out[2] = v & 31; break;
    case 16: out[0] = (v >> 11) & 31; out[1] = (v >> 5) & 63; out[2] = v & 31; break;
    case 24:
      out[0] = format == 5 ? v & 0xFF : (v >> 16) & 0xFF;
      out[1] = (v >> 8) & 0xFF;
      out[2] = format == 5 ? (v >> 16) & 0xFF : v & 0xFF;
      break;
    default: {
      // The 32-bit formats take each channel's shift from GetPixelShifts32, the same source of
      // layout PackColor is checked against.
      const PixelShifts32 s = GetPixelShifts32(format);
      out[0] = (v >> s.red) & 0xFF;
      out[1] = (v >> s.green) & 0xFF;
      out[2] = (v >> s.blue) & 0xFF;
    }
  }
}

TEST(TransferKernels, AlphaBlendsMatchImageMagickOver) {
  REQUIRE_TOOL(convert, "convert");
  gfxtest::ScopedLookupTables tables;
  BlendSetup b;
  // The same sources at every depth, reduced to the depth's precision first.
  struct Target {
    int depth;
    uint16_t format;
  };
  // Two 15/16-bit, two 24-bit and four 32-bit targets, each packing the same pixels in its own
  // way.
  const Target targets[] = {{15, 0x8003}, {16, 0x8004}, {24, 5}, {24, 6}, {32, 7}, {32, 8}, {32, 9}, {32, 10}};
  for (const Target& t : targets) {
    const int bytes = BytesOf(t.depth);
    // Source top-down, destination and alpha bottom-up, so the kernel pairs rows from maps stored
    // in opposite directions.
    Raster src(b.w, b.h, bytes, false), dst(b.w, b.h, bytes, true), alpha(b.w, b.h, 1, true);
    std::vector<uint8_t> srcSeen(b.src.size()), dstSeen(b.dst.size());
    // Field widths: 5-5-5 at 15 bits, 5-6-5 at 16 bits, 8 bits per channel otherwise.
    const int bits[3] = {t.depth == 15 || t.depth == 16 ? 5 : 8, t.depth == 15 ? 5 : t.depth == 16 ? 6 : 8,
                         t.depth == 15 || t.depth == 16 ? 5 : 8};
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x) {
        const size_t i = static_cast<size_t>(y) * b.w + x;
        const uint32_t sp = PackPixel(&b.src[i * 3], t.depth, t.format);
        const uint32_t dp = PackPixel(&b.dst[i * 3], t.depth, t.format);
        src.Set(x, y, sp);
        dst.Set(x, y, dp);
        alpha.Set(x, y, b.alpha[i]);
        int s3[3], d3[3];
        UnpackPixel(sp, t.depth, t.format, s3);
        UnpackPixel(dp, t.depth, t.format, d3);
        for (int c = 0; c < 3; ++c) {  // the values at the depth's precision, scaled to 0..255
          const int maxv = (1 << bits[c]) - 1;
          // Scales a field back to 0..255 with rounding, so ImageMagick blends exactly the colours
          // the kernel sees; a 5-bit 16 gives (4080 + 15) / 31 = 132.
          srcSeen[i * 3 + c] = static_cast<uint8_t>((s3[c] * 255 + maxv / 2) / maxv);
          dstSeen[i * 3 + c] = static_cast<uint8_t>((d3[c] * 255 + maxv / 2) / maxv);
        }
      }
    // The 6-bit alpha goes in unchanged; ImageMagickOver scales it to 8 bits itself.
    const std::vector<uint8_t> want = ImageMagickOver(convert, srcSeen, dstSeen, b.alpha, b.w, b.h);
    ASSERT_EQ(want.size(), b.src.size()) << "convert failed";
    TransferAttributes at;
    at.flags = kTransferAlpha;
    TransferRowRoutine routine = SelectTransferRowRoutine(at, t.depth, t.format, false);
    ASSERT_NE(routine, nullptr);
    TransferRowArgs a;
    a.source = src.First();
    a.sourceRowBytes = src.Step();
    a.destination = dst.First();
    a.destinationRowBytes = dst.Step();
    a.alpha = alpha.First();
    a.alphaRowBytes = alpha.Step();
    a.width = b.w;
    a.height = b.h;
    a.bytesPerPixel = bytes;
    a.depth = t.depth;
    a.pixelFormat = t.format;
    a.attributes = at;
    routine(a);
    int worst = 0;
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x) {
        const size_t i = static_cast<size_t>(y) * b.w + x;
        const int av = b.alpha[i];
        int got[3];
        UnpackPixel(dst.Get(x, y), t.depth, t.format, got);
        for (int c = 0; c < 3; ++c) {
          const int maxv = (1 << bits[c]) - 1;
          // ImageMagick's result at the field's precision; the 6-bit weights
          // ((a + 1) / 64, or (a >> 1) / 32 at 15/16 bits) differ from a / 63
          // by up to (63 - a) / 4032 (1/32 at 15/16 bits) of the range, plus rounding.
          const double expected = want[i * 3 + c] * maxv / 255.0;
          // Worked slack: at 24 or 32 bits and alpha 0 it is 63 / 4032 x 255 + 1.5, about 5.5; at
          // 15/16 bits on a 5-bit field it is (1/32 + 1/63) x 31 + 1.5, about 3.0.
          const double slack = (t.depth <= 16 ? 1.0 / 32 + 1.0 / 63 : (63 - av) / 4032.0) * maxv + 1.5;
          const double diff = std::abs(got[c] - expected);
          worst = std::max(worst, static_cast<int>(diff));
          ASSERT_LE(diff, slack) << "depth " << t.depth << " format " << t.format << " pixel " << x << "," << y
                                 << " channel " << c << " alpha " << av;
        }
      }
    // Besides the per-pixel slack, the largest error over the whole image, truncated to an
    // integer, must stay within 2 field steps at 15/16 bits and 5 otherwise.
    EXPECT_LE(worst, t.depth <= 16 ? 2 : 5);
  }
}

}  // namespace
