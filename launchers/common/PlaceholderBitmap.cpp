// Bevelled panels written as 8-bit BMP files; words drawn on pictures.
#include "launchers/common/PlaceholderBitmap.h"

#include <algorithm>
#include <memory>

#include "engine/core/ByteFields.h"
#include "launchers/common/DrawContext.h"
#include "launchers/common/KitPicture.h"
#include "platform/DeviceContext.h"

namespace {

// The file and info headers of a bottom-up BMP without compression: `colours`
// table entries follow, then the rows.
void AppendBmpHeaders(std::vector<uint8_t>& out, int32_t width, int32_t height, uint16_t bits, uint32_t colours,
                      uint32_t pixelBytes) {
  // Pixel data starts after the 14-byte file header, the 40-byte info header and 4 bytes per
  // colour-table entry; with 256 colours that is 14 + 40 + 1024 = 1078.
  const uint32_t offset = 14 + 40 + colours * 4;
  out.push_back('B');
  out.push_back('M');
  // The file size is the offset plus pixelBytes, so it includes whatever row padding the caller
  // counted in pixelBytes.
  bytefields::AppendLE32(out, offset + pixelBytes);
  bytefields::AppendLE32(out, 0);
  bytefields::AppendLE32(out, offset);
  bytefields::AppendLE32(out, 40);
  bytefields::AppendLE32(out, static_cast<uint32_t>(width));
  // A positive height marks the rows as bottom-up, and both writers rely on this by emitting the
  // last picture row first.
  bytefields::AppendLE32(out, static_cast<uint32_t>(height));
  // One plane, then the bit count; the zero that follows selects no compression.
  bytefields::AppendLE16(out, 1);
  bytefields::AppendLE16(out, bits);
  bytefields::AppendLE32(out, 0);
  bytefields::AppendLE32(out, pixelBytes);
  // The horizontal and vertical resolution fields get the same value.
  bytefields::AppendLE32(out, 3780);
  bytefields::AppendLE32(out, 3780);
  // Colours used, then colours important as zero; the 24-bit writer passes 0 colours, so no table
  // follows its headers.
  bytefields::AppendLE32(out, colours);
  bytefields::AppendLE32(out, 0);
}

}  // namespace

std::vector<uint8_t> MakePlaceholderBitmap(int32_t width, int32_t height, uint32_t colour, PanelLook look) {
  // Sizes below 1 become 1, so a zero or negative request still yields a valid 1x1 file.
  width = std::max(width, 1);
  height = std::max(height, 1);
  // Each 8-bit row is padded to a multiple of 4 bytes: width 10 gives a stride of 12, and width 8
  // stays 8.
  const uint32_t stride = (static_cast<uint32_t>(width) + 3u) & ~3u;
  const uint32_t pixelBytes = stride * static_cast<uint32_t>(height);
  const uint32_t offset = 14 + 40 + 256 * 4;
  std::vector<uint8_t> out;
  out.reserve(offset + pixelBytes);
  AppendBmpHeaders(out, width, height, 8, 256, pixelBytes);
  // Shade s: 0..127 from black to the colour, 128..255 from it to white.
  const int r = static_cast<int>((colour >> 16) & 0xFF), g = static_cast<int>((colour >> 8) & 0xFF),
            b = static_cast<int>(colour & 0xFF);
  // Entries go out as blue, green, red, reserved, the BMP table order. For colour 0x00FF8000 and s
  // = 64, red is 255*64/127 = 128 and green is 128*64/127 = 64; for s = 192, red stays 255 and
  // green is 128 + 127*64/127 = 192. Both 127 and 128 give the colour itself.
  for (int s = 0; s < 256; ++s) {
    const auto mix = [s](int c) {
      return s < 128 ? c * s / 127 : c + (255 - c) * (s - 128) / 127;
    };
    out.push_back(static_cast<uint8_t>(mix(b)));
    out.push_back(static_cast<uint8_t>(mix(g)));
    out.push_back(static_cast<uint8_t>(mix(r)));
    out.push_back(0);
  }
  // Pixel bytes are palette indices, so these are places on the ramp: 128 is the colour, higher
  // values move toward white and lower ones toward black. Pressed swaps the light and dark edges
  // so the bevel reads as sunk, and lit lifts the face to 170.
  const int face = look == PanelLook::kLit ? 170 : look == PanelLook::kPressed ? 100 : 128;
  const int light = look == PanelLook::kPressed ? 60 : 230;
  const int dark = look == PanelLook::kPressed ? 230 : 50;
  // The bevel is width/8 and height/8, capped at 3 and never below 1; a 16x40 panel gets min(3, 2,
  // 5) = 2.
  const int edge = std::max(1, std::min({3, width / 8, height / 8}));
  // Row still counts from the top of the picture, so row 0 is written last, matching the bottom-up
  // header.
  for (int32_t row = height - 1; row >= 0; --row) {  // bottom-up
    for (int32_t x = 0; x < static_cast<int32_t>(stride); ++x) {
      int shade = face;
      // Bytes past the width only pad the row to the stride.
      if (x >= width) {
        shade = 0;
      } else if (look != PanelLook::kFlat) {
        const int fromRight = width - 1 - x, fromBottom = height - 1 - row;
        // Top and left take the light shade first, then bottom and right overwrite it with dark,
        // so the top-right and bottom-left corners end dark.
        if (x < edge || row < edge) shade = light;
        if (fromRight < edge || fromBottom < edge) shade = dark;
        // A soft band across the middle: a panel, not a flat patch.
        const int band = height / 2 - row;
        // Only face pixels within height/6 of the middle row are lifted by 12. With height 30, |15
        // - row| < 5 covers rows 11 to 19; below height 6, height/6 is 0 and no band appears.
        if (shade == face && band * band < (height / 6) * (height / 6)) shade += 12;
      }
      out.push_back(static_cast<uint8_t>(std::clamp(shade, 0, 255)));
    }
  }
  return out;
}

std::vector<uint8_t> EncodeBmp24(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  // A non-positive size or a pixel count that does not match the size gives an empty vector, which
  // WithTexts treats as failure.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return {};
  // Rows of 3 bytes per pixel are padded to 4: width 5 gives 15 bytes, so the stride is 16 with
  // one zero byte.
  const uint32_t stride = (static_cast<uint32_t>(width) * 3u + 3u) & ~3u;
  const uint32_t pixelBytes = stride * static_cast<uint32_t>(height);
  std::vector<uint8_t> out;
  out.reserve(54 + pixelBytes);
  AppendBmpHeaders(out, width, height, 24, 0, pixelBytes);
  for (int32_t row = height - 1; row >= 0; --row) {
    const uint32_t* line = pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
      // Low byte first turns 0x00RRGGBB into the file's blue, green, red order, and the top byte
      // is dropped.
      out.push_back(static_cast<uint8_t>(line[x]));
      out.push_back(static_cast<uint8_t>(line[x] >> 8));
      out.push_back(static_cast<uint8_t>(line[x] >> 16));
    }
    for (uint32_t pad = static_cast<uint32_t>(width) * 3u; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

std::vector<uint8_t> WithTexts(const std::vector<uint8_t>& picture, const std::vector<PictureText>& texts) {
  kit::KitImage image;
  // A picture the kit cannot decode comes back unchanged, with no text drawn.
  if (!kit::DecodePicture(picture, image)) return picture;
  platform::PixelBuffer buffer;
  // The device draws straight into image.pixels, so every text lands in the same array that
  // EncodeBmp24 reads at the end.
  buffer.first = reinterpret_cast<uint8_t*>(image.pixels.data());
  buffer.rowStep = static_cast<ptrdiff_t>(image.width) * 4;
  buffer.width = image.width;
  buffer.height = image.height;
  buffer.layout = platform::PixelLayout::kBgrx32;
  platform::RasterDeviceContext device(buffer);
  kit::DrawContext dc(device, platform::Point{0, 0}, platform::Rect{0, 0, image.width, image.height});
  // Splits 0x00RRGGBB into the red, green and blue of a platform colour.
  const auto colourOf = [](uint32_t rgb) {
    return platform::Color{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)};
  };
  for (const PictureText& t : texts) {
    const std::shared_ptr<platform::Font> font = kit::GetFont(t.font);
    if (!font) continue;
    // The shadow is drawn first, one pixel down and right, so the main text covers it wherever the
    // two overlap.
    if (t.shadow) {
      platform::Rect below{t.box.left + 1, t.box.top + 1, t.box.right + 1, t.box.bottom + 1};
      dc.DrawTextIn(below, t.text, *font, colourOf(*t.shadow), t.flags);
    }
    platform::Rect box = t.box;
    dc.DrawTextIn(box, t.text, *font, colourOf(t.colour), t.flags);
  }
  std::vector<uint8_t> out = EncodeBmp24(image.width, image.height, image.pixels);
  // If encoding fails, the original bytes come back rather than an empty file.
  return out.empty() ? picture : out;
}
