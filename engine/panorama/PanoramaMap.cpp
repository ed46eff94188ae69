/*
 * Holds a panorama as a memory pixel map whose width is a power of two, with one extra row below
 * the composed rows that mirrors the last composed row. Pictures are drawn straight in when their
 * size and format already match the map. Otherwise they are scaled into a cached copy in the map's
 * format, with their transparency carried over, and that copy is blitted in. Every draw then masks
 * the unused bytes of 32-bit pixels and refreshes the extra row if the drawn area reached it.
 * `GetRaster` and `CopyRow` expose the stored rows, including the extra one.
 */
#include "engine/panorama/PanoramaMap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "engine/graphics/ColorConstants.h"
#include "engine/graphics/DrawPort.h"
#include "engine/graphics/PixelFormats.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VAlphaChannel.h"
#include "engine/graphics/VColorTable.h"
#include "engine/graphics/VPicture.h"

PanoramaMap::PanoramaMap() = default;
PanoramaMap::~PanoramaMap() = default;

// Returns false and leaves the map empty on any rejected argument, because `Release` runs first; a
// width of 512 passes the power-of-two test, while 384 fails it.
bool PanoramaMap::Create(int32_t width, int32_t composedRows, int32_t depth, uint16_t pixelFormat) {
  Release();
  if (depth != 15 && depth != 16 && depth != 32) return false;
  if (width < PanoramaRenderer::kMinimumMapWidth || width > PanoramaRenderer::kMaximumMapWidth ||
      !std::has_single_bit(static_cast<uint32_t>(width)) || composedRows < 4 || composedRows > width) {
    return false;
  }
  // Depths 15 and 16 both store two bytes per pixel; `rowBytes_` is set from the same value, so
  // the stride given to `Create` and the one used by the row helpers agree.
  const int32_t bytes = depth == 32 ? 4 : 2;
  auto map = std::make_unique<PixelMap>(PixelMap::kStorageMemory);
  // Allocates `composedRows + 1` rows; the last row is the one `RepeatLastRow` fills.
  if (!map->Create(VRect(0, 0, width, composedRows + 1), depth, nullptr, nullptr, nullptr,
                   pixelFormat == kFormatNone ? int32_t{kFormatUseDefault} : int32_t{pixelFormat}, width * bytes) ||
      map->GetPixels() == nullptr) {
    return false;
  }
  // A layout that plain memory maps do not hold cannot be drawn into.
  if (pixelFormat != kFormatNone && map->GetPixelFormat() != pixelFormat) return false;
  // Clears the pixels so rows not yet drawn read as zero before the map is published.
  map->ClearPixels();
  map_ = std::move(map);
  width_ = width;
  composedRows_ = composedRows;
  depth_ = depth;
  pixelFormat_ = pixelFormat;
  rowBytes_ = width * bytes;
  return true;
}

void PanoramaMap::Release() {
  ForgetConvertedPicture();
  map_.reset();
  width_ = composedRows_ = depth_ = rowBytes_ = 0;
  pixelFormat_ = 0;
}

bool PanoramaMap::IsValid() const { return map_ != nullptr && map_->GetPixels() != nullptr; }

uint8_t* PanoramaMap::GetPixels() { return map_ ? map_->GetPixels() : nullptr; }

const uint8_t* PanoramaMap::GetPixels() const { return map_ ? map_->GetPixels() : nullptr; }

// Returns a default raster when the map is invalid; otherwise the height counts the extra row.
PanoramaRaster PanoramaMap::GetRaster() {
  PanoramaRaster r;
  if (!IsValid()) return r;
  r.pixels = GetPixels();
  r.rowBytes = rowBytes_;
  r.width = width_;
  // The extra row is included so a reader can step one row past the last composed row.
  r.height = composedRows_ + 1;
  r.depth = depth_;
  return r;
}

// Drops the cached scaled copy and its key, so the next `ConvertPicture` call rebuilds it.
void PanoramaMap::ForgetConvertedPicture() {
  converted_.reset();
  convertedFrom_ = nullptr;
  convertedFrame_ = -1;
}

namespace {

// Assembles a 16-bit pixel word in the byte order the format declares.
uint32_t Word(const uint8_t* p, uint16_t format) {
  return HasLittleEndianWords(format) ? uint32_t{p[0]} | (uint32_t{p[1]} << 8) : (uint32_t{p[0]} << 8) | p[1];
}

// Widens a channel by repeating its top bits in the low bits, so the full value maps to 255. For
// five bits, 31 becomes 248|7 = 255 and 16 becomes 128|4 = 132; for six bits, 63 becomes 252|3 =
// 255.
uint8_t Expand(uint32_t v, int bits) { return static_cast<uint8_t>((v << (8 - bits)) | (v >> (2 * bits - 8))); }

// The colour of pixel x of a stored row; false for a layout not read here.
bool ReadColor(const PixelBuffer& b, const uint8_t* row, int32_t x, const VRGBColor* palette, VRGBColor& c) {
  switch (b.depth) {
    case 8:
      if (b.pixelFormat == kFormatGrey8) {
        c.red = c.green = c.blue = row[x];
        return true;
      }
      if (palette == nullptr) return false;
      c = palette[row[x]];
      return true;
    case 15:
    case 16: {
      const uint32_t w = Word(row + x * 2, b.pixelFormat);
      // Depth 15 is always read as 5-5-5; depth 16 is read as 5-6-5 unless the format says 5-5-5.
      if (b.depth == 15 || WordLayoutOf(b.pixelFormat) == kFormat555) {
        c.red = Expand((w >> 10) & 31, 5);
        c.green = Expand((w >> 5) & 31, 5);
        c.blue = Expand(w & 31, 5);
      } else {
        c.red = Expand((w >> 11) & 31, 5);
        c.green = Expand((w >> 5) & 63, 6);
        c.blue = Expand(w & 31, 5);
      }
      return true;
    }
    case 24: {
      const uint8_t* p = row + x * 3;
      // 24-bit pixels are taken in RGB byte order only for `kFormatRGB24`; every other 24-bit
      // format is read as BGR.
      if (b.pixelFormat == kFormatRGB24) {
        c.red = p[0];
        c.green = p[1];
        c.blue = p[2];
      } else {
        c.red = p[2];
        c.green = p[1];
        c.blue = p[0];
      }
      return true;
    }
    case 32: {
      // The shifts are only defined for 32-bit formats, so other formats are refused here rather
      // than misread.
      if (!Is32BitFormat(b.pixelFormat)) return false;
      uint32_t v;
      std::memcpy(&v, row + x * 4, 4);
      const PixelShifts32 s = GetPixelShifts32(b.pixelFormat);
      c.red = static_cast<uint8_t>(v >> s.red);
      c.green = static_cast<uint8_t>(v >> s.green);
      c.blue = static_cast<uint8_t>(v >> s.blue);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// Writes a colour in the map's own layout by dropping low bits, the inverse of `ReadColor`; red
// 255 becomes 31 in a five-bit field. `at` must have room for 4 or 2 bytes, matching the depth.
void PanoramaMap::StorePixel(uint8_t* at, const VRGBColor& c) const {
  const uint16_t format = map_->GetPixelFormat();
  if (depth_ == 32) {
    const PixelShifts32 s = GetPixelShifts32(format);
    const uint32_t v = (uint32_t{c.red} << s.red) | (uint32_t{c.green} << s.green) | (uint32_t{c.blue} << s.blue);
    std::memcpy(at, &v, 4);
    return;
  }
  const uint32_t w = depth_ == 15 || WordLayoutOf(format) == kFormat555
                         ? ((uint32_t{c.red} >> 3) << 10) | ((uint32_t{c.green} >> 3) << 5) | (uint32_t{c.blue} >> 3)
                         : ((uint32_t{c.red} >> 3) << 11) | ((uint32_t{c.green} >> 2) << 5) | (uint32_t{c.blue} >> 3);
  if (HasLittleEndianWords(format)) {
    at[0] = static_cast<uint8_t>(w);
    at[1] = static_cast<uint8_t>(w >> 8);
  } else {
    at[0] = static_cast<uint8_t>(w >> 8);
    at[1] = static_cast<uint8_t>(w);
  }
}

// Builds a nearest-neighbour copy of the picture's current frame, scaled to width × height and
// stored in the map's depth and format.
bool PanoramaMap::ConvertPicture(VPicture& picture, int32_t width, int32_t height) {
  PixelMap* source = picture.GetPixelMap();
  if (source == nullptr || width <= 0 || height <= 0) return false;
  // Reuses the cached copy when it came from the same picture object, frame and size.
  if (converted_ && convertedFrom_ == &picture && convertedFrame_ == picture.GetFrame() &&
      converted_->GetWidth() == width && converted_->GetHeight() == height) {
    return true;
  }
  // From here on, any failure leaves no cached copy.
  ForgetConvertedPicture();
  const int32_t pw = picture.GetWidth();
  const int32_t top = picture.GetFrameOffset().y;
  // Rows are sampled from the frame offset down, limited to what the source map actually holds
  // below that offset.
  const int32_t ph = std::min(picture.GetHeight(), source->GetHeight() - top);
  if (pw <= 0 || ph <= 0 || pw > source->GetWidth()) return false;
  auto copy = std::make_unique<PixelMap>(PixelMap::kStorageMemory);
  // A stride of 0 is passed, and rows are reached only through `GetPixelAddress`.
  if (!copy->Create(VRect(0, 0, width, height), depth_, nullptr, nullptr, nullptr, map_->GetPixelFormat(), 0) ||
      copy->GetPixels() == nullptr) {
    return false;
  }
  const int32_t bytes = depth_ == 32 ? 4 : 2;
  if (source->IsSolidColor()) {
    // A solid map has no pixels: its colour everywhere, opaque.
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* out = copy->GetPixelAddress(VPoint(0, y));
      for (int32_t x = 0; x < width; ++x) StorePixel(out + static_cast<size_t>(x) * bytes, source->GetSolidColor());
    }
  } else {
    PixelMapLock lock(source);
    const PixelBuffer b = source->GetBuffer();
    if (b.pixels == nullptr || b.width <= 0 || b.height <= 0) return false;
    std::vector<VRGBColor> palette;
    // Palette lookups are built once, for all 256 indices, instead of querying the colour table
    // per pixel.
    if (b.depth == 8 && b.pixelFormat != kFormatGrey8) {
      if (b.colorTable == nullptr) return false;
      palette.resize(256);
      for (int32_t i = 0; i < 256; ++i) b.colorTable->GetColor(palette[static_cast<size_t>(i)], i);
    }
    // The picture's transparency goes with the copy: its alpha channel's
    // levels as the copy's channel and its level as the copy's level; a key
    // colour (which the conversion need not keep unique) as opacity 0, its
    // level then folded into the channel.
    const PixelMapAttributes& record = source->PeekAttributes();
    const bool keyed = (record.flags & (kTransferKeyIndex | kTransferKeyColor)) != 0;
    const VAlphaChannel* own = (record.flags & kTransferAlpha) ? record.PeekAlphaChannel() : nullptr;
    VMediaRef<VAlphaChannel> alpha;
    // An alpha channel is made whenever any transfer flag is set, even when only a level is set.
    if (record.flags != 0) {
      alpha.Reset(new VAlphaChannel(VRect(0, 0, width, height)));
      if (alpha->GetPixelMap() == nullptr || alpha->GetPixelMap()->GetPixels() == nullptr) return false;
    }
    for (int32_t y = 0; y < height; ++y) {
      // 64-bit products avoid overflow when scaling. With ph = 100 and height = 50, row y = 49
      // samples source row top + 98.
      const int32_t sy = top + static_cast<int32_t>(int64_t{y} * ph / height);
      // Bottom-up buffers keep the first image row last in memory.
      const int32_t stored = b.bottomUp ? b.height - 1 - sy : sy;
      const uint8_t* row = b.pixels + static_cast<ptrdiff_t>(stored) * b.rowBytes;
      uint8_t* out = copy->GetPixelAddress(VPoint(0, y));
      uint8_t* levels = alpha ? alpha->GetPixelMap()->GetPixelAddress(VPoint(0, y)) : nullptr;
      for (int32_t x = 0; x < width; ++x) {
        const auto sx = static_cast<int32_t>(int64_t{x} * pw / width);
        VRGBColor c;
        if (!ReadColor(b, row, sx, palette.empty() ? nullptr : palette.data(), c)) return false;
        StorePixel(out + static_cast<size_t>(x) * bytes, c);
        if (levels != nullptr) {
          // A key takes precedence over an alpha channel; with neither, each level is 63.
          const int32_t level = keyed ? source->GetOpacityAt(sx, sy) : own != nullptr ? own->GetValueAt(sx, sy) : 63;
          levels[x] = static_cast<uint8_t>(level);
        }
      }
    }
    if (alpha) copy->SetAlphaChannel(alpha.get());
    if (!keyed && (record.flags & kTransferLevel)) copy->SetLevel(record.level);
  }
  converted_ = std::move(copy);
  convertedFrom_ = &picture;
  convertedFrame_ = picture.GetFrame();
  return true;
}

// Rounds up to the next power of two within the renderer's limits; with those limits permitting
// it, 300 gives 512.
int32_t PanoramaMap::MapWidthFor(int32_t pixels) {
  if (pixels <= PanoramaRenderer::kMinimumMapWidth) return PanoramaRenderer::kMinimumMapWidth;
  if (pixels >= PanoramaRenderer::kMaximumMapWidth) return PanoramaRenderer::kMaximumMapWidth;
  return static_cast<int32_t>(std::bit_ceil(static_cast<uint32_t>(pixels)));
}

bool PanoramaMap::DrawPicture(VPicture& picture, const VRect& placement, const VRect& clip) {
  if (!IsValid() || placement.IsEmpty()) return false;
  VRect area;
  // `area` ends as placement ∩ clip ∩ map bounds, and nothing is drawn when that is empty.
  if (!placement.Intersect(clip, area) || !area.Intersect(map_->GetBounds(), area)) return false;
  PixelMap* first = picture.GetPixelMap();
  if (first == nullptr) return false;
  // The direct path needs both the exact size and a matching depth and format; a solid-colour map
  // counts as matching.
  const bool ownSize = placement.GetWidth() == picture.GetWidth() && placement.GetHeight() == picture.GetHeight();
  const bool drawable = first->IsSolidColor() ||
                        (first->GetDepth() == depth_ && first->GetPixelFormat() == map_->GetPixelFormat());
  if (ownSize && drawable) {
    DrawPort port(map_.get());
    picture.Draw(&port, placement, &area);
  } else {
    // Any other picture goes through the scaled copy, which has the size of the placement.
    if (!ConvertPicture(picture, placement.GetWidth(), placement.GetHeight())) return false;
    VRect source = area;
    // Converts the area into the copy's coordinates. With placement.left = 10 and area.left = 15,
    // the copy is read from x = 5.
    source.Offset(-placement.left, -placement.top);
    converted_->CopyTo(*map_, source, area);
  }
  // Drawing can write the non-colour byte of 32-bit pixels; it is zeroed only inside the drawn
  // area.
  if (depth_ == 32) ClearUnusedBytes(area);
  // `area.bottom` is exclusive, so this runs when the last composed row or the extra row was
  // touched; the extra row is then overwritten.
  if (area.bottom >= composedRows_) RepeatLastRow();
  return true;
}

void PanoramaMap::ClearUnusedBytes(const VRect& rect) {
  const PixelShifts32 s = GetPixelShifts32(map_->GetPixelFormat());
  // The mask keeps the three 8-bit colour fields and zeroes the fourth byte.
  const uint32_t keep = (0xFFu << s.red) | (0xFFu << s.green) | (0xFFu << s.blue);
  for (int32_t y = rect.top; y < rect.bottom; ++y) {
    uint8_t* p = GetPixels() + static_cast<size_t>(y) * rowBytes_ + static_cast<size_t>(rect.left) * 4;
    for (int32_t x = rect.left; x < rect.right; ++x, p += 4) {
      uint32_t v;
      std::memcpy(&v, p, 4);
      v &= keep;
      std::memcpy(p, &v, 4);
    }
  }
}

// Copies row `composedRows_ - 1` into the extra row. It needs a valid map with at least one
// composed row.
void PanoramaMap::RepeatLastRow() {
  uint8_t* pixels = GetPixels();
  std::memcpy(pixels + static_cast<size_t>(composedRows_) * rowBytes_,
              pixels + static_cast<size_t>(composedRows_ - 1) * rowBytes_, static_cast<size_t>(rowBytes_));
}

// Row `composedRows_` (the extra row) may be read. `out` must hold `rowBytes_` bytes; an invalid
// map or an out-of-range row leaves it untouched.
void PanoramaMap::CopyRow(int32_t row, uint8_t* out) const {
  if (!IsValid() || row < 0 || row > composedRows_) return;
  std::memcpy(out, GetPixels() + static_cast<size_t>(row) * rowBytes_, static_cast<size_t>(rowBytes_));
}
