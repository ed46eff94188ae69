// The raw image file ("RIX ") and the raw alpha data ("RAX "): round trips
// through the writer and reader, blocks shared between frames, embedded
// colour tables, byte fixtures written by Python's struct module, media
// loaded by id out of an archive, and malformed tables refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "engine/archive/ArchiveServices.h"
#include "engine/archive/MediaArchive.h"
#include "engine/core/MediaTypes.h"
#include "engine/core/VFile.h"
#include "engine/graphics/DepthConversion.h"
#include "engine/image/RawImageFile.h"
#include "engine/graphics/VAlphaChannel.h"
#include "engine/graphics/VColorTable.h"
#include "engine/graphics/VMask.h"
#include "support/BuildPaths.h"
#include "support/WrittenVFile.h"

namespace {

using imgtest::ImageFixture;
using imgtest::Pixels;

// Helpers shared by the raw image tests: in-memory frames and alpha ramps to write, a RIX writer,
// and a builder for media archives made by the Python script under the source tree.
class RawImage : public ImageFixture {
 protected:
  // A 24-bit map of a gradient pattern.
  static PixelMap* Pattern(int32_t width, int32_t height, int32_t seed) {
    // Red is x * 9 + seed, green y * 13 and blue seed * 31 + x * y, each wrapped to a byte; for
    // seed 1 at (2, 3) that is (19, 39, 37), and each seed gives a different red in every column.
    auto* map = new PixelMap(VRect(0, 0, width, height), 24, nullptr, nullptr, nullptr, PixelMap::kStorageMemory, 1);
    PixelMapLock lock(map);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        map->SetPixel(VPoint(x, y), VRGBColor(static_cast<uint8_t>(x * 9 + seed), static_cast<uint8_t>(y * 13),
                                              static_cast<uint8_t>(seed * 31 + x * y)));
    return map;
  }

  static VAlphaChannel* Ramp(int32_t width, int32_t height) {
    auto* channel = new VAlphaChannel(VRect(0, 0, width, height));
    PixelMap* levels = channel->GetPixelMap();
    PixelMapLock lock(levels);
    // Levels are (x + y * 3) & 63, kept inside 0..63; for example (5, 2) gives 11.
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) *levels->GetPixelAddress(VPoint(x, y)) = static_cast<uint8_t>((x + y * 3) & 63);
    return channel;
  }

  // Writes the chain as "RIX " into a file; 0 on success.
  int32_t Write(const std::string& path, PixelMap& first, int32_t flags, int32_t stacked = 1) {
    VFile file;
    // Answers -1 both when the file cannot be opened for writing and when no writer exists for the
    // RIX type code.
    if (!testsupport::WriteThrough(file, path)) return -1;
    std::unique_ptr<VImageWriter> writer(CreateImageWriterForFile(&file, MakeTypeCode("RIX ")));
    // Depth 0 here, unlike the 15 in the depth test below; -2 is the same selection the readers in
    // these tests use to take every frame.
    const int32_t result = writer ? writer->WriteImage(0, first, flags, -2, 0, stacked) : -1;
    file.Close();
    return result;
  }

  // Two lowercase hex digits per byte, high nibble first, so byte 0x3c becomes "3c"; the archive
  // builder takes the data as "hex:" followed by this text.
  static std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  }

  // An archive (written by the independent Python writer) of the given entries.
  std::string BuildArchive(const std::string& name, const std::string& entriesJson) {
    const std::string desc = Path(name + ".json");
    // The description file lists the entries as JSON, so entriesJson must already be a
    // comma-separated list of objects.
    std::ofstream(desc) << "{\"entries\": [" << entriesJson << "]}";
    const std::string out = Path(name);
    // A nonzero exit is reported as a test failure, but the output path is still returned.
    EXPECT_EQ(imgtest::RunCommand("python3 '" + std::string(OSTREVAN_SOURCE_DIR) + "/tests/data/msf_oracle.py' build '" +
                                  desc + "' '" + out + "'"),
              0);
    return out;
  }
};

TEST_F(RawImage, ChainRoundTripsWithSharedAlphaAndAttributes) {
  // Three frames: the first and third share one alpha channel object, the
  // second has an equal copy of it, a level and an RGB key, and is hidden.
  PixelMap* a = Pattern(12, 7, 1);
  PixelMap* b = Pattern(12, 7, 2);
  PixelMap* c = Pattern(5, 3, 3);
  VAlphaChannel* shared = Ramp(12, 7);
  VAlphaChannel* equal = Ramp(12, 7);
  a->SetAlphaChannel(shared);
  b->SetAlphaChannel(equal);
  b->SetLevel(40);
  PixelMapAttributes keyed;
  b->GetAttributes(keyed);
  keyed.SetKeyColor(VRGBColor(9, 8, 7));
  b->SetAttributes(keyed);
  b->SetVisible(false);
  b->SetOrigin(VPoint(3, 4));
  c->SetOrigin(VPoint(-2, 11));
  a->SetNext(b);
  b->SetNext(c);
  const std::string path = Path("chain.rix");
  // Pixels, alpha and colour tables are written for all three linked frames.
  ASSERT_EQ(Write(path, *a, kReadPixels | kReadAlpha | kReadColorTable, 1), 0);

  // The table: the equal channel is written once.
  VFile file(VFileSpec(path.c_str()), kUnknownFileType, kUnknownFileType);
  ASSERT_TRUE(file.Open(1));
  VRawImageReader reader(&file);
  ASSERT_EQ(reader.ReadHeader(), 0);
  const auto& d = reader.GetDescriptors();
  ASSERT_EQ(d.size(), 3u);
  // framesRemaining counts this frame and those after it: 3 for the first, 1 for the last.
  EXPECT_EQ(d[0].framesRemaining, 3);
  EXPECT_EQ(d[2].framesRemaining, 1);
  // The equal channels point at one alpha block, written once with a nonzero byte count; c has no
  // alpha bytes.
  EXPECT_EQ(d[0].alphaField, d[1].alphaField);
  EXPECT_GE(d[0].alphaByteCount, 1);
  EXPECT_EQ(d[2].alphaByteCount, 0);
  // b's flags combine bits 2 and 4; its level 40 is kept, while a, with no level set, shows 63.
  EXPECT_EQ(d[1].transparencyFlags, 2 | 4);
  EXPECT_EQ(d[1].level, 40);
  EXPECT_EQ(d[0].level, 63);
  VRect overall;
  // Bounds union: a covers (0, 0)-(12, 7), b at (3, 4) reaches (15, 11), and c at (-2, 11) reaches
  // left -2 and bottom 14, giving (-2, 0, 15, 14).
  reader.GetFrameBounds(overall, -2);
  EXPECT_EQ(overall, VRect(-2, 0, 15, 14));
  file.Close();

  ScopedLoadPixelFormat own(-1);
  // Selection -2 loads all three frames as separate maps.
  VPicture* picture = new VPicture(VFileSpec(path.c_str()), kUnknownFileType, kReadPixels | kReadAlpha, -2, -4);
  ASSERT_NE(picture->GetPixelMap(), nullptr);
  ASSERT_EQ(picture->GetPixelMaps().GetCount(), 3);
  PixelMap* maps[3] = {static_cast<PixelMap*>(picture->GetPixelMaps().GetAt(0)),
                       static_cast<PixelMap*>(picture->GetPixelMaps().GetAt(1)),
                       static_cast<PixelMap*>(picture->GetPixelMaps().GetAt(2))};
  PixelMap* originals[3] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Pixels, origin and visibility survive the round trip for each frame.
    EXPECT_TRUE(imgtest::SameImage(Pixels(*maps[i]), Pixels(*originals[i])));
    EXPECT_EQ(maps[i]->GetOrigin(), originals[i]->GetOrigin());
    EXPECT_EQ(maps[i]->IsVisible(), originals[i]->IsVisible());
  }
  EXPECT_EQ(maps[1]->GetLevel(), 40);
  EXPECT_TRUE(maps[1]->PeekAttributes().flags & PixelMapAttributes::kKeyColor);
  // Frames naming one block share one channel.
  ASSERT_NE(maps[0]->PeekAttributes().PeekAlphaChannel(), nullptr);
  // Because both frames name one block, the reader gives them one channel object, equal in levels
  // to shared.
  EXPECT_EQ(maps[0]->PeekAttributes().PeekAlphaChannel(), maps[1]->PeekAttributes().PeekAlphaChannel());
  EXPECT_TRUE(maps[0]->PeekAttributes().PeekAlphaChannel()->IsEqual(*shared));
  EXPECT_EQ(maps[2]->PeekAttributes().PeekAlphaChannel(), nullptr);
  picture->Release();

  // Selection 1 reads only the second frame.
  VPicture* second = new VPicture(VFileSpec(path.c_str()), kUnknownFileType, kReadPixels, 1, -4);
  ASSERT_EQ(second->GetPixelMaps().GetCount(), 1);
  EXPECT_TRUE(imgtest::SameImage(Pixels(*second->GetPixelMap()), Pixels(*b)));
  second->Release();

  shared->Release();
  equal->Release();
  // The test still owns the frames it built and deletes them itself.
  delete a;
  delete b;
  delete c;
}

TEST_F(RawImage, MaskRowsAreWrittenOncePerMask) {
  auto plane = [] {
    // 3x2, 8 bits and cleared, so both masks hold equal planes but are separate objects.
    auto* map = new PixelMap(VRect(0, 0, 3, 2), 8, nullptr, nullptr, nullptr, PixelMap::kStorageMemory, 2);
    map->ClearPixels();
    return map;
  };
  auto* shared = new VMask(plane());
  auto* other = new VMask(plane());
  PixelMap* a = Pattern(3, 2, 1);
  PixelMap* b = Pattern(3, 2, 2);
  PixelMap* c = Pattern(3, 2, 3);
  a->SetMask(shared);
  b->SetMask(shared);
  c->SetMask(other);
  a->SetNext(b);
  b->SetNext(c);
  const std::string path = Path("masks.rix");
  ASSERT_EQ(Write(path, *a, kReadPixels | kReadMasks), 0);
  VFile file(VFileSpec(path.c_str()), kUnknownFileType, kUnknownFileType);
  ASSERT_TRUE(file.Open(1));
  VRawImageReader reader(&file);
  ASSERT_EQ(reader.ReadHeader(), 0);
  const auto& d = reader.GetDescriptors();
  // Masks are matched by object, not content: a and b share one block of 8 bytes (two rows of
  // four), while c's equal plane gets its own block.
  EXPECT_EQ(d[0].maskByteCount, 8);
  EXPECT_EQ(d[0].maskField, d[1].maskField);
  EXPECT_NE(d[0].maskField, d[2].maskField);
  file.Close();
  shared->Release();
  other->Release();
  delete a;
  delete b;
  delete c;
}

TEST_F(RawImage, WritingAtAnotherDepthConvertsEveryFrame) {
  PixelMap* a = Pattern(6, 4, 1);
  PixelMap* b = Pattern(3, 2, 2);
  b->SetOrigin(VPoint(2, 1));
  a->SetNext(b);
  const std::string path = Path("deep.rix");
  const VFileSpec spec(path.c_str());
  {
    VFile file;
    ASSERT_TRUE(testsupport::WriteThrough(file, path));
    VRawImageWriter writer(&file);
    // The global conversion method is set to nearest for this write and put back afterwards, since
    // SetHighColorConversionMethod answers the old one.
    const int32_t method = SetHighColorConversionMethod(kConvertNearest);
    // Depth 15 makes the writer convert both linked frames, not only the first.
    ASSERT_EQ(writer.WriteImage(15, *a, kReadPixels, -2, 0, 1), 0);
    SetHighColorConversionMethod(method);
    file.Close();
  }
  ScopedLoadPixelFormat own(-1);
  VPicture* picture = new VPicture(spec, kUnknownFileType, kReadPixels, -2, -4);
  ASSERT_EQ(picture->GetPixelMaps().GetCount(), 2);
  auto* second = static_cast<PixelMap*>(picture->GetPixelMaps().GetAt(1));
  EXPECT_EQ(picture->GetPixelMap()->GetDepth(), 15);
  EXPECT_EQ(second->GetDepth(), 15);
  EXPECT_EQ(second->GetOrigin(), VPoint(2, 1));
  // 15 bits hold 5 bits of each component (nearest level).
  EXPECT_TRUE(imgtest::SameImageWithin(Pixels(*second), Pixels(*b), 8));
  picture->Release();
  delete a;
  delete b;
}

TEST_F(RawImage, SelectionMinusOneDrawsTheVisibleFramesIntoOneMap) {
  // A 4x2 red frame at (0, 0), a hidden frame, and a 2x1 blue frame at (3, 1):
  // one 5x2 map at the visible frames' top-left, blue drawn over red.
  const std::string path = MakePython("composite.rix", R"(
rows_a = (bytes([0, 0, 255] * 4)) * 2
rows_b = bytes([0, 255, 0, 0])
rows_c = bytes([255, 0, 0] * 2 + [0, 0])
t = 3 * 58
data = struct.pack('<hhhhhhhiiiiiiiiBBB3Bhh2x', 3, 4, 2, 0, 0, 1, 24, 24, t, 0, 0, 0, 0, 0, 0, 0, 63, 0, 0, 0, 0, 1, 6)
data += struct.pack('<hhhhhhhiiiiiiiiBBB3Bhh2x', 2, 1, 1, 9, 9, 0, 24, 4, t + 24, 0, 0, 0, 0, 0, 0, 0, 63, 0, 0, 0, 0, 1, 6)
data += struct.pack('<hhhhhhhiiiiiiiiBBB3Bhh2x', 1, 2, 1, 3, 1, 1, 24, 8, t + 28, 0, 0, 0, 0, 0, 0, 0, 63, 0, 0, 0, 0, 1, 6)
data += rows_a + rows_b + rows_c)");
  // The descriptor table is 3 x 58 = 174 bytes, so a's 24 bytes start at 174, the hidden frame's 4
  // at 198 and c's 8 at 202; selection -1 composites only the visible frames, so the hidden one at
  // (9, 9) neither widens the map nor paints it.
  VPicture* picture = imgtest::LoadPicture(path, kReadPixels, -1);
  ASSERT_NE(picture, nullptr);
  PixelMap* map = picture->GetPixelMap();
  ASSERT_EQ(picture->GetPixelMaps().GetCount(), 1);
  // a spans x 0..3 and c spans x 3..4 at y 1, so the union is 5 wide and 2 high.
  EXPECT_EQ(map->GetWidth(), 5);
  EXPECT_EQ(map->GetHeight(), 2);
  VRGBColor c;
  ASSERT_TRUE(map->GetPixel(VPoint(0, 0), c));
  EXPECT_EQ(c, VRGBColor(255, 0, 0));
  // Pixel (3, 1) lies in both a and c and reads blue, so the later frame draws over the earlier
  // one.
  ASSERT_TRUE(map->GetPixel(VPoint(3, 1), c));
  EXPECT_EQ(c, VRGBColor(0, 0, 255));
  ASSERT_TRUE(map->GetPixel(VPoint(4, 1), c));
  EXPECT_EQ(c, VRGBColor(0, 0, 255));
  ASSERT_TRUE(map->GetPixel(VPoint(4, 0), c));
  EXPECT_EQ(c, VRGBColor(0, 0, 0));  // covered by no frame
  picture->Release();
}

TEST_F(RawImage, EightBitFrameEmbedsItsColourTable) {
  uint8_t rgb[256 * 3];
  for (int i = 0; i < 256; ++i) {
    rgb[i * 3] = static_cast<uint8_t>(i);
    rgb[i * 3 + 1] = static_cast<uint8_t>(255 - i);
    rgb[i * 3 + 2] = static_cast<uint8_t>(i * 3);
  }
  SetArrangeBlackAndWhite(true);
  // Entry i is (i, 255 - i, i * 3 wrapped to a byte).
  auto* table = new VColorTable(rgb, 256, 0);
  auto* map = new PixelMap(VRect(0, 0, 6, 2), 8, table, nullptr, nullptr, PixelMap::kStorageMemory, 1);
  table->Release();
  {
    PixelMapLock lock(map);
    // Each pixel holds index x * 40 + y, so (5, 1) holds 201 and the 12 pixels use 12 different
    // entries.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 6; ++x) *map->GetPixelAddress(VPoint(x, y)) = static_cast<uint8_t>(x * 40 + y);
  }
  const std::string path = Path("indexed.rix");
  ASSERT_EQ(Write(path, *map, kReadPixels | kReadColorTable), 0);
  VFile file(VFileSpec(path.c_str()), kUnknownFileType, kUnknownFileType);
  ASSERT_TRUE(file.Open(1));
  VRawImageReader reader(&file);
  ASSERT_EQ(reader.ReadHeader(), 0);
  // 772 bytes is 256 three-byte entries (768) plus 4 more.
  EXPECT_EQ(reader.GetDescriptors()[0].colorTableByteCount, 772);
  file.Close();

  ScopedLoadPixelFormat own(-1);
  VPicture* picture = new VPicture(VFileSpec(path.c_str()), kUnknownFileType, kReadPixels | kReadColorTable, -2, -4);
  ASSERT_NE(picture->GetPixelMap(), nullptr);
  EXPECT_EQ(picture->GetPixelMap()->GetDepth(), 8);
  // The loaded map gets a table object of its own, not the one it was written from.
  EXPECT_NE(picture->GetPixelMap()->PeekColorTable(), map->PeekColorTable());
  // Every pixel keeps its colour.
  EXPECT_TRUE(imgtest::SameImage(Pixels(*picture->GetPixelMap()), Pixels(*map)));
  picture->Release();
  delete map;
}

// A one-frame file written by Python: height -3 stores the bottom row first.
TEST_F(RawImage, NegativeHeightStoresTheBottomRowFirst) {
  // Row r starts with blue byte 10 * r; 2 pixels of 3 bytes are padded to 8, so the byte count is
  // 24 and the rows begin right after the 58-byte descriptor.
  const std::string path = MakePython("up.rix", R"(
w, h = 2, 3
rows = b''.join(bytes([10*r, 0, 0, 10*r, 1, 1, 0, 0]) for r in range(h))   # 24-bit BGR, row bytes 8
d = struct.pack('<hhhhhhhiiiiiiiiBBB3Bhh2x', 1, w, -h, 0, 0, 1, 24, len(rows), 58, 0, 0, 0, 0, 0, 0, 0, 63, 0, 0, 0, 0, 1, 6)
data = d + rows)");
  ScopedLoadPixelFormat own(-1);
  VPicture* picture = imgtest::LoadPicture(path, kReadPixels, -2);
  ASSERT_NE(picture, nullptr);
  PixelMap* map = picture->GetPixelMap();
  EXPECT_EQ(map->GetHeight(), 3);
  VRGBColor top, bottom;
  ASSERT_TRUE(map->GetPixel(VPoint(0, 0), top));
  ASSERT_TRUE(map->GetPixel(VPoint(0, 2), bottom));
  EXPECT_EQ(top.blue, 20);  // the last stored row
  // Stored row 0, with blue 0, becomes the map's bottom row.
  EXPECT_EQ(bottom.blue, 0);
  picture->Release();
}

TEST_F(RawImage, ReaderFlagsWithoutPixelsReadNothing) {
  PixelMap* map = Pattern(4, 4, 5);
  const std::string path = Path("p.rix");
  ASSERT_EQ(Write(path, *map, kReadPixels), 0);
  VFile file(VFileSpec(path.c_str()), kUnknownFileType, kUnknownFileType);
  ASSERT_TRUE(file.Open(1));
  VRawImageReader reader(&file);
  ASSERT_EQ(reader.ReadHeader(), 0);
  PixelMap target(VRect(0, 0, 4, 4), 24, nullptr, nullptr, nullptr, PixelMap::kStorageMemory, 1);
  target.ClearPixels();
  // Without kReadPixels the read still answers 0 but leaves the cleared target black.
  EXPECT_EQ(reader.ReadImage(target, kReadAlpha | kReadColorTable, 0, 0), 0);
  VRGBColor c;
  ASSERT_TRUE(target.GetPixel(VPoint(1, 1), c));
  EXPECT_EQ(c, VRGBColor(0, 0, 0));
  file.Close();
  delete map;
}

TEST_F(RawImage, LevelByte63WithFlag4GivesNoLevel) {
  // Flag byte 4 with level byte 63 is read as no level, so the kLevel attribute bit stays clear.
  const std::string path = MakePython("lvl.rix", R"(
rows = bytes([1, 2, 3, 0])
d = struct.pack('<hhhhhhhiiiiiiiiBBB3Bhh2x', 1, 1, 1, 0, 0, 1, 24, 4, 58, 0, 0, 0, 0, 0, 0, 4, 63, 0, 0, 0, 0, 1, 6)
data = d + rows)");
  ScopedLoadPixelFormat own(-1);
  VPicture* picture = imgtest::LoadPicture(path, kReadPixels, -2);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->GetPixelMap()->PeekAttributes().flags & PixelMapAttributes::kLevel, 0u);
  picture->Release();
}

TEST_F(RawImage, MalformedTablesFail) {
  // Descriptor: (frames, width, height, depth, byte count, pixel offset,
  // alpha count, alpha field) varied; rows follow at offset 58 x frames.
  struct Case {
    const char* name;
    const char* script;
  };
  // D fills the fields listed above and leaves the position at (0, 0), the sixth field at 1 and
  // the level byte at 63.
  const char* prefix = "D = lambda n, w, h, dep, cnt, off, ac=0, af=0: struct.pack('<hhhhhhhiiiiiiiiBBB3Bhh2x', n, w, h, 0, "
                       "0, 1, dep, cnt, off, ac, af, 0, 0, 0, 0, 0, 63, 0, 0, 0, 0, 1, 0)\n";
  // Each case breaks one rule: three descriptors need 174 bytes but the file has 62; 40 of 58
  // descriptor bytes; a 4-pixel 24-bit row needs 12 bytes, not 4; offset 58 plus 4 bytes passes a
  // 60-byte file; 9 bytes cannot split into 2 equal rows.
  const std::vector<Case> cases = {
      {"no frames", "data = D(0, 1, 1, 24, 4, 58) + bytes(4)"},
      {"table longer than the file", "data = D(3, 1, 1, 24, 4, 58) + bytes(4)"},
      {"short first descriptor", "data = D(1, 1, 1, 24, 4, 58)[:40]"},
      {"height 0", "data = D(1, 1, 0, 24, 4, 58) + bytes(4)"},
      {"width 0", "data = D(1, 0, 1, 24, 4, 58) + bytes(4)"},
      {"depth 12", "data = D(1, 1, 1, 12, 4, 58) + bytes(4)"},
      {"rows shorter than the pixels", "data = D(1, 4, 1, 24, 4, 58) + bytes(4)"},
      {"pixels beyond the medium", "data = D(1, 1, 1, 24, 4, 58) + bytes(2)"},
      {"negative pixel offset", "data = D(1, 1, 1, 24, 4, -8) + bytes(4)"},
      {"byte count not a whole number of rows", "data = D(1, 1, 2, 24, 9, 58) + bytes(9)"},
  };
  // LoadPicture must answer nullptr for every case; a picture that loads anyway is still released.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakePython("bad.rix", std::string(prefix) + c.script);
    VPicture* picture = imgtest::LoadPicture(path, kReadPixels | kReadAlpha, -2);
    EXPECT_EQ(picture, nullptr);
    if (picture) picture->Release();
  }
}

TEST_F(RawImage, AlphaDataRoundTripsAndRefusesBadHeaders) {
  VAlphaChannel* channel = Ramp(7, 3);
  const std::string path = Path("a.rax");
  {
    VFile file;
    ASSERT_TRUE(testsupport::WriteThrough(file, path));
    // Write emits the 8-byte header, then each 7-byte row padded to 8, so 8 + 24 = 32 bytes.
    ASSERT_EQ(channel->Write(file), 0);
    file.Close();
  }
  EXPECT_EQ(ReadBytes(path).size(), 8u + 3u * 8u);  // header, rows padded to 8
  auto* loaded = new VAlphaChannel(VFileSpec(path.c_str()), kUnknownFileType);
  ASSERT_NE(loaded->GetPixelMap(), nullptr);
  EXPECT_TRUE(loaded->IsEqual(*channel));
  loaded->Release();
  channel->Release();

  struct Case {
    const char* name;
    const char* script;
  };
  // The header is four 16-bit fields: width, height, row bytes and a fourth; 8 wide with 4 row
  // bytes is too narrow, and 9 rows of 4 bytes need 36 bytes where only 8 follow.
  const std::vector<Case> cases = {
      {"negative height", "data = struct.pack('<hhhh', 2, -5, 4, 0) + bytes(20)"},
      {"row bytes below the width", "data = struct.pack('<hhhh', 8, 2, 4, 0) + bytes(8)"},
      {"rows past the end", "data = struct.pack('<hhhh', 4, 9, 4, 0) + bytes(8)"},
      {"short header", "data = struct.pack('<hh', 4, 9)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bad = MakePython("bad.rax", c.script);
    auto* failed = new VAlphaChannel(VFileSpec(bad.c_str()), kUnknownFileType);
    EXPECT_EQ(failed->GetPixelMap(), nullptr);
    // Each failure leaves no map and is remembered by HasLoadFailed.
    EXPECT_TRUE(failed->HasLoadFailed());
    failed->Release();
  }
}

TEST_F(RawImage, MediaLoadByIdFromAnArchive) {
  // Entry 10: alpha data; 20: two frames naming alpha medium 10 and mask
  // medium 30; 30: an 8-bit BMP used as a mask; 40: a BMP typed ".BMP";
  // 50: a BMP typed "JPEG" (handed to the JPEG reader, never probed).
  const std::string rax = ReadBytes(MakePython("m.rax", "data = struct.pack('<hhhh', 2, 1, 4, 0) + bytes([5, 60, 0, 0])"));
  // Each descriptor names alpha field 10 and mask field 30 with zero byte counts, so both refer to
  // other media by id; two descriptors take 116 bytes, so the first frame's rows sit at 116 and
  // the second's at 124, with the second frame at x = 5.
  const std::string rix = ReadBytes(MakePython("m.rix", R"(
D = lambda n, x: struct.pack('<hhhhhhhiiiiiiiiBBB3Bhh2x', n, 2, 1, x, 0, 1, 24, 8, 116 + 8 * (2 - n), 0, 10, 0, 30, 0, 0, 0, 63, 0, 0, 0, 0, 1, 6)
data = D(2, 0) + D(1, 5) + bytes([1, 2, 3, 4, 5, 6, 0, 0]) + bytes([7, 8, 9, 10, 11, 12, 0, 0]))"));
  // 2x1, 8 bits: black, white.
  const std::string mask = ReadBytes(MakePython("mask.bmp", R"(
pal = bytes([0, 0, 0, 0, 255, 255, 255, 0])
pix = bytes([0, 1, 0, 0])
hdr = struct.pack('<IiiHHIIiiII', 40, 2, 1, 1, 8, 0, len(pix), 0, 0, 2, 0)
data = b'BM' + struct.pack('<IHHI', 62 + len(pix), 0, 0, 62) + hdr + pal + pix)"));
  const std::string bmp = ReadBytes(Make("pic.bmp", "rose: -crop 9x5+0+0 +repage"));
  const std::string archive = BuildArchive(
      "media.msf", "{\"id\": 10, \"type\": \"RAX \", \"name\": \"a\", \"data\": \"hex:" + Hex(rax) +
                       "\"}, {\"id\": 20, \"type\": \"RIX \", \"name\": \"p\", \"data\": \"hex:" + Hex(rix) +
                       "\"}, {\"id\": 30, \"type\": \".BMP\", \"name\": \"m\", \"data\": \"hex:" + Hex(mask) +
                       "\"}, {\"id\": 40, \"type\": \".BMP\", \"name\": \"b\", \"data\": \"hex:" + Hex(bmp) +
                       "\"}, {\"id\": 50, \"type\": \"JPEG\", \"name\": \"j\", \"data\": \"hex:" + Hex(bmp) + "\"}");
  // The archive must open before it can serve media.
  MediaArchive media(VFileSpec(archive.c_str()));
  ASSERT_TRUE(media.IsOpen());
  // Loads by id below find their entries in this archive while serve is in scope.
  ScopedMediaArchive serve(&media);
  ScopedLoadPixelFormat own(-1);

  // The uint16_t argument picks the constructor that loads by media id.
  VPicture* picture = new VPicture(uint16_t{20}, kReadPixels | kReadAlpha | kReadMasks, -2, -4);
  ASSERT_EQ(picture->GetPixelMaps().GetCount(), 2);
  auto* first = static_cast<PixelMap*>(picture->GetPixelMaps().GetAt(0));
  auto* second = static_cast<PixelMap*>(picture->GetPixelMaps().GetAt(1));
  VAlphaChannel* alpha = first->PeekAttributes().PeekAlphaChannel();
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha, second->PeekAttributes().PeekAlphaChannel());  // one channel for one id
  // The level at (1, 0) is the 60 written into medium 10.
  EXPECT_EQ(alpha->GetValueAt(1, 0), 60);
  VMask* m = first->PeekAttributes().PeekMask();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m, second->PeekAttributes().PeekMask());
  // The black and white pixels of medium 30 land in different regions.
  EXPECT_EQ(m->GetValueAt(VPoint(0, 0)) != m->GetValueAt(VPoint(1, 0)), true);
  EXPECT_EQ(m->GetValueAt(VPoint(2, 0)), -1);  // outside
  EXPECT_EQ(second->GetOrigin(), VPoint(5, 0));
  picture->Release();

  VPicture* bmpPicture = new VPicture(uint16_t{40});
  ASSERT_NE(bmpPicture->GetPixelMap(), nullptr);
  // Type .BMP is enough to load entry 40 with the same pixels as the file it came from.
  EXPECT_TRUE(imgtest::SameImage(Pixels(*bmpPicture->GetPixelMap()), imgtest::Oracle(Path("pic.bmp"))));
  bmpPicture->Release();

  // Entry 50 holds BMP bytes typed JPEG, so its load fails rather than being recognised by
  // content.
  VPicture* jpeg = new VPicture(uint16_t{50});
  EXPECT_EQ(jpeg->GetPixelMap(), nullptr);
  EXPECT_TRUE(jpeg->HasLoadFailed());
  EXPECT_EQ(jpeg->Load(), -1);  // a failed load stays failed
  jpeg->Release();

  // No entry has id 99, so no map is loaded.
  VPicture* missing = new VPicture(uint16_t{99});
  EXPECT_EQ(missing->GetPixelMap(), nullptr);
  missing->Release();
}

}  // namespace
