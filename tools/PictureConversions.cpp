// Builder conversions on top of the graphics library: images to raw images
// (code 10), colour tables to raw colour tables (code 20) and images to raw
// alpha channels (code 30), with cropping to the content and merged numbered
// sequences. Program-wide picture settings changed for a conversion are
// restored when it ends.
#include "tools/PictureConversions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/archive/BuilderConversions.h"
#include "engine/core/MediaTypes.h"
#include "engine/core/VFile.h"
#include "engine/core/VFileObject.h"
#include "engine/core/VTextFile.h"
#include "engine/graphics/CopyPicturePixels.h"
#include "engine/image/ImageRegistry.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/PixelMapAttributes.h"
#include "engine/image/RawImageFile.h"
#include "engine/image/JpegDataDamage.h"
#include "engine/image/VJPEGImageReader.h"
#include "engine/graphics/VAlphaChannel.h"
#include "engine/graphics/VColorTable.h"
#include "engine/graphics/VPicture.h"
#include "engine/sound/SoundBuilderConversion.h"
#include "platform/File.h"
#include "platform/FileReplacement.h"
#include "tools/FontConversions.h"

namespace {

// The type code under which ColorTableConversion writes a colour table into the archive.
constexpr uint32_t kRawColorTableType = MakeTypeCode("RCX ");

// Flags (P1) of codes 10 and 30.
enum PictureFlags : int32_t {
  kMerge = 1,
  kNoCrop = 2,
  kOriginFile = 4,
  // One flag with two meanings: on code 10 it adds reader flag 4 to the load, and on code 30 it
  // inverts the written alpha channel (code 30 loads with reader flag 4 in any case).
  kColorTableOrInvert = 8,
  kKeepAlpha = 16,
  kNoArrange = 32,
};

// Sets the picture loading defaults for a conversion and puts the previous
// ones back at the end.
class ScopedPictureSettings {
 public:
  // Each member is initialised with what its setter returns, that is the value it replaced, so the
  // destructor can put it back. The load format is set to -1 for the conversion.
  ScopedPictureSettings(int32_t readerFlags)
      : readerFlags_(VPicture::SetDefaultReaderFlags(readerFlags)),
        loadDepth_(SetLoadPixelFormat(-1)),
        arrange_(GetArrangeBlackAndWhite()) {}
  // Restores the settings in the order they were taken; this runs on every return from Convert,
  // including the early aborts.
  ~ScopedPictureSettings() {
    VPicture::SetDefaultReaderFlags(readerFlags_);
    SetLoadPixelFormat(loadDepth_);
    SetArrangeBlackAndWhite(arrange_);
  }
  ScopedPictureSettings(const ScopedPictureSettings&) = delete;
  ScopedPictureSettings& operator=(const ScopedPictureSettings&) = delete;

 private:
  int32_t readerFlags_;
  int32_t loadDepth_;
  bool arrange_;
};

// Holds one reference to each picture and releases them at the end.
class PictureList {
 public:
  PictureList() = default;
  PictureList(const PictureList&) = delete;
  PictureList& operator=(const PictureList&) = delete;
  ~PictureList() {
    for (VPicture* p : pictures_) p->Release();
  }
  void Add(VPicture* picture) { pictures_.push_back(picture); }
  // Replaces the picture at index (the old one is released).
  void Replace(size_t index, VPicture* picture) {
    pictures_[index]->Release();
    pictures_[index] = picture;
  }
  VPicture* operator[](size_t index) const { return pictures_[index]; }
  size_t Size() const { return pictures_.size(); }

 private:
  std::vector<VPicture*> pictures_;
};

VString PathText(VFileSpec spec) {
  VString path;
  spec.GetPathWithSlashes(path);
  return path;
}

// A picture of the conversion, loaded as VPicture loads a file (reader flags
// 0 and frame selection -4 are the program's defaults). A JPEG file is read
// here by the registry's reader, which then tells what that read made of its
// data: a damaged one goes to the context's damaged sources, each picture
// with its own damage.
VPicture* LoadSource(ConversionContext& context, VFileSpec spec, uint32_t type, int32_t readerFlags,
                     int32_t frameSelection) {
  if (type == kUnknownFileType) type = spec.GetFileTypeFromExtension(kImageCategory);
  if (type != MakeTypeCode("JPEG")) return new VPicture(spec, type, readerFlags, frameSelection, -4);
  // A flag value of 0 stands for the program's default. The default is read by setting 0, which
  // returns the old value, and then putting that value straight back.
  if (readerFlags == 0) {
    readerFlags = VPicture::SetDefaultReaderFlags(0);
    VPicture::SetDefaultReaderFlags(readerFlags);
  }
  // -4 asks for the default frame selection, read the same way. The JPEG reader below is then
  // given real values rather than these markers.
  if (frameSelection == -4) {
    frameSelection = VPicture::SetDefaultFrameSelection(0);
    VPicture::SetDefaultFrameSelection(frameSelection);
  }
  JpegDataDamage found;
  PixelMap* map = nullptr;
  VFile file(spec, kUnknownFileType, kUnknownFileType);
  // A file that cannot be opened leaves `map` null and falls through to the general load below.
  if (file.Open(1)) map = ReadJpegPicture(file, readerFlags, frameSelection, -1, found);
  // A file that gives no picture is loaded as any other, which fails the same way.
  if (map == nullptr) return new VPicture(spec, type, readerFlags, frameSelection, -4);
  const JpegDamageText damage = DescribeJpegDataDamage(found);
  // The damage is recorded only when the context keeps a list; the picture is returned either way,
  // built from what was decoded.
  if (!damage.what.empty() && context.damaged != nullptr) {
    const VString path = PathText(spec);
    context.damaged->push_back({path.GetChars() != nullptr ? path.GetChars() : "", damage.what, damage.held, 0});
  }
  return new VPicture(map);
}

// The pixel map of a loaded picture, or null (logged) when it could not be read.
PixelMap* LoadedMap(VPicture* picture, ConversionContext& context, const VFileSpec& spec) {
  // Both a load the picture reports as failed and a map with no pixel storage count as unreadable.
  // The caller still owns the picture, which it has already put in its PictureList, so the picture
  // is released on this path too.
  PixelMap* map = picture->HasLoadFailed() ? nullptr : picture->GetPixelMap();
  if (map == nullptr || !map->HasStorage()) {
    context.log->Text("Build aborted: Couldn't read image file ").Quoted(PathText(spec)).LineEnd();
    return nullptr;
  }
  return map;
}

// Device-independent sections keep their rows bottom first: turn them over so
// the raw writer stores them top first.
bool FlipSection(PixelMap& map) {
  // Returns whether a flip was done. Convert notes the flip for the first picture; WriteMerged
  // flips each later frame without noting it.
  if (!map.IsDibSection()) return false;
  map.FlipVertically();
  map.SetDibSection(false);
  return true;
}

class PictureConversion : public BuilderConversion {
 public:
  bool Convert(ConversionContext& context, BuildRecord& record) override;

 private:
  bool WriteSingle(ConversionContext& context, BuildRecord& record, PictureList& frames);
  bool WriteMerged(ConversionContext& context, BuildRecord& record, PictureList& frames);
  bool WriteOrigins(ConversionContext& context, const std::vector<VPoint>& corners);
  bool WriteRaw(ConversionContext& context, PixelMap& map, int32_t frameSelection, int32_t stacked);

  bool alphaCode_ = false;
  int32_t flags_ = 0;
  int32_t readerFlags_ = 0;
  uint16_t alphaMediaId_ = 0;
  bool crop_ = false;
  PixelMapAttributes attributes_;
};

// Reader flags are built up from 1. Flag 4 is added for code 30 or for kColorTableOrInvert, and
// flag 2 for kKeepAlpha on code 10. For example, P1 16 on code 10 gives reader flags 3 with no
// cropping, while P1 0 on code 30 gives 5 with cropping. An image that keeps its alpha channel is
// never cropped.
bool PictureConversion::Convert(ConversionContext& context, BuildRecord& record) {
  const BuildMediaLine& line = *context.line;
  BuildLog& log = *context.log;
  alphaCode_ = line.code == kAlphaChannelCode;
  flags_ = line.Param(1);
  readerFlags_ = 1;
  if ((flags_ & kColorTableOrInvert) != 0 || alphaCode_) readerFlags_ |= 4;
  if ((flags_ & kKeepAlpha) != 0 && !alphaCode_) readerFlags_ |= 2;
  crop_ = (flags_ & kNoCrop) == 0 && (alphaCode_ || (flags_ & kKeepAlpha) == 0);

  // The attribute record: mask bits 4, 1, 2, 8 take their values from P5 on.
  attributes_.Clear();
  alphaMediaId_ = 0;
  // The optional values follow P5 in the fixed order level, key index, key colour (three
  // parameters), alpha media id, each read only when its bit is set. For example, mask 3 takes the
  // key index from P5 and the colour from P6 to P8; mask 15 reads P5 to P10.
  if (!alphaCode_) {
    int32_t mask = line.Param(4);
    int next = 5;
    if ((mask & 4) != 0) attributes_.SetLevel(line.Param(next++));
    if ((mask & 1) != 0) attributes_.SetKeyIndex(static_cast<uint8_t>(line.Param(next++)));
    if ((mask & 2) != 0) {
      VRGBColor key(static_cast<uint8_t>(line.Param(next)), static_cast<uint8_t>(line.Param(next + 1)),
                    static_cast<uint8_t>(line.Param(next + 2)));
      attributes_.SetKeyColor(key);
      next += 3;
    }
    if ((mask & 8) != 0) {
      alphaMediaId_ = static_cast<uint16_t>(line.Param(next++));
      if (crop_) log.Line("Warning: the AlphaChannel will not be used for cropping");
    }
  }

  // The settings stay in force until Convert returns, so every frame load and every write runs
  // under these reader flags and the -1 load format.
  ScopedPictureSettings settings(readerFlags_);
  // Only the first picture is loaded with this arrangement setting. It is set back to true before
  // any merged frame is loaded, and the scope restores the previous value at the end.
  SetArrangeBlackAndWhite(!alphaCode_ && (flags_ & kNoArrange) == 0);
  // P2 selects the frame of the first picture; later frames of a merge use the defaults (flags 0,
  // selection -4).
  auto* first = LoadSource(context, context.sourceSpec, record.entry.type, readerFlags_, line.Param(2));
  SetArrangeBlackAndWhite(true);
  PictureList frames;
  // The picture joins the list before it is checked, so a failed load is still released when
  // `frames` goes out of scope.
  frames.Add(first);
  PixelMap* map = LoadedMap(first, context, context.sourceSpec);
  if (map == nullptr) return false;
  if (FlipSection(*map)) record.note.Append(" (flipped vertically)");
  // The map's own alpha channel becomes part of the attributes, and the reference GetAlphaChannel
  // gave is released here.
  if (!alphaCode_ && (flags_ & kKeepAlpha) != 0) {
    VAlphaChannel* own = map->GetAlphaChannel();
    attributes_.SetAlphaChannel(own);
    if (own != nullptr) own->Release();
  }
  first->SetPixelAttributes(attributes_);
  return (flags_ & kMerge) != 0 ? WriteMerged(context, record, frames) : WriteSingle(context, record, frames);
}

// P3, when positive, is the depth to convert to; otherwise -1 is passed. Any non-zero result from
// WriteImage aborts the build. `stacked` is the number of frames stacked in the map.
bool PictureConversion::WriteRaw(ConversionContext& context, PixelMap& map, int32_t frameSelection,
                                 int32_t stacked) {
  VRawImageWriter writer(context.archive);
  writer.SetAlphaMediaId(alphaMediaId_);
  int32_t depth = context.line->Param(3) > 0 ? context.line->Param(3) : -1;
  if (writer.WriteImage(depth, map, readerFlags_, frameSelection, -1, stacked) != 0) {
    context.log->Text("Build aborted: Couldn't write the raw image of ").Quoted(PathText(context.sourceSpec));
    context.log->LineEnd();
    return false;
  }
  return true;
}

// Cropping happens only when content bounds are found and they differ from the map's bounds. For
// example, a 100x80 image whose content is (10,5)-(60,45) becomes a new 50x40 picture with the
// same depth and colour table.
bool PictureConversion::WriteSingle(ConversionContext& context, BuildRecord& record, PictureList& frames) {
  BuildLog& log = *context.log;
  VPicture* picture = frames[0];
  PixelMap* map = picture->GetPixelMap();
  if (crop_) {
    VRect content;
    if (map->FindContentBounds(content) && !(content == map->GetBounds())) {
      // An alpha channel is never cropped; the bounds are only reported, and the whole channel is
      // written.
      if (alphaCode_) {
        log.Text("Warning: the next AlphaChannel is completely transparent outside (").Rect(content).Text(")");
        log.LineEnd();
      } else {
        auto* cropped = new VPicture(VRect(0, 0, content.GetWidth(), content.GetHeight()), map->GetDepth(),
                                     map->PeekColorTable());
        PixelMap* target = cropped->GetPixelMap();
        VRect destination(0, 0, content.GetWidth(), content.GetHeight());
        if (target == nullptr || !CopyPicturePixels(*map, *target, &content, &destination)) {
          cropped->Release();
          log.Text("Build aborted: Couldn't crop the image of ").Quoted(PathText(context.sourceSpec)).LineEnd();
          return false;
        }
        cropped->SetPixelAttributes(attributes_);
        // Replace releases the uncropped picture. `map` now points into the cropped one, which the
        // list keeps alive until the write.
        frames.Replace(0, cropped);
        picture = cropped;
        map = target;
        log.Text("Warning: the next image will be cropped to (").Rect(content).Text(")").LineEnd();
      }
    }
  }
  if (alphaCode_) {
    bool invert = (flags_ & kColorTableOrInvert) != 0;
    if (picture->WriteAlphaData(*context.archive, invert, true) != 0) {
      log.Text("Build aborted: Couldn't write the alpha channel of ").Quoted(PathText(context.sourceSpec));
      log.LineEnd();
      return false;
    }
    record.entry.type = MakeTypeCode("RAX ");
    record.note.Append(" (converted");
    if (invert) record.note.Append(" and inverted");
    record.note.Append(" to AlphaChannel) ");
    return true;
  }
  // A single picture is written with frame selection -2 and one stacked frame.
  if (!WriteRaw(context, *map, -2, 1)) return false;
  record.entry.type = MakeTypeCode("RIX ");
  if (context.line->Param(3) > 0) {
    record.note.Append("(attempted conversion to ");
    record.note.AppendInteger(context.line->Param(3));
    record.note.Append(" bit color)");
  }
  record.note.Append(" (converted to raw format) ");
  return true;
}

bool PictureConversion::WriteOrigins(ConversionContext& context, const std::vector<VPoint>& corners) {
  BuildLog& log = *context.log;
  VFileSpec origin = OriginFileSpec(context.line->source, context.scriptSpec);
  VString originPath = PathText(origin);
  // The origin file is never written over a file of the build: the script,
  // a medium read before, another origin file, whatever name or link
  // reaches it (the write helper refuses them below), nor a medium the
  // script names that is read later in the build. The build stops then, as
  // for any file it cannot write: what was asked for cannot be made.
  if (context.sources != nullptr) {
    for (const std::string& source : *context.sources) {
      if (platform::IsSameExistingFile(originPath.GetChars(), source)) {
        log.Text("Build aborted: Couldn't write origin file ").Quoted(originPath);
        log.Text(": it is a medium of the script").LineEnd();
        return false;
      }
    }
  }
  // Nor the archive or the log, which are put in place after it.
  if (context.mayWrite != nullptr && !(*context.mayWrite)(originPath.GetChars())) {
    log.Text("Warning: origin file ").Quoted(originPath).Text(" would overwrite an output of this build");
    log.Text(", no origin file created").LineEnd();
    return true;
  }
  // Written whole or not at all, only through the write helper; its name
  // comes from the script's picture, so a link in its place is replaced,
  // never followed. Where the helper cannot begin (a folder the user cannot
  // write), nothing is written: the file of that name stays as it was.
  platform::FileReplacement replacement;
  if (!replacement.Begin(platform::ResolvePath(originPath.GetChars()), platform::FileReplacement::Name::kFromInput)) {
    // errno is saved at once, before the log calls below can change it.
    const int why = errno;
    log.Text("Build aborted: Couldn't write origin file ").Quoted(originPath).Text(": ");
    log.Text(platform::DescribeWriteError(why).c_str()).LineEnd();
    return false;
  }
  VTextFile file(origin, MakeTypeCode("TEXT"), MakeTypeCode("ttxt"));
  auto* object = new VFileObject(origin, replacement.Descriptor());
  file.SetFileObject(object);
  object->Release();  // the file's reference holds it
  if (!file.IsOpen()) {
    log.Text("Build aborted: Couldn't write origin file ").Quoted(originPath).LineEnd();
    return false;
  }
  // One point per frame, in frame order, each on its own line.
  for (const VPoint& corner : corners) {
    file.WritePoint(corner);
    file.WriteLineEnd();
  }
  // The text file is closed first so that all its bytes are written through the descriptor before
  // Commit puts the file under its name.
  if (!file.Close() || !replacement.Commit(platform::FileReplacement::Sync::kNone)) {
    log.Text("Build aborted: Couldn't write origin file ").Quoted(originPath).LineEnd();
    return false;
  }
  return true;
}

// Successive numbered files are loaded until IncrementNumber gives no next name. `number` counts
// frames from 1 for the size message. Each frame joins `frames` before it is checked, so an abort
// releases it.
bool PictureConversion::WriteMerged(ConversionContext& context, BuildRecord& record, PictureList& frames) {
  BuildLog& log = *context.log;
  PixelMap* firstMap = frames[0]->GetPixelMap();
  const int32_t width = firstMap->GetWidth();
  const int32_t height = firstMap->GetHeight();
  VFileSpec next(context.sourceSpec);
  int32_t number = 1;
  while (next.IncrementNumber()) {
    ++number;
    auto* picture = LoadSource(context, next, record.entry.type, 0, -4);
    frames.Add(picture);
    PixelMap* map = LoadedMap(picture, context, next);
    if (map == nullptr) return false;
    // Alpha frames take the first frame's colour table.
    if (alphaCode_) map->SetColorTable(firstMap->PeekColorTable(), false);
    // The conversion's attributes go onto every frame, except when alpha is kept and the
    // attributes already hold a channel; such frames keep their own attributes and alpha.
    if ((flags_ & kKeepAlpha) == 0 || !attributes_.HasAlphaChannel()) map->SetAttributes(attributes_);
    FlipSection(*map);
    if (map->GetWidth() != width || map->GetHeight() != height) {
      log.Text("Build aborted: Frame ").Number(number).Text(" has a different size.").LineEnd();
      return false;
    }
  }
  const size_t count = frames.Size();
  bool origins = (flags_ & kOriginFile) != 0;
  std::vector<VRect> sources(count, VRect(0, 0, width, height));
  VRect crop(0, 0, width, height);
  std::vector<VPoint> corners(count);
  // With origin files, every frame is cut at its own content corner to the largest content width
  // and height. Without them, all frames share the union of their contents. For example, contents
  // (10,10,30,30) and (20,5,50,25) give the union (10,5,50,30); with origins they give 30x20
  // rectangles at (10,10) and (20,5). An empty frame counts as (0,0,0,0).
  if (crop_) {
    VRect united;
    for (size_t i = 0; i < count; ++i) {
      VRect content;
      PixelMap* map = frames[i]->GetPixelMap();
      map->FindContentBounds(content);
      if (content.GetWidth() <= 0 || content.GetHeight() <= 0) content = VRect(0, 0, 0, 0);
      sources[i] = content;
      corners[i] = VPoint(content.left, content.top);
      if (origins) {
        united = VRect(0, 0, std::max(united.right, content.GetWidth()), std::max(united.bottom, content.GetHeight()));
      } else if (i == 0) {
        united = content;
      } else {
        united = VRect(std::min(united.left, content.left), std::min(united.top, content.top),
                       std::max(united.right, content.right), std::max(united.bottom, content.bottom));
      }
    }
    crop = united;
    for (size_t i = 0; i < count; ++i) {
      if (origins) {
        sources[i] = VRect(sources[i].left, sources[i].top, sources[i].left + crop.GetWidth(),
                           sources[i].top + crop.GetHeight());
      } else {
        sources[i] = crop;
      }
    }
  }
  VString originPath;
  if (origins) {
    // The origin file is written before the image data, so a failure to write it aborts the build
    // before anything merged reaches the archive.
    if (!WriteOrigins(context, corners)) return false;
  }
  if (!(crop == VRect(0, 0, width, height))) {
    if (alphaCode_) {
      log.Text("Warning: the next AlphaChannel is completely transparent outside of (").Rect(crop).Text(")");
      log.LineEnd();
    } else {
      log.Text("Warning: the next image sequence will be cropped to (").Rect(crop).Text(")").LineEnd();
      if (origins) {
        log.Text("         Top-left coordinates for each frame will be output to ");
        log.Quoted(OriginFileName(context.line->source).c_str());
        log.LineEnd();
      }
    }
  }
  const int32_t cropWidth = crop.GetWidth();
  const int32_t cropHeight = crop.GetHeight();
  const int64_t totalHeight = int64_t{cropHeight} * static_cast<int64_t>(count);
  // Frames are stacked one under another, so the total height grows with the frame count. For
  // example, 100 frames of 400 rows come to 40000 rows, which is over 32767 and is refused.
  if (cropWidth <= 0 || cropHeight <= 0 || totalHeight > 32767) {
    log.Text("Build aborted: the merged sequence of ").Quoted(PathText(context.sourceSpec));
    log.Text(" has no content or is too tall").LineEnd();
    return false;
  }
  // The merged map has the crop size, with frame i at rows i*cropHeight, and takes the first
  // frame's depth and colour table.
  auto* merged = new PixelMap(VRect(0, 0, cropWidth, static_cast<int32_t>(totalHeight)), firstMap->GetDepth(),
                              firstMap->PeekColorTable());
  if (!merged->HasStorage()) {
    delete merged;
    log.Text("Build aborted: Couldn't allocate the merged sequence of ").Quoted(PathText(context.sourceSpec));
    log.LineEnd();
    return false;
  }
  // Cleared first, so any part that no copy writes stays blank.
  merged->ClearPixels();
  VAlphaChannel* mergedAlpha = nullptr;
  if ((flags_ & kKeepAlpha) != 0 && !alphaCode_) {
    mergedAlpha = new VAlphaChannel(merged->GetBounds());
    if (mergedAlpha->GetPixelMap() != nullptr) mergedAlpha->GetPixelMap()->ClearPixels();
  }
  bool missingAlpha = false;
  for (size_t i = 0; i < count; ++i) {
    PixelMap* map = frames[i]->GetPixelMap();
    VRect destination(0, cropHeight * static_cast<int32_t>(i), cropWidth, cropHeight * static_cast<int32_t>(i + 1));
    PixelMapAttributes kept;
    map->GetAttributes(kept);
    map->ClearAttributes();  // the frame's pixels go in as they are
    CopyPicturePixels(*map, *merged, &sources[i], &destination);
    map->SetAttributes(kept);
    // With kept alpha, each frame's alpha channel is copied into the same rows of the merged
    // channel. A frame without one leaves those rows cleared and adds a warning to the note.
    if (mergedAlpha != nullptr) {
      VAlphaChannel* own = map->GetAlphaChannel();
      if (own != nullptr && own->GetPixelMap() != nullptr && mergedAlpha->GetPixelMap() != nullptr) {
        CopyPicturePixels(*own->GetPixelMap(), *mergedAlpha->GetPixelMap(), &sources[i], &destination);
      } else {
        missingAlpha = true;
      }
      if (own != nullptr) own->Release();
    }
  }
  merged->ClearAttributes();
  PixelMapAttributes mergedAttributes(attributes_);
  if (mergedAlpha != nullptr) {
    mergedAttributes.SetAlphaChannel(mergedAlpha);
    mergedAlpha->Release();
  }
  merged->SetAttributes(mergedAttributes);
  if (missingAlpha) record.note.Append(" (warning: no alphachannel available in source file)");
  VPicture* picture = frames[0];
  // The first picture carries the merged map and the frame count, and the archive is written from
  // it.
  picture->SetPixelMap(merged, true);
  picture->SetFrameCount(static_cast<int32_t>(count));
  if (alphaCode_) {
    if (picture->WriteAlphaData(*context.archive, (flags_ & kColorTableOrInvert) != 0, true) != 0) {
      log.Text("Build aborted: Couldn't write the alpha channel of ").Quoted(PathText(context.sourceSpec));
      log.LineEnd();
      return false;
    }
    record.entry.type = MakeTypeCode("RAX ");
    record.note.Append(" (converted to raw AlphaChannel, merged ");
    record.note.AppendInteger(static_cast<int32_t>(count));
    record.note.Append(" frames)");
    return true;
  }
  // The merged image is written with the P2 frame selection and the number of stacked frames.
  if (!WriteRaw(context, *merged, context.line->Param(2), static_cast<int32_t>(count))) return false;
  record.entry.type = MakeTypeCode("RIX ");
  if (context.line->Param(3) > 0) {
    record.note.Append(" (attempted conversion to ");
    record.note.AppendInteger(context.line->Param(3));
    record.note.Append(" bit color)");
  }
  record.note.Append(" (converted to raw image, merged ");
  record.note.AppendInteger(static_cast<int32_t>(count));
  record.note.Append(" frames)");
  return true;
}

class ColorTableConversion : public BuilderConversion {
 public:
  bool Convert(ConversionContext& context, BuildRecord& record) override {
    auto* table = new VColorTable(context.sourceSpec);
    if (!table->IsLoaded()) {
      table->Release();
      context.log->Text("Build aborted: Couldn't read colour table file ").Quoted(PathText(context.sourceSpec));
      context.log->LineEnd();
      return false;
    }
    // The table becomes current and stays so for the rest of the build: later
    // indexed pictures without their own table use it.
    SetCurrentColorTable(table);
    // Bit 1 of P1 also builds the table's inverse and 16-bit shade tables before it is written.
    if ((context.line->Param(1) & 1) != 0) {
      table->BuildInverseTable();
      table->GetShadeTable16();
      record.note.Assign(" (created ColorCube and ColorGradient)");
    }
    // The conversion's own reference is released after the write, whatever its result; a non-zero
    // result aborts the build.
    int32_t result = table->Write(*context.archive, kRawColorTableType);
    table->Release();
    if (result != 0) {
      context.log->Text("Build aborted: Couldn't write the colour table of ").Quoted(PathText(context.sourceSpec));
      context.log->LineEnd();
      return false;
    }
    return true;
  }
};

}  // namespace

// Each code gets its own static instance: a PictureConversion keeps the state of the conversion it
// is running in its members, which Convert resets at its start, and the instances live for the
// whole program. The `registered` flag makes any call after the first do nothing, so the sound and
// font conversions are also registered only once.
void RegisterToolConversions() {
  static PictureConversion image;
  static PictureConversion alpha;
  static ColorTableConversion colorTable;
  static bool registered = false;
  if (registered) return;
  registered = true;
  SetBuilderConversion(kImageCode, &image);
  SetBuilderConversion(kAlphaChannelCode, &alpha);
  SetBuilderConversion(kColorTableCode, &colorTable);
  RegisterSoundBuilderConversion();
  RegisterFontConversions();
}
