#include "title/shell/PictureFontTable.h"

#include <array>
#include <memory>

#include "engine/controls/VPictureFont.h"
#include "title/shell/MuseumArchives.h"

namespace {

constexpr int32_t kFontCount = 12;
constexpr uint16_t kFirstGlyphMedia = 500;
constexpr uint16_t kFirstMetricsMedia = 520;

std::unique_ptr<std::array<VPictureFont*, kFontCount>> gFonts;

}  // namespace

bool LoadPictureFonts(std::string* missing) {
  gFonts = std::make_unique<std::array<VPictureFont*, kFontCount>>();
  SelectGuiArchive();
  std::string lacking;
  for (int32_t i = 0; i < kFontCount; ++i) {
    VPictureFont* font = FindFontById(static_cast<uint16_t>(kFirstGlyphMedia + i),
                                      static_cast<uint16_t>(kFirstMetricsMedia + i));
    (*gFonts)[static_cast<size_t>(i)] = font;
    // Glyphs come with their strip; widths only with the metrics (a font
    // need not hold every character).
    if (font == nullptr || font->PeekPicture() == nullptr || !font->HasMetrics()) {
      lacking += (lacking.empty() ? "" : ", ") + std::to_string(kFirstGlyphMedia + i) + " and " +
                 std::to_string(kFirstMetricsMedia + i);
    }
  }
  if (missing != nullptr) *missing = lacking.empty() ? lacking : "picture fonts missing or damaged: media " + lacking;
  return lacking.empty();
}

VPictureFont* GetPictureFont(int32_t index) {
  // Callers pass 0..11; anything else answers no font rather than reading
  // outside the table.
  if (!gFonts || index < 0 || index >= kFontCount) return nullptr;
  return (*gFonts)[static_cast<size_t>(index)];
}

void FreePictureFonts() { gFonts.reset(); }
