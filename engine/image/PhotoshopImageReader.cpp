/*
 * Reads Photoshop ("8BPS") files into pixel maps: the merged image, and each layer as a frame of
 * its own. ReadHeader must succeed first; it parses the fixed header and the indexed palette,
 * skips the image resources, records each layer's rectangle, opacity, visibility and channel
 * offsets, and checks that the merged data fit in the file. ReadImage then reads either one layer
 * (ReadLayer) or the merged image (ReadMerged) plus a transparency built from the layers
 * (ReadMergedTransparency). ReadPlane decodes one raw or PackBits channel into 8-bit samples, and
 * StorePlanes writes the planes into the target, turning CMYK into RGB. ZIP-compressed data make
 * the file fail with its own reason.
 */
#include "engine/image/PhotoshopImageReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/ByteFields.h"
#include "engine/image/Codecs.h"
#include "engine/graphics/LookupTables.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VAlphaChannel.h"

namespace {

// Reads a big-endian word; on a short read it answers false and leaves `out` unchanged.
bool Read16(VFile& f, uint16_t& out) {
  uint8_t b[2];
  if (f.Read(b, 2) != 2) return false;
  out = bytefields::LoadBE16(b);
  return true;
}

// Reads a big-endian 32-bit value; on a short read it answers false and leaves `out` unchanged.
bool Read32(VFile& f, uint32_t& out) {
  uint8_t b[4];
  if (f.Read(b, 4) != 4) return false;
  out = bytefields::LoadBE32(b);
  return true;
}

// Compression words of channel data: raw and PackBits are read; ZIP,
// without and with prediction, is not.
bool IsZip(uint16_t compression) { return compression == 2 || compression == 3; }

// The reasons of a file refused for its ZIP-compressed data.
constexpr const char* kZipLayers = "its layers use ZIP compression, which this reader does not read";
constexpr const char* kZipMerged = "its merged image uses ZIP compression, which this reader does not read";

// The header's sides are cut to this value rather than refused, while a layer side over it makes
// the layer records damaged.
constexpr int32_t kMaxSide = 30000;
// The image and every layer must hold at most this many pixels (width x height, computed in 64
// bits).
constexpr int64_t kMaxPixels = kMaxImagePixels;

// The header's colour mode words that are read; any other mode makes the header bad.
enum ColorMode : int32_t { kGrey = 1, kIndexed = 2, kRGB = 3, kCMYK = 4, kDuotone = 8 };

// CMYK as the file stores it (0 = full ink) to one RGB component: the ink
// and black values give ink x black / 255, through the shared clip table.
uint8_t CMYKComponent(const int32_t* clip, uint8_t stored, uint8_t black) {
  const int32_t ink = 255 - stored;
  const int32_t k = 255 - black;
  // The index is black - round(black x ink / 255), which is about stored x black / 255. Stored 128
  // with black 128 gives ink 127 and k 127, so the index is 255 - 64 - 127 = 64. Stored 255 (no
  // ink) gives the black value itself.
  const int32_t index = 255 - ((255 - k) * ink + 127) / 255 - k;
  // Without a clip table the index is clamped directly to 0..255.
  return static_cast<uint8_t>(clip ? clip[index] : std::clamp(index, 0, 255));
}

}  // namespace

// All reads go through bigFile_, a file view on the same file object limited to that file's start
// and length and set to its beginning, so every seek in the reader is relative to the Photoshop
// data.
VPhotoshopImageReader::VPhotoshopImageReader(VFile* file) : VImageReader(file), bigFile_(file ? file->GetFileObject() : nullptr) {
  if (file) {
    bigFile_.SetStart(file->GetStart());
    bigFile_.SetLength(file->GetLength());
    bigFile_.Seek(0, true);
  }
}

int32_t VPhotoshopImageReader::ReadHeader() {
  // A header already read is not parsed again. A failed parse leaves headerRead_ false, so the
  // next call starts over from offset 0.
  if (headerRead_) return 0;
  if (!file_ || !bigFile_.GetFileObject()) return kBadHeader;
  VFile& f = bigFile_;
  f.Seek(0, true);
  if (f.Read(header_, 26) != 26) return kBadHeader;
  // The first 26 bytes are the signature, the version (which must be 1), the channel count at 12,
  // the height at 14, the width at 18, the bits per channel at 22 and the mode at 24.
  if (std::memcmp(header_, "8BPS", 4) != 0 || bytefields::LoadBE16(header_ + 4) != 1) return kBadHeader;
  // A count of 0 reads as 1 and 30 reads as 24.
  channels_ = std::clamp<int32_t>(bytefields::LoadBE16(header_ + 12), 1, 24);
  height_ = static_cast<int32_t>(std::min<uint32_t>(bytefields::LoadBE32(header_ + 14), kMaxSide));
  width_ = static_cast<int32_t>(std::min<uint32_t>(bytefields::LoadBE32(header_ + 18), kMaxSide));
  bitsPerChannel_ = bytefields::LoadBE16(header_ + 22);
  mode_ = bytefields::LoadBE16(header_ + 24);
  if (bitsPerChannel_ != 8 && bitsPerChannel_ != 16) return kBadHeader;
  if (mode_ != kGrey && mode_ != kIndexed && mode_ != kRGB && mode_ != kCMYK && mode_ != kDuotone) return kBadHeader;
  if ((mode_ == kRGB && channels_ < 3) || (mode_ == kCMYK && channels_ < 4)) return kBadHeader;
  // Because each side is cut to 30000 first, the product fits in 64 bits before it is compared
  // with kMaxPixels.
  if (width_ < 1 || height_ < 1 || int64_t{width_} * height_ > kMaxPixels) return kBadHeader;
  // RGB and CMYK become 24-bit BGR maps; grey, duotone and indexed images become 8-bit indexed
  // maps.
  depth_ = (mode_ == kRGB || mode_ == kCMYK) ? 24 : 8;
  pixelFormat_ = depth_ == 24 ? kFormatBGR24 : kFormatIndexed8;

  // Colour mode data: the palette of indexed images (all reds, greens, blues).
  uint32_t length = 0;
  if (!Read32(f, length)) return kBadColorModeData;
  const int64_t modeDataEnd = f.GetPosition() + length;
  // Each section's length is checked against the file's length before the reader seeks past it, so
  // a length that runs past the end fails here and not on a later read.
  if (modeDataEnd > f.GetLength()) return kBadColorModeData;
  colorCount_ = 0;
  if (mode_ == kIndexed) {
    // The palette is stored as all reds, then all greens, then all blues. A length of 30 gives 10
    // colours, with red i at table[i], green at table[10 + i] and blue at table[20 + i]. At most
    // 768 bytes are read, and the seek to modeDataEnd skips the rest.
    const int32_t count = static_cast<int32_t>(std::min<uint32_t>(length / 3, 256));
    uint8_t table[768];
    if (f.Read(table, count * 3) != count * 3) return kBadColorModeData;
    for (int32_t i = 0; i < count; ++i) palette_[i] = VRGBColor(table[i], table[count + i], table[2 * count + i]);
    colorCount_ = count;
  } else if (mode_ == kGrey || mode_ == kDuotone) {
    // Grey and duotone images get a grey ramp, so each 8-bit sample is its own grey level.
    for (int32_t i = 0; i < 256; ++i) palette_[i] = VRGBColor(i, i, i);
    colorCount_ = 256;
  }
  f.Seek(modeDataEnd, true);

  // Image resources: skipped.
  if (!Read32(f, length)) return kBadResources;
  const int64_t resourcesEnd = f.GetPosition() + length;
  if (resourcesEnd > f.GetLength()) return kBadResources;
  f.Seek(resourcesEnd, true);

  // Layer and mask information: the layer records, then whatever follows
  // them (padding, the global layer mask information, further blocks) is
  // passed over with the section. Damaged layer records fail the file.
  if (!Read32(f, length)) return kBadLayerSection;
  const int64_t sectionEnd = f.GetPosition() + length;
  if (sectionEnd > f.GetLength()) return kBadLayerSection;
  if (length > 0) {
    // The layer records are parsed only when the section is not empty. A failure clears any layers
    // pushed so far, so no half-read layer list survives.
    const int32_t layerResult = ReadLayerInfo(sectionEnd);
    if (layerResult != 0) {
      layers_.clear();
      SetFailureReason(layerResult == kZipCompression ? kZipLayers : "damaged layers");
      return layerResult;
    }
  }
  f.Seek(sectionEnd, true);
  // The merged image begins here with its compression word; CheckMergedData and ReadMerged both
  // seek back to this position.
  mergedPosition_ = f.GetPosition();
  const int32_t merged = CheckMergedData();
  if (merged != 0) {
    layers_.clear();
    SetFailureReason(merged == kZipCompression ? kZipMerged : "damaged data");
    return merged;
  }
  // There is one frame per layer, or a single frame for the merged image when there are no layers.
  frameCount_ = layers_.empty() ? 1 : static_cast<int32_t>(layers_.size());
  headerRead_ = true;
  return 0;
}

int32_t VPhotoshopImageReader::CheckMergedData() {
  VFile& f = bigFile_;
  f.Seek(mergedPosition_, true);
  uint16_t compression = 0;
  if (!Read16(f, compression)) return kBadChannelData;
  if (IsZip(compression)) return kZipCompression;
  if (compression != 0 && compression != 1) return kBadCompression;
  const int64_t planes = PlaneCount();
  const int64_t rowBytes = int64_t{width_} * (bitsPerChannel_ / 8);
  const int64_t available = f.GetLength() - f.GetPosition();
  // Raw data must hold every plane read: for example, an RGB image 100 wide and 50 high needs 3 x
  // 100 x 50 = 15000 bytes after the compression word.
  if (compression == 0) return planes * rowBytes * height_ > available ? kBadChannelData : 0;
  // PackBits: the row byte counts of every channel, then the rows of the
  // planes read, each at least the two bytes per 128 that PackBits needs.
  const int64_t tableBytes = int64_t{channels_} * height_ * 2;
  if (tableBytes > available) return kBadChannelData;
  // PackBits needs 2 bytes per run of up to 128 bytes, so a 100-byte row needs at least 2 bytes
  // and a 300-byte row at least 6.
  const int64_t leastRow = 2 * ((rowBytes + 127) / 128);
  std::vector<uint8_t> table(static_cast<size_t>(planes * height_ * 2));
  if (f.Read(table.data(), static_cast<int32_t>(table.size())) != static_cast<int32_t>(table.size()))
    return kBadChannelData;
  int64_t total = 0;
  for (size_t i = 0; i < table.size(); i += 2) {
    const int64_t count = bytefields::LoadBE16(table.data() + i);
    if (count < leastRow) return kBadChannelData;
    total += count;
  }
  // The data of the planes read must fit in what follows the whole table.
  return total > available - tableBytes ? kBadChannelData : 0;
}

// Grey, indexed and duotone images use only their first channel.
int32_t VPhotoshopImageReader::PlaneCount() const { return mode_ == kCMYK ? 4 : mode_ == kRGB ? 3 : 1; }

int32_t VPhotoshopImageReader::ReadLayerInfo(int64_t sectionEnd) {
  VFile& f = bigFile_;
  uint32_t length = 0;
  if (!Read32(f, length)) return kBadLayerRecords;
  const int64_t infoEnd = f.GetPosition() + length;
  if (infoEnd > sectionEnd) return kBadLayerRecords;
  if (length > 0) {
    uint16_t rawCount = 0;
    if (!Read16(f, rawCount)) return kBadLayerRecords;
    // The count is signed: a negative count (0xFFFD reads as -3) marks that the merged image has a
    // transparency, and its magnitude is the number of layers.
    int32_t count = static_cast<int16_t>(rawCount);
    if (count < 0) {
      mergedTransparency_ = true;
      count = -count;
    }
    for (int32_t i = 0; i < count; ++i) {
      uint8_t r[18];
      // A layer record begins with top, left, bottom and right as signed 32-bit values, followed
      // by its channel count.
      if (f.Read(r, 18) != 18) return kBadLayerRecords;
      Layer layer;
      layer.rect.top = static_cast<int32_t>(bytefields::LoadBE32(r));
      layer.rect.left = static_cast<int32_t>(bytefields::LoadBE32(r + 4));
      layer.rect.bottom = static_cast<int32_t>(bytefields::LoadBE32(r + 8));
      layer.rect.right = static_cast<int32_t>(bytefields::LoadBE32(r + 12));
      const int32_t channels = bytefields::LoadBE16(r + 16);
      // At most 56 channels per layer are accepted, which bounds what one damaged record can push.
      if (channels > 56) return kBadLayerRecords;
      for (int32_t c = 0; c < channels; ++c) {
        uint8_t e[6];
        if (f.Read(e, 6) != 6) return kBadLayerRecords;
        Channel channel;
        channel.id = static_cast<int16_t>(bytefields::LoadBE16(e));
        channel.length = bytefields::LoadBE32(e + 2);
        layer.channels.push_back(channel);
      }
      uint8_t blend[12];
      if (f.Read(blend, 12) != 12) return kBadLayerRecords;
      // In the 12-byte blend block, byte 8 is the opacity and byte 10 holds the flags; flag value
      // 2 marks the layer hidden.
      layer.opacity = blend[8];
      layer.visible = (blend[10] & 2) ? 0 : 1;
      uint32_t extra = 0;
      if (!Read32(f, extra)) return kBadLayerRecords;
      // The extra data (mask, ranges, name) are skipped by a relative seek, after a check that
      // they stay within the layer information.
      if (f.GetPosition() + extra > infoEnd) return kBadLayerRecords;
      f.Seek(extra, false);
      // A rectangle the engine cannot hold makes the records damaged.
      const int64_t w = int64_t{layer.rect.right} - layer.rect.left;
      const int64_t h = int64_t{layer.rect.bottom} - layer.rect.top;
      if (w < 0 || h < 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) return kBadLayerRecords;
      layers_.push_back(std::move(layer));
    }
    // Channel data follows in layer and channel order.
    int64_t position = f.GetPosition();
    for (Layer& layer : layers_) {
      for (Channel& channel : layer.channels) {
        channel.offset = position;
        position += channel.length;
        if (position > infoEnd) return kBadLayerRecords;
      }
    }
    // A channel that is read and ZIP-compressed makes the file one this
    // reader does not read (its few bytes would otherwise not back the
    // layer's rectangle, as if the records were damaged).
    for (const Layer& layer : layers_) {
      for (const Channel& channel : layer.channels) {
        // Only channels that ReadLayer would read are examined: transparency (-1) and the colour
        // planes. Mask channels, extra channels and channels too short to hold a compression word
        // are passed over.
        if (channel.id < -1 || channel.id >= PlaneCount() || channel.length < 2) continue;
        uint16_t compression = 0;
        f.Seek(channel.offset, true);
        if (Read16(f, compression) && IsZip(compression)) return kZipCompression;
      }
      // The ZIP check comes before the size check, so a ZIP layer reports ZIP compression and not
      // damage.
      if (!LayerIsBacked(layer)) return kBadLayerRecords;
    }
  }
  // What follows (padding, the global layer mask information, further
  // blocks) is passed over with the section.
  return 0;
}

// Every channel that is read for the layer (its colour planes and its
// transparency) must hold the layer's rectangle: raw samples, or PackBits
// rows, which take at least 2 bytes per 128 samples. So the pixels of all
// layers together stay within 64 times the bytes of their channel data.
bool VPhotoshopImageReader::LayerIsBacked(const Layer& layer) const {
  // Layers with an empty rectangle are accepted whatever their channels hold.
  const int64_t width = layer.rect.GetWidth();
  const int64_t rows = layer.rect.GetHeight();
  if (width == 0 || rows == 0) return true;
  const int64_t rowBytes = width * (bitsPerChannel_ / 8);
  // The 2 covers the compression word. The minimum is whichever is smaller, raw samples or
  // PackBits (2 count bytes plus the least packed bytes per row). For a 200 x 10 8-bit layer that
  // is min(2000, 10 x (2 + 4)) = 60, so each channel read needs 62 bytes.
  const int64_t least = 2 + std::min(rowBytes * rows, rows * (2 + 2 * ((rowBytes + 127) / 128)));
  bool colour = false;
  for (const Channel& channel : layer.channels) {
    if (channel.id < -1 || channel.id >= PlaneCount()) continue;
    if (channel.length < least) return false;
    if (channel.id >= 0) colour = true;
  }
  // A layer whose channels read include no colour plane is unbacked, even when its transparency
  // is.
  return colour;
}

int32_t VPhotoshopImageReader::SelectFrames(int32_t frameSelection) {
  // Any selection of 0 or below is accepted. Without layers, only selections up to 0 pass.
  if (frameSelection > 0 && frameSelection >= static_cast<int32_t>(layers_.size())) {
    SetFailureReason("no such frame");
    return -1;
  }
  return 0;
}

void VPhotoshopImageReader::GetFrameBounds(VRect& out, int32_t frame) {
  // Frame -1 is the whole image, and so is frame 0 when the file has no layers. A layer frame gets
  // its rectangle in image coordinates, and any other frame gets an empty rectangle.
  if (frame == -1 || (frame == 0 && layers_.empty())) {
    out = VRect(0, 0, width_, height_);
  } else if (frame >= 0 && frame < static_cast<int32_t>(layers_.size())) {
    out = layers_[static_cast<size_t>(frame)].rect;
  } else {
    out = VRect();
  }
}

int32_t VPhotoshopImageReader::GetWidth(int32_t frame) {
  VRect r;
  GetFrameBounds(r, frame);
  return r.GetWidth();
}

int32_t VPhotoshopImageReader::GetHeight(int32_t frame) {
  VRect r;
  GetFrameBounds(r, frame);
  return r.GetHeight();
}

int32_t VPhotoshopImageReader::ReadPlane(uint8_t* plane, int32_t width, int32_t rows, int32_t compression,
                                         const uint16_t* rowCounts) {
  VFile& f = bigFile_;
  const int32_t bytesPerSample = bitsPerChannel_ / 8;
  const int64_t rowBytes = int64_t{width} * bytesPerSample;
  // The buffer has at least one byte, so a zero-width plane still gets a valid buffer.
  std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[static_cast<size_t>(rowBytes > 0 ? rowBytes : 1)]);
  if (!row) return kNoMemory;
  if (compression == 0) {
    for (int32_t y = 0; y < rows; ++y) {
      if (f.Read(row.get(), static_cast<int32_t>(rowBytes)) != rowBytes) return kBadChannelData;
      uint8_t* out = plane + int64_t{y} * width;
      // Each sample keeps its first byte; with 16-bit samples stored big-endian, that is the high
      // byte.
      for (int32_t x = 0; x < width; ++x) out[x] = row[static_cast<size_t>(x * bytesPerSample)];
    }
    return 0;
  }
  // PackBits needs the row byte counts of this plane; any other compression word is damage.
  if (compression != 1 || !rowCounts) return kBadChannelData;
  std::vector<uint8_t> packed;
  for (int32_t y = 0; y < rows; ++y) {
    const int32_t count = rowCounts[y];
    // The extra byte keeps the buffer non-empty when a row's count is 0.
    packed.resize(static_cast<size_t>(count) + 1);
    if (f.Read(packed.data(), count) != count) return kBadChannelData;
    const uint8_t* source = packed.data();
    uint8_t* destination = row.get();
    // Decoding is bounded by both the packed row's end and the row buffer's end, so neither a
    // short nor an overlong row runs past them.
    VPackBitsCodec codec(&source, packed.data() + count, &destination, row.get() + rowBytes, 1);
    // A packed row that yields fewer bytes than a full row fails the plane.
    if (rowBytes > 0 && codec.Decode(static_cast<int32_t>(rowBytes)) != rowBytes) return kBadChannelData;
    uint8_t* out = plane + int64_t{y} * width;
    for (int32_t x = 0; x < width; ++x) out[x] = row[static_cast<size_t>(x * bytesPerSample)];
  }
  return 0;
}

void VPhotoshopImageReader::StorePlanes(PixelMap& target, const std::vector<std::vector<uint8_t>>& planes,
                                        int32_t width, int32_t rows) {
  // The lock holds the pixel memory for the writes; when there are no pixels, nothing is written.
  PixelMapLock lock(&target);
  if (!target.GetPixels()) return;
  // Components are clamped to 0..255 over indexes -256..511.
  LookupTableRef<VClipTable> clipTable(mode_ == kCMYK ? GetClipTable(0, 0, 256, -256, 512) : nullptr);
  const int32_t* clip = clipTable.Entries();
  // Only an RGB24 target gets red first; every other 24-bit format gets blue first (BGR).
  const bool redFirst = target.GetPixelFormat() == kFormatRGB24;
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* out = target.GetPixelAddress(VPoint(0, y));
    if (!out) break;
    const size_t base = static_cast<size_t>(y) * static_cast<size_t>(width);
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = base + static_cast<size_t>(x);
      // 8-bit targets take plane 0 directly, as a palette index or grey level.
      if (target.GetDepth() == 8) {
        out[x] = planes[0][i];
        continue;
      }
      uint8_t r = planes[0][i];
      uint8_t g = planes[1][i];
      uint8_t b = planes[2][i];
      // CMYK planes 0 to 2 hold cyan, magenta and yellow, and plane 3 holds black.
      if (mode_ == kCMYK) {
        const uint8_t k = planes[3][i];
        r = CMYKComponent(clip, r, k);
        g = CMYKComponent(clip, g, k);
        b = CMYKComponent(clip, b, k);
      }
      uint8_t* p = out + x * 3;
      p[0] = redFirst ? r : b;
      p[1] = g;
      p[2] = redFirst ? b : r;
    }
  }
}

int32_t VPhotoshopImageReader::ReadMerged(PixelMap& target) {
  // The target must be at least the image's size, since rows are written from its top-left corner.
  if (target.GetWidth() < width_ || target.GetHeight() < height_) return kTargetTooSmall;
  VFile& f = bigFile_;
  f.Seek(mergedPosition_, true);
  uint16_t compression = 0;
  if (!Read16(f, compression)) return kBadChannelData;
  if (IsZip(compression)) return kZipCompression;
  if (compression != 0 && compression != 1) return kBadCompression;
  std::vector<uint16_t> counts;
  if (compression == 1) {
    // One count exists per file channel per row, so plane c's counts start at c x height: with a
    // height of 100, the second plane's counts start at entry 100.
    const size_t total = static_cast<size_t>(channels_) * static_cast<size_t>(height_);
    counts.resize(total);
    std::vector<uint8_t> raw(total * 2);
    if (f.Read(raw.data(), static_cast<int32_t>(raw.size())) != static_cast<int32_t>(raw.size())) return -1;
    for (size_t i = 0; i < total; ++i) counts[i] = bytefields::LoadBE16(raw.data() + i * 2);
  }
  const int32_t planeCount = PlaneCount();
  std::vector<std::vector<uint8_t>> planes(static_cast<size_t>(planeCount));
  // The planes are read back to back with no seek, since each plane's data follow the previous
  // one's in the file.
  for (int32_t c = 0; c < planeCount; ++c) {
    planes[static_cast<size_t>(c)].resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    const int32_t result = ReadPlane(planes[static_cast<size_t>(c)].data(), width_, height_, compression,
                                     compression == 1 ? counts.data() + static_cast<size_t>(c) * height_ : nullptr);
    if (result != 0) return result;
  }
  StorePlanes(target, planes, width_, height_);
  return 0;
}

int32_t VPhotoshopImageReader::ReadLayer(PixelMap& target, int32_t index, bool transparency, bool colour) {
  const Layer& layer = layers_[static_cast<size_t>(index)];
  const int32_t width = layer.rect.GetWidth();
  const int32_t rows = layer.rect.GetHeight();
  if (target.GetWidth() < width || target.GetHeight() < rows) return kTargetTooSmall;
  // Opacity 0..255 becomes a level of 0..63 (128 gives 32). Full opacity (255 gives 63) leaves the
  // target's level as it is.
  const int32_t level = layer.opacity >> 2;
  if (level != 63) target.SetLevel(level);
  // An empty layer still gets its level and then succeeds without reading anything.
  if (width < 1 || rows < 1) return 0;

  const int32_t planeCount = PlaneCount();
  std::vector<std::vector<uint8_t>> planes(static_cast<size_t>(planeCount));
  const size_t planeSize = static_cast<size_t>(width) * static_cast<size_t>(rows);
  // Colour planes start at zero, so a colour channel the layer lacks reads as 0.
  for (auto& plane : planes) plane.assign(planeSize, 0);
  std::vector<uint8_t> alpha;
  VFile& f = bigFile_;
  for (const Channel& channel : layer.channels) {
    const bool isAlpha = channel.id == -1;
    // Transparency is read only when it is asked for, and colour planes only when colour is asked
    // for. Other negative ids (masks) and ids past the mode's planes are skipped.
    if ((isAlpha && !transparency) || (!isAlpha && !colour) || (channel.id < 0 && !isAlpha) ||
        channel.id >= planeCount)
      continue;
    // Each channel is read from its own offset recorded by ReadLayerInfo, so their order in the
    // record does not matter.
    f.Seek(channel.offset, true);
    uint16_t compression = 0;
    if (!Read16(f, compression)) return kBadChannelData;
    if (IsZip(compression)) return kZipCompression;
    if (compression != 0 && compression != 1) return kBadCompression;
    std::vector<uint16_t> counts;
    if (compression == 1) {
      std::vector<uint8_t> raw(static_cast<size_t>(rows) * 2);
      if (f.Read(raw.data(), static_cast<int32_t>(raw.size())) != static_cast<int32_t>(raw.size()))
        return kBadChannelData;
      counts.resize(static_cast<size_t>(rows));
      for (int32_t y = 0; y < rows; ++y) counts[static_cast<size_t>(y)] = bytefields::LoadBE16(raw.data() + y * 2);
    }
    // The transparency channel goes to its own buffer, and each colour channel to the plane its id
    // names.
    std::vector<uint8_t>& plane = isAlpha ? alpha : planes[static_cast<size_t>(channel.id)];
    plane.assign(planeSize, 0);
    // A channel that does not decode fails the layer: damaged data is not
    // passed off as a picture.
    const int32_t result = ReadPlane(plane.data(), width, rows, compression, counts.data());
    if (result != 0) return result;
  }
  if (colour) StorePlanes(target, planes, width, rows);
  if (!alpha.empty()) {
    VAlphaChannel* channel = target.GetAlphaChannel();
    if (!channel) {
      // A new alpha channel covers the layer's own size, not the image's.
      channel = new VAlphaChannel(VRect(0, 0, width, rows));
      target.SetAlphaChannel(channel);
    }
    PixelMap* levels = channel->GetPixelMap();
    PixelMapLock lock(levels);
    if (levels && levels->GetPixels()) {
      for (int32_t y = 0; y < rows && y < levels->GetHeight(); ++y) {
        uint8_t* out = levels->GetPixelAddress(VPoint(0, y));
        const uint8_t* in = alpha.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        // Transparency samples 0..255 become levels 0..63 (255 gives 63), clipped to the level
        // map's size.
        for (int32_t x = 0; x < width && x < levels->GetWidth(); ++x) out[x] = in[x] >> 2;
      }
    }
    channel->Release();
  }
  return 0;
}

int32_t VPhotoshopImageReader::ReadMergedTransparency(PixelMap& target) {
  VAlphaChannel* channel = target.GetAlphaChannel();
  if (!channel) {
    channel = new VAlphaChannel(VRect(0, 0, target.GetWidth(), target.GetHeight()));
    target.SetAlphaChannel(channel);
  }
  if (PixelMap* levels = channel->GetPixelMap()) {
    PixelMapLock lock(levels);
    // The target's levels start clear, so areas no layer covers stay clear.
    levels->ClearPixels();
  }
  // The visible layers' transparency, combined at their opacities in layer
  // order: the first such layer covers its rectangle (by its own channel, or
  // wholly without one), each later one adds its own channel. Without such
  // a layer the channel stays clear.
  int32_t result = 0;
  bool first = true;
  for (int32_t i = 0; i < static_cast<int32_t>(layers_.size()) && result == 0; ++i) {
    const Layer& layer = layers_[static_cast<size_t>(i)];
    // Hidden layers, fully transparent layers and empty layers add nothing.
    if (!layer.visible || layer.opacity == 0 || layer.rect.IsEmpty()) continue;
    const VRect size(0, 0, layer.rect.GetWidth(), layer.rect.GetHeight());
    const VRect destination(layer.rect.left, layer.rect.top, layer.rect.right, layer.rect.bottom);
    // The scratch map is the layer's size, in the target's depth, colour table and format.
    PixelMap scratch(size, target.GetDepth(), target.PeekColorTable(), nullptr, nullptr, PixelMap::kStorageMemory,
                     target.GetPixelFormat());
    // Only the layer's transparency is read, and ReadLayer sets the scratch map's level from the
    // layer's opacity.
    result = scratch.HasStorage() ? ReadLayer(scratch, i, true, false) : kNoMemory;
    if (result != 0) break;
    PixelMapAttributes record;
    scratch.GetAttributes(record);
    if (VAlphaChannel* layerAlpha = record.PeekAlphaChannel()) {
      // The layer's levels are combined into the target's channel at the layer's place in the
      // image, at its opacity level.
      layerAlpha->Combine(*channel, size, destination, record.GetLevel());
    } else if (first) {
      // Only the first qualifying layer without a transparency channel counts as opaque (level 63)
      // over its whole rectangle.
      VAlphaChannel opaque(size);
      if (PixelMap* levels = opaque.GetPixelMap()) {
        PixelMapLock lock(levels);
        if (levels->GetPixels()) std::memset(levels->GetPixels(), 63, static_cast<size_t>(levels->GetByteSize()));
      }
      opaque.Combine(*channel, size, destination, record.GetLevel());
    }
    // `first` is cleared after any qualifying layer, including one with its own transparency, so a
    // later layer without one adds nothing.
    first = false;
  }
  channel->Release();
  return result;
}

int32_t VPhotoshopImageReader::ReadImage(PixelMap& target, int32_t flags, int32_t frame, int32_t) {
  if (!(flags & kReadPixels)) return 0;
  if (!headerRead_) return kBadHeader;
  // The target's depth must be the one ReadHeader chose: 24 for RGB and CMYK, 8 otherwise.
  if (target.GetDepth() != depth_) return -1;
  const int32_t layerCount = static_cast<int32_t>(layers_.size());
  // Valid frames are -1 up to the last layer. With no layers, frame 0 is taken as -1, the merged
  // image.
  if (frame < -1 || frame >= (layerCount > 0 ? layerCount : 0)) {
    if (!(frame == 0 && layerCount == 0)) return -1;
    frame = -1;
  }
  // Transparency is never kept for 8-bit images or for files without layers.
  if (depth_ == 8 || layerCount == 0) flags &= ~kReadAlpha;
  int32_t result = 0;
  const char* zipReason = kZipLayers;
  if (frame >= 0) {
    const Layer& layer = layers_[static_cast<size_t>(frame)];
    // A layer frame is placed at its rectangle's top-left in the image and keeps the layer's
    // visibility.
    target.SetOrigin(VPoint(layer.rect.left, layer.rect.top));
    target.SetVisible(layer.visible != 0);
    result = ReadLayer(target, frame, (flags & kReadAlpha) != 0);
  } else {
    // The whole image is always the merged picture with the layers'
    // transparency, read (and its damage found) alike whether or not the
    // transparency is asked for; kept only when it is.
    target.ClearAttributes();
    result = ReadMerged(target);
    if (result == kZipCompression) zipReason = kZipMerged;
    // A transparency is built only for 24-bit images with layers.
    if (result == 0 && layerCount > 0 && depth_ == 24) result = ReadMergedTransparency(target);
    if (!(flags & kReadAlpha)) target.ClearAttributes();
  }
  // Damage and ZIP compression are given reasons here; other failures keep whatever reason an
  // earlier step set.
  if (result == kBadChannelData || result == kBadCompression) SetFailureReason("damaged data");
  if (result == kZipCompression) SetFailureReason(zipReason);
  if (result == 0 && depth_ == 8 && (flags & kReadColorTable)) RemapArrangedIndices(target);
  return result;
}
