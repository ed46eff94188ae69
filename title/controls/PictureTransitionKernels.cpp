/*
 * Transition kernels over 15- and 16-bit pixel maps, each reached through a WordPixelView that Of
 * builds from a map. They are a fade that scales each colour component, a cell-pattern reveal, a
 * dissolve that walks the pixels of a rectangle in a state sequence, and a rectangle copy. Each
 * kernel clips its area against the views' bounds before touching pixels and allows for the two
 * views' byte orders differing; zeroing writes both bytes of a pixel as 0.
 */
#include "title/controls/PictureTransitionKernels.h"

#include <algorithm>
#include <cstring>

#include "engine/graphics/PixelAccess.h"
#include "engine/graphics/PixelMap.h"

namespace {

// One pixel from s to d, swapping the bytes when the views' orders differ.
inline void CopyWord(uint8_t* d, const uint8_t* s, bool swap) {
  if (swap) {
    const uint8_t lo = s[0];
    d[0] = s[1];
    d[1] = lo;
  } else {
    d[0] = s[0];
    d[1] = s[1];
  }
}

VRect Clipped(const VRect& area, const WordPixelView& view) {
  VRect out;
  if (!area.Intersect(view.Bounds(), out)) return VRect();
  return out;
}

// In 16-bit arithmetic throughout (a component times the factor stays below
// 4096), so that the loop runs eight pixels to a vector register.
template <bool kSixBitGreen>
void FadeRow(uint16_t* __restrict d, const uint16_t* __restrict s, int32_t count, uint16_t f) {
  // The six-bit-green layout puts red at bit 11, the other at bit 10. Each component is scaled by
  // f/64: red 31 at f 32 gives 31*32>>6 = 15, while f 64 keeps every component and f 0 gives 0.
  constexpr int kRedShift = kSixBitGreen ? 11 : 10;
  constexpr uint16_t kGreenMask = kSixBitGreen ? 63 : 31;
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t p = s[i];
    const auto r = static_cast<uint16_t>((static_cast<uint16_t>((p >> kRedShift) & 31) * f) >> 6);
    const auto g = static_cast<uint16_t>((static_cast<uint16_t>((p >> 5) & kGreenMask) * f) >> 6);
    const auto b = static_cast<uint16_t>((static_cast<uint16_t>(p & 31) * f) >> 6);
    d[i] = static_cast<uint16_t>((r << kRedShift) | (g << 5) | b);
  }
}

}  // namespace

WordPixelView WordPixelView::Of(PixelMap& map) {
  WordPixelView v;
  const int32_t depth = map.GetDepth();
  // A map not 15 or 16 bits deep, without pixels or without area yields the default-constructed
  // view.
  if ((depth != 15 && depth != 16) || map.GetPixels() == nullptr) return v;
  const int32_t format = map.GetPixelFormat();
  v.width = map.GetWidth();
  v.height = map.GetHeight();
  if (v.width <= 0 || v.height <= 0) return v;
  // A word format names its layout; otherwise depth 16 is taken as six-bit green and depth 15 as
  // five-bit.
  v.sixBitGreen = IsWordFormat(format) ? WordLayoutOf(format) == kFormat565 : depth == 16;
  v.bigEndian = IsWordFormat(format) && !HasLittleEndianWords(format);
  v.top = map.GetPixelAddress(VPoint(0, 0));
  const uint8_t* second = v.height > 1 ? map.GetPixelAddress(VPoint(0, 1)) : nullptr;
  // Measured between the addresses of rows 0 and 1, so it is negative when row 1 lies below row 0
  // in memory; a one-row map uses the row bytes.
  v.stride = second != nullptr ? second - v.top : map.GetRowBytes();
  return v;
}

void FadePixels(const WordPixelView& dst, const WordPixelView& src, const VRect& area, int32_t factor) {
  const VRect a = Clipped(Clipped(area, dst), src);
  if (a.IsEmpty()) return;
  const auto f = static_cast<uint16_t>(std::clamp(factor, 0, 64));
  const int32_t count = a.GetWidth();
  // Rows are worked in host-order words; big-endian words are swapped on
  // the way in and out.
  uint16_t in[1024];
  uint16_t out[1024];
  for (int32_t y = a.top; y < a.bottom; ++y) {
    const uint8_t* s = src.Row(y) + int64_t{a.left} * 2;
    uint8_t* d = dst.Row(y) + int64_t{a.left} * 2;
    // Rows wider than the 1024-word buffers go in chunks: a width of 2500 runs as 1024, 1024 and
    // 452.
    for (int32_t x = 0; x < count; x += 1024) {
      const int32_t n = std::min(1024, count - x);
      if (src.bigEndian) {
        for (int32_t i = 0; i < n; ++i) in[i] = pixelaccess::LoadWord(s + (x + i) * 2, false);
      } else {
        std::memcpy(in, s + x * 2, static_cast<size_t>(n) * 2);
      }
      if (dst.sixBitGreen) {
        FadeRow<true>(out, in, n, f);
      } else {
        FadeRow<false>(out, in, n, f);
      }
      if (dst.bigEndian) {
        for (int32_t i = 0; i < n; ++i) pixelaccess::StoreWord(d + (x + i) * 2, out[i], false);
      } else {
        std::memcpy(d + x * 2, out, static_cast<size_t>(n) * 2);
      }
    }
  }
}

void RevealPatternCell(const WordPixelView& dst, const WordPixelView* src, const VRect& area, int32_t cell,
                       int32_t column, int32_t row) {
  VRect a = Clipped(area, dst);
  if (src != nullptr) a = Clipped(a, *src);
  if (a.IsEmpty() || cell <= 0 || column < 0 || row < 0 || column >= cell || row >= cell) return;
  // The first coordinate at or after from that equals phase modulo cell, negatives included: cell
  // 4, from 10, phase 1 gives rest 2 and 13; from -3, phase 1 gives -3.
  auto firstAtOrAfter = [cell](int32_t from, int32_t phase) {
    const int32_t rest = ((from % cell) + cell) % cell;
    return from + ((phase - rest) % cell + cell) % cell;
  };
  // One pixel of each cell-by-cell block is touched, so calls for every column and row from 0 to
  // cell-1 cover the area.
  for (int32_t y = firstAtOrAfter(a.top, row); y < a.bottom; y += cell) {
    uint8_t* d = dst.Row(y);
    const uint8_t* s = src != nullptr ? src->Row(y) : nullptr;
    for (int32_t x = firstAtOrAfter(a.left, column); x < a.right; x += cell) {
      if (s != nullptr) {
        CopyWord(d + int64_t{x} * 2, s + int64_t{x} * 2, src->bigEndian != dst.bigEndian);
      } else {
        d[int64_t{x} * 2] = 0;
        d[int64_t{x} * 2 + 1] = 0;
      }
    }
  }
}

// The smallest power of two from 524288 up that is not below the pixel count, capped at 2^31:
// 307200 pixels give 524288, 786432 give 1048576.
uint32_t DissolvePeriod(int64_t pixelCount) {
  uint64_t period = 524288;
  while (static_cast<int64_t>(period) < pixelCount && period < (uint64_t{1} << 31)) period <<= 1;
  return static_cast<uint32_t>(period);
}

// revealed and state carry over between calls, so each call resumes the sequence; target is capped
// at rect's pixel count.
void DissolvePixels(const WordPixelView& dst, const WordPixelView* src, const VRect& rect, const VRect& clip,
                    uint32_t& state, int64_t& revealed, int64_t target) {
  const int64_t width = rect.GetWidth();
  const int64_t pixels = rect.IsEmpty() ? 0 : width * rect.GetHeight();
  target = std::min(target, pixels);
  if (revealed >= target) return;
  VRect c = Clipped(clip, dst);
  if (src != nullptr) c = Clipped(c, *src);
  const uint32_t period = DissolvePeriod(pixels);
  const auto columns = static_cast<uint32_t>(width);
  uint32_t g = state & (period - 1u);
  while (revealed < target) {
    // Values past the pixel count are skipped without counting. Value g is row g/width, column
    // g%width, so width 10 and g 23 give column 3 of row 2. Positions outside the clip still count
    // as revealed.
    if (g < pixels) {
      ++revealed;
      const uint32_t row = g / columns;
      const int32_t x = rect.left + static_cast<int32_t>(g - row * columns);
      const int32_t y = rect.top + static_cast<int32_t>(row);
      if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) {
        uint8_t* d = dst.Row(y) + int64_t{x} * 2;
        if (src != nullptr) {
          CopyWord(d, src->Row(y) + int64_t{x} * 2, src->bigEndian != dst.bigEndian);
        } else {
          d[0] = 0;
          d[1] = 0;
        }
      }
    }
    g = NextDissolveState(g, period);
  }
  state = g;
}

void CopyWordRect(const WordPixelView& dst, const WordPixelView& src, const VRect& srcRect, const VRect& dstRect,
                  const VRect& clip) {
  // Cut the destination to the clip and the view, the source to its view,
  // keeping both rectangles aligned.
  VRect d = dstRect;
  // The destination takes srcRect's size at dstRect's top-left corner; dstRect's right and bottom
  // are not used.
  d.right = d.left + srcRect.GetWidth();
  d.bottom = d.top + srcRect.GetHeight();
  VRect cut;
  if (!d.Intersect(clip, cut) || !cut.Intersect(dst.Bounds(), cut)) return;
  VRect s(srcRect.left + (cut.left - d.left), srcRect.top + (cut.top - d.top), 0, 0);
  s.bottom = s.top + cut.GetHeight();
  s.right = s.left + cut.GetWidth();
  VRect sCut;
  if (!s.Intersect(src.Bounds(), sCut)) return;
  // Whatever the source's bounds cut from its left or top is cut from the destination too, keeping
  // both aligned: a clip starting 20 pixels into the destination starts the source 20 pixels in.
  cut.left += sCut.left - s.left;
  cut.top += sCut.top - s.top;
  cut.right = cut.left + sCut.GetWidth();
  cut.bottom = cut.top + sCut.GetHeight();
  const size_t bytes = static_cast<size_t>(sCut.GetWidth()) * 2;
  const bool swap = src.bigEndian != dst.bigEndian;
  for (int32_t i = 0; i < sCut.GetHeight(); ++i) {
    uint8_t* d = dst.Row(cut.top + i) + int64_t{cut.left} * 2;
    const uint8_t* s = src.Row(sCut.top + i) + int64_t{sCut.left} * 2;
    if (!swap) {
      std::memmove(d, s, bytes);
      continue;
    }
    for (int32_t x = 0; x < sCut.GetWidth(); ++x) CopyWord(d + x * 2, s + x * 2, true);
  }
}
