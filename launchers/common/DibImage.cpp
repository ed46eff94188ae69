/*
 * Holds a picture as a packed device-independent bitmap in memory. It is a 40-byte header (size,
 * width, height, one plane, 32 bits per pixel, uncompressed, image size) followed by 32-bit pixels
 * in bottom-up rows. CreateFromBitmap builds it from a KitImage, and the two loaders first get a
 * KitImage from a resource or a picture file. GetWidth, GetHeight and GetPixel read back from the
 * header and rows, and Draw copies or averages a source rectangle into a DrawContext.
 */
#include "launchers/common/DibImage.h"

#include <cstring>

#include "engine/core/ByteFields.h"
#include "launchers/common/Resources.h"

namespace kit {

namespace {

constexpr size_t kHeaderSize = 40;

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) { return bytefields::LoadLE32(b.data() + at); }

}  // namespace

bool CDibImage::CreateFromBitmap(const KitImage& image) {
  Free();
  if (!image.IsValid()) return false;
  // Rows of 32-bit pixels are already multiples of 4 bytes, so they need no padding: a 3 x 2 image
  // has 12-byte rows and a buffer of 40 + 24 bytes.
  const auto rowBytes = static_cast<size_t>(image.width) * 4;
  const size_t imageSize = rowBytes * static_cast<size_t>(image.height);
  dib_.assign(kHeaderSize + imageSize, 0);
  bytefields::StoreLE32(dib_.data() + 0, kHeaderSize);
  bytefields::StoreLE32(dib_.data() + 4, static_cast<uint32_t>(image.width));
  bytefields::StoreLE32(dib_.data() + 8, static_cast<uint32_t>(image.height));  // positive: bottom-up rows
  bytefields::StoreLE16(dib_.data() + 12, 1);
  bytefields::StoreLE16(dib_.data() + 14, 32);
  bytefields::StoreLE32(dib_.data() + 16, 0);  // uncompressed RGB
  bytefields::StoreLE32(dib_.data() + 20, static_cast<uint32_t>(imageSize));
  for (int32_t y = 0; y < image.height; ++y) {
    // Image row 0 (the top) goes to the last row of the buffer.
    const size_t row = kHeaderSize + static_cast<size_t>(image.height - 1 - y) * rowBytes;
    std::memcpy(dib_.data() + row, image.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width),
                rowBytes);
  }
  return true;
}

bool CDibImage::LoadResourceBitmap(int32_t resourceId) {
  // The image is freed first, so a failed load leaves it empty.
  Free();
  KitImage image;
  if (!CResources::LoadBitmap(resourceId, image)) return false;
  return CreateFromBitmap(image);
}

bool CDibImage::LoadPictureFile(const std::string& path) {
  Free();
  KitImage image;
  if (!kit::LoadPictureFile(path, image)) return false;
  return CreateFromBitmap(image);
}

void CDibImage::Free() { dib_.clear(); }

// Both sizes are 0 when no image is held.
int32_t CDibImage::GetWidth() const { return IsValid() ? static_cast<int32_t>(Get32(dib_, 4)) : 0; }
int32_t CDibImage::GetHeight() const { return IsValid() ? static_cast<int32_t>(Get32(dib_, 8)) : 0; }

// y counts from the top. Outside the image the result is 0, the same as black.
uint32_t CDibImage::GetPixel(int32_t x, int32_t y) const {
  const int32_t w = GetWidth();
  const int32_t h = GetHeight();
  if (x < 0 || y < 0 || x >= w || y >= h) return 0;
  const size_t at = kHeaderSize + (static_cast<size_t>(h - 1 - y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
  // The top byte is masked off, leaving only the RGB value.
  return Get32(dib_, at) & 0x00FFFFFFu;
}

bool CDibImage::Draw(DrawContext& dc, int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight,
                     int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, uint32_t rop) {
  // Only plain source copy is done, and the source rectangle must lie inside the image; otherwise
  // the call returns false and nothing is drawn.
  if (!IsValid() || rop != kRopSourceCopy) return false;
  const int32_t w = GetWidth();
  const int32_t h = GetHeight();
  if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0) return false;
  if (srcX < 0 || srcY < 0 || srcX + srcWidth > w || srcY + srcHeight > h) return false;
  // The rows from the top of the source rectangle, in the DIB's bottom-up
  // order: row srcY' = height - srcY - srcHeight is its lowest.
  std::vector<uint32_t> out(static_cast<size_t>(destWidth) * static_cast<size_t>(destHeight));
  if (destWidth == srcWidth && destHeight == srcHeight) {
    for (int32_t y = 0; y < destHeight; ++y) {
      for (int32_t x = 0; x < destWidth; ++x) {
        out[static_cast<size_t>(y) * static_cast<size_t>(destWidth) + static_cast<size_t>(x)] =
            GetPixel(srcX + x, srcY + y);
      }
    }
  } else {
    // Halftone stretching: every destination pixel is the mean of the
    // source pixels its area covers (at least the nearest one).
    for (int32_t y = 0; y < destHeight; ++y) {
      // Each destination row covers source rows [y0, y1). Shrinking 3 rows to 2, row 0 covers row
      // 0 and row 1 averages rows 1 and 2. Enlarging 2 rows to 3 gives spans of at least one row,
      // so the nearest row is repeated.
      const int32_t y0 = srcY + static_cast<int32_t>(static_cast<int64_t>(y) * srcHeight / destHeight);
      int32_t y1 = srcY + static_cast<int32_t>(static_cast<int64_t>(y + 1) * srcHeight / destHeight);
      if (y1 <= y0) y1 = y0 + 1;
      for (int32_t x = 0; x < destWidth; ++x) {
        const int32_t x0 = srcX + static_cast<int32_t>(static_cast<int64_t>(x) * srcWidth / destWidth);
        int32_t x1 = srcX + static_cast<int32_t>(static_cast<int64_t>(x + 1) * srcWidth / destWidth);
        if (x1 <= x0) x1 = x0 + 1;
        uint64_t r = 0;
        uint64_t g = 0;
        uint64_t b = 0;
        uint64_t n = 0;
        for (int32_t sy = y0; sy < y1; ++sy) {
          for (int32_t sx = x0; sx < x1; ++sx) {
            const uint32_t p = GetPixel(sx, sy);
            r += (p >> 16) & 0xFF;
            g += (p >> 8) & 0xFF;
            b += p & 0xFF;
            ++n;
          }
        }
        // Each channel is averaged with rounding by adding n / 2 before dividing.
        out[static_cast<size_t>(y) * static_cast<size_t>(destWidth) + static_cast<size_t>(x)] =
            static_cast<uint32_t>(((r + n / 2) / n) << 16 | ((g + n / 2) / n) << 8 | ((b + n / 2) / n));
      }
    }
  }
  dc.Pixels(destX, destY, out.data(), destWidth, destHeight);
  return true;
}

bool CDibImage::Paint(DrawContext& dc, int32_t x, int32_t y, uint32_t rop) {
  // The whole image is drawn at its own size.
  return Draw(dc, x, y, GetWidth(), GetHeight(), 0, 0, GetWidth(), GetHeight(), rop);
}

}  // namespace kit
