// "ostrevan-tool image decode": a picture file through the reader registry
// into PPM and PGM. The colour tables of indexed files are used as stored
// (no black/white rearrangement) and conversions to a smaller depth take the
// nearest colour without dithering, so the colours are the file's, rounded.
#include "tools/ImageDecodeCommand.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/core/MediaTypes.h"
#include "engine/core/VFile.h"
#include "engine/core/VFileSpec.h"
#include "engine/graphics/ColorConstants.h"
#include "engine/graphics/DepthConversion.h"
#include "engine/graphics/PixelAccess.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VAlphaChannel.h"
#include "engine/graphics/VColorTable.h"
#include "engine/graphics/VPicture.h"
#include "engine/image/ImageRegistry.h"
#include "engine/image/JpegLibraryLoader.h"
#include "engine/image/VJPEGImageReader.h"
#include "platform/File.h"
#include "platform/FileReplacement.h"
#include "platform/MessageBox.h"
#include "tools/PixelMapPpm.h"
#include "tools/InputBound.h"
#include "tools/OutputFile.h"
#include "tools/PpmFileWriter.h"
#include "tools/ToolCommands.h"

namespace {

// Program-wide loader settings for the decode, restored afterwards.
class DecodeSettings {
 public:
  explicit DecodeSettings(int32_t depth)
      : depth_(SetLoadPixelFormat(depth)),
        arrange_(GetArrangeBlackAndWhite()),
        eightBit_(SetEightBitConversionMethod(kConvertNearest)),
        highColor_(SetHighColorConversionMethod(kConvertNearest)) {
    SetArrangeBlackAndWhite(false);
  }
  ~DecodeSettings() {
    SetLoadPixelFormat(depth_);
    SetArrangeBlackAndWhite(arrange_);
    SetEightBitConversionMethod(eightBit_);
    SetHighColorConversionMethod(highColor_);
  }
  DecodeSettings(const DecodeSettings&) = delete;
  DecodeSettings& operator=(const DecodeSettings&) = delete;

 private:
  int32_t depth_;
  bool arrange_;
  int32_t eightBit_;
  int32_t highColor_;
};

// The kind of picture the file's name tells.
uint32_t PictureTypeOf(const std::string& path) {
  return VFileSpec(path.c_str()).GetFileTypeFromExtension(kImageCategory);
}

}  // namespace

VPicture* LoadHeldPicture(const std::string& path, const HeldInput& input, int32_t flags) {
  VFile file;
  OpenHeldInput(file, path, input);
  auto* picture = new VPicture(file, PictureTypeOf(path), flags, FirstPictureSelection(path), -1);
  if (!picture->GetPixelMap()) {
    picture->Release();
    return nullptr;
  }
  return picture;
}

namespace {

// The alpha channel's levels 0..63 scaled to 0..255 as binary PGM, through
// `fd`; a picture without one (null) is opaque, 255 throughout. "" on
// success, else why not.
std::string WritePGM(int fd, const VAlphaChannel* channel, int32_t width, int32_t height) {
  std::string bytes = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  const size_t header = bytes.size();
  bytes.resize(header + static_cast<size_t>(width) * static_cast<size_t>(height), static_cast<char>(255));
  char* pixel = bytes.data() + header;
  for (int32_t y = 0; channel != nullptr && y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) *pixel++ = static_cast<char>((channel->GetValueAt(x, y) * 255 + 31) / 63);
  }
  return platform::WriteAll(fd, bytes.data(), bytes.size()) ? std::string() : std::strerror(errno);
}

// The alpha file of a picture `width` x `height` from its channel (null:
// opaque); 0, or 1 with the line on `err`.
int WriteAlphaFile(const OutputFile& alpha, const VAlphaChannel* channel, int32_t width, int32_t height,
                   std::ostream& err) {
  const std::string problem = WritePGM(alpha.Descriptor(), channel, width, height);
  if (problem.empty()) return 0;
  err << "ostrevan-tool: cannot write '" << alpha.Path() << "': " << problem << "\n";
  return 1;
}

bool ParseDepth(const std::string& text, int32_t& depth) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0') return false;
  if (value != -1 && value != 8 && value != 15 && value != 16 && value != 24 && value != 32) return false;
  depth = static_cast<int32_t>(value);
  return true;
}

}  // namespace

int32_t FirstPictureSelection(const std::string& path) {
  // A Photoshop file's whole image (-1) is its merged picture, where frame 0
  // would be its first layer; elsewhere frame 0 alone, so that a long
  // animation is not stacked into one map first.
  return PictureTypeOf(path) == MakeTypeCode("8BPS") ? -1 : 0;
}

namespace {

// Decodes JPEG bytes through libjpeg (the application's picture path) with
// its message boxes held back: a picture with pixels (the caller releases
// it), or null with GetJpegFailureReason saying why.
VPicture* DecodeJpegQuietly(const std::string& bytes, JpegDataDamage* damage = nullptr) {
  platform::MessageBoxCapture previous = platform::SetMessageBoxCapture(
      [](const std::string&, const std::string&, platform::MessageBoxIcon) { return platform::kMessageBoxOk; });
  VPicture* picture = DecodeJpegWithLibrary(reinterpret_cast<const uint8_t*>(bytes.data()),
                                            static_cast<uint32_t>(bytes.size()), damage);
  platform::SetMessageBoxCapture(previous);
  if (picture != nullptr && (picture->GetPixelMap() == nullptr || !picture->GetPixelMap()->HasStorage())) {
    picture->Release();
    return nullptr;
  }
  return picture;
}

}  // namespace

std::string ExplainUnreadablePicture(const std::string& path, const HeldInput& input, int32_t flags) {
  const uint32_t type = PictureTypeOf(path);
  VFile file;
  OpenHeldInput(file, path, input);
  std::unique_ptr<VImageReader> reader(CreateImageReaderForFile(&file, type));
  if (!reader) return "not a picture (the extension names no picture format this tool reads)";
  std::string reason;
  if (PixelMap* map = ReadImageWithReader(*reader, flags, FirstPictureSelection(path), -1)) {
    while (map) {  // the chain of frames the read made
      auto* next = static_cast<PixelMap*>(map->GetNext());
      map->SetNext(nullptr);
      delete map;
      map = next;
    }
    reason = "the picture could not be loaded";
  } else {
    reason = reader->GetFailureReason();
    if (reason.empty()) reason = "damaged or unsupported picture data";
  }
  file.Close();
  if (type == MakeTypeCode("JPEG")) {
    if (VPicture* picture = DecodeJpegQuietly(*input.bytes)) {
      picture->Release();
      reason += "; --libjpeg decodes this file";
    }
  }
  return reason;
}

VPicture* DecodeJpegReportingDamage(const HeldInput& held, JpegDamageText& damage, std::string& reason) {
  damage = JpegDamageText{};
  reason.clear();
  // libjpeg's message box would repeat the caller's error line.
  JpegDataDamage found;
  VPicture* picture = DecodeJpegQuietly(*held.bytes, &found);
  if (!picture) {
    reason = GetJpegFailureReason();
    // libjpeg says "Empty input file" whenever the data run out; of a file
    // that holds bytes that means it was cut short.
    if (JpegDataEndedEarly() && !held.bytes->empty()) {
      reason = "the file is cut short: its " + std::to_string(held.bytes->size()) +
               " bytes end before the picture does";
    }
    return nullptr;
  }
  // The decode that made the picture tells its damage.
  damage = DescribeJpegDataDamage(found);
  return picture;
}

int DecodeJpegThroughLibrary(const std::string& input, const HeldInput& held, const OutputFile& output,
                             const OutputFile* alpha, std::string& damage, std::ostream& err) {
  std::string reason;
  JpegDamageText found;
  VPicture* picture = DecodeJpegReportingDamage(held, found, reason);
  if (!picture) {
    err << "ostrevan-tool: libjpeg cannot decode '" << input << "'"
        << (reason.empty() ? std::string() : ": " + reason) << "\n";
    return 1;
  }
  PixelMap* map = picture->GetPixelMap();
  const int32_t width = map->GetWidth(), height = map->GetHeight();
  const std::string problem = WritePixelMapPPM(output.Descriptor(), *map, width, height);
  picture->Release();
  if (!found.what.empty()) damage = found.what + "; '" + output.Path() + "' holds " + found.held;
  if (!problem.empty()) {
    err << "ostrevan-tool: cannot write '" << output.Path() << "': " << problem << "\n";
    return 1;
  }
  // A JPEG file has no alpha channel: its mask is opaque.
  return alpha != nullptr ? WriteAlphaFile(*alpha, nullptr, width, height, err) : 0;
}

namespace {

// A JPEG file at 24 bits goes from the engine's reader to the file a band of
// rows at a time, never whole in memory. Kind of outcome: the file was
// written, could not be written, could not be decoded, or is not one for this path (the general one
// then reads it and explains what is wrong with it).
enum class StreamedDecode { kWritten, kWriteFailed, kDecodeFailed, kNotStreamed };

// The warning line's text for a decode's damage, with what `outPath` holds.
std::string DescribeJpegDataEnd(const JpegDataDamage& found, const std::string& outPath) {
  const JpegDamageText damage = DescribeJpegDataDamage(found);
  if (damage.what.empty()) return std::string();
  return damage.what + "; '" + outPath + "' holds " + damage.held;
}

StreamedDecode DecodeJpegRows(const std::string& input, const HeldInput& held, const OutputFile& output,
                              std::string& problem, std::string& damage) {
  if (PictureTypeOf(input) != MakeTypeCode("JPEG")) return StreamedDecode::kNotStreamed;
  VFile file;
  OpenHeldInput(file, input, held);
  std::unique_ptr<VImageReader> reader(CreateImageReaderForFile(&file, MakeTypeCode("JPEG")));
  auto* jpeg = dynamic_cast<VJPEGImageReader*>(reader.get());
  if (!jpeg || jpeg->ReadHeader() != 0 || jpeg->SelectFrames(0) != 0) return StreamedDecode::kNotStreamed;
  VRect bounds;
  jpeg->GetFrameBounds(bounds, 0);
  const int32_t width = bounds.GetWidth(), height = bounds.GetHeight();
  if (width < 1 || height < 1 || int64_t{width} * height > kMaxImagePixels) return StreamedDecode::kNotStreamed;
  // About 32 KB of rows a write (at least one band of whole 16-row MCU
  // rows): a buffer that stays in the cache and costs few page faults, where
  // one of the whole picture would be faulted in page by page.
  const int32_t band = 16;
  const int32_t bufferRows = std::min(height, band * std::max<int32_t>(1, static_cast<int32_t>((1 << 15) / (int64_t{width} * 3 * band))));
  PpmFileWriter ppm;
  problem = ppm.Open(output.Descriptor(), width, height, bufferRows);
  if (!problem.empty()) return StreamedDecode::kWriteFailed;
  const int32_t result = jpeg->ReadRgbRows(band, [&ppm](int32_t count) { return ppm.NextRows(count); });
  problem = ppm.Close();
  if (!problem.empty()) return StreamedDecode::kWriteFailed;
  if (result != 0) return StreamedDecode::kDecodeFailed;
  damage = DescribeJpegDataEnd(jpeg->GetDataDamage(), output.Path());
  return StreamedDecode::kWritten;
}

}  // namespace

VPicture* LoadPictureWithDamage(const std::string& input, const HeldInput& held, int32_t flags,
                                const std::string& outPath, std::string& damage) {
  if (PictureTypeOf(input) == MakeTypeCode("JPEG")) {
    VFile file;
    OpenHeldInput(file, input, held);
    // One picture of one frame: its map is the whole picture.
    JpegDataDamage found;
    PixelMap* map = ReadJpegPicture(file, flags, FirstPictureSelection(input), -1, found);
    if (!map) return nullptr;
    damage = DescribeJpegDataEnd(found, outPath);
    return new VPicture(map);
  }
  return LoadHeldPicture(input, held, flags);
}

int DecodeImage(const std::string& input, const HeldInput& held, const OutputFile& output, int32_t depth,
                const OutputFile* alpha, std::string& damage, std::ostream& err) {
  DecodeSettings settings(depth);
  damage.clear();
  if (depth == 24 && alpha == nullptr) {
    std::string problem;
    switch (DecodeJpegRows(input, held, output, problem, damage)) {
      case StreamedDecode::kWritten:
        return 0;
      case StreamedDecode::kWriteFailed:
        err << "ostrevan-tool: cannot write '" << output.Path() << "': " << problem << "\n";
        return 1;
      case StreamedDecode::kDecodeFailed:
        // Nothing of it was decoded: the output is not committed.
        err << "ostrevan-tool: cannot read image '" << input << "': the picture could not be loaded\n";
        return 1;
      case StreamedDecode::kNotStreamed:
        break;
    }
  }
  // The picture and its alpha channel from one reading.
  const int32_t flags = kReadPixels | kReadColorTable | (alpha != nullptr ? kReadAlpha : 0);
  VPicture* picture = LoadPictureWithDamage(input, held, flags, output.Path(), damage);
  if (!picture) {
    err << "ostrevan-tool: cannot read image '" << input << "': " << ExplainUnreadablePicture(input, held, flags)
        << "\n";
    return 1;
  }
  PixelMap* map = picture->GetPixelMap();
  const int32_t width = map->GetWidth();
  const int32_t height = picture->GetHeight() < map->GetHeight() ? picture->GetHeight() : map->GetHeight();
  const std::string problem = WritePixelMapPPM(output.Descriptor(), *map, width, height);
  // A picture without an alpha channel gets an opaque mask.
  const int result = problem.empty() && alpha != nullptr
                         ? WriteAlphaFile(*alpha, map->PeekAttributes().PeekAlphaChannel(), width, height, err)
                         : 0;
  picture->Release();
  if (!problem.empty()) {
    err << "ostrevan-tool: cannot write '" << output.Path() << "': " << problem << "\n";
    return 1;
  }
  return result;
}

namespace {

// The image commands and the names each takes.
const std::vector<Subcommand> kImageCommands{{"decode", {{"FILE", "OUT"}}}};

}  // namespace

int RunImageCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  (void)out;
  const Subcommand* decode = ChooseSubcommand(args, "image", kImageCommands, err);
  if (decode == nullptr) return 2;
  platform::CommandLine line;
  if (!ReadCommandArguments({args.begin() + 1, args.end()},
                            {platform::Valued("--depth"), platform::Valued("--alpha"), platform::Flag("--libjpeg")},
                            decode->names, "image decode", line, err)) {
    return 2;
  }
  int32_t depth = 24;
  if (line.Has("--depth") && !ParseDepth(line.Value("--depth"), depth)) {
    err << "ostrevan-tool: bad depth '" << line.Value("--depth") << "' (8, 15, 16, 24, 32 or -1)\n";
    return 2;
  }
  const bool alphaNamed = line.Has("--alpha");
  const std::string alpha = line.Value("--alpha");
  const bool libjpeg = line.Has("--libjpeg");
  const std::vector<std::string>& positional = line.positional;
  const std::string& input = positional[0];
  // Read once, whole: every decode below reads these bytes.
  const HeldInput held = ReadInputWithin(input, input_bound::kPicture, err);
  if (!held) return 1;
  // The outputs are written beside their names and put in place when whole;
  // none may be the input (the write helper refuses what the command read),
  // nor the two the same file, nor a name empty (a given --alpha is begun as
  // OUT is, whatever its value).
  OutputFile picture, alphaFile;
  if (!picture.Begin(positional[1], err)) return 1;
  if (alphaNamed && (!OutputsDistinct({positional[1], alpha}, err) || !alphaFile.Begin(alpha, err))) {
    return 1;
  }
  int result = 0;
  std::string damage;
  const OutputFile* alphaOutput = alphaNamed ? &alphaFile : nullptr;
  if (libjpeg) {
    result = DecodeJpegThroughLibrary(input, held, picture, alphaOutput, damage, err);
  } else {
    RegisterJPEGImageReader();
    result = DecodeImage(input, held, picture, depth, alphaOutput, damage, err);
  }
  if (result != 0 || !picture.Commit(err)) return result != 0 ? result : 1;
  if (alphaNamed && !alphaFile.Commit(err)) return 1;
  if (damage.empty()) return 0;
  // The picture was written from what the file holds: said once it is in place.
  err << "ostrevan-tool: image '" << input << "': " << damage << "\n";
  return kExitDamagedInput;
}
