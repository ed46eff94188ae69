// "ostrevan-tool panorama render": the picture (its width spanning the full
// turn, centred on the horizon) becomes the one picture bubble of a viewer of
// the given size (focal length width / 2); the camera points at the yaw and
// pitch given (clamped to the viewer's pitch limits) and one frame is rendered.
#include "tools/PanoramaCommands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <numbers>

#include "engine/core/MediaTypes.h"
#include "engine/core/VFileSpec.h"
#include "engine/graphics/ColorConstants.h"
#include "engine/graphics/PictureFileReader.h"
#include "engine/graphics/PixelFormats.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VPicture.h"
#include "engine/panorama/BubbleViewControl.h"
#include "engine/panorama/PanoramaMap.h"
#include "engine/panorama/PanoramaRenderer.h"
#include "engine/panorama/VPictureBubble.h"
#include "tools/ImageDecodeCommand.h"
#include "tools/InputBound.h"
#include "tools/OutputFile.h"
#include "tools/PixelMapPpm.h"
#include "tools/ToolCommands.h"

namespace {

struct RenderOptions {
  std::string picture;
  std::string output;
  float yaw = 0.0f;
  float pitch = 0.0f;
  bool fast = false;
  int32_t depth = 16;
  int32_t width = 640;
  int32_t height = 480;
};

bool ParseDouble(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end != text.c_str() && *end == '\0' && std::isfinite(out);
}

bool ParseFloat(const std::string& text, float& out) {
  double v = 0.0;
  if (!ParseDouble(text, v)) return false;
  out = static_cast<float>(v);
  return true;
}

// A yaw given in radians, brought into one turn while it still has the
// precision of the text: yaw, yaw + 2pi and yaw - 2pi become the same float.
bool ParseYaw(const std::string& text, float& out) {
  constexpr double kTurn = 2 * std::numbers::pi;
  double v = 0.0;
  if (!ParseDouble(text, v)) return false;
  v = std::fmod(v, kTurn);
  if (v < 0.0) v += kTurn;
  out = static_cast<float>(v);
  if (out >= kBubbleTwoPi) out = 0.0f;
  return true;
}

bool ParseInt(const std::string& text, int32_t& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// The panorama commands and the names each takes.
const std::vector<Subcommand> kPanoramaCommands{{"render", {{"PICTURE", "OUT.ppm"}}}};

// 0 parsed, 2 not understood.
int Parse(const std::vector<std::string>& args, RenderOptions& o, std::ostream& err) {
  const Subcommand* render = ChooseSubcommand(args, "panorama", kPanoramaCommands, err);
  if (render == nullptr) return 2;
  platform::CommandLine line;
  if (!ReadCommandArguments({args.begin() + 1, args.end()},
                            {platform::Flag("--fast"), platform::Valued("--yaw"), platform::Valued("--pitch"),
                             platform::Valued("--depth"), platform::Valued("--size")},
                            render->names, "panorama render", line, err)) {
    return 2;
  }
  o.picture = line.positional[0];
  o.output = line.positional[1];
  o.fast = line.Has("--fast");
  if (line.Has("--yaw") && !ParseYaw(line.Value("--yaw"), o.yaw)) {
    return err << "ostrevan-tool: bad yaw '" << line.Value("--yaw") << "'\n", 2;
  }
  if (line.Has("--pitch") && !ParseFloat(line.Value("--pitch"), o.pitch)) {
    return err << "ostrevan-tool: bad pitch '" << line.Value("--pitch") << "'\n", 2;
  }
  if (line.Has("--depth") && (!ParseInt(line.Value("--depth"), o.depth) || (o.depth != 16 && o.depth != 32))) {
    return err << "ostrevan-tool: depth must be 16 or 32\n", 2;
  }
  if (line.Has("--size")) {
    const std::string s = line.Value("--size");
    const size_t x = s.find('x');
    if (x == std::string::npos || !ParseInt(s.substr(0, x), o.width) || !ParseInt(s.substr(x + 1), o.height) ||
        o.width < 16 || o.height < 16 || o.width > 8192 || o.height > 8192) {
      return err << "ostrevan-tool: bad size '" << s << "' (WxH, 16 to 8192)\n", 2;
    }
  }
  return 0;
}

bool IsUsable(VPicture* picture) {
  return picture->GetPixelMap() != nullptr && picture->GetWidth() > 0 && picture->GetHeight() > 0;
}

// The picture as wide as the panorama map it makes: a bubble draws its
// picture into the map pixel for pixel, and the map's width is a power of
// two, so a picture of another width is resampled (nearest pixel, 24 bits)
// to make its width the full turn. Pictures wider than the widest map are
// scaled down by the bubble itself. Takes the reference; null when the
// resampled map cannot be made.
VPicture* FitToMapWidth(VPicture* picture) {
  const int32_t pw = picture->GetWidth();
  const int32_t ph = picture->GetHeight();
  const int32_t width = PanoramaMap::MapWidthFor(pw);
  if (width == pw || pw >= PanoramaRenderer::kMaximumMapWidth) return picture;
  const auto height = static_cast<int32_t>(std::max<int64_t>(1, (int64_t{ph} * width + pw / 2) / pw));
  PixelMap* source = picture->GetPixelMap();
  const VRect from = source->GetBounds();
  auto* map = new PixelMap(VRect(0, 0, width, height), 24, nullptr, nullptr, nullptr, PixelMap::kStorageMemory,
                           GetDefaultPixelFormat(24));
  if (!map->HasStorage()) {
    delete map;
    picture->Release();
    return nullptr;
  }
  for (int32_t y = 0; y < height; ++y) {
    const auto sy = static_cast<int32_t>(int64_t{y} * ph / height);
    for (int32_t x = 0; x < width; ++x) {
      VRGBColor c;
      if (source->GetPixel(VPoint(from.left + static_cast<int32_t>(int64_t{x} * pw / width), from.top + sy), c)) {
        map->SetPixel(VPoint(x, y), c);
      }
    }
  }
  picture->Release();
  return new VPicture(map);
}

}  // namespace

VPicture* LoadPanoramaPicture(const std::string& path, std::string& reason) {
  // Read once, whole: every decode reads these bytes.
  const HeldInput input = ReadInput(path, input_bound::kPicture);
  reason = input.why;
  JpegDamageText damage;
  return input ? LoadPanoramaPicture(path, input, reason, damage) : nullptr;
}

VPicture* LoadPanoramaPicture(const std::string& path, const HeldInput& input, std::string& reason,
                              JpegDamageText& damage) {
  reason.clear();
  damage = JpegDamageText{};
  if (VFileSpec(path.c_str()).GetFileTypeFromExtension(kImageCategory) == MakeTypeCode("JPEG")) {
    VPicture* picture = DecodeJpegReportingDamage(input, damage, reason);
    if (picture != nullptr && IsUsable(picture)) {
      picture = FitToMapWidth(picture);
      if (picture == nullptr) reason = "no memory for the picture resampled to the map's width";
      return picture;
    }
    if (picture != nullptr) picture->Release();
    damage = JpegDamageText{};
    reason = reason.empty() ? "libjpeg cannot decode it" : "libjpeg cannot decode it: " + reason;
    return nullptr;
  }
  // The reader's own depth: the viewer converts into its map.
  constexpr int32_t kFlags = kReadPixels | kReadAlpha | kReadColorTable;
  VPicture* picture = nullptr;
  {
    ScopedLoadPixelFormat depth(-1);
    picture = LoadHeldPicture(path, input, kFlags);
  }
  if (picture != nullptr && IsUsable(picture)) {
    picture = FitToMapWidth(picture);
    if (picture == nullptr) reason = "no memory for the picture resampled to the map's width";
    return picture;
  }
  if (picture != nullptr) picture->Release();
  reason = ExplainUnreadablePicture(path, input, kFlags);
  return nullptr;
}

int RunPanoramaCommand(const std::vector<std::string>& args, std::ostream& /*out*/, std::ostream& err) {
  RenderOptions o;
  if (const int parsed = Parse(args, o, err); parsed != 0) return parsed;
  const HeldInput input = ReadInputWithin(o.picture, input_bound::kPicture, err);
  if (!input) return 1;
  OutputFile output;
  if (!output.Begin(o.output, err)) return 1;
  std::string reason;
  JpegDamageText damage;
  VPicture* picture = LoadPanoramaPicture(o.picture, input, reason, damage);
  if (picture == nullptr) {
    err << "ostrevan-tool: cannot read panorama '" << o.picture << "': " << reason << "\n";
    return 1;
  }
  const VFRect rootBounds(0.0f, -kBubbleHalfPi, kBubbleTwoPi, kBubbleHalfPi);
  auto viewer = std::make_unique<BubbleViewControl>(1, 0, rootBounds, 0, 0, 0, o.width, o.height, nullptr);
  const float resolution = static_cast<float>(picture->GetWidth()) / kBubbleTwoPi;
  const float halfHeight = static_cast<float>(picture->GetHeight()) / resolution * 0.5f;
  // Bounds are relative to the root's top-left corner (the upper pole).
  new VPictureBubble(VBubble::kAutomaticId, picture,
                     VFRect(0.0f, kBubbleHalfPi - halfHeight, kBubbleTwoPi, kBubbleHalfPi + halfHeight), 0,
                     viewer->GetRoot());
  picture->Release();
  viewer->SetRenderMode(o.fast ? 2 : 1);
  viewer->SetView(o.yaw, o.pitch);
  if (std::fabs(viewer->GetPitch() - o.pitch) > 1e-6f && std::fabs(o.pitch) <= kBubblePi) {
    // In radians, six significant digits.
    char pitch[32];
    std::snprintf(pitch, sizeof pitch, "%g", static_cast<double>(viewer->GetPitch()));
    err << "ostrevan-tool: pitch limited to " << pitch << "\n";
  }
  const uint16_t format = GetDefaultPixelFormat(o.depth);
  PixelMap target(VRect(0, 0, o.width, o.height), o.depth, nullptr, nullptr, nullptr, PixelMap::kStorageMemory, format);
  if (!target.HasStorage() || !viewer->PreparePanoramaMap(o.depth, format) || !viewer->RenderPanorama(target)) {
    err << "ostrevan-tool: " << o.picture << ": cannot render the panorama\n";
    return 1;
  }
  if (const std::string problem = WritePixelMapPPM(output.Descriptor(), target); !problem.empty()) {
    err << "ostrevan-tool: cannot write '" << o.output << "': " << problem << "\n";
    return 1;
  }
  if (!output.Commit(err)) return 1;
  if (damage.what.empty()) return 0;
  // The frame was rendered from what the file holds: said once it is in place.
  err << "ostrevan-tool: panorama '" << o.picture << "': " << damage.what << "; '" << o.output
      << "' holds the view of " << damage.held << "\n";
  return kExitDamagedInput;
}
