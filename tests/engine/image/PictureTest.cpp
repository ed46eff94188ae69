// Pictures, alpha channels and masks: frames
// stacked in the maps, drawing through a port with a clip, reloading,
// alpha data written and read, masks answering region values.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ImageTestSupport.h"
#include "engine/core/MediaTypes.h"
#include "engine/core/VFile.h"
#include "engine/graphics/DrawPort.h"
#include "engine/graphics/VAlphaChannel.h"
#include "engine/graphics/VMask.h"
#include "support/WrittenVFile.h"

namespace {

using imgtest::ImageFixture;
using imgtest::Pixels;

// Adds nothing to ImageFixture; it only gives these tests their own suite name.
class Pictures : public ImageFixture {};

TEST_F(Pictures, FramesAreStackedVertically) {
  auto* picture = new VPicture(VRect(0, 0, 10, 100), 24, nullptr);
  // Four frames split the 100 rows into 25-row frames, and from then on GetHeight answers one
  // frame's height, 25.
  picture->SetFrameCount(4);
  EXPECT_EQ(picture->GetHeight(), 25);
  // Frame 9 is past the last index, 3, and the test expects it clamped there; frame 3 starts at
  // row 3 x 25 = 75, hence the offset (0, 75).
  picture->SetFrame(9);
  EXPECT_EQ(picture->GetFrame(), 3);
  EXPECT_EQ(picture->GetFrameOffset(), VPoint(0, 75));
  // A negative frame clamps the other way, to 0.
  picture->SetFrame(-3);
  EXPECT_EQ(picture->GetFrame(), 0);
  picture->Release();
}

TEST_F(Pictures, DrawHonoursTheClipAndTheFrame) {
  // A 20x4 picture of two 20x2 frames: column x has red = x * 10, frame 1 green 200.
  auto* map = new PixelMap(VRect(0, 0, 20, 4), 24, nullptr, nullptr, nullptr, PixelMap::kStorageMemory, 1);
  {
    PixelMapLock lock(map);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 20; ++x)
        map->SetPixel(VPoint(x, y), VRGBColor(static_cast<uint8_t>(x * 10), y >= 2 ? 200 : 0, 0));
  }
  auto* picture = new VPicture(map);
  // Two frames of 2 rows each: frame 1 is rows 2 and 3, the rows written with green 200.
  picture->SetFrameCount(2);
  picture->SetFrame(1);
  PixelMap target(VRect(0, 0, 40, 10), 24, nullptr, nullptr, nullptr, PixelMap::kStorageMemory, 1);
  // Cleared to black so that any pixel the draw leaves alone reads (0, 0, 0).
  target.ClearPixels();
  {
    // The port lives in its own block so it is gone before the target's pixels are read back.
    DrawPort port(&target);
    const VRect destination(5, 3, 25, 5);
    const VRect clip(15, 0, 40, 10);
    // The 20x2 destination matches one frame, so source column n lands at x = 5 + n; the clip
    // starts at x = 15, so only columns 10 to 19 are drawn, and DrawPicture answers 0.
    EXPECT_EQ(picture->DrawPicture(&port, destination, &clip), 0);
  }
  VRGBColor c;
  ASSERT_TRUE(target.GetPixel(VPoint(15, 3), c));
  EXPECT_EQ(c, VRGBColor(100, 200, 0));  // column 10 of frame 1 at the clip's left edge
  // x = 14 is left of the clip, so it keeps the cleared black.
  ASSERT_TRUE(target.GetPixel(VPoint(14, 3), c));
  EXPECT_EQ(c, VRGBColor(0, 0, 0));
  // (24, 4) is column 19 (red 190) in the second row of frame 1.
  ASSERT_TRUE(target.GetPixel(VPoint(24, 4), c));
  EXPECT_EQ(c, VRGBColor(190, 200, 0));
  picture->Release();
}

TEST_F(Pictures, FailedLoadsStayFailedAndPurgedPicturesReload) {
  // A file that does not exist leaves no pixel map, and a later Load still answers nonzero.
  auto* missing = new VPicture(VFileSpec(Path("nothing.bmp").c_str()), kUnknownFileType);
  EXPECT_EQ(missing->GetPixelMap(), nullptr);
  EXPECT_NE(missing->Load(), 0);
  missing->Release();

  const std::string path = Make("p.gif", "rose: -colors 20");
  VPicture* picture = imgtest::LoadPicture(path);
  ASSERT_NE(picture, nullptr);
  const imgtest::RGBImage before = Pixels(*picture->GetPixelMap());
  // Purge drops the pixel map; Load must rebuild it from the same file with the same pixels as the
  // snapshot taken above.
  picture->Purge();
  EXPECT_EQ(picture->GetPixelMap(), nullptr);
  EXPECT_EQ(picture->Load(), 0);
  ASSERT_NE(picture->GetPixelMap(), nullptr);
  EXPECT_TRUE(imgtest::SameImage(Pixels(*picture->GetPixelMap()), before));
  picture->Release();
}

TEST_F(Pictures, LoadDepthZeroTakesTheDisplaysDepth) {
  // Load depth 0 asks for the display's depth, so a 20-colour GIF, which would fit 8 bits, is
  // expected at some other depth, with colours within 5 of the oracle's.
  ScopedLoadPixelFormat display(0);
  const std::string path = Make("d.gif", "rose: -colors 20");
  VPicture* picture = imgtest::LoadPicture(path);
  ASSERT_NE(picture, nullptr);
  EXPECT_NE(picture->GetPixelMap()->GetDepth(), 8);
  EXPECT_TRUE(imgtest::SameImage(Pixels(*picture->GetPixelMap()), imgtest::Oracle(path), 5));
  picture->Release();
}

TEST_F(Pictures, AlphaDataFromPicturesAndChannels) {
  // An 8-bit grey picture written as alpha data: levels are pixel >> 2.
  ScopedLoadPixelFormat own(-1);
  // 5x1, 8 bits, a grey ramp as its colour table.
  const std::string grey = MakePython("g.bmp", R"(
pal = b''.join(bytes([i, i, i, 0]) for i in range(256))
pix = bytes([0, 64, 128, 252, 255, 0, 0, 0])
hdr = struct.pack('<IiiHHIIiiII', 40, 5, 1, 1, 8, 0, len(pix), 0, 0, 256, 0)
data = b'BM' + struct.pack('<IHHI', 54 + 1024 + len(pix), 0, 0, 54 + 1024) + hdr + pal + pix)");
  // Reading the colour table as well keeps the grey ramp, so each 8-bit index equals its grey
  // level.
  VPicture* picture = imgtest::LoadPicture(grey, kReadPixels | kReadColorTable);
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->GetPixelMap()->GetDepth(), 8);
  const std::string rax = Path("g.rax");
  {
    VFile file;
    ASSERT_TRUE(testsupport::WriteThrough(file, rax));
    // The file is closed before the alpha channel reopens it below.
    ASSERT_EQ(picture->WriteAlphaData(file, false, true), 0);
    file.Close();
  }
  picture->Release();
  // One channel reads the written alpha data and the other reads the BMP itself; both must give
  // the same levels.
  auto* channel = new VAlphaChannel(VFileSpec(rax.c_str()), kUnknownFileType);
  ASSERT_NE(channel->GetPixelMap(), nullptr);
  auto* direct = new VAlphaChannel(VFileSpec(grey.c_str()), kUnknownFileType);
  ASSERT_NE(direct->GetPixelMap(), nullptr);
  EXPECT_TRUE(channel->IsEqual(*direct));
  // A grey picture's pixels are its grey levels: the levels are grey >> 2.
  const int expected[5] = {0, 16, 32, 63, 63};
  // Pixels 0, 64, 128, 252 and 255 shifted right by 2 give 0, 16, 32, 63 and 63, so both 252 and
  // 255 reach the top level 63.
  for (int x = 0; x < 5; ++x) EXPECT_EQ(direct->GetValueAt(x, 0), expected[x]) << x;
  channel->Release();
  direct->Release();

  // A Photoshop file cannot give an alpha channel.
  const std::string psd = Make("x.psd", "rose:");
  // Only the pixel map is checked: the channel object exists but holds no levels.
  auto* refused = new VAlphaChannel(VFileSpec(psd.c_str()), kUnknownFileType);
  EXPECT_EQ(refused->GetPixelMap(), nullptr);
  refused->Release();
}

TEST_F(Pictures, AttributesFromMediaIds) {
  // The first argument picks the attribute: 8 gives no flags and no channel, 1 sets flag 1 with
  // the second argument as key index, 4 sets a level, and 3 sets no flag.
  PixelMapAttributes none = MakePixelMapAttributes(8, 0);
  EXPECT_EQ(none.flags, 0u);
  EXPECT_EQ(none.PeekAlphaChannel(), nullptr);
  PixelMapAttributes key = MakePixelMapAttributes(1, 7);
  EXPECT_EQ(key.flags, 1u);
  EXPECT_EQ(key.keyIndex, 7);
  PixelMapAttributes level = MakePixelMapAttributes(4, 20);
  EXPECT_EQ(level.GetLevel(), 20);
  EXPECT_EQ(MakePixelMapAttributes(3, 1).flags, 0u);
}

TEST_F(Pictures, CombineWithModeZeroKeepsTheTarget) {
  VAlphaChannel source(VRect(0, 0, 64, 1));
  VAlphaChannel target(VRect(0, 0, 64, 1));
  {
    PixelMapLock a(source.GetPixelMap());
    PixelMapLock b(target.GetPixelMap());
    for (int x = 0; x < 64; ++x) {
      *source.GetPixelMap()->GetPixelAddress(VPoint(x, 0)) = static_cast<uint8_t>(63 - x);
      *target.GetPixelMap()->GetPixelAddress(VPoint(x, 0)) = static_cast<uint8_t>(x);
    }
  }
  // Source holds 63 - x and target holds x; with mode 0 the target must keep its own ramp 0..63.
  source.Combine(target, VRect(0, 0, 64, 1), VRect(0, 0, 64, 1), 0);
  for (int x = 0; x < 64; ++x) EXPECT_EQ(target.GetValueAt(x, 0), x);
}

TEST_F(Pictures, MasksAnswerRegionValues) {
  const std::string path = Make("m.gif", "-size 1x2 xc:black xc:white xc:red +append -type Palette");
  auto* mask = new VMask(VFileSpec(path.c_str()), kUnknownFileType);
  ASSERT_NE(mask->GetPixelMap(), nullptr);
  // Column 0 is black, 1 white and 2 red in the 3x2 image; the values are only compared, since the
  // region number each colour gets is not fixed here.
  const int32_t a = mask->GetValueAt(VPoint(0, 0));
  const int32_t b = mask->GetValueAt(VPoint(1, 1));
  const int32_t c = mask->GetValueAt(VPoint(2, 0));
  EXPECT_GE(a, 0);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  // Points right of, below and left of the image all answer -1.
  EXPECT_EQ(mask->GetValueAt(VPoint(3, 0)), -1);
  EXPECT_EQ(mask->GetValueAt(VPoint(0, 2)), -1);
  EXPECT_EQ(mask->GetValueAt(VPoint(-1, 0)), -1);
  // Current = on AND normal; each setter answers the old flag.
  EXPECT_EQ(mask->SetNormalFlag(3, 0), 1);
  // Flag 3 is off in the normal table, so turning it on in the current table still leaves it 0;
  // the setter answers the old current flag, 1.
  EXPECT_EQ(mask->SetCurrentFlag(3, 1), 1);
  EXPECT_EQ(mask->GetCurrentFlags()[3], 0);
  // Switching flag 4 off directly gives 0 and answers its old value 1.
  EXPECT_EQ(mask->SetCurrentFlag(4, 0), 1);
  EXPECT_EQ(mask->GetCurrentFlags()[4], 0);
  // ResetEnabledTables brings flag 3 back to 1 in both the normal and the current tables.
  mask->ResetEnabledTables();
  EXPECT_EQ(mask->GetCurrentFlags()[3], 1);
  EXPECT_EQ(mask->GetNormalFlag(3), 1);
  mask->Release();

  // A mask made from a 24-bit picture has no plane and answers -1.
  auto* colour = new VPicture(VRect(0, 0, 4, 4), 24, nullptr);
  // A 24-bit picture has no 8-bit plane to take region values from.
  auto* none = new VMask(colour);
  EXPECT_EQ(none->GetValueAt(VPoint(1, 1)), -1);
  none->Release();
  colour->Release();
}

}  // namespace
