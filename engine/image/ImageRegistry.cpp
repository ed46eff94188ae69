/*
 * Picks an image reader or writer by four-character type code and turns a reader's output into
 * pixel maps. ReadPictureFileWithReaders, installed by InstallImageReaders, creates a reader with
 * CreateImageReaderForFile and hands it to ReadImageWithReader. That function sizes the first map
 * and calls ReadIntoPixelMap, which for selection -2 adds one map per further frame, chained
 * through the maps' next links. DeleteChain frees such chains on failure and after WriteImage
 * converts a chain to another depth. The JPEG factory is one program-wide setting that every
 * reader creation uses.
 */
#include "engine/image/ImageRegistry.h"

#include <memory>

#include "engine/core/MediaTypes.h"
#include "engine/image/BMPImageReader.h"
#include "engine/graphics/GraphicsServices.h"
#include "engine/graphics/CopyPicturePixels.h"
#include "engine/image/GIFImageReader.h"
#include "engine/image/PhotoshopImageReader.h"
#include "engine/graphics/PixelMap.h"
#include "engine/image/RawImageFile.h"
#include "engine/image/TargaImageReader.h"
#include "engine/image/VJPEGImageReader.h"
#include "engine/graphics/VColorTable.h"

namespace {

// "JPEG" media go to the engine's own baseline decoder unless a program installs another.
ImageReaderFactory gJPEGFactory = &CreateJPEGImageReader;

// Deletes a chain of maps linked by their next links.
void DeleteChain(PixelMap* first) {
  // The next link is read and cleared before the delete, so the deleted map holds no pointer into
  // the rest of the chain.
  while (first) {
    auto* next = static_cast<PixelMap*>(first->GetNext());
    first->SetNext(nullptr);
    delete first;
    first = next;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// VImageReader

VImageReader::VImageReader(VFile* file) : file_(file) {}

VImageReader::~VImageReader() {
  // Releases the reference held by the cached table; callers of GetColorTable release their own.
  if (colorTable_) colorTable_->Release();
}

// Readers with one frame accept any selection.
int32_t VImageReader::SelectFrames(int32_t) { return 0; }

// The frame index is ignored: every frame is the whole picture at 0,0.
void VImageReader::GetFrameBounds(VRect& out, int32_t) { out = VRect(0, 0, width_, height_); }

int32_t VImageReader::GetWidth(int32_t) { return width_; }

int32_t VImageReader::GetHeight(int32_t) { return height_; }

// The cached table is rebuilt when asked or when colorCount_ changed since it was built; for
// example, a header re-read that raises 16 colours to 256 gives a new table.
VColorTable* VImageReader::GetColorTable(bool rebuild) {
  // Realize fills a table to 256 entries, so the count it was made from is kept.
  if (colorTable_ && (rebuild || colorTableSourceCount_ != colorCount_)) {
    colorTable_->Release();
    colorTable_ = nullptr;
  }
  // With no palette colours (colorCount_ 0) nothing is built and null is returned.
  if (!colorTable_ && colorCount_ >= 1) {
    const int32_t count = colorCount_ < 256 ? colorCount_ : 256;
    uint8_t rgb[256 * 3];
    for (int32_t i = 0; i < count; ++i) {
      rgb[i * 3] = palette_[i].red;
      rgb[i * 3 + 1] = palette_[i].green;
      rgb[i * 3 + 2] = palette_[i].blue;
    }
    colorTable_ = new VColorTable(rgb, count, 0);
    colorTableSourceCount_ = colorCount_;
  }
  // Each call adds a reference for the caller, who must release it, as ReadImageWithReader does.
  if (colorTable_) colorTable_->AddReference();
  return colorTable_;
}

// Swaps the table's white slot with index 255 and its black slot with index 0; with white at 7,
// index 7 becomes 255 and 255 becomes 7.
int32_t VImageReader::ArrangedIndex(int32_t index) const {
  if (!colorTable_ || !colorTable_->IsArranged()) return index;
  const int32_t white = colorTable_->GetWhiteSlot();
  const int32_t black = colorTable_->GetBlackSlot();
  if (white >= 0) {
    if (index == white) {
      index = 255;
    } else if (index == 255) {
      index = white;
    }
  }
  if (black >= 0) {
    if (index == black) {
      index = 0;
    } else if (index == 0) {
      index = black;
    }
  }
  return index;
}

// Uses the cached table, so it changes nothing before GetColorTable has built an arranged one.
void VImageReader::RemapArrangedIndices(PixelMap& target) const {
  if (target.GetDepth() != 8 || !colorTable_ || !colorTable_->IsArranged()) return;
  uint8_t map[256];
  // The swap is computed once per index into a lookup, then applied to every pixel.
  for (int32_t i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(ArrangedIndex(i));
  PixelMapLock lock(&target);
  if (!target.GetPixels()) return;
  for (int32_t y = 0; y < target.GetHeight(); ++y) {
    uint8_t* p = target.GetPixelAddress(VPoint(0, y));
    if (!p) return;
    for (int32_t x = 0; x < target.GetWidth(); ++x) p[x] = map[p[x]];
  }
}

// ---------------------------------------------------------------------------
// VImageWriter

int32_t VImageWriter::WriteImage(int32_t depth, PixelMap& map, int32_t flags, int32_t frameSelection,
                                 int32_t argument, int32_t stackedFrameCount) {
  // WriteImageData runs only after WriteImagePrepared returned 0.
  if (depth < 1 || depth == map.GetDepth()) {
    int32_t result = WriteImagePrepared(map, flags, frameSelection, argument, stackedFrameCount);
    if (result == 0) result = WriteImageData(map, flags, frameSelection, argument, stackedFrameCount);
    return result;
  }
  // Every map of the chain is converted, so no frame is lost.
  const int32_t wanted = depth < 8 ? 8 : depth;
  PixelMap* first = nullptr;
  PixelMap* last = nullptr;
  bool ok = true;
  for (PixelMap* source = &map; source && ok; source = static_cast<PixelMap*>(source->GetNext())) {
    // The default storage kind is switched for this one allocation and restored, so the
    // program-wide setting is unchanged.
    const int16_t previousKind = PixelMap::SetDefaultStorageKind(PixelMap::kStorageMemory);
    auto* copy = new PixelMap(source->GetBounds(), wanted, source->PeekColorTable());
    PixelMap::SetDefaultStorageKind(previousKind);
    // The copy is linked before it is checked, so DeleteChain also frees a copy that failed.
    if (last) {
      last->SetNext(copy);
    } else {
      first = copy;
    }
    last = copy;
    ok = copy->HasStorage() && copy->GetDepth() == wanted;
    if (!ok) break;
    // Attributes, origin and visibility travel with the pixels so the writer sees each frame
    // placed as in the source.
    PixelMapAttributes record;
    source->GetAttributes(record);
    copy->SetAttributes(record);
    copy->SetOrigin(source->GetOrigin());
    copy->SetVisible(source->IsVisible());
    ok = CopyPicturePixels(*source, *copy);
  }
  int32_t result = -1;
  if (ok && first) {
    result = WriteImagePrepared(*first, flags, frameSelection, argument, stackedFrameCount);
    if (result == 0) result = WriteImageData(*first, flags, frameSelection, argument, stackedFrameCount);
  }
  // The converted copies are freed whether or not the write succeeded; the caller's chain is not
  // touched.
  DeleteChain(first);
  return result;
}

// ---------------------------------------------------------------------------
// Registry

VImageReader* CreateImageReaderForFile(VFile* file, uint32_t type) {
  // An unknown type, or "JPEG" with the factory set to null, gives null.
  if (!file) return nullptr;
  if (type == MakeTypeCode("8BPS")) return new VPhotoshopImageReader(file);
  if (type == MakeTypeCode("PICT")) return new VPICTImageReader(file);
  if (type == MakeTypeCode("GIFf")) return new VGIFImageReader(file);
  if (type == MakeTypeCode(".BMP")) return new VBMPImageReader(file);
  if (type == MakeTypeCode("JPEG")) return gJPEGFactory ? gJPEGFactory(file) : nullptr;
  if (type == MakeTypeCode("TPIC")) return new VTargaImageReader(file);
  if (type == MakeTypeCode("RIX ") || type == MakeTypeCode("RIW ")) return new VRawImageReader(file);
  return nullptr;
}

// Returns the previous factory so a caller can restore it.
ImageReaderFactory SetJPEGImageReaderFactory(ImageReaderFactory factory) {
  ImageReaderFactory previous = gJPEGFactory;
  gJPEGFactory = factory;
  return previous;
}

VImageWriter* CreateImageWriterForFile(VFile* file, uint32_t type) {
  if (!file) return nullptr;
  if (type == MakeTypeCode("RIX ")) return new VRawImageWriter(file);
  return nullptr;
}

bool ReadPictureFileWithReaders(VFile& file, uint32_t type, int32_t flags, int32_t frameSelection,
                                int32_t frameCountMode, PictureFileContents& out) {
  // The reader is deleted on return; the maps it filled stay with `out`.
  std::unique_ptr<VImageReader> reader(CreateImageReaderForFile(&file, type));
  if (!reader) return false;
  PixelMap* first = ReadImageWithReader(*reader, flags, frameSelection, frameCountMode);
  if (!first) return false;
  out.first = first;
  // frameBounds covers the chosen selection, allBounds uses selection -1.
  reader->GetFrameBounds(out.frameBounds, frameSelection);
  reader->GetFrameBounds(out.allBounds, -1);
  out.stackedFrameCount = reader->GetStackedFrameCount();
  return true;
}

void InstallImageReaders() { SetPictureFileReader(&ReadPictureFileWithReaders); }

// ---------------------------------------------------------------------------
// Reading into pixel maps

PixelMap* ReadImageWithReader(VImageReader& reader, int32_t flags, int32_t frameSelection, int32_t frameCountMode) {
  // Header and frame selection must both succeed before any map is made.
  if (reader.ReadHeader() != 0 || reader.SelectFrames(frameSelection) != 0) return nullptr;
  VRect bounds;
  // Selection -2 means every frame; the first map is sized to frame 0.
  reader.GetFrameBounds(bounds, frameSelection == -2 ? 0 : frameSelection);
  bounds.MoveToOrigin();
  if (bounds.GetWidth() < 1 || bounds.GetHeight() < 1) {
    reader.SetFailureReason("empty picture");
    return nullptr;
  }
  // The product is taken in 64 bits before the limit check.
  if (int64_t{bounds.GetWidth()} * bounds.GetHeight() > kMaxImagePixels) {
    reader.SetFailureReason("size over the limit");
    return nullptr;
  }
  VColorTable* table = (flags & kReadColorTable) ? reader.GetColorTable(false) : nullptr;
  int32_t depth = GetLoadPixelFormat();
  // A load format of -1 means the reader's own depth, with 4-bit raised to 8.
  if (depth == -1) depth = reader.GetDepth() == 4 ? 8 : reader.GetDepth();
  auto* map = new PixelMap(bounds, depth, table);
  // Releases the reference GetColorTable added for this call.
  if (table) table->Release();
  // Cleared first, so pixels the reader never writes stay blank.
  if (map->HasStorage()) map->ClearPixels();
  if (!map->HasStorage() ||
      ReadIntoPixelMap(reader, *map, flags, frameSelection, frameCountMode, false) != 0) {
    // DeleteChain, not delete: ReadIntoPixelMap may already have chained frame maps after `map`
    // before failing.
    DeleteChain(map);
    return nullptr;
  }
  return map;
}

int32_t ReadIntoPixelMap(VImageReader& reader, PixelMap& target, int32_t flags, int32_t frameSelection,
                         int32_t frameCountMode, bool readHeader) {
  // Callers that already read the header pass false.
  if (readHeader) {
    int32_t result = reader.ReadHeader();
    if (result == 0) result = reader.SelectFrames(frameSelection);
    if (result != 0) return result;
  }
  int32_t readerDepth = reader.GetDepth();
  if (readerDepth == 4) readerDepth = 8;
  int32_t frame = frameSelection == -2 ? 0 : frameSelection;
  // A reader that needs rows of its own length (Targa's, unpadded) reads
  // through a temporary map of that length when the target's rows differ.
  const int32_t storedRowBytes = reader.GetStoredRowBytes();
  PixelMap* current = &target;
  for (;;) {
    // A temporary map is used when the reader's depth differs from the target's or its rows must
    // have a set length.
    const bool convert =
        readerDepth > 0 && (readerDepth != current->GetDepth() ||
                            (storedRowBytes > 0 && storedRowBytes != current->GetRowBytes()));
    int32_t result = 0;
    if (convert) {
      const uint16_t format = reader.GetPixelFormat();
      auto temporary = std::make_unique<PixelMap>(current->GetBounds(), readerDepth, current->PeekColorTable(),
                                                  nullptr, nullptr, PixelMap::kStorageMemory,
                                                  format == 0 ? 1 : format, storedRowBytes);
      if (!temporary->HasStorage()) return -1;
      if (VColorTable* table = current->PeekColorTable()) temporary->SetColorTable(table, false);
      temporary->ClearPixels();
      result = reader.ReadImage(*temporary, flags, frame, frameCountMode);
      if (result == 0) {
        PixelMapAttributes record;
        temporary->GetAttributes(record);
        // The reader may set attributes, origin and visibility on the temporary; they are moved to
        // the real map.
        if (!CopyPicturePixels(*temporary, *current)) result = -1;
        current->SetAttributes(record);
        current->SetOrigin(temporary->GetOrigin());
        current->SetVisible(temporary->IsVisible());
      }
    } else {
      result = reader.ReadImage(*current, flags, frame, frameCountMode);
    }
    // Stops on failure, on a single-frame selection, or after the last frame; with selection -2
    // and three frames, maps for frames 0, 1 and 2 are read.
    if (result != 0 || frameSelection != -2 || frame + 1 >= reader.GetFrameCount()) return result;

    VRect bounds;
    reader.GetFrameBounds(bounds, frame + 1);
    bounds.MoveToOrigin();
    if (int64_t{bounds.GetWidth()} * bounds.GetHeight() > kMaxImagePixels) return -1;
    // Each further frame gets a memory map with the current map's depth, table and pixel format.
    auto* next = new PixelMap(bounds, current->GetDepth(), current->PeekColorTable(), nullptr, nullptr,
                              PixelMap::kStorageMemory, current->GetPixelFormat());
    if (!next->HasStorage()) {
      // A frame the file holds cannot be delivered: the read fails rather
      // than report success with frames missing.
      delete next;
      return -1;
    }
    next->ClearPixels();
    // The new map is spliced in right after the current one, keeping any maps already linked
    // behind it.
    next->SetNext(current->GetNext());
    current->SetNext(next);
    current = next;
    ++frame;
  }
}
