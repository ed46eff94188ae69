/*
 * Gives the dialog kit its fonts: point sizes become pixels at 96 per inch, two faces are loaded
 * from TrueType files in a folder named by the environment, and any other face, or a file that
 * fails to load, falls back to platform::Font::Create. Each font made is kept in a process-wide
 * cache keyed by its spec and shared by every later request. MeasureBaseUnits turns a font into
 * the dialog base units that dialog layouts use.
 */
#include "launchers/common/KitFonts.h"

#include <cstdlib>
#include <vector>

#include "platform/AsciiCase.h"

namespace kit {
namespace {

struct CachedFont {
  FontSpec spec;
  std::shared_ptr<platform::Font> font;
};

// A function-local static, built on first use and never emptied, so cached fonts live until the
// program ends.
std::vector<CachedFont>& Cache() {
  static std::vector<CachedFont> cache;
  return cache;
}

}  // namespace

int32_t PointsToPixels(int32_t points) {
  // Adding 36, half of 72, rounds to nearest: 8 points gives (768 + 36) / 72 = 11 pixels; zero or
  // negative points give 1.
  const int32_t pixels = (points * 96 + 36) / 72;
  return pixels < 1 ? 1 : pixels;
}

FontSpec DefaultDialogFont() { return FontSpec{"MS Sans Serif", PointsToPixels(8), false}; }

std::string WineFontFolder() {
  const char* folder = std::getenv("OSTREVAN_WINE_FONTS");
  // An empty variable counts as unset.
  return folder != nullptr && folder[0] != '\0' ? std::string(folder) : std::string("/usr/share/wine/fonts");
}

std::shared_ptr<platform::Font> GetFont(const FontSpec& spec) {
  for (const CachedFont& c : Cache()) {
    if (c.spec == spec) return c.font;
  }
  platform::FontRequest request;
  request.face = spec.face;
  request.pixelHeight = spec.pixelHeight;
  request.bold = spec.bold;
  std::string file;
  // Face names are matched without regard to case.
  if (platform::SameNoCase(spec.face, "MS Sans Serif")) {
    file = WineFontFolder() + "/ms_sans_serif.ttf";
  } else if (platform::SameNoCase(spec.face, "Small Fonts")) {
    file = WineFontFolder() + "/small_fonts.ttf";
  }
  std::shared_ptr<platform::Font> font;
  // A face that is not there (or no regular file) does not load: the
  // fallback below takes its place.
  if (!file.empty()) font = platform::Font::CreateFromFile(request, file);
  if (!font) font = platform::Font::Create(request);
  // A failed creation is not cached, so the next request for that spec tries again.
  if (font) Cache().push_back(CachedFont{spec, font});
  return font;
}

BaseUnits MeasureBaseUnits(platform::Font& font) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const int32_t sum = font.GetTextWidth(kLetters, sizeof kLetters - 1);
  const platform::FontMetrics& m = font.GetMetrics();
  // The 52 letters' width divided by 26 is twice the average letter width, and adding 1 before
  // halving rounds it: a sum of 300 gives 300 / 26 = 11, then (11 + 1) / 2 = 6.
  return BaseUnits{(sum / 26 + 1) / 2, m.ascent + m.descent};
}

}  // namespace kit
