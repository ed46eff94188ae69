// The operations of PixelMap on its pixels: transfers, fills, copies, raw
// reads, single pixels, opacity, layout conversion, colour tables, attribute
// records and drawing onto ports.
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/core/Memory.h"
#include "engine/core/VFile.h"
#include "engine/graphics/ColorConstants.h"
#include "engine/graphics/CopyPicturePixels.h"
#include "engine/graphics/DrawPort.h"
#include "engine/graphics/PixelAccess.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/TransferDispatcher.h"
#include "engine/graphics/VAlphaChannel.h"
#include "engine/graphics/VColorTable.h"
#include "engine/graphics/VMask.h"
#include "platform/DeviceContext.h"

namespace {

// ---- Pixel words and colours ----------------------------------------------

// Decodes the pixel at p; false for a layout without colours or an indexed
// pixel without a table.
bool DecodePixel(const uint8_t* p, int32_t depth, uint16_t format, const VColorTable* table, VRGBColor& out) {
  // The depth picks the decoding; at 8 and 24 bits the format must also be one of the two handled
  // ones, while 15- and 16-bit words are read in the byte order the format names and decoded as
  // 555 or 565 whatever else the format says.
  switch (depth) {
    case 8:
      if (format == kFormatGrey8) {
        out = VRGBColor(p[0], p[0], p[0]);
        return true;
      }
      // An indexed pixel is looked up in the table, and the table's own result is returned; with
      // no table the pixel has no colour.
      if (format == kFormatIndexed8 && table) return table->GetColor(out, p[0]);
      return false;
    case 15:
      out = DecodeColor555(pixelaccess::LoadWord(p, HasLittleEndianWords(format)));
      return true;
    case 16:
      out = DecodeColor565(pixelaccess::LoadWord(p, HasLittleEndianWords(format)));
      return true;
    case 24:
      if (format == kFormatRGB24) {
        out = VRGBColor(p[0], p[1], p[2]);
        return true;
      }
      if (format == kFormatBGR24) {
        out = VRGBColor(p[2], p[1], p[0]);
        return true;
      }
      return false;
    case 32: {
      if (!Is32BitFormat(format)) return false;
      // The shifts give the bit offset of each channel in the native 32-bit word; bits outside the
      // three channels are ignored.
      const PixelShifts32 s = GetPixelShifts32(format);
      const uint32_t v = pixelaccess::Load32(p);
      out = VRGBColor(static_cast<uint8_t>(v >> s.red), static_cast<uint8_t>(v >> s.green),
                      static_cast<uint8_t>(v >> s.blue));
      return true;
    }
    default:
      return false;
  }
}

// The signed row step and the address of (x, y) of a buffer.
uint8_t* BufferAddress(const PixelBuffer& b, int32_t x, int32_t y, int32_t& step) {
  // A bottom-up buffer keeps row 0 last in memory: with height 10, y 0 is stored row 9, and the
  // negative step walks from there to y 1 at stored row 8. The row product is taken in 64 bits so
  // that large buffers do not overflow.
  step = b.bottomUp ? -b.rowBytes : b.rowBytes;
  const int64_t row = b.bottomUp ? int64_t{b.height} - y - 1 : y;
  return b.pixels + row * b.rowBytes + int64_t{x} * BytesPerPixel(b.depth);
}

// Shrinks a pair of transfer rectangles so that the source one lies inside
// `cover` (in source coordinates); false when nothing remains.
bool ClipToCover(VRect& s, VRect& d, const VRect& cover) {
  // The destination rectangle is moved by as much as the source's left and top edges moved, and
  // given the clipped width and height. Example: s (2,3,12,13) against cover (5,0,20,20) gives
  // inside (5,3,12,13), so d.left grows by 3 and d is 7 wide.
  VRect inside;
  if (!s.Intersect(cover, inside)) return false;
  d.left += inside.left - s.left;
  d.top += inside.top - s.top;
  d.right = d.left + inside.GetWidth();
  d.bottom = d.top + inside.GetHeight();
  s = inside;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Clipping

void ClipTransferRects(VRect& source, VRect& destination, const VRect& sourceBounds, const VRect& destinationBounds) {
  // Negative origins are cut to 0 and the other rectangle's origin moves by the same amount; only
  // the right and bottom edges of the bounds are used. Example: source (-3,0,10,5) and destination
  // (0,0,20,5) become (0,0,10,5) and (3,0,13,5).
  if (source.left < 0) {
    destination.left -= source.left;
    source.left = 0;
  }
  if (source.top < 0) {
    destination.top -= source.top;
    source.top = 0;
  }
  if (destination.left < 0) {
    source.left -= destination.left;
    destination.left = 0;
  }
  if (destination.top < 0) {
    source.top -= destination.top;
    destination.top = 0;
  }
  source.right = std::min(source.right, sourceBounds.right);
  source.bottom = std::min(source.bottom, sourceBounds.bottom);
  destination.right = std::min(destination.right, destinationBounds.right);
  destination.bottom = std::min(destination.bottom, destinationBounds.bottom);
  // Both rectangles get the smaller width and height so they stay the same size; a rectangle
  // wholly past its bounds gives a width or height of 0 or less, which callers test.
  const int32_t width = std::min(source.GetWidth(), destination.GetWidth());
  const int32_t height = std::min(source.GetHeight(), destination.GetHeight());
  source.right = source.left + width;
  source.bottom = source.top + height;
  destination.right = destination.left + width;
  destination.bottom = destination.top + height;
}

// ---------------------------------------------------------------------------
// Transfers

void PixelMap::CopyTo(PixelMap& destination, const VRect& sourceRect, const VRect& destinationRect) {
  // A solid destination has no pixels to write, so nothing is done.
  if (sourceRect.IsEmpty() || destinationRect.IsEmpty() || destination.IsSolidColor()) return;
  // The row routines copy 8-bit indices as they are, so a source whose table differs from the
  // destination's (and is not a prefix of it) is first remapped onto the destination's table.
  if (depth_ == 8 && destination.depth_ == 8 && colorTable_ && destination.colorTable_ &&
      colorTable_ != destination.colorTable_ && !destination.colorTable_->BeginsWith(*colorTable_)) {
    SetColorTable(destination.colorTable_, true);
  }
  std::unique_ptr<PixelMapLock> sourceLock;
  // A solid source has no pixels and needs no lock; the lock, when taken, is held until the
  // transfer ends.
  if (!solid_) {
    sourceLock = std::make_unique<PixelMapLock>(this);
    if (!sourceLock->IsLocked()) return;
  }
  PixelMapLock destinationLock(&destination);
  if (!destinationLock.IsLocked()) return;
  // No source buffer is passed, so TransferPixels reads this map's own buffer; the destination's
  // alpha channel becomes the target alpha.
  TransferPixels(destination.GetBuffer(), destinationRect, sourceRect, attributes_, nullptr,
                 destination.attributes_.PeekAlphaChannel(), solid_ != 0, solidColor_, colorTable_);
}

void PixelMap::TransferPixels(const PixelBuffer& destination, const VRect& destinationRect, const VRect& sourceRect,
                              const PixelMapAttributes& attributes, const PixelBuffer* source,
                              VAlphaChannel* targetAlpha, bool solidSource, const VRGBColor& solidColor,
                              VColorTable* colorTable) {
  const PixelBuffer src = source ? *source : GetBuffer();
  if (!destination.pixels || destination.rowBytes < 1) return;
  TransferAttributes mode = attributes.ToTransferAttributes();

  // The table is the one passed, else the destination buffer's, else the current one, which
  // `current` keeps referenced for the rest of the call.
  VColorTable* table = colorTable ? colorTable : destination.colorTable;
  VMediaRef<VColorTable> current;
  if (!table) {
    current.Reset(GetCurrentColorTable());
    table = current.get();
  }

  VRect sourceBounds(0, 0, src.width, src.height);
  // A solid source is clipped against the map's bounds rather than a buffer size. When the map
  // itself is the solid source, its colour's nearest index is found once and cached in
  // solidColorIndex_.
  if (solidSource) {
    sourceBounds = bounds_;
    if (colorTable) {
      int32_t index = (solid_ && !source && solidColorIndex_ >= 0) ? solidColorIndex_
                                                                     : colorTable->FindNearestIndex(solidColor, true);
      if (solid_ && !source) solidColorIndex_ = index;
      // If the solid colour is the key (by index or by colour), every pixel would be transparent,
      // so nothing is drawn; otherwise the key flags are cleared, since no pixel can match.
      if ((mode.flags & kTransferKeyIndex) && index >= 0 && mode.keyIndex == index) return;
    }
    if ((mode.flags & kTransferKeyColor) && mode.keyColor == solidColor) return;
    mode.flags &= ~uint32_t{kTransferKeyIndex | kTransferKeyColor};
  } else {
    // Pixel transfers never convert: source and destination must share depth and pixel format, or
    // nothing is done.
    if (!src.pixels || src.rowBytes < 1 || src.depth != destination.depth ||
        src.pixelFormat != destination.pixelFormat)
      return;
  }

  VRect s = sourceRect;
  VRect d = destinationRect;
  ClipTransferRects(s, d, sourceBounds, VRect(0, 0, destination.width, destination.height));
  if (s.GetWidth() <= 0 || s.GetHeight() <= 0) return;

  // The alpha plane must cover the source rectangle: the transfer keeps to
  // the part it covers.
  VAlphaChannel* alpha = (mode.flags & kTransferAlpha) ? attributes.PeekAlphaChannel() : nullptr;
  PixelMap* alphaMap = alpha ? alpha->GetPixelMap() : nullptr;
  if (mode.flags & kTransferAlpha) {
    // An alpha transfer with no alpha pixels is abandoned rather than drawn opaque.
    if (!alphaMap || !alphaMap->GetPixels()) return;
    VRect cover = alphaMap->GetBounds();
    cover.Offset(-alpha->GetOriginX(), -alpha->GetOriginY());
    if (!ClipToCover(s, d, cover)) return;
  }
  PixelMap* targetMap = nullptr;
  // The target alpha is only used, and only limits the transfer, when the level or alpha flag is
  // set.
  if (targetAlpha && (mode.flags & (kTransferLevel | kTransferAlpha))) {
    targetMap = targetAlpha->GetPixelMap();
    if (!targetMap || !targetMap->GetPixels()) return;
    VRect cover = targetMap->GetBounds();
    cover.Offset(-targetAlpha->GetOriginX(), -targetAlpha->GetOriginY());
    // In destination coordinates: clip d, then carry the change to s.
    if (!ClipToCover(d, s, cover)) return;
  }
  PixelMap* maskMap = nullptr;
  if (mode.flags & kTransferMask) {
    VMask* mask = attributes.PeekMask();
    maskMap = mask ? mask->GetPixelMap() : nullptr;
    VRect inside;
    // The mask is kept only when it covers the whole source rectangle (the intersection equals s)
    // and has mask flags; otherwise the transfer runs unmasked.
    if (!maskMap || !maskMap->GetPixels() || !mode.maskFlags || !s.Intersect(maskMap->GetBounds(), inside) ||
        inside != s) {
      maskMap = nullptr;  // a mask that does not cover the rectangle is dropped
      mode.flags &= ~uint32_t{kTransferMask};
      mode.maskFlags = nullptr;
    }
  }

  // The routine depends on the flags left in mode, so it is chosen only after the key and mask
  // flags have been settled; no routine means nothing is drawn.
  TransferRowRoutine routine = SelectTransferRowRoutine(mode, destination.depth, destination.pixelFormat, solidSource);
  if (!routine) return;

  TransferRowArgs args;
  // For a solid source no source address is set; the routine works from solidColor.
  if (!solidSource) args.source = BufferAddress(src, s.left, s.top, args.sourceRowBytes);
  args.destination = BufferAddress(destination, d.left, d.top, args.destinationRowBytes);
  if (alphaMap) {
    args.alpha = alphaMap->GetPixelAddress(VPoint(s.left + alpha->GetOriginX(), s.top + alpha->GetOriginY()));
    // A DIB section stores rows bottom-up, so the step from one row to the next is negative.
    args.alphaRowBytes = alphaMap->IsDibSection() ? -alphaMap->GetRowBytes() : alphaMap->GetRowBytes();
  }
  if (targetMap) {
    // With both a source alpha and a target alpha, the source alpha is combined into the target at
    // the attribute level, each rectangle first moved into its own plane's coordinates, before any
    // pixel row is moved.
    if (alphaMap) {
      VRect from = s;
      from.Offset(alpha->GetOriginX(), alpha->GetOriginY());
      VRect to = d;
      to.Offset(targetAlpha->GetOriginX(), targetAlpha->GetOriginY());
      alpha->Combine(*targetAlpha, from, to, attributes.GetLevel());
    }
    args.targetAlpha =
        targetMap->GetPixelAddress(VPoint(d.left + targetAlpha->GetOriginX(), d.top + targetAlpha->GetOriginY()));
    args.targetAlphaRowBytes = targetMap->IsDibSection() ? -targetMap->GetRowBytes() : targetMap->GetRowBytes();
  }
  if (maskMap) {
    // The mask is addressed in source coordinates with no origin offset, matching the cover test
    // above.
    args.mask = maskMap->GetPixelAddress(VPoint(s.left, s.top));
    args.maskRowBytes = maskMap->IsDibSection() ? -maskMap->GetRowBytes() : maskMap->GetRowBytes();
  }
  // After the clipping steps s and d have the same size, so one width and height serve both.
  args.width = s.GetWidth();
  args.height = s.GetHeight();
  args.bytesPerPixel = BytesPerPixel(destination.depth);
  args.depth = destination.depth;
  args.pixelFormat = destination.pixelFormat;
  args.attributes = mode;
  args.solidColor = &solidColor;
  ColorTableData data;
  if (table) {
    // For an 8-bit destination the shade table is built first and the data is asked for with the
    // flag set; `data` lives on the stack until the routine returns.
    if (destination.depth == 8) table->GetShadeTable16();
    data = table->GetColorTableData(destination.depth == 8);
    args.colorTable = &data;
  }
  routine(args);
}

// A null rect fills the whole bounds, a null colour uses the solid colour, and null pixels mean
// the map's own buffer, locked and described by its own fields.
void PixelMap::FillRect(const VRect* rect, const VRGBColor* color, uint8_t* pixels, int32_t rowBytes, int32_t height,
                        int32_t depth, int32_t pixelFormat, bool bottomUp, VColorTable* colorTable) {
  VRect r = rect ? *rect : bounds_;
  const VRGBColor fill = color ? *color : solidColor_;
  std::unique_ptr<PixelMapLock> lock;
  if (!pixels) {
    lock = std::make_unique<PixelMapLock>(this);
    pixels = GetPixels();
    rowBytes = rowBytes_;
    height = GetHeight();
    depth = depth_;
    pixelFormat = pixelFormat_;
    bottomUp = dibFlag_ != 0;
    // Filling the map itself: its own palette gives the index.
    if (!colorTable) colorTable = colorTable_;
  }
  // The width is taken from rowBytes, so row padding that holds a whole pixel is fillable:
  // rowBytes 32 at 24 bits gives 32 / 3 = 10 pixels.
  if (!pixels || rowBytes < 1 || depth < 1) return;
  const int32_t bytes = BytesPerPixel(depth);
  VRect area;
  if (!r.Intersect(VRect(0, 0, rowBytes / bytes, height), area)) return;

  TransferAttributes none;
  // Empty transfer attributes select the plain solid-colour routine, with no key, mask, alpha or
  // level.
  TransferRowRoutine routine = SelectTransferRowRoutine(none, depth, static_cast<uint16_t>(pixelFormat), true);
  if (!routine) return;
  // Only the fields BufferAddress reads are set.
  PixelBuffer buffer;
  buffer.pixels = pixels;
  buffer.rowBytes = rowBytes;
  buffer.height = height;
  buffer.depth = depth;
  buffer.bottomUp = bottomUp;
  TransferRowArgs args;
  args.destination = BufferAddress(buffer, area.left, area.top, args.destinationRowBytes);
  args.width = area.GetWidth();
  args.height = area.GetHeight();
  args.bytesPerPixel = bytes;
  args.depth = depth;
  args.pixelFormat = static_cast<uint16_t>(pixelFormat);
  args.solidColor = &fill;
  VMediaRef<VColorTable> current;
  if (!colorTable) {
    current.Reset(GetCurrentColorTable());
    colorTable = current.get();
  }
  ColorTableData data;
  if (colorTable) {
    data = colorTable->GetColorTableData(false);
    args.colorTable = &data;
  }
  routine(args);
}

// Black goes through the colour path, so an indexed map gets its nearest index to black;
// ClearPixels instead writes zero bytes whatever the format.
void PixelMap::Clear() { FillRect(nullptr, &kBlackColor); }

void PixelMap::ClearPixels() {
  PixelMapLock lock(this);
  if (GetPixels() && GetByteSize() > 0) std::memset(GetPixels(), 0, static_cast<size_t>(GetByteSize()));
}

// Unlock is called whether or not Lock succeeded; the result is only whether the lock could be
// taken.
bool PixelMap::CanLock() {
  const bool locked = Lock();
  Unlock();
  return locked;
}

// ---------------------------------------------------------------------------
// Copies

PixelMap::PixelMap(PixelMap& source, const VRect* part)
    : storageKind_(source.storageKind_),
      pixelFormat_(source.pixelFormat_),
      solid_(source.solid_),
      solidColor_(source.solidColor_),
      solidColorIndex_(source.solidColorIndex_) {
  // The part is clipped to the source bounds (Intersect writes back into area), and an empty
  // result becomes the empty rectangle; the new map starts at the origin.
  VRect area = source.bounds_;
  if (part) area.Intersect(*part, area);
  if (area.IsEmpty()) area = VRect();
  VRect local = area;
  local.MoveToOrigin();
  if (Create(local, source.depth_, source.colorTable_, nullptr, nullptr, source.pixelFormat_, 0)) {
    // The source's attributes are cleared around the copy so the raw pixels come over without key,
    // mask, alpha or level, then restored.
    PixelMapAttributes saved(source.attributes_);
    source.attributes_.Clear();
    source.CopyTo(*this, area, bounds_);
    source.attributes_.Assign(saved);
  }
  attributes_.Assign(source.attributes_);
  // The alpha channel gets its own copy (of the same part) instead of being shared; the reference
  // from new is released once the attributes hold it.
  if (VAlphaChannel* channel = source.attributes_.PeekAlphaChannel()) {
    auto* copy = new VAlphaChannel(*channel, part);
    attributes_.SetAlphaChannel(copy);
    copy->Release();
  }
}

// ---------------------------------------------------------------------------
// Raw rows

int32_t PixelMap::ReadPixels(VFile& file, int32_t width, int32_t height, int32_t rowBytes, int32_t depth,
                             int32_t pixelFormat, bool bottomUp) {
  // The whole read is height times rowBytes bytes and must fit an int32 count for VFile::Read.
  if (width < 1 || height < 1 || rowBytes < 1) return 0;
  const int64_t total = int64_t{height} * rowBytes;
  if (total > 0x7FFFFFFF) return 0;

  // With the same rowBytes, depth and height as the map (width is not compared), the rows are read
  // straight into the pixels, flipped when the file's row order differs, then converted from the
  // file's format into the map's own.
  if (rowBytes == rowBytes_ && depth == depth_ && height == GetHeight()) {
    PixelMapLock lock(this);
    if (!GetPixels()) return 0;
    if (file.Read(GetPixels(), static_cast<int32_t>(total)) != total) return 0;
    if (bottomUp != (dibFlag_ != 0)) FlipVertically();
    ConvertPixelFormat(pixelFormat, kFormatNone);  // into the map's own format
    return static_cast<int32_t>(total);
  }

  // Otherwise the rows are read in bands through a temporary map and copied in with depth
  // conversion; a band that cannot be allocated is halved, and a band of 0 rows fails. Example:
  // height 100 with 100 and 50 failing gives four bands of 25 rows.
  VRect unfilled(0, 0, width, height);
  int32_t remaining = height;
  int32_t band = remaining;
  while (remaining > 0) {
    auto bandMap = std::make_unique<PixelMap>(kStorageMemory);
    bandMap->Create(VRect(0, 0, width, band), depth, colorTable_, nullptr, nullptr, pixelFormat, rowBytes);
    if (!bandMap->GetPixels()) {
      band /= 2;
      if (band == 0) return 0;
      continue;
    }
    const int32_t bytes = band * rowBytes;
    if (file.Read(bandMap->GetPixels(), bytes) != bytes) return 0;
    // The band map may not have taken the requested format; the file bytes are converted into
    // whatever format it has.
    if (bandMap->GetPixelFormat() != pixelFormat) bandMap->ConvertPixelFormat(pixelFormat, bandMap->GetPixelFormat());
    bandMap->SetDibSection(bottomUp);
    VRect target = unfilled;
    // Bottom-up file rows come last row first, so each band fills the lowest unfilled rows;
    // top-down bands fill from the top.
    if (bottomUp) {
      target.top = unfilled.bottom - band;
      unfilled.bottom -= band;
    } else {
      target.bottom = unfilled.top + band;
      unfilled.top += band;
    }
    CopyPicturePixels(*bandMap, *this, nullptr, &target);
    remaining -= band;
    // The last band shrinks to the rows left; the result is the file bytes consumed.
    band = std::min(band, remaining);
  }
  return static_cast<int32_t>(total);
}

// ---------------------------------------------------------------------------
// Single pixels and opacity

bool PixelMap::GetPixel(const VPoint& point, VRGBColor& out) const {
  // No pixel address (as for a point outside the map) gives false.
  const uint8_t* p = GetPixelAddress(point);
  return p && DecodePixel(p, depth_, pixelFormat_, colorTable_, out);
}

bool PixelMap::SetPixel(const VPoint& point, const VRGBColor& color) {
  uint8_t* p = GetPixelAddress(point);
  if (!p) return false;
  // The encoding mirrors DecodePixel: grey stores only the red component, indexed stores the
  // nearest table index, and 15/16-bit words are written in the format's byte order.
  switch (depth_) {
    case 8:
      if (pixelFormat_ == kFormatGrey8) {
        p[0] = color.red;
        return true;
      }
      if (pixelFormat_ == kFormatIndexed8 && colorTable_) {
        const int32_t index = colorTable_->FindNearestIndex(color, true);
        if (index < 0) return false;
        p[0] = static_cast<uint8_t>(index);
        return true;
      }
      return false;
    case 15:
      pixelaccess::StoreWord(p, PackColor555(color), HasLittleEndianWords(pixelFormat_));
      return true;
    case 16:
      pixelaccess::StoreWord(p, PackColor565(color), HasLittleEndianWords(pixelFormat_));
      return true;
    case 24:
      if (pixelFormat_ == kFormatRGB24) {
        p[0] = color.red;
        p[1] = color.green;
        p[2] = color.blue;
        return true;
      }
      if (pixelFormat_ == kFormatBGR24) {
        p[0] = color.blue;
        p[1] = color.green;
        p[2] = color.red;
        return true;
      }
      return false;
    case 32:
      if (!Is32BitFormat(pixelFormat_)) return false;
      pixelaccess::Store32(p, PackColor(color, pixelFormat_));
      return true;
    default:
      return false;
  }
}

// Opacity runs from 0 (transparent) to 63; a point outside the bounds, or a pixel matching the
// key, gives 0.
int32_t PixelMap::GetOpacityAt(int32_t x, int32_t y) const {
  if (!bounds_.ContainsPoint(VPoint(x, y))) return 0;
  const uint32_t flags = attributes_.flags;
  if (flags & (kTransferKeyIndex | kTransferKeyColor)) {
    const uint8_t* p = GetPixelAddress(VPoint(x, y));
    if (p) {
      if ((flags & kTransferKeyIndex) && depth_ == 8 && p[0] == attributes_.keyIndex) return 0;
      if (flags & kTransferKeyColor) {
        VMediaRef<VColorTable> current;
        const VColorTable* table = colorTable_;
        if (!table) {
          current.Reset(GetCurrentColorTable());
          table = current.get();
        }
        VRGBColor pixel;
        VRGBColor key = attributes_.keyColor;
        // At 15 and 16 bits the key is packed and decoded the same way as a pixel, so it loses the
        // same low bits and can compare equal.
        if (depth_ == 15) key = DecodeColor555(PackColor555(key));
        if (depth_ == 16) key = DecodeColor565(PackColor565(key));
        if (DecodePixel(p, depth_, pixelFormat_, table, pixel) && pixel == key) return 0;
      }
    }
  }
  // A level of 0 gives 1, not 0.
  if ((flags & kTransferLevel) && attributes_.level == 0) return 1;
  int32_t value = 63;
  if (VAlphaChannel* channel = attributes_.PeekAlphaChannel(); channel && (flags & kTransferAlpha))
    value = channel->GetValueAt(x, y);
  // The level scales the alpha value: level 32 with value 63 gives 32, with value 20 gives 640 /
  // 63 = 10.
  if (flags & kTransferLevel) value = attributes_.level * value / 63;
  return value;
}

// The key bounds are found by trimming rows and columns that are wholly transparent from each
// edge, then intersected with the alpha channel's content bounds; true when the result differs
// from the map's bounds.
bool PixelMap::FindContentBounds(VRect& out) {
  VRect keyRect = bounds_;
  VRect alphaRect = bounds_;
  const uint32_t flags = attributes_.flags;
  if (flags & (kTransferKeyIndex | kTransferKeyColor)) {
    PixelMapLock lock(this);
    if (lock.IsLocked()) {
      const PixelMapAttributes saved(attributes_);
      // For an 8-bit map keyed by colour, the key is turned into its nearest index while testing,
      // so each pixel is compared by index; the saved attributes are put back afterwards.
      if (depth_ == 8 && (flags & kTransferKeyColor) && !(flags & kTransferKeyIndex) && colorTable_) {
        const int32_t index = colorTable_->FindNearestIndex(attributes_.keyColor, true);
        if (index >= 0) {
          attributes_.flags = (attributes_.flags & ~uint32_t{kTransferKeyColor}) | kTransferKeyIndex;
          attributes_.keyIndex = static_cast<uint8_t>(index);
        }
      }
      auto rowClear = [&](int32_t y) {
        for (int32_t x = keyRect.left; x < keyRect.right; ++x)
          if (!IsTransparentAt(x, y)) return false;
        return true;
      };
      auto columnClear = [&](int32_t x) {
        for (int32_t y = keyRect.top; y < keyRect.bottom; ++y)
          if (!IsTransparentAt(x, y)) return false;
        return true;
      };
      while (keyRect.top < keyRect.bottom && rowClear(keyRect.top)) ++keyRect.top;
      while (keyRect.bottom > keyRect.top && rowClear(keyRect.bottom - 1)) --keyRect.bottom;
      while (keyRect.left < keyRect.right && columnClear(keyRect.left)) ++keyRect.left;
      while (keyRect.right > keyRect.left && columnClear(keyRect.right - 1)) --keyRect.right;
      attributes_.Assign(saved);
    }
  }
  if (flags & kTransferAlpha) {
    if (VAlphaChannel* channel = attributes_.PeekAlphaChannel()) channel->FindContentBounds(alphaRect);
  }
  // When nothing is left (an all-transparent map trims keyRect to zero size), the result is an
  // empty rectangle at the key rectangle's corner.
  if (!keyRect.Intersect(alphaRect, out)) out = VRect(keyRect.left, keyRect.top, keyRect.left, keyRect.top);
  if ((flags & kTransferLevel) && attributes_.level == 0) out = VRect();
  return out != bounds_;
}

// ---------------------------------------------------------------------------
// Layouts

void PixelMap::ConvertPixelFormat(int32_t from, int32_t to, uint8_t* pixels, int32_t rowBytes, int32_t rows,
                                  int32_t depth) {
  // Null pixels mean the map's own buffer, where `to` kFormatNone means the map's format; for
  // other buffers kFormatNone, like equal formats or empty geometry, does nothing.
  std::unique_ptr<PixelMapLock> lock;
  const bool own = pixels == nullptr;
  if (own) {
    lock = std::make_unique<PixelMapLock>(this);
    pixels = GetPixels();
    rowBytes = rowBytes_;
    rows = GetHeight();
    depth = depth_;
    if (to == kFormatNone) to = pixelFormat_;
  }
  if (from == to || to == kFormatNone || !pixels || rowBytes <= 0 || rows <= 0) return;
  bool changed = false;
  switch (depth) {
    case 15:
    case 16: {
      // 15- and 16-bit words only change byte order: nothing is done unless the two formats differ
      // in word endianness.
      if (!IsWordFormat(from) || !IsWordFormat(to)) break;
      if (HasLittleEndianWords(from) != HasLittleEndianWords(to)) {
        for (int32_t y = 0; y < rows; ++y) SwapBytes16(pixels + int64_t{y} * rowBytes, rowBytes / 2);
      }
      changed = true;
      break;
    }
    case 24: {
      if ((from != kFormatRGB24 && from != kFormatBGR24) || (to != kFormatRGB24 && to != kFormatBGR24)) break;
      for (int32_t y = 0; y < rows; ++y) {
        uint8_t* p = pixels + int64_t{y} * rowBytes;
        // Formats are known to differ here, so between RGB and BGR swapping bytes 0 and 2 of every
        // whole pixel in the row (padding included) is the conversion.
        for (int32_t i = 0; i < rowBytes / 3; ++i) std::swap(p[3 * i], p[3 * i + 2]);
      }
      changed = true;
      break;
    }
    case 32: {
      if (!Is32BitFormat(from) || !Is32BitFormat(to)) break;
      const bool reverse = AreReversed32(from, to);
      const PixelShifts32 f = GetPixelShifts32(from);
      const PixelShifts32 t = GetPixelShifts32(to);
      for (int32_t y = 0; y < rows; ++y) {
        uint8_t* p = pixels + int64_t{y} * rowBytes;
        for (int32_t i = 0; i < rowBytes / 4; ++i) {
          // Layouts that are byte reversals of each other are swapped in place; others are
          // repacked through the shifts, which clears bits outside the three channels. Example:
          // shifts red 16, green 8, blue 0 into red 0, green 8, blue 16 turn 0xFF112233 into
          // 0x00332211.
          if (reverse) {
            std::swap(p[4 * i], p[4 * i + 3]);
            std::swap(p[4 * i + 1], p[4 * i + 2]);
          } else {
            const uint32_t v = pixelaccess::Load32(p + 4 * i);
            const uint32_t r = (v >> f.red) & 0xFF, g = (v >> f.green) & 0xFF, b = (v >> f.blue) & 0xFF;
            pixelaccess::Store32(p + 4 * i, (r << t.red) | (g << t.green) | (b << t.blue));
          }
        }
      }
      changed = true;
      break;
    }
    default:
      break;
  }
  // The map's format changes only for its own buffer and only when a case above applied.
  if (own && changed) pixelFormat_ = static_cast<uint16_t>(to);
}

void PixelMap::FlipVertically() {
  PixelMapLock lock(this);
  uint8_t* pixels = GetPixels();
  if (!pixels) return;
  const int32_t height = GetHeight();
  // Rows are swapped in pairs from the outside in; an odd height leaves the middle row in place.
  // The map's row-order flag is left as it is.
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
    std::swap_ranges(pixels + int64_t{top} * rowBytes_, pixels + int64_t{top} * rowBytes_ + rowBytes_,
                     pixels + int64_t{bottom} * rowBytes_);
  }
}

void PixelMap::SetTopBit16(int32_t flag) {
  // Only 15- and 16-bit maps and a flag of exactly 0 or 1 are handled.
  if ((depth_ != 15 && depth_ != 16) || (flag != 0 && flag != 1)) return;
  PixelMapLock lock(this);
  if (!GetPixels()) return;
  const bool little = HasLittleEndianWords(pixelFormat_);
  for (int32_t y = 0; y < GetHeight(); ++y) {
    uint8_t* p = GetPixelAddress(VPoint(0, y));
    // Each row walks the width only, so row padding is untouched; the word is set or cleared in
    // bit 15 in the format's byte order.
    for (int32_t x = 0; x < GetWidth(); ++x, p += 2) {
      const uint16_t w = pixelaccess::LoadWord(p, little);
      pixelaccess::StoreWord(p, flag ? static_cast<uint16_t>(w | 0x8000) : static_cast<uint16_t>(w & 0x7FFF), little);
    }
  }
}

void PixelMap::MoveMarkedIndicesToEnds() {
  if (depth_ != 8 || !colorTable_) return;
  PixelMapLock lock(this);
  if (!GetPixels()) return;
  const int32_t white = colorTable_->GetWhiteSlot();
  const int32_t black = colorTable_->GetBlackSlot();
  for (int32_t y = 0; y < GetHeight(); ++y) {
    uint8_t* p = GetPixelAddress(VPoint(0, y));
    for (int32_t x = 0; x < GetWidth(); ++x) {
      // The white slot's index and 255 trade places, then the black slot's index and 0; the black
      // test sees the value the white swap left, so with white slot 0 and black slot 255 a 0 pixel
      // ends as 0 again. The table itself is not changed.
      if (white >= 0) {
        if (p[x] == white) {
          p[x] = 255;
        } else if (p[x] == 255) {
          p[x] = static_cast<uint8_t>(white);
        }
      }
      if (black >= 0) {
        if (p[x] == black) {
          p[x] = 0;
        } else if (p[x] == 0) {
          p[x] = static_cast<uint8_t>(black);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Colour table and attributes

void PixelMap::SetColorTable(VColorTable* table, bool remap) {
  // A null table means the current one, and a current table that begins with the given one is used
  // in its place.
  if (table && table == colorTable_) return;
  VMediaRef<VColorTable> current(GetCurrentColorTable());
  if (!table) {
    table = current.get();
  } else if (current && current->BeginsWith(*table)) {
    table = current.get();
  }
  if (!table || table == colorTable_ || table->GetColorCount() == 0) return;
  // A DIB with a memory device context keeps its own palette, so the table is not replaced.
  if (storageKind_ == kStorageDib && memoryDC_) return;  // the palette lives in the DIB

  // To remap 8-bit pixels, a copy is made under the old table, the table is switched, and the copy
  // is drawn back so each pixel takes an index in the new table.
  if (depth_ == 8 && remap && HasStorage() && colorTable_) {
    PixelMap copy(*this, nullptr);
    // The new table is referenced before the old one is released.
    table->AddReference();
    colorTable_->Release();
    colorTable_ = table;
    if (copy.GetPixels()) CopyPicturePixels(copy, *this);
    return;
  }
  table->AddReference();
  if (colorTable_) colorTable_->Release();
  colorTable_ = table;
}

void PixelMap::SetAttributes(const PixelMapAttributes& record) {
  attributes_.Assign(record);
  // Above 8 bits there are no indices, so a key index becomes the colour it names in the map's (or
  // the current) table.
  if ((attributes_.flags & kTransferKeyIndex) && depth_ > 8) {
    VMediaRef<VColorTable> current;
    VColorTable* table = colorTable_;
    if (!table) {
      current.Reset(GetCurrentColorTable());
      table = current.get();
    }
    if (table) {
      table->GetColor(attributes_.keyColor, attributes_.keyIndex);
      attributes_.flags = (attributes_.flags & ~uint32_t{kTransferKeyIndex}) | kTransferKeyColor;
    }
  }
  // At 8 bits with a table, a key colour becomes its nearest index, so such maps end up keyed by
  // index.
  if ((attributes_.flags & kTransferKeyColor) && !(attributes_.flags & kTransferKeyIndex) && depth_ == 8 &&
      colorTable_) {
    const int32_t index = colorTable_->FindNearestIndex(attributes_.keyColor, true);
    if (index >= 0) {
      attributes_.keyIndex = static_cast<uint8_t>(index);
      attributes_.flags = (attributes_.flags & ~uint32_t{kTransferKeyColor}) | kTransferKeyIndex;
    }
  }
  // The alpha channel goes through SetAlphaChannel so its size and the map's bounds are made to
  // agree.
  if (VAlphaChannel* channel = attributes_.PeekAlphaChannel()) SetAlphaChannel(channel);
}

void PixelMap::SetAlphaChannel(VAlphaChannel* channel) {
  // Sizes that differ shrink both the map's bounds and the channel to their common top-left part:
  // a 100x80 map with a 90x100 channel gives (0,0,90,80). The pixels are not changed.
  if (channel && (channel->GetWidth() != GetWidth() || channel->GetHeight() != GetHeight())) {
    const VRect common(0, 0, std::min(channel->GetWidth(), GetWidth()), std::min(channel->GetHeight(), GetHeight()));
    bounds_ = common;
    channel->SetBounds(common);
  }
  // The channel is stored only when it differs from the one already held; null removes the current
  // one.
  if (channel != attributes_.PeekAlphaChannel()) attributes_.SetAlphaChannel(channel);
}

// ---- Drawing onto ports -----------------------------------------------------

void PixelMap::DrawToPort(DrawPort* port, const VRect& sourceRect, const VRect& destinationRect) {
  if (port == nullptr) return;
  // A window port without a pixel map gets a solid map as a filled rectangle, clipped against the
  // map's bounds and the device's horizontal and vertical resolution.
  if (solid_ && !port->HasPixelMap() && port->GetWindow() != nullptr) {
    // A solid map has no pixels to put on a window: the part of the window it
    // covers is filled with its colour instead.
    platform::DeviceContext* dc = port->GetDC();
    if (dc == nullptr || sourceRect.IsEmpty() || destinationRect.IsEmpty()) return;
    VRect source = sourceRect, destination = destinationRect;
    const VRect window(0, 0, dc->GetDeviceCaps(platform::DeviceCap::kHorzRes),
                       dc->GetDeviceCaps(platform::DeviceCap::kVertRes));
    ClipTransferRects(source, destination, bounds_, window);
    if (!destination.IsEmpty()) port->FillRect(destination, &solidColor_, nullptr, 1, 0, 0);
    return;
  }
  // Every other case, including solid maps drawn into ports with a pixel map, goes through
  // DrawPixelMapToPort.
  DrawPixelMapToPort(*this, *port, sourceRect, destinationRect);
}
