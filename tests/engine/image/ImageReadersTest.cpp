// The BMP, Targa, GIF and Photoshop readers against ImageMagick: every file is
// made at test time (by ImageMagick, or by a small struct-based writer for
// the variants ImageMagick does not write), loaded through the reader
// registry into a 24-bit picture and compared with `convert FILE rgb:-`.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "engine/core/MediaTypes.h"
#include "engine/core/VFile.h"
#include "engine/image/BMPImageReader.h"
#include "engine/image/GIFImageReader.h"
#include "engine/image/PhotoshopImageReader.h"
#include "engine/image/TargaImageReader.h"
#include "engine/graphics/VAlphaChannel.h"
#include "support/LongGifAnimation.h"

namespace {

using imgtest::ImageFixture;
using imgtest::LoadPicture;
using imgtest::Oracle;
using imgtest::Pixels;
using imgtest::SameImage;

// Empty subclass of ImageFixture, so these tests share its helpers under their own suite name.
class ImageReaders : public ImageFixture {};

// One file made by ImageMagick: convert runs ARGS and writes PREFIX:FILE, and the decoded picture
// must match the oracle at the given precision.
struct MagickCase {
  const char* name;
  const char* args;    // convert ARGS PREFIX:FILE
  const char* prefix;  // output coder, e.g. "BMP3:"
  const char* file;
  int32_t bits;        // precision of the comparison
  // Precision for green alone, handed to SameImage apart from bits.
  int32_t greenBits;
};

TEST_F(ImageReaders, DecodeLikeImageMagick) {
  // rose: is ImageMagick's built-in sample picture; -colors turns it into palette files, -compress
  // RLE gives the run-length variants, and -crop 37x23 gives a width whose rows need padding.
  const std::vector<MagickCase> cases = {
      {"BMP 24-bit, odd width", "rose: -crop 37x23+3+5 +repage", "BMP3:", "a.bmp", 8, 8},
      {"BMP 8-bit", "rose: -colors 200", "BMP3:", "b.bmp", 8, 8},
      {"BMP 8-bit RLE8", "rose: -colors 200 -compress RLE", "BMP3:", "c.bmp", 8, 8},
      {"BMP OS/2 24-bit", "rose:", "BMP2:", "f.bmp", 8, 8},
      {"BMP OS/2 8-bit", "rose: -colors 100", "BMP2:", "g.bmp", 8, 8},
      {"Targa 24-bit", "rose: -crop 37x23+3+5 +repage", "", "a.tga", 8, 8},
      {"Targa 24-bit RLE", "rose: -compress RLE", "", "b.tga", 8, 8},
      {"GIF", "rose: -colors 100", "", "a.gif", 8, 8},
      {"GIF interlaced", "rose: -colors 64 -interlace Line", "", "b.gif", 8, 8},
      {"GIF two colours", "rose: -colors 2", "", "c.gif", 8, 8},
      {"Photoshop RGB", "rose:", "", "a.psd", 8, 8},
      {"Photoshop RGB raw", "rose: -compress None", "", "b.psd", 8, 8},
      {"Photoshop grey", "rose: -colorspace Gray", "", "c.psd", 8, 8},
      {"Photoshop 16 bits per channel", "rose: -depth 16", "", "e.psd", 8, 8},
      {"Photoshop CMYK", "rose: -colorspace CMYK", "", "f.psd", 8, 8},
  };
  for (const MagickCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.file);
    // ASSERT_NO_FATAL_FAILURE ends this case if making the file failed inside the helper.
    ASSERT_NO_FATAL_FAILURE(MakeOnce(std::string(c.args) + " " + c.prefix, path));
    // Selection -1 reads the whole picture; the later tests show this is every frame stacked for a
    // GIF and the merged image for a Photoshop file.
    VPicture* picture = LoadPicture(path, kReadPixels | kReadColorTable, -1);
    ASSERT_NE(picture, nullptr);
    // Whatever the file's own depth, this load yields 24 bits.
    EXPECT_EQ(picture->GetPixelMap()->GetDepth(), 24);
    // ImageMagick keeps a Targa file's rows in stored order and records the
    // orientation instead; -auto-orient applies it.
    const bool targa = std::string(c.file).find(".tga") != std::string::npos;
    EXPECT_TRUE(SameImage(Pixels(*picture->GetPixelMap()), Oracle(path, "[0]", targa ? "-auto-orient" : ""), c.bits,
                          c.greenBits));
    picture->Release();
  }
}

// Variants ImageMagick does not write, made by a struct-based writer; the
// oracle still decodes them.
TEST_F(ImageReaders, HandWrittenVariantsDecodeLikeImageMagick) {
  struct Case {
    const char* name;
    const char* file;
    const char* script;
    int32_t bits;
  };
  // Python scripts that pack little-endian headers with struct. The 16-bit cases compare at 5
  // bits, all a 5-bit field carries, and the RLE4 files with negative height test top-down storage
  // in run-length data.
  const std::vector<Case> cases = {
      {"BMP RLE4 with runs, absolute runs, delta and end of line", "rle4.bmp", R"(
pal = b''.join(struct.pack('<BBBB', (i*16)&255, (i*40)&255, 255-i*16, 0) for i in range(16))
# 7x4, rows bottom first: run; absolute of 5 (odd: 3 bytes + pad); delta; end of line.
rle = bytes([7,0x12, 0,0,  0,5,0x34,0x56,0x70,0, 2,0xAB, 0,0,  0,2,3,0, 4,0xCD, 0,0,  7,0xEF, 0,1])
hdr = struct.pack('<IiiHHIIiiII', 40, 7, 4, 1, 4, 2, len(rle), 0, 0, 16, 0)
off = 14 + 40 + len(pal)
data = b'BM' + struct.pack('<IHHI', off + len(rle), 0, 0, off) + hdr + pal + rle)",
       8},
      {"BMP top-down 24-bit (negative height)", "down.bmp", R"(
w, h = 5, 3
row = lambda y: b''.join(struct.pack('<BBB', x*50, y*80, 255-x*40) for x in range(w)) + b'\0'
pix = b''.join(row(y) for y in range(h))
hdr = struct.pack('<IiiHHIIiiII', 40, w, -h, 1, 24, 0, len(pix), 0, 0, 0, 0)
data = b'BM' + struct.pack('<IHHI', 54 + len(pix), 0, 0, 54) + hdr + pix)",
       8},
      {"BMP V4 header 8-bit", "v4.bmp", R"(
w, h = 3, 2
pal = b''.join(struct.pack('<BBBB', i, 255-i, i*2&255, 0) for i in range(256))
pix = bytes([1,2,3,0, 250,251,252,0])
hdr = struct.pack('<IiiHHIIiiII', 108, w, h, 1, 8, 0, len(pix), 0, 0, 0, 0) + bytes(68)
off = 14 + 108 + len(pal)
data = b'BM' + struct.pack('<IHHI', off + len(pix), 0, 0, off) + hdr + pal + pix)",
       8},
      {"BMP 16-bit 5-5-5 without bit fields", "rgb555.bmp", R"(
w, h = 3, 2
px = b''.join(struct.pack('<H', ((x*11)&31)<<10 | ((y*13)&31)<<5 | ((x+y)*7)&31) for y in range(h) for x in range(w))
row = w * 2
pix = b''.join(px[y*row:(y+1)*row] + bytes(2) for y in range(h))
hdr = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 16, 0, len(pix), 0, 0, 0, 0)
data = b'BM' + struct.pack('<IHHI', 54 + len(pix), 0, 0, 54) + hdr + pix)",
       5},
      {"BMP RLE4 top-down (negative height)", "rle4down.bmp", R"(
pal = b''.join(struct.pack('<BBBB', (i*16)&255, (i*40)&255, 255-i*16, 0) for i in range(16))
rle = bytes([4,0x12, 0,0, 4,0x34, 0,1])
hdr = struct.pack('<IiiHHIIiiII', 40, 4, -2, 1, 4, 2, len(rle), 0, 0, 16, 0)
off = 14 + 40 + len(pal)
data = b'BM' + struct.pack('<IHHI', off + len(rle), 0, 0, off) + hdr + pal + rle)",
       8},
      {"Targa 32-bit top-down, no alpha bits", "c32.tga", R"(
w, h = 3, 2
px = b''.join(bytes([x*70, y*100, 200-x*50, 0]) for y in range(h) for x in range(w))
data = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, w, h, 32, 0x20) + px)",
       8},
      {"Targa 16-bit top-down with an image id", "c16.tga", R"(
w, h = 6, 4
px = b''.join(struct.pack('<H', ((x*6)&31)<<10 | ((y*9)&31)<<5 | ((x+y)*3)&31) for y in range(h) for x in range(w))
data = struct.pack('<BBBHHBHHHHBB', 3, 0, 2, 0, 0, 0, 0, 0, w, h, 16, 0x20) + b'abc' + px)",
       5},
  };
  std::vector<std::pair<std::string, std::string>> scripts;
  for (const Case& c : cases) scripts.emplace_back(c.file, c.script);
  // The paths come back in table order, which the loop below indexes by i.
  const std::vector<std::string> paths = MakePythonFiles(scripts);  // one interpreter for the table
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string& path = paths[i];
    VPicture* picture = LoadPicture(path, kReadPixels | kReadColorTable, -1);
    ASSERT_NE(picture, nullptr);
    // -auto-orient for every case, since some of these files are top-down and the oracle would
    // otherwise keep stored row order for Targa.
    EXPECT_TRUE(SameImage(Pixels(*picture->GetPixelMap()), Oracle(path, "[0]", "-auto-orient"), c.bits));
    picture->Release();
  }
}

TEST_F(ImageReaders, ReaderDepthIsKeptAtLoadDepthMinusOne) {
  // -1 keeps each reader's own depth and format in place of conversion, until own goes out of
  // scope.
  ScopedLoadPixelFormat own(-1);
  struct Case {
    const char* args;
    const char* file;
    int32_t depth;
    uint16_t format;
  };
  // Palette files, grey Photoshop included, must stay 8-bit indexed; 24-bit BMP and Targa must
  // stay BGR24.
  const std::vector<Case> cases = {
      {"rose: -colors 200 BMP3:", "a.bmp", 8, kFormatIndexed8},
      {"rose: BMP3:", "d.bmp", 24, kFormatBGR24},
      {"rose: -colors 30 GIF:", "f.gif", 8, kFormatIndexed8},
      {"rose: TGA:", "g.tga", 24, kFormatBGR24},
      {"rose: -colorspace Gray PSD:", "h.psd", 8, kFormatIndexed8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string path = Path(c.file);
    ASSERT_NO_FATAL_FAILURE(MakeOnce(c.args, path));
    VPicture* picture = LoadPicture(path, kReadPixels | kReadColorTable, -1);
    ASSERT_NE(picture, nullptr);
    PixelMap* map = picture->GetPixelMap();
    EXPECT_EQ(map->GetDepth(), c.depth);
    EXPECT_EQ(map->GetPixelFormat(), c.format);
    // Whatever the depth, the colours are the file's.
    EXPECT_TRUE(SameImage(Pixels(*map), Oracle(path, "[0]", "-auto-orient"), c.depth == 15 || c.depth == 16 ? 5 : 8));
    picture->Release();
  }
}

TEST_F(ImageReaders, ArrangedColourTablesKeepEveryPixelsColour) {
  // With the engine's arrangement (black to 0, white to 255) the indexes are
  // remapped so that an 8-bit picture shows the file's colours.
  SetArrangeBlackAndWhite(true);
  ScopedLoadPixelFormat own(-1);
  // Four 1x1 pixels side by side, red, white, black and blue, written as a palette GIF.
  const std::string path = Make("arranged.gif", "-size 1x1 xc:red xc:white xc:black xc:blue +append -type Palette");
  VPicture* picture = LoadPicture(path, kReadPixels | kReadColorTable, -1);
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->GetPixelMap()->GetDepth(), 8);
  EXPECT_TRUE(picture->GetPixelMap()->PeekColorTable()->IsArranged());
  EXPECT_TRUE(SameImage(Pixels(*picture->GetPixelMap()), Oracle(path)));
  VRGBColor c;
  // Reading index 255 directly checks the arrangement itself; SameImage alone would pass with any
  // order of indexes.
  ASSERT_TRUE(picture->GetPixelMap()->PeekColorTable()->GetColor(c, 255));
  EXPECT_EQ(c, VRGBColor(255, 255, 255));
  picture->Release();
}

// Four frames: a full first frame, then partial frames placed inside it
// (disposal none), one of them interlaced and one with transparency: the
// arguments of ImageMagick's convert before the file.
constexpr const char* kFourFrameGif =
    "-dispose None -size 30x20 xc:red "
    "\\( -size 10x7 xc:blue -repage +4+3 \\) "
    "\\( -size 12x10 gradient:green-yellow -interlace Line -repage +15+9 \\) "
    "\\( -size 8x8 xc:none -fill white -draw 'rectangle 2,2 5,5' -repage +1+1 \\) "
    "-loop 0 ";

TEST_F(ImageReaders, GIFFramesStackLikeCoalescedFrames) {
  const std::string path = Path("anim.gif");
  ASSERT_NO_FATAL_FAILURE(MakeOnce(kFourFrameGif, path));
  VPicture* picture = LoadPicture(path, kReadPixels | kReadColorTable, -1);
  ASSERT_NE(picture, nullptr);
  // Four frames of a 30x20 screen: GetHeight reports one frame, while the map stacks all four, 80
  // rows.
  EXPECT_EQ(picture->GetFrameCount(), 4);
  EXPECT_EQ(picture->GetHeight(), 20);
  EXPECT_EQ(picture->GetPixelMap()->GetHeight(), 80);
  // -coalesce turns each partial frame into the whole composed screen, and -append stacks them top
  // to bottom as the map does.
  EXPECT_TRUE(SameImage(Pixels(*picture->GetPixelMap()), Oracle(path, "", "-coalesce -append")));
  picture->Release();
}

// Frame k alone: one screen high, made from the images up to k as the stack
// would show it.
TEST_F(ImageReaders, GIFFrameAloneMatchesItsPlaceInTheStack) {
  const std::string path = Path("anim.gif");
  ASSERT_NO_FATAL_FAILURE(MakeOnce(kFourFrameGif, path));
  // The stacked oracle is 80 rows of 90 bytes; frame k is rows 20k to 20k + 19.
  const imgtest::RGBImage stack = Oracle(path, "", "-coalesce -append");
  ASSERT_EQ(stack.height, 80);
  for (int32_t frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    VPicture* picture = LoadPicture(path, kReadPixels | kReadColorTable, frame);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetFrameCount(), 1);
    EXPECT_EQ(picture->GetPixelMap()->GetHeight(), 20);
    imgtest::RGBImage want;
    want.width = 30;
    want.height = 20;
    const size_t rowBytes = 30 * 3;
    // Copies rows frame * 20 up to (frame + 1) * 20; for frame 2 that is bytes 3600 to 5400.
    want.rgb.assign(stack.rgb.begin() + static_cast<std::ptrdiff_t>(frame * 20 * rowBytes),
                    stack.rgb.begin() + static_cast<std::ptrdiff_t>((frame + 1) * 20 * rowBytes));
    EXPECT_TRUE(SameImage(Pixels(*picture->GetPixelMap()), want));
    picture->Release();
  }
  // Frames are numbered from 0, so 4 is past the last and gives no picture.
  EXPECT_EQ(LoadPicture(path, kReadPixels | kReadColorTable, 4), nullptr);
}

// A frame number reads that one frame alone, one screen high, made from the
// images up to it: any of 600 frames of 256x256. (Every frame stacked in one
// map is more pixels than a picture may hold: that load is refused.)
TEST_F(ImageReaders, GIFOfManyFramesReadsOneFrameAlone) {
  // Each frame one colour of the global table, LZW-coded as an encoder would.
  const std::string path = MakePython("many.gif", R"(
def lzw(pixels, size):
    clear, end = 1 << size, (1 << size) + 1
    table = {bytes([i]): i for i in range(clear)}
    nxt, width, codes, w = end + 1, size + 1, [(clear, size + 1)], b''
    for p in pixels:
        wc = w + bytes([p])
        if wc in table:
            w = wc
            continue
        codes.append((table[w], width))
        if nxt < 4096:
            table[wc] = nxt
            nxt += 1
            if nxt > (1 << width) and width < 12: width += 1
        w = bytes([p])
    codes.append((table[w], width))
    codes.append((end, width))
    out, acc, bits = bytearray(), 0, 0
    for code, n in codes:
        acc |= code << bits; bits += n
        while bits >= 8: out.append(acc & 255); acc >>= 8; bits -= 8
    if bits: out.append(acc)
    blocks = b''.join(bytes([len(out[i:i + 255])]) + out[i:i + 255] for i in range(0, len(out), 255))
    return bytes([size]) + blocks + b'\0'
frames = [b',' + struct.pack('<HHHHB', 0, 0, 256, 256, 0) + lzw(bytes([i % 3]) * 65536, 2) for i in range(3)]
data = (b'GIF89a' + struct.pack('<HHBBB', 256, 256, 0x81, 0, 0) + bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0]) +
        b''.join(frames[i % 3] for i in range(600)) + b';'))");
  // The script codes 65,536 equal pixels with 2-bit LZW codes of growing width and repeats three
  // such frames, red, green and blue, 600 times. Selection -2 asks for every frame, 600 x 65,536 =
  // 39,321,600 pixels, and the load must fail.
  VPicture* all = LoadPicture(path, kReadPixels | kReadColorTable, -2);
  EXPECT_EQ(all, nullptr);
  // Released only if a picture came back anyway, so a failed expectation does not leak it.
  if (all) all->Release();
  // Frame i has colour i % 3: frame 0 red, frame 4 green, frame 599 blue.
  const struct {
    int32_t frame;
    VRGBColor colour;
  } frames[] = {{0, VRGBColor(255, 0, 0)}, {4, VRGBColor(0, 255, 0)}, {599, VRGBColor(0, 0, 255)}};
  for (const auto& f : frames) {
    SCOPED_TRACE("frame " + std::to_string(f.frame));
    VPicture* picture = LoadPicture(path, kReadPixels | kReadColorTable, f.frame);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetPixelMap()->GetHeight(), 256);
    VRGBColor c;
    {
      // GetPixel runs under a PixelMapLock confined to this block, which ends before the picture
      // is released.
      PixelMapLock lock(picture->GetPixelMap());
      EXPECT_TRUE(picture->GetPixelMap()->GetPixel(VPoint(100, 200), c));
    }
    EXPECT_EQ(c, f.colour);
    picture->Release();
  }
}

// ImageMagick's 300-frame animation: any frame alone reads as ImageMagick
// decodes it; the 300 frames stacked in one map are over the size limit.
TEST_F(ImageReaders, GIFAnimationFromImageMagickReadsFrameByFrame) {
  const std::string path = Path("long.gif");
  // three.gif, read below as the expected image, must be in the same folder after this call.
  ASSERT_NO_FATAL_FAILURE(testsupport::MakeLongGifAnimation(Path(""), path));
  const std::string three = Path("three.gif");

  // Every frame checked must equal frame [0] of three.gif, 400 wide; each frame read alone is 300
  // high.
  const imgtest::RGBImage want = Oracle(three, "[0]");
  ASSERT_EQ(want.width, 400);
  for (const int32_t k : {0, 1, 150, 299}) {
    SCOPED_TRACE("frame " + std::to_string(k));
    VPicture* picture = LoadPicture(path, kReadPixels | kReadColorTable, k);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetPixelMap()->GetHeight(), 300);
    EXPECT_TRUE(SameImage(Pixels(*picture->GetPixelMap()), want));
    picture->Release();
  }
  VFile file(VFileSpec(path.c_str()), kUnknownFileType, kUnknownFileType);
  ASSERT_TRUE(file.Open(1));
  // A GIF reader used directly must refuse both the whole picture (-1) and every frame (-2),
  // naming the size limit.
  for (const int32_t selection : {-1, -2}) {
    // A fresh reader for each selection, so no state carries over from the previous read.
    VGIFImageReader reader(&file);
    PixelMap* map = ReadImageWithReader(reader, kReadPixels | kReadColorTable, selection, -1);
    EXPECT_EQ(map, nullptr) << selection;
    // Deleting null does nothing; this frees the map only if the expectation failed.
    delete map;
    EXPECT_EQ(reader.GetFailureReason(), "size over the limit") << selection;
  }
}

TEST_F(ImageReaders, GIFTransparentIndexBecomesTheKey) {
  const std::string path = Path("key.gif");
  // -fx makes pixels (1, 1) and (4, 2) fully transparent and every other pixel of the 6x4 green
  // image opaque.
  ASSERT_EQ(imgtest::RunCommand("convert -size 6x4 xc:green -alpha set -channel A "
                                "-fx '(i==1&&j==1)||(i==4&&j==2)?0:1' +channel '" + path + "'"),
            0);
  ScopedLoadPixelFormat own(-1);
  VPicture* picture = LoadPicture(path, kReadPixels | kReadColorTable, -1);
  ASSERT_NE(picture, nullptr);
  PixelMap* map = picture->GetPixelMap();
  ASSERT_EQ(map->GetDepth(), 8);
  // The flag shows the reader marked the transparent entry as the map's key index.
  EXPECT_TRUE(map->PeekAttributes().flags & PixelMapAttributes::kKeyIndex);
  EXPECT_TRUE(picture->IsTransparentAt(1, 1));
  EXPECT_TRUE(picture->IsTransparentAt(4, 2));
  EXPECT_FALSE(picture->IsTransparentAt(0, 0));
  picture->Release();
}

TEST_F(ImageReaders, PhotoshopLayersAreFramesWithOriginsAndAlpha) {
  const std::string path = Path("layers.psd");
  // Three images: the rose as the merged picture, a 30x20 crop placed at (10, 5), and a 20x10 crop
  // at (30, 20) whose alpha rises with x (i / w).
  ASSERT_EQ(imgtest::RunCommand("convert rose: \\( rose: -crop 30x20+0+0 -repage +10+5 \\) "
                         "\\( rose: -crop 20x10+5+5 -alpha set -channel A -fx 'i/w' +channel -repage +30+20 \\) '" +
                         path + "'"),
            0);
  // Every layer as a frame (selection -2): a chain of maps at their origins.
  VPicture* picture = LoadPicture(path, kReadPixels | kReadAlpha | kReadColorTable, -2);
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->GetPixelMaps().GetCount(), 2);
  auto* first = static_cast<PixelMap*>(picture->GetPixelMaps().GetAt(0));
  auto* second = static_cast<PixelMap*>(picture->GetPixelMaps().GetAt(1));
  EXPECT_EQ(first->GetOrigin(), VPoint(10, 5));
  EXPECT_EQ(second->GetOrigin(), VPoint(30, 20));
  EXPECT_TRUE(SameImage(Pixels(*first), Oracle(path, "[1]")));
  EXPECT_TRUE(SameImage(Pixels(*second), Oracle(path, "[2]")));
  // The second layer's transparency, in 6 bits.
  VAlphaChannel* alpha = second->PeekAttributes().PeekAlphaChannel();
  ASSERT_NE(alpha, nullptr);
  // ImageMagick's alpha for the second layer, one byte per pixel: 20 x 10 = 200 bytes.
  const std::string levels = imgtest::Capture("convert '" + path + "'[2] -alpha extract -depth 8 gray:-");
  ASSERT_EQ(levels.size(), 200u);
  // The 6-bit channel must hold the 8-bit value shifted right by 2; 200 gives 50.
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 20; ++x)
      EXPECT_EQ(alpha->GetValueAt(x, y), static_cast<uint8_t>(levels[static_cast<size_t>(y * 20 + x)]) >> 2)
          << x << "," << y;
  picture->Release();

  // Frame -1 without alpha: the merged image.
  picture = LoadPicture(path, kReadPixels | kReadColorTable, -1);
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(SameImage(Pixels(*picture->GetPixelMap()), Oracle(path, "[0]")));
  picture->Release();

  // Frame -1 with alpha: the same merged image, the layers' coverage combined.
  picture = LoadPicture(path, kReadPixels | kReadAlpha | kReadColorTable, -1);
  ASSERT_NE(picture, nullptr);
  PixelMap* map = picture->GetPixelMap();
  EXPECT_TRUE(SameImage(Pixels(*map), Oracle(path, "[0]")));
  VAlphaChannel* coverage = map->PeekAttributes().PeekAlphaChannel();
  ASSERT_NE(coverage, nullptr);
  // (0, 0) lies outside both layers, since the first starts at (10, 5).
  EXPECT_EQ(coverage->GetValueAt(0, 0), 0);     // outside every layer
  // (12, 7) lies inside the opaque 30x20 layer that starts at (10, 5).
  EXPECT_EQ(coverage->GetValueAt(12, 7), 63);   // inside the opaque layer
  // (49, 25) is pixel (19, 5) of the second layer, so its coverage is that layer's alpha at byte 5
  // * 20 + 19.
  EXPECT_EQ(coverage->GetValueAt(30 + 19, 25), levels.empty() ? 0 : static_cast<uint8_t>(levels[5 * 20 + 19]) >> 2);
  picture->Release();
}

// The layer section is passed by its own length: channel data of odd length
// (unpadded, as GIMP and ImageMagick write it, or padded) and whatever
// follows it leave the merged image and the layers readable.
TEST_F(ImageReaders, PhotoshopLayerSectionIsPassedByItsLength) {
  // Builds a 3x2 file whose merged image is raw red 10, green 20 and blue 30, with one 3x1 layer
  // at top 1, left 0 whose raw channels hold 1, 2 and 3; each channel length of 5 is the 2-byte
  // compression word plus 3 bytes, and the assert makes the info part odd in length.
  const std::string common = R"(
merged = struct.pack('>H', 0) + bytes([10] * 6) + bytes([20] * 6) + bytes([30] * 6)
def layer(rows, cols, length):
    return (struct.pack('>iiiiH', 1, 0, 1 + rows, cols, 3) +
            b''.join(struct.pack('>hI', c, length) for c in (0, 1, 2)) +
            b'8BIMnorm' + bytes([255, 0, 0, 0]) + struct.pack('>I', 0))
channels = b''.join(struct.pack('>H', 0) + bytes([v] * 3) for v in (1, 2, 3))
def psd(section):
    return (b'8BPS' + struct.pack('>H6xHIIHH', 1, 3, 2, 3, 8, 3) + struct.pack('>II', 0, 0) +
            struct.pack('>I', len(section)) + section + merged)
info = struct.pack('>h', 1) + layer(1, 3, 5) + channels
assert len(info) % 2 == 1
)";
  // What follows the odd info: the mask-info length right after it, after a pad byte, nothing at
  // all, the pad counted in the length, or two stray bytes.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"odd info, mask info right after it", "struct.pack('>I', len(info)) + info + struct.pack('>I', 0)"},
      {"odd info, padded before the mask info", "struct.pack('>I', len(info)) + info + bytes(1) + struct.pack('>I', 0)"},
      {"odd info ending the section", "struct.pack('>I', len(info)) + info"},
      {"odd info, padding counted in its length", "struct.pack('>I', len(info) + 1) + info + bytes(1)"},
      {"odd info, mask info cut short", "struct.pack('>I', len(info)) + info + bytes(2)"},
  };
  std::vector<std::pair<std::string, std::string>> scripts;
  // Each file is named odd-N.psd, where N is the number of scripts already queued.
  for (const auto& [name, section] : cases) {
    scripts.emplace_back("odd-" + std::to_string(scripts.size()) + ".psd", common + "data = psd(" + section + ")");
  }
  const std::vector<std::string> paths = MakePythonFiles(scripts);  // one interpreter for the table
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    const std::string& path = paths[i];
    VPicture* merged = LoadPicture(path, kReadPixels | kReadColorTable, -1);
    ASSERT_NE(merged, nullptr);
    imgtest::RGBImage want;
    want.width = 3;
    want.height = 2;
    // Six pixels of (10, 20, 30): the merged image.
    for (int i = 0; i < 6; ++i) want.rgb.insert(want.rgb.end(), {10, 20, 30});
    EXPECT_TRUE(SameImage(Pixels(*merged->GetPixelMap()), want));
    merged->Release();

    // Selection 0 reads the first layer alone.
    VPicture* layer = LoadPicture(path, kReadPixels | kReadColorTable, 0);
    ASSERT_NE(layer, nullptr);
    imgtest::RGBImage layerWant;
    layerWant.width = 3;
    layerWant.height = 1;
    for (int i = 0; i < 3; ++i) layerWant.rgb.insert(layerWant.rgb.end(), {1, 2, 3});
    EXPECT_TRUE(SameImage(Pixels(*layer->GetPixelMap()), layerWant));
    // The layer keeps the place its record gives: left 0, top 1.
    EXPECT_EQ(layer->GetPixelMap()->GetOrigin(), VPoint(0, 1));
    layer->Release();
  }
}

// Layers of one colour pack to a few bytes a row, the most PackBits can
// pack; their channel data still backs them.
TEST_F(ImageReaders, PhotoshopLayersPackedToTheLimitRead) {
  // A 1200x600 red image and a 1000x500 blue one at (100, 50), RLE-compressed: every row is a
  // single colour, so each packs to a few bytes.
  const std::string path =
      Make("solid.psd", "-size 1200x600 xc:red \\( -size 1000x500 xc:blue -repage +100+50 \\) -depth 8 -compress RLE");
  // Selection 0 must be the 1000x500 layer, matching oracle frame [1]; the merged picture matches
  // frame [0].
  VPicture* layer = LoadPicture(path, kReadPixels | kReadColorTable, 0);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetPixelMap()->GetWidth(), 1000);
  EXPECT_EQ(layer->GetPixelMap()->GetHeight(), 500);
  EXPECT_TRUE(SameImage(Pixels(*layer->GetPixelMap()), Oracle(path, "[1]")));
  layer->Release();
  VPicture* merged = LoadPicture(path, kReadPixels | kReadColorTable, -1);
  ASSERT_NE(merged, nullptr);
  EXPECT_TRUE(SameImage(Pixels(*merged->GetPixelMap()), Oracle(path, "[0]")));
  merged->Release();
}

// A read that fails says why, in words a person understands.
TEST_F(ImageReaders, FailuresGiveTheirReason) {
  struct Case {
    const char* name;
    const char* file;
    uint32_t type;
    int32_t selection;
    const char* script;
    const char* reason;
    // Most cases ask for pixels and colour table; one adds alpha.
    int32_t flags = kReadPixels | kReadColorTable;
  };
  // A file of one 2 x 1 layer whose channels and merged image are PackBits
  // rows, each given whole or damaged (a run longer than its bytes).
  const std::string psd =
      "good, bad = bytes([1, 10, 20]), bytes([5, 10, 20])\n"
      "chan = lambda row: struct.pack('>HH', 1, len(row)) + row\n"
      "def psd(layer, merged, ids=(0, 1, 2)):\n"
      "    rec = (struct.pack('>iiiiH', 0, 0, 1, 2, len(ids)) + b''.join(struct.pack('>hI', c, 7) for c in ids) +\n"
      "           b'8BIMnorm' + bytes([255, 0, 0, 0]) + struct.pack('>I', 0))\n"
      "    info = struct.pack('>h', 1) + rec + b''.join(chan(r) for r in layer)\n"
      "    section = struct.pack('>I', len(info)) + info\n"
      "    return (b'8BPS' + struct.pack('>H6xHIIHH', 1, 3, 1, 2, 8, 3) + struct.pack('>II', 0, 0) +\n"
      "            struct.pack('>I', len(section)) + section + struct.pack('>H', 1) +\n"
      "            b''.join(struct.pack('>H', len(r)) for r in merged) + b''.join(merged))\n";
  // good is a PackBits literal of 2 bytes (header 1, then 10 and 20); bad claims 6 literal bytes
  // but holds 2. Each record's channel length of 7 is the compression word, the row count and a
  // 3-byte row. Here the merged image's second channel is bad.
  const std::string mergedDamaged = psd + "data = psd([good] * 3, [good, bad, good])";
  // The layer's second channel is bad and the merged image is whole.
  const std::string layerDamaged = psd + "data = psd([good, bad, good], [good] * 3)";
  // Channel ids -1, 0, 1 and 2, with the bad row in the layer's transparency channel.
  const std::string transparencyDamaged = psd + "data = psd([bad, good, good, good], [good] * 3, (-1, 0, 1, 2))";
  // Channels of the layer, or the merged image, ZIP-compressed (word 2):
  // not read, and not damaged either.
  const std::string layerZip =
      psd + "chan = lambda row: struct.pack('>H', 2) + bytes(5)\ndata = psd([good] * 3, [good] * 3)";
  // layerZip redefines chan to write compression 2 and five zero bytes, so every layer channel
  // claims ZIP; mergedZip has empty mode, resource and layer sections and compression word 3 on
  // the merged image.
  const char* mergedZip =
      "data = b'8BPS' + struct.pack('>H6xHIIHH', 1, 3, 1, 2, 8, 3) + struct.pack('>III', 0, 0, 0) + "
      "struct.pack('>H', 3) + bytes(20)";
  // The type code picks the reader and the selection picks the whole image (-1) or one frame or
  // layer; the expected text must match GetFailureReason exactly.
  const std::vector<Case> cases = {
      {"BMP RLE8 body far too small", "rle8.bmp", MakeTypeCode(".BMP"), -1,
       "data = b'BM' + struct.pack('<IHHI', 0, 0, 0, 1078) + struct.pack('<IiiHHIIiiII', 40, 32000, 1000, 1, 8, 1, 0, "
       "0, 0, 0, 0) + bytes(1024) + bytes([0, 1])",
       "damaged data"},
      {"GIF frame the file lacks", "one.gif", MakeTypeCode("GIFf"), 1,
       "data = b'GIF89a' + struct.pack('<HHBBB', 1, 1, 0, 0, 0) + b',' + struct.pack('<HHHHB', 0, 0, 1, 1, 0) + "
       "bytes([2, 2, 0x44, 0x01, 0]) + b';'",
       "no such frame"},
      {"Photoshop layer of damaged records", "damaged.psd", MakeTypeCode("8BPS"), 1,
       "rec = struct.pack('>iiiiH', 0, 0, 100, 100, 1) + struct.pack('>hI', 0, 2) + b'8BIMnorm' + "
       "bytes([255, 0, 0, 0]) + struct.pack('>I', 0)\n"
       "info = struct.pack('>h', 2) + rec * 2 + bytes(4)\n"
       "section = struct.pack('>I', len(info)) + info\n"
       "data = b'8BPS' + struct.pack('>H6xHIIHH', 1, 3, 1, 1, 8, 3) + struct.pack('>II', 0, 0) + "
       "struct.pack('>I', len(section)) + section + struct.pack('>H', 0) + bytes([10, 20, 30])",
       "damaged layers"},
      {"Targa RLE far beyond its data", "rle.tga", MakeTypeCode("TPIC"), -1,
       "data = struct.pack('<BBBHHBHHHHBB', 0, 0, 10, 0, 0, 0, 0, 0, 8000, 4000, 32, 0) + bytes([0xFF, 1, 2, 3, 4])",
       "damaged data"},
      // The whole image reads its merged picture, its transparency asked for
      // or not: damage there fails both.
      {"Photoshop merged image damaged", "merged.psd", MakeTypeCode("8BPS"), -1, mergedDamaged.c_str(),
       "damaged data"},
      {"Photoshop merged image damaged, with alpha", "merged.psd", MakeTypeCode("8BPS"), -1, mergedDamaged.c_str(),
       "damaged data", kReadPixels | kReadAlpha | kReadColorTable},
      {"Photoshop layer channel damaged", "layer.psd", MakeTypeCode("8BPS"), 0, layerDamaged.c_str(), "damaged data"},
      // The layers' transparency is read with the whole image, asked for or not.
      {"Photoshop layer transparency damaged", "transparency.psd", MakeTypeCode("8BPS"), -1,
       transparencyDamaged.c_str(), "damaged data"},
      {"Photoshop layer channels ZIP-compressed", "ziplayer.psd", MakeTypeCode("8BPS"), 0, layerZip.c_str(),
       "its layers use ZIP compression, which this reader does not read"},
      {"Photoshop merged image ZIP-compressed with prediction", "zipmerged.psd", MakeTypeCode("8BPS"), -1, mergedZip,
       "its merged image uses ZIP compression, which this reader does not read"},
  };
  std::vector<std::pair<std::string, std::string>> scripts;
  for (const Case& c : cases) scripts.emplace_back(c.file, c.script);
  const std::vector<std::string> paths = MakePythonFiles(scripts);  // one interpreter for the table
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string& path = paths[i];
    VFile file(VFileSpec(path.c_str()), kUnknownFileType, kUnknownFileType);
    ASSERT_TRUE(file.Open(1));
    std::unique_ptr<VImageReader> reader(CreateImageReaderForFile(&file, c.type));
    ASSERT_NE(reader, nullptr);
    // The reader keeps its failure reason after ReadImageWithReader returns null.
    PixelMap* map = ReadImageWithReader(*reader, c.flags, c.selection, -1);
    EXPECT_EQ(map, nullptr);
    delete map;
    EXPECT_EQ(reader->GetFailureReason(), c.reason);
    file.Close();
  }
}

// ImageMagick's own layered files read whole.
TEST_F(ImageReaders, PhotoshopFilesOfImageMagickReadAtManySizes) {
  for (const char* size : {"64x64", "3x3", "17x9", "31x31", "100x37"}) {
    SCOPED_TRACE(size);
    // plasma: fills the size with fractal colours; widths and heights such as 3x3 and 17x9 give
    // rows of odd length.
    const std::string path = Make("plasma.psd", std::string("-size ") + size + " plasma: -depth 8");
    VPicture* picture = LoadPicture(path, kReadPixels | kReadColorTable, -1);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(SameImage(Pixels(*picture->GetPixelMap()), Oracle(path)));
    picture->Release();
  }
}

// Variants decided by what the formats allow, each against ImageMagick.
TEST_F(ImageReaders, VariantsTheFormatsAllow) {
  struct Case {
    const char* name;
    const char* file;
    const char* script;
  };
  // 3x2 top-down: a run packet 0x81 of two pixels, a raw packet 0x02 of three, then a run 0x85 of
  // six where only one pixel is left. The second file is 2x1 with a raw packet of three pixels, of
  // which two fit.
  const std::vector<Case> cases = {
      // A last run longer than the picture is cut at its end.
      {"Targa RLE last run past the image", "over.tga",
       "data = struct.pack('<BBBHHBHHHHBB', 0, 0, 10, 0, 0, 0, 0, 0, 3, 2, 24, 0x20) + bytes([0x81, 1, 2, 3, 0x02, 4, "
       "5, 6, 7, 8, 9, 10, 11, 12, 0x85, 50, 60, 70])"},
      {"Targa RLE raw packet past the image", "overraw.tga",
       "data = struct.pack('<BBBHHBHHHHBB', 0, 0, 10, 0, 0, 0, 0, 0, 2, 1, 24, 0) + bytes([0x02, 1, 2, 3, 4, 5, 6, "
       "7, 8, 9])"},
  };
  std::vector<std::pair<std::string, std::string>> scripts;
  for (const Case& c : cases) scripts.emplace_back(c.file, c.script);
  const std::vector<std::string> paths = MakePythonFiles(scripts);  // one interpreter for the table
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string& path = paths[i];
    VPicture* picture = LoadPicture(path, kReadPixels | kReadColorTable, -1);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(SameImage(Pixels(*picture->GetPixelMap()), Oracle(path, "[0]", "-alpha off")));
    picture->Release();
  }
}

// The kinds the engine's readers refuse, each with the reader's result and
// a reason: the load fails.
TEST_F(ImageReaders, RefusedKindsFailWithTheReadersResult) {
  struct Case {
    const char* name;
    const char* args;  // convert ARGS FILE
    const char* file;
    uint32_t type;
    int32_t header;  // ReadHeader's result
    int32_t image;   // ReadImage's result after a successful header
  };
  // Header 0 with image -1: the header is accepted and ReadImage refuses the pixels; header -1:
  // refused at once, and ReadImage is not called.
  const std::vector<Case> cases = {
      {"BMP 1-bit", "rose: -colors 2 BMP3:", "one.bmp", MakeTypeCode(".BMP"), 0, -1},
      {"BMP 4-bit uncompressed", "rose: -colors 16 BMP3:", "four.bmp", MakeTypeCode(".BMP"), 0, -1},
      {"BMP 32-bit", "rose: -alpha set BMP:", "rgba.bmp", MakeTypeCode(".BMP"), -1, 0},
      {"BMP 16-bit with bit fields", "rose: -define bmp:subtype=RGB565 BMP3:", "565.bmp", MakeTypeCode(".BMP"), -1, 0},
      {"Targa colour-mapped", "rose: -type Palette TGA:", "mapped.tga", MakeTypeCode("TPIC"), -1, 0},
      {"Targa grey", "rose: -type Grayscale TGA:", "grey.tga", MakeTypeCode("TPIC"), -1, 0},
      {"Targa with alpha bits (descriptor 0x08)", "rose: -alpha set TGA:", "alpha.tga", MakeTypeCode("TPIC"), -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.file);
    ASSERT_NO_FATAL_FAILURE(MakeOnce(c.args, path));
    VFile file(VFileSpec(path.c_str()), kUnknownFileType, kUnknownFileType);
    ASSERT_TRUE(file.Open(1));
    std::unique_ptr<VImageReader> reader(CreateImageReaderForFile(&file, c.type));
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->ReadHeader(), c.header);
    if (c.header == 0) {
      // An 8-bit memory map of the header's size, enough for ReadImage to reach its refusal.
      PixelMap map(VRect(0, 0, reader->GetHeight(-1), reader->GetWidth(-1)), 8, nullptr, nullptr, nullptr,
                   PixelMap::kStorageMemory);
      EXPECT_EQ(reader->ReadImage(map, kReadPixels, 0, -1), c.image);
    }
    // Every refusal's reason contains " not read".
    EXPECT_NE(reader->GetFailureReason().find(" not read"), std::string::npos) << reader->GetFailureReason();
    file.Close();
    // The registry must refuse the same file as well.
    EXPECT_EQ(LoadPicture(path, kReadPixels | kReadColorTable, -1), nullptr);
  }
}

// Set to read what Windows' picture loader reads (the launchers' pictures),
// the BMP reader takes the kinds the engine refuses: 1- and 4-bit rows,
// 5-6-5, 32-bit and other bit fields.
TEST_F(ImageReaders, EveryWindowsBitmapKindDecodesLikeImageMagick) {
  struct Case {
    const char* name;
    const char* file;
    const char* script;  // Python, or ImageMagick arguments after "magick:"
    int32_t bits;        // precision of the fields (ImageMagick widens them by shifting)
  };
  // A script starting with magick: holds ImageMagick arguments; the rest are Python. The
  // 56-byte-header files put an alpha mask after the colour masks, such as 0x7C00, 0x03E0 and 0x1F
  // under 0x8000 for 1-5-5-5.
  const std::vector<Case> cases = {
      {"1-bit", "e.bmp", "magick:rose: -colors 2 BMP3:", 8},
      {"4-bit", "d.bmp", "magick:rose: -colors 16 BMP3:", 8},
      {"V5 16-bit 5-6-5", "h.bmp", "magick:rose: -define bmp:subtype=RGB565 BMP:", 5},
      {"V5 16-bit 5-5-5 bit fields", "i.bmp", "magick:rose: -define bmp:subtype=RGB555 BMP:", 5},
      {"V5 32-bit", "j.bmp", "magick:rose: -alpha set BMP:", 8},
      // The 56-byte info header carries an alpha mask after the colour masks.
      {"56-byte header, 32-bit with alpha mask", "v3.bmp",
       "px = bytes([10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0, 1, 2, 3, 255])\n"
       "data = b'BM' + struct.pack('<IHHI', 70 + len(px), 0, 0, 70) + struct.pack('<IiiHHIIiiIIIIII', 56, 2, 2, 1, 32, "
       "3, len(px), 2835, 2835, 0, 0, 0xFF0000, 0xFF00, 0xFF, 0xFF000000) + px", 8},
      {"56-byte header, 16-bit 1-5-5-5", "v3_16.bmp",
       "px = struct.pack('<HHHH', 0x8000 | (31 << 10), 0x03E0, 0x801F, 0x7FFF)\n"
       "data = b'BM' + struct.pack('<IHHI', 70 + len(px), 0, 0, 70) + struct.pack('<IiiHHIIiiIIIIII', 56, 2, 2, 1, 16, "
       "3, len(px), 2835, 2835, 0, 0, 0x7C00, 0x03E0, 0x1F, 0x8000) + px", 8},
      {"56-byte header, 16-bit 4-4-4 under an alpha field", "v3_444.bmp",
       "px = struct.pack('<HHHH', 0xF00F, 0x00F0, 0x0F00, 0x7FF8)\n"
       "data = b'BM' + struct.pack('<IHHI', 70 + len(px), 0, 0, 70) + struct.pack('<IiiHHIIiiIIIIII', 56, 2, 2, 1, 16, "
       "3, len(px), 2835, 2835, 0, 0, 0xF00, 0xF0, 0xF, 0xF000) + px", 8},
      {"56-byte header, 32-bit colours above an alpha byte", "v3_rgba.bmp",
       "px = bytes([0xFF, 10, 20, 30, 0x80, 40, 50, 60, 0, 70, 80, 90, 255, 1, 2, 3])\n"
       "data = b'BM' + struct.pack('<IHHI', 70 + len(px), 0, 0, 70) + struct.pack('<IiiHHIIiiIIIIII', 56, 2, 2, 1, 32, "
       "3, len(px), 2835, 2835, 0, 0, 0xFF000000, 0xFF0000, 0xFF00, 0xFF) + px", 8},
      {"40-byte header, 32-bit with red and blue fields swapped", "swapped.bmp",
       "data = b'BM' + struct.pack('<IHHI', 0, 0, 0, 66) + struct.pack('<IiiHHIIiiII', 40, 2, 1, 1, 32, 3, 0, 0, 0, 0, "
       "0) + struct.pack('<III', 0xFF, 0xFF00, 0xFF0000) + bytes([10, 20, 30, 0, 40, 50, 60, 0])", 8},
      {"56-byte header, 32-bit without compression", "v3_rgb.bmp",
       "px = bytes([10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 1, 2, 3, 0])\n"
       "data = b'BM' + struct.pack('<IHHI', 70 + len(px), 0, 0, 70) + struct.pack('<IiiHHIIiiIIIIII', 56, 2, 2, 1, 32, "
       "0, len(px), 2835, 2835, 0, 0, 0, 0, 0, 0) + px", 8},
  };
  // The hand-made files, one interpreter for them all.
  std::vector<std::pair<std::string, std::string>> scripts;
  for (const Case& c : cases) {
    // rfind(prefix, 0) == 0 tests for the prefix, so only the Python scripts are queued here.
    if (std::string(c.script).rfind("magick:", 0) != 0) scripts.emplace_back(c.file, c.script);
  }
  // The returned paths go unused, since Path(c.file) gives the same location later.
  MakePythonFiles(scripts);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = c.script;
    std::string path;
    if (script.rfind("magick:", 0) == 0) {
      path = Path(c.file);
      // substr(7) drops the seven characters of magick:.
      ASSERT_NO_FATAL_FAILURE(MakeOnce(script.substr(7), path));
    } else {
      path = Path(c.file);  // made above
    }
    VFile file(VFileSpec(path.c_str()), kUnknownFileType, kUnknownFileType);
    ASSERT_TRUE(file.Open(1));
    VBMPImageReader reader(&file);
    // Without this setting the BMP reader refuses these kinds, as
    // RefusedKindsFailWithTheReadersResult shows.
    reader.SetEveryWindowsKind(true);
    std::unique_ptr<PixelMap> map(ReadImageWithReader(reader, kReadPixels | kReadColorTable, -1, -1));
    ASSERT_NE(map, nullptr);
    const std::string name = c.file;
    // The 1-5-5-5 file compares at 5 bits and the 4-4-4 file at 4, the widths of their colour
    // fields.
    const int32_t bits = name == "v3_16.bmp" ? 5 : name == "v3_444.bmp" ? 4 : c.bits;
    // Green is checked at 6 bits only for the 5-6-5 file.
    EXPECT_TRUE(SameImage(Pixels(*map), Oracle(path, "[0]", "-alpha off"), bits, name == "h.bmp" ? 6 : bits));
    file.Close();
  }
  // Bit fields it cannot take apart are refused.
  const std::vector<std::pair<const char*, const char*>> bad = {
      {"overlapping.bmp",
       "data = b'BM' + struct.pack('<IHHI', 0, 0, 0, 66) + struct.pack('<IiiHHIIiiII', 40, 1, 1, 1, 32, 3, 0, 0, 0, 0, "
       "0) + struct.pack('<III', 0xFF, 0xFFFF, 0xFF0000) + bytes(4)"},
      {"two-pieces.bmp",
       "data = b'BM' + struct.pack('<IHHI', 0, 0, 0, 66) + struct.pack('<IiiHHIIiiII', 40, 1, 1, 1, 16, 3, 0, 0, 0, 0, "
       "0) + struct.pack('<III', 0xF00F, 0xF0, 0xF00) + bytes(4)"},
  };
  // Masks 0xFF and 0xFFFF overlap in the low byte; 0xF00F splits into two separate runs of bits.
  std::vector<std::pair<std::string, std::string>> badScripts(bad.begin(), bad.end());
  const std::vector<std::string> badPaths = MakePythonFiles(badScripts);
  for (size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(bad[i].first);
    const std::string& path = badPaths[i];
    VFile file(VFileSpec(path.c_str()), kUnknownFileType, kUnknownFileType);
    ASSERT_TRUE(file.Open(1));
    VBMPImageReader reader(&file);
    reader.SetEveryWindowsKind(true);
    // Refused at the header even with every Windows kind allowed.
    EXPECT_EQ(reader.ReadHeader(), -1);
    file.Close();
  }
}

TEST_F(ImageReaders, PhotoshopIndexedUsesItsColourModeData) {
  // 3x2 indexed, PackBits rows; the palette is stored as all reds, greens, blues.
  const std::string path = MakePython("indexed.psd", R"(
reds = bytes(range(0, 256)); greens = bytes(255 - i for i in range(256)); blues = bytes((i * 7) & 255 for i in range(256))
rows = [bytes([2, 5, 200, 9]), bytes([0xFE, 77])]   # literal 5 200 9; run of 77
data = b'8BPS' + struct.pack('>H6xHIIHH', 1, 1, 2, 3, 8, 2) + struct.pack('>I', 768) + reds + greens + blues
data += struct.pack('>IIH', 0, 0, 1) + struct.pack('>HH', len(rows[0]), len(rows[1])) + rows[0] + rows[1])");
  VPicture* picture = LoadPicture(path, kReadPixels | kReadColorTable, -1);
  ASSERT_NE(picture, nullptr);
  imgtest::RGBImage got = Pixels(*picture->GetPixelMap());
  // Row 0 is the literal 5, 200, 9; row 1 is run 0xFE, which repeats 77 three times.
  const int indexes[6] = {5, 200, 9, 77, 77, 77};
  ASSERT_EQ(got.rgb.size(), 18u);
  for (int i = 0; i < 6; ++i) {
    // Each index shows through the stored table: red is the index, green 255 minus it, blue index
    // x 7 mod 256, so 200 gives (200, 55, 120).
    EXPECT_EQ(got.rgb[static_cast<size_t>(i * 3)], indexes[i]);
    EXPECT_EQ(got.rgb[static_cast<size_t>(i * 3 + 1)], 255 - indexes[i]);
    EXPECT_EQ(got.rgb[static_cast<size_t>(i * 3 + 2)], (indexes[i] * 7) & 255);
  }
  picture->Release();
}

TEST_F(ImageReaders, PhotoshopHeaderClampsAndRefusals) {
  // Height 40000 is clamped to 30000 (with raw pixels for the rows read).
  const std::string tall = MakePython("tall.psd", R"(
data = b'8BPS' + struct.pack('>H6xHIIHH', 1, 3, 40000, 2, 8, 3) + struct.pack('>IIIH', 0, 0, 0, 0) + bytes(180000))");
  VFile file(VFileSpec(tall.c_str()), kUnknownFileType, kUnknownFileType);
  ASSERT_TRUE(file.Open(1));
  VPhotoshopImageReader reader(&file);
  // Height 40000 and width 2 with 180000 raw bytes: 30000 rows x 2 pixels x 3 channels is exactly
  // 180000, so 30000 is the height reported.
  EXPECT_EQ(reader.ReadHeader(), 0);
  EXPECT_EQ(reader.GetHeight(-1), 30000);
  EXPECT_EQ(reader.GetWidth(-1), 2);
  file.Close();

  struct Case {
    const char* name;
    const char* script;
    int32_t result;
  };
  // The expected codes grow with how far each file gets: 1 for the header cases, 2 and 3 for data
  // running past the colour mode and resource sections, 4 and 6 for the layer section and its
  // records, 10 for the merged image. A 4x4 raw merged image needs 48 bytes and has 47; 2-byte
  // PackBits rows cannot cover 300 pixels.
  const std::vector<Case> cases = {
      {"bad signature", "data = b'8BPX' + struct.pack('>H6xHIIHH', 1, 3, 4, 4, 8, 3)", 1},
      {"version 2", "data = b'8BPS' + struct.pack('>H6xHIIHH', 2, 3, 4, 4, 8, 3)", 1},
      {"short header", "data = b'8BPS' + struct.pack('>H6xH', 1, 3)", 1},
      {"1-bit bitmap mode", "data = b'8BPS' + struct.pack('>H6xHIIHH', 1, 1, 4, 4, 1, 0)", 1},
      {"colour mode data past the end", "data = b'8BPS' + struct.pack('>H6xHIIHHI', 1, 3, 4, 4, 8, 3, 999)", 2},
      {"resources past the end", "data = b'8BPS' + struct.pack('>H6xHIIHHII', 1, 3, 4, 4, 8, 3, 0, 999)", 3},
      {"layer section past the end", "data = b'8BPS' + struct.pack('>H6xHIIHHIII', 1, 3, 4, 4, 8, 3, 0, 0, 999)",
       4},
      {"layer records cut short",
       "data = b'8BPS' + struct.pack('>H6xHIIHHIIIIh', 1, 3, 4, 4, 8, 3, 0, 0, 10, 6, 1) + bytes(4)", 6},
      {"layer larger than its channel data",
       "rec = struct.pack('>iiiiH', 0, 0, 100, 100, 1) + struct.pack('>hI', 0, 5) + b'8BIMnorm' + "
       "bytes([255, 0, 0, 0]) + struct.pack('>I', 0)\n"
       "info = struct.pack('>h', 1) + rec + bytes(5)\n"
       "section = struct.pack('>I', len(info)) + info\n"
       "data = b'8BPS' + struct.pack('>H6xHIIHH', 1, 3, 1, 1, 8, 3) + struct.pack('>II', 0, 0) + "
       "struct.pack('>I', len(section)) + section + struct.pack('>H', 0) + bytes([10, 20, 30])",
       6},
      {"merged image cut short",
       "data = b'8BPS' + struct.pack('>H6xHIIHHIIIH', 1, 3, 4, 4, 8, 3, 0, 0, 0, 0) + bytes(47)", 10},
      {"merged PackBits rows too short for the width",
       "data = b'8BPS' + struct.pack('>H6xHIIHHIIIH', 1, 3, 1, 300, 8, 3, 0, 0, 0, 1) + struct.pack('>HHH', 2, 2, 2) + "
       "bytes(6)",
       10},
      // ZIP (2, 3 with prediction) is unsupported; a compression no file uses is damage.
      {"merged compression 2", "data = b'8BPS' + struct.pack('>H6xHIIHHIIIH', 1, 3, 1, 1, 8, 3, 0, 0, 0, 2) + bytes(9)",
       VPhotoshopImageReader::kZipCompression},
      {"merged compression 4", "data = b'8BPS' + struct.pack('>H6xHIIHHIIIH', 1, 3, 1, 1, 8, 3, 0, 0, 0, 4) + bytes(9)",
       VPhotoshopImageReader::kBadCompression},
  };
  std::vector<std::pair<std::string, std::string>> scripts;
  // Files are named bad-N.psd, where N is the number of scripts already queued.
  for (const Case& c : cases) scripts.emplace_back("bad-" + std::to_string(scripts.size()) + ".psd", c.script);
  const std::vector<std::string> paths = MakePythonFiles(scripts);  // one interpreter for the table
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string& path = paths[i];
    VFile bad(VFileSpec(path.c_str()), kUnknownFileType, kUnknownFileType);
    ASSERT_TRUE(bad.Open(1));
    VPhotoshopImageReader r(&bad);
    EXPECT_EQ(r.ReadHeader(), c.result);
    bad.Close();
  }
}

// Damaged and hostile files: a clear failure, never a success with garbage.
TEST_F(ImageReaders, BadFilesFailToLoad) {
  struct Case {
    const char* name;
    const char* file;
    const char* script;
  };
  // Worked sizes: 100x100 at 24 bits needs 30000 bytes of rows and has 300; the RLE8 run of 9
  // exceeds the 4 pixels of a 2x2 image; the Targa 4x4x3 needs 48 pixel bytes and has 20; the GIF
  // screen is 0 wide; the stray X follows a graphic control extension.
  const std::vector<Case> cases = {
      {"BMP height 0", "h0.bmp",
       "data = b'BM' + struct.pack('<IHHI', 62, 0, 0, 54) + struct.pack('<IiiHHIIiiII', 40, 2, 0, 1, 24, 0, 0, 0, 0, 0, "
       "0) + bytes(8)"},
      {"BMP palette larger than the file", "pal.bmp",
       "data = b'BM' + struct.pack('<IHHI', 0, 0, 0, 0) + struct.pack('<IiiHHIIiiII', 40, 2, 2, 1, 8, 0, 0, 0, 0, 200, "
       "0) + bytes(40)"},
      {"BMP rows past the end", "rows.bmp",
       "data = b'BM' + struct.pack('<IHHI', 0, 0, 0, 54) + struct.pack('<IiiHHIIiiII', 40, 100, 100, 1, 24, 0, 0, 0, 0, "
       "0, 0) + bytes(300)"},
      {"BMP RLE8 running past the image", "rle.bmp",
       "data = b'BM' + struct.pack('<IHHI', 0, 0, 0, 62) + struct.pack('<IiiHHIIiiII', 40, 2, 2, 1, 8, 1, 0, 0, 0, 2, "
       "0) + bytes(8) + bytes([9, 1, 0, 1])"},
      {"BMP RLE8 without end", "rle2.bmp",
       "data = b'BM' + struct.pack('<IHHI', 0, 0, 0, 62) + struct.pack('<IiiHHIIiiII', 40, 2, 2, 1, 8, 1, 0, 0, 0, 2, "
       "0) + bytes(8) + bytes([1, 1])"},
      {"BMP truncated header", "short.bmp", "data = b'BM' + bytes(20)"},
      {"Targa height 0", "h0.tga", "data = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, 4, 0, 24, 0)"},
      {"Targa pixels cut short", "cut.tga",
       "data = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, 4, 4, 24, 0) + bytes(20)"},
      {"Targa colour map past the end", "map.tga",
       "data = struct.pack('<BBBHHBHHHHBB', 0, 1, 2, 0, 256, 24, 0, 0, 1, 1, 24, 0) + bytes(10)"},
      {"GIF without an image", "none.gif", "data = b'GIF89a' + struct.pack('<HHBBB', 4, 4, 0, 0, 0) + b';'"},
      {"GIF zero screen", "zero.gif",
       "data = b'GIF89a' + struct.pack('<HHBBB', 0, 4, 0, 0, 0) + b',' + struct.pack('<HHHHB', 0, 0, 1, 1, 0) + "
       "bytes([2, 2, 0x44, 0x01, 0]) + b';'"},
      {"GIF image data cut short", "cut.gif",
       "data = b'GIF89a' + struct.pack('<HHBBB', 4, 4, 0, 0, 0) + b',' + struct.pack('<HHHHB', 0, 0, 4, 4, 0) + "
       "bytes([2, 2, 0x44, 0x01, 0]) + b';'"},
      {"GIF second frame missing", "missing.gif",
       "img = b',' + struct.pack('<HHHHB', 0, 0, 1, 1, 0) + bytes([2, 2, 0x44, 0x01, 0])\n"
       "data = b'GIF89a' + struct.pack('<HHBBB', 1, 1, 0, 0, 0) + img + b',' + struct.pack('<HHHHB', 0, 0, 1, 2, 0) + "
       "bytes([2, 9, 0x44])"},
      {"GIF stray byte before the image", "stray.gif",
       "data = b'GIF89a' + struct.pack('<HHBBB', 1, 1, 0, 0, 0) + b'!' + bytes([0xF9, 4, 1, 0, 0, 0, 0]) + b'X'"},
      {"PICT", "a.pict", "data = bytes(600)"},
  };
  std::vector<std::pair<std::string, std::string>> scripts;
  for (const Case& c : cases) scripts.emplace_back(c.file, c.script);
  const std::vector<std::string> paths = MakePythonFiles(scripts);  // one interpreter for the table
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string& path = paths[i];
    VPicture* picture = LoadPicture(path, kReadPixels | kReadColorTable, -1);
    EXPECT_EQ(picture, nullptr);
    // Released if a load succeeded against expectations, so the failure does not leak it.
    if (picture) picture->Release();
  }
}

TEST_F(ImageReaders, GIFImagesPlacedOutsideTheFrameAreClipped) {
  // A 4x2 screen with a 3x3 image at (2, 1): only its top-left 2x1 lands.
  const std::string path = MakePython("outside.gif", R"(
pal = bytes([0,0,0, 255,0,0, 0,255,0, 0,0,255])
data = b'GIF89a' + struct.pack('<HHBBB', 4, 2, 0x81, 0, 0) + pal
# All-2 pixels (green), 9 of them, minimum code size 2: clear, then literal 2s.
codes = [4] + [2]*9 + [5]
bits = 0; nbits = 0; out = bytearray(); width = 3; nxt = 6
for i, c in enumerate(codes):
    bits |= c << nbits; nbits += width
    while nbits >= 8: out.append(bits & 255); bits >>= 8; nbits -= 8
    if i >= 2 and c != 5:
        nxt += 1
        if nxt == 8: width = 4
if nbits: out.append(bits & 255)
data += b',' + struct.pack('<HHHHB', 2, 1, 3, 3, 0) + bytes([2, len(out)]) + bytes(out) + b'\0;')");
  // A 3x3 all-green image at (2, 1) on a 4x2 screen, LZW-coded as literals after a clear code,
  // with the code width growing from 3 to 4 bits once the next code reaches 8.
  VPicture* picture = LoadPicture(path, kReadPixels | kReadColorTable, -1);
  ASSERT_NE(picture, nullptr);
  imgtest::RGBImage got = Pixels(*picture->GetPixelMap());
  ASSERT_EQ(got.rgb.size(), 24u);
  VRGBColor black(0, 0, 0), green(0, 255, 0);
  auto at = [&](int x, int y) {
    const size_t i = static_cast<size_t>((y * 4 + x) * 3);
    return VRGBColor(got.rgb[i], got.rgb[i + 1], got.rgb[i + 2]);
  };
  // (1, 1) lies left of the image and (2, 0) above it, so both keep black; the image's top-left
  // 2x1 lands at (2, 1) and (3, 1).
  EXPECT_EQ(at(1, 1), black);
  EXPECT_EQ(at(2, 1), green);
  EXPECT_EQ(at(3, 1), green);
  EXPECT_EQ(at(2, 0), black);
  picture->Release();
}

TEST_F(ImageReaders, RegistryChoosesByTypeNeverByContent) {
  const std::string bmp = Make("x.bmp", "rose:");
  VFile file(VFileSpec(bmp.c_str()), kUnknownFileType, kUnknownFileType);
  ASSERT_TRUE(file.Open(1));
  struct Case {
    const char* type;
    bool reader;
    bool reads;
  };
  // Only .BMP reads this file; the other known types get a reader whose header check fails on BMP
  // bytes, and TEXT gets no reader at all.
  const std::vector<Case> cases = {
      {".BMP", true, true}, {"GIFf", true, false}, {"TPIC", true, false}, {"8BPS", true, false},
      {"PICT", true, false}, {"RIX ", true, false}, {"RIW ", true, false}, {"TEXT", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // A NUL-terminated copy of the four characters for MakeTypeCode.
    char code[5] = {};
    std::memcpy(code, c.type, 4);
    std::unique_ptr<VImageReader> reader(CreateImageReaderForFile(&file, MakeTypeCode(code)));
    EXPECT_EQ(reader != nullptr, c.reader);
    if (reader) {
      EXPECT_EQ(reader->ReadHeader() == 0, c.reads);
    }
  }
  // "JPEG" goes to the engine's own decoder, which refuses a BMP's bytes.
  std::unique_ptr<VImageReader> jpeg(CreateImageReaderForFile(&file, MakeTypeCode("JPEG")));
  ASSERT_NE(jpeg, nullptr);
  // JPEG is not in the table above; it must give a reader that refuses these bytes.
  EXPECT_NE(jpeg->ReadHeader(), 0);
  file.Close();
}

// A Targa file's rows are read as they are stored: a target whose rows are
// longer (padded to 4 bytes) is refused, one of exactly one stored row is
// filled, and the registry reads the file into its padded map through a map
// of the stored rows.
TEST_F(ImageReaders, TargaRowsMustBeStoredRowsLong) {
  // 3 x 2 pixels, 24 bits, top-down: 9 bytes a row.
  std::vector<uint8_t> bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0x20};
  // An 18-byte header (type 2, 3x2, 24 bits, descriptor 0x20), then 18 pixel bytes 1, 11, ...,
  // 171.
  for (int i = 0; i < 18; ++i) bytes.push_back(static_cast<uint8_t>(10 * i + 1));
  struct Case {
    const char* name;
    int32_t rowBytes;
    int32_t result;
  };
  // 3 pixels x 3 bytes is 9 stored bytes a row; targets of 12 and 16 bytes a row are refused, and
  // only the 9-byte one is filled.
  const Case cases[] = {{"padded to 12", 12, -1}, {"one stored row", 9, 0}, {"longer still", 16, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is read from memory, from the bytes handed to the VFile.
    VFile file(VFileSpec("t.tga"), std::make_shared<const std::string>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(file.Open(1));
    VTargaImageReader reader(&file);
    ASSERT_EQ(reader.ReadHeader(), 0);
    EXPECT_EQ(reader.GetStoredRowBytes(), 9);
    PixelMap target(VRect(0, 0, 3, 2), 24, nullptr, nullptr, nullptr, PixelMap::kStorageMemory, kFormatBGR24,
                    c.rowBytes);
    ASSERT_EQ(target.GetRowBytes(), c.rowBytes);
    EXPECT_EQ(reader.ReadImage(target, kReadPixels, 0, 0), c.result);
    if (c.result == 0) {
      PixelMapLock lock(&target);
      // With 9-byte rows both rows land back to back, so the 18 target bytes must equal the file's
      // 18 pixel bytes.
      EXPECT_EQ(std::memcmp(target.GetPixels(), bytes.data() + 18, 18), 0);
    }
  }
  VFile file(VFileSpec("t.tga"), std::make_shared<const std::string>(bytes.begin(), bytes.end()));
  ASSERT_TRUE(file.Open(1));
  VTargaImageReader reader(&file);
  // Load format 24 for this read only; the previous setting is restored right after it.
  const int32_t previous = SetLoadPixelFormat(24);
  std::unique_ptr<PixelMap> map(ReadImageWithReader(reader, kReadPixels, 0, 0));
  SetLoadPixelFormat(previous);
  ASSERT_NE(map, nullptr);
  // The registry's map pads its rows to a multiple of 4 bytes, unlike the 9 stored bytes.
  EXPECT_EQ(map->GetRowBytes() % 4, 0);
  VRGBColor c;
  ASSERT_TRUE(map->GetPixel(VPoint(2, 1), c));
  // The last stored pixel: blue 151, green 161, red 171.
  EXPECT_EQ(c, VRGBColor(171, 161, 151));
}

}  // namespace
