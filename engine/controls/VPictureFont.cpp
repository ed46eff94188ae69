/*
 * Fonts whose 256 glyphs sit side by side in one horizontal strip picture, each glyph starting at
 * the sum of the widths of the codes before it; text is drawn by copying each glyph's column range
 * to a port. A font is read from a media archive, taking the strip from a picture or an
 * alpha-channel medium and widths, ascent and descent from a font record, or it is made from a
 * system font. In that case the strip starts as a black picture with an empty alpha channel and
 * each glyph is drawn into it on first use through a shared 1 x 1 scratch port, with the rendered_
 * bitset recording which glyphs are done. RenderPictureFontText composes a string into a new alpha
 * channel, and a program-wide smoothing level is copied into each font as it is made.
 */
#include "engine/controls/VPictureFont.h"

#include <algorithm>

#include "engine/archive/ArchiveServices.h"
#include "engine/archive/MediaArchive.h"
#include "engine/controls/FontRecord.h"
#include "engine/core/MediaTypes.h"
#include "engine/graphics/DrawPort.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/PixelMapAttributes.h"
#include "engine/graphics/VAlphaChannel.h"
#include "engine/graphics/VPicture.h"

namespace {

constexpr uint32_t kGlyphPictureType = MakeTypeCode("RIX ");
constexpr uint32_t kGlyphAlphaType = MakeTypeCode("RAX ");
constexpr uint32_t kFontType = MakeTypeCode("FONT");
constexpr uint32_t kShortFontType = MakeTypeCode("RDX ");

// Each font copies the level when constructed, so changing it affects only fonts made later.
int32_t gSmoothing = 3;

// The program-wide scratch target that system-font glyphs are measured and
// rendered with: an 8-bit map of 1 x 1, made on demand and deleted whenever a
// picture font goes.
PixelMap* gScratchMap = nullptr;

PixelMap* ScratchMap() {
  if (gScratchMap == nullptr) {
    gScratchMap = new PixelMap(VRect(0, 0, 1, 1), 8, nullptr, nullptr, nullptr, PixelMap::kStorageDib);
  }
  return gScratchMap;
}

// Makes an archive current for a scope and puts the previous one back.
class CurrentArchiveScope {
 public:
  explicit CurrentArchiveScope(MediaArchive* archive)
      : previous_(GetCurrentArchive()) {
    if (archive != nullptr) SetCurrentArchive(archive);
  }
  ~CurrentArchiveScope() {
    // When no archive was current before, nothing is put back and the scope's archive stays
    // current.
    if (previous_ != nullptr) SetCurrentArchive(previous_);
  }
  CurrentArchiveScope(const CurrentArchiveScope&) = delete;
  CurrentArchiveScope& operator=(const CurrentArchiveScope&) = delete;

 private:
  MediaArchive* previous_;
};

// A black solid picture of the rectangle carrying the channel.
VPicture* SolidPictureWithAlpha(VAlphaChannel* channel, const VRect& bounds) {
  // The glyph shapes come only from the alpha channel; the black solid colour is what SetColor can
  // later change.
  auto* picture = new VPicture(bounds, VRGBColor(0, 0, 0));
  PixelMapAttributes attributes;
  attributes.SetAlphaChannel(channel);
  picture->SetPixelAttributes(attributes);
  return picture;
}

// Cuts `destination` to `limit`, moving `source` by the same amounts.
void CutBoth(VRect& source, VRect& destination, const VRect& limit) {
  // Example: destination left 5 against limit left 10 moves both source.left and destination.left
  // right by 5.
  if (destination.left < limit.left) {
    source.left += limit.left - destination.left;
    destination.left = limit.left;
  }
  if (destination.top < limit.top) {
    source.top += limit.top - destination.top;
    destination.top = limit.top;
  }
  if (destination.right > limit.right) {
    source.right -= destination.right - limit.right;
    destination.right = limit.right;
  }
  if (destination.bottom > limit.bottom) {
    source.bottom -= destination.bottom - limit.bottom;
    destination.bottom = limit.bottom;
  }
}

}  // namespace

int32_t SetPictureFontSmoothing(int32_t level) {
  const int32_t previous = gSmoothing;
  // The previous level is returned so callers can restore it.
  gSmoothing = std::clamp(level, 0, 3);
  return previous;
}

int32_t GetPictureFontSmoothing() { return gSmoothing; }

// ---------------------------------------------------------------------------

VPictureFont::VPictureFont(uint16_t mediaId, uint16_t fontMediaId)
    : VPictureFont(mediaId, fontMediaId, ArchiveChoice::kCurrent) {}

// All glyphs count as rendered: a strip read from the archive is complete already.
VPictureFont::VPictureFont(uint16_t mediaId, uint16_t fontMediaId, ArchiveChoice choice) : VFont("", 0, 0) {
  mediaId_ = mediaId;
  measured_ = 1;
  rendered_.set();
  smoothing_ = gSmoothing;
  LoadFromArchive(mediaId, fontMediaId, choice);
}

void VPictureFont::LoadFromArchive(uint16_t mediaId, uint16_t fontMediaId, ArchiveChoice choice) {
  // Media id 0 leaves an empty font with no strip or metrics.
  if (mediaId == 0) return;
  {
    MediaArchive* archive = choice == ArchiveChoice::kByMediaId ? GetArchiveForMedia(mediaId) : GetCurrentArchive();
    if (archive == nullptr) return;
    CurrentArchiveScope scope(archive);
    VFile file;
    // The type goes in as the kind asked for and is compared after OpenMedia with both strip
    // kinds.
    uint32_t type = kGlyphPictureType;
    if (archive->OpenMedia(mediaId, file, type)) {
      if (type == kGlyphPictureType) {
        auto* picture = new VPicture(static_cast<PixelMap*>(nullptr));
        picture->ReadFromFile(file, type);
        // A picture without pixels or with zero width is released and picture_ stays null.
        if (picture->GetPixelMap() != nullptr && picture->GetPixelMap()->GetWidth() > 0) {
          picture_ = picture;
        } else {
          picture->Release();
        }
      } else if (type == kGlyphAlphaType) {
        auto* channel = new VAlphaChannel(mediaId);
        if (channel->GetPixelMap() != nullptr && channel->GetWidth() > 0 && channel->GetHeight() > 0) {
          // An alpha medium becomes a black solid picture carrying the channel; the local
          // reference is released afterwards.
          picture_ = SolidPictureWithAlpha(channel, VRect(0, 0, channel->GetWidth(), channel->GetHeight()));
        }
        channel->Release();
      }
    }
  }
  // The font size is the strip's height.
  if (picture_ != nullptr) size_ = picture_->GetHeight();

  // Metrics come from fontMediaId, or from the strip's own id when that is 0.
  const uint16_t metricsId = fontMediaId != 0 ? fontMediaId : mediaId;
  MediaArchive* archive = choice == ArchiveChoice::kByMediaId ? GetArchiveForMedia(metricsId) : GetCurrentArchive();
  if (archive == nullptr) return;
  VFile file;
  uint32_t type = kFontType;
  if (!archive->OpenMedia(metricsId, file, type)) return;
  // Both record kinds give metrics, but only the full kind carries name and style.
  if (type != kFontType && type != kShortFontType) return;
  if (!file.Open(1)) return;
  FontRecord record;
  if (!ReadFontRecord(file, type == kFontType, record)) return;
  ascent_ = record.ascent;
  descent_ = record.descent;
  // Offsets are recomputed from these widths, so strip layout follows the record.
  std::copy(std::begin(record.widths), std::end(record.widths), charWidths_);
  metricsRead_ = true;
  if (type == kFontType) {
    name_.Assign(record.name.c_str());
    style_ = record.style;
  }
  ComputeGlyphOffsets();
}

VPictureFont::VPictureFont(VFont& systemFont, bool wholeCell)
    : VFont(systemFont.GetName().GetChars(), systemFont.GetSize(), systemFont.GetStyle()) {
  sourceFont_ = &systemFont;
  smoothing_ = gSmoothing;
  {
    DrawPort port(ScratchMap());
    // Metrics are taken by measuring into the scratch port.
    systemFont.Measure(&port);
    // One row more than the leading: the cell's ascent is rounded to whole
    // pixels, and rounded down it cuts the tops of the tallest accents.
    if (wholeCell) leadingRows_ = port.GetFontInternalLeading(&systemFont) + 1;
  }
  if (systemFont.IsMeasured()) {
    std::copy(systemFont.GetCharWidths(nullptr), systemFont.GetCharWidths(nullptr) + 256, charWidths_);
    // The ascent grows by the extra rows, so the baseline moves down with them.
    ascent_ = static_cast<int16_t>(systemFont.GetAscent(nullptr) + leadingRows_);
    descent_ = systemFont.GetDescent(nullptr);
    metricsRead_ = true;
  }
  // Strip height is the system font's size plus the extra rows.
  size_ += leadingRows_;
  measured_ = 1;
  ComputeGlyphOffsets();
  int32_t total = 0;
  for (uint8_t w : charWidths_) total += w;
  // The strip is as wide as all widths together, e.g. 95 codes of 8 pixels give 760; no strip is
  // made for a zero total or a height above 4096.
  if (total > 0 && size_ > 0 && size_ <= 4096) {
    auto* channel = new VAlphaChannel(VRect(0, 0, total, size_));
    if (channel->GetPixelMap() != nullptr && channel->GetPixelMap()->GetPixels() != nullptr) {
      // Cleared so glyphs not yet rendered are fully transparent.
      channel->GetPixelMap()->ClearPixels();
      picture_ = SolidPictureWithAlpha(channel, VRect(0, 0, total, size_));
    }
    channel->Release();
  }
  // Glyphs of zero width have nothing to render.
  for (int c = 0; c < 256; ++c) rendered_.set(static_cast<size_t>(c), charWidths_[c] == 0);
}

// The copy shares the strip picture through one more reference.
VPictureFont::VPictureFont(const VPictureFont& other) : VFont(other, -1) {
  mediaId_ = other.mediaId_;
  std::copy(std::begin(other.charWidths_), std::end(other.charWidths_), charWidths_);
  ascent_ = other.ascent_;
  descent_ = other.descent_;
  measured_ = other.measured_;
  picture_ = other.picture_;
  if (picture_ != nullptr) picture_->AddReference();
  std::copy(std::begin(other.glyphOffsets_), std::end(other.glyphOffsets_), glyphOffsets_);
  rendered_ = other.rendered_;
  sourceFont_ = other.sourceFont_;
  smoothing_ = other.smoothing_;
  leadingRows_ = other.leadingRows_;
  metricsRead_ = other.metricsRead_;
}

VPictureFont::~VPictureFont() {
  if (picture_ != nullptr) picture_->Release();
  // The next ScratchMap call makes a new map.
  delete gScratchMap;
  gScratchMap = nullptr;
}

void VPictureFont::ComputeGlyphOffsets() {
  int32_t offset = 0;
  for (int c = 0; c < 256; ++c) {
    // Offsets are capped at 0xFFFF to fit their type; with every width 8, code 65 starts at 520.
    glyphOffsets_[c] = static_cast<uint16_t>(std::min(offset, 0xFFFF));
    offset += charWidths_[c];
  }
}

bool VPictureFont::HasAlphaGlyphs() const {
  PixelMap* map = picture_ != nullptr ? picture_->GetPixelMap() : nullptr;
  // True for alpha-medium fonts and fonts made from a system font.
  return map != nullptr && map->PeekAttributes().PeekAlphaChannel() != nullptr;
}

VRect VPictureFont::GlyphSource(uint8_t character) const {
  PixelMap* map = picture_ != nullptr ? picture_->GetPixelMap() : nullptr;
  if (map == nullptr) return VRect();
  const int32_t left = glyphOffsets_[character];
  // The glyph rectangle is limited to the strip's width and height; an empty rectangle means
  // nothing to copy.
  const int32_t right = std::min(left + std::max(GlyphDrawWidth(character), 0), map->GetWidth());
  const int32_t bottom = std::min(std::max(GlyphRows(), 0), map->GetHeight());
  if (right <= left || bottom <= 0) return VRect();
  return VRect(left, 0, right, bottom);
}

void VPictureFont::RenderGlyph(uint8_t character, DrawPort& port) {
  // Marked first, so a glyph that fails to render is not tried again.
  rendered_.set(character);
  if (sourceFont_ == nullptr || picture_ == nullptr) return;
  PixelMap* strip = picture_->GetPixelMap();
  VAlphaChannel* target = strip != nullptr ? strip->PeekAttributes().PeekAlphaChannel() : nullptr;
  PixelMap* plane = target != nullptr ? target->GetPixelMap() : nullptr;
  if (plane == nullptr || plane->GetPixels() == nullptr) return;
  const char ch = static_cast<char>(character);
  // One character is drawn as a coverage channel, which this method releases.
  VAlphaChannel* coverage = port.DrawSmoothText(&ch, 1, sourceFont_, smoothing_, leadingRows_);
  if (coverage == nullptr) return;
  PixelMap* glyph = coverage->GetPixelMap();
  if (glyph != nullptr && glyph->GetPixels() != nullptr) {
    const int32_t left = glyphOffsets_[character];
    // Columns are limited by the advance, the coverage width and the strip's room right of the
    // offset.
    const int32_t columns = std::min({static_cast<int32_t>(charWidths_[character]), glyph->GetWidth(),
                                      plane->GetWidth() - left});
    const int32_t rows = std::min({size_, glyph->GetHeight(), plane->GetHeight()});
    for (int32_t r = 0; r < rows; ++r) {
      const uint8_t* from = glyph->GetPixelAddress(VPoint(0, r));
      uint8_t* to = plane->GetPixelAddress(VPoint(left, r));
      if (from == nullptr || to == nullptr || columns <= 0) continue;
      std::copy(from, from + columns, to);
    }
  }
  coverage->Release();
}

void VPictureFont::RenderGlyphs(const char* text, int32_t count) {
  if (text == nullptr || sourceFont_ == nullptr) return;
  bool any = false;
  // A first pass checks whether any glyph is missing, so the port is made only when needed; both
  // passes stop at count or a NUL.
  for (int32_t i = 0; i < count && text[i] != 0; ++i) any = any || !rendered_.test(static_cast<uint8_t>(text[i]));
  if (!any) return;
  DrawPort port(ScratchMap());
  for (int32_t i = 0; i < count && text[i] != 0; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (!rendered_.test(c)) RenderGlyph(c, port);
  }
}

void VPictureFont::RenderAllGlyphs() {
  if (rendered_.all()) return;
  // Without a source font there is nothing to draw, so all glyphs are marked done.
  if (sourceFont_ == nullptr) {
    rendered_.set();
    return;
  }
  DrawPort port(ScratchMap());
  for (int c = 0; c < 256; ++c) {
    if (!rendered_.test(static_cast<size_t>(c))) RenderGlyph(static_cast<uint8_t>(c), port);
  }
}

VPicture* VPictureFont::GetPicture() {
  if (picture_ == nullptr) return nullptr;
  // Every glyph is rendered before the strip is handed out; the caller releases the reference.
  RenderAllGlyphs();
  picture_->AddReference();
  return picture_;
}

void VPictureFont::SetColor(const VRGBColor& color) {
  PixelMap* map = picture_ != nullptr ? picture_->GetPixelMap() : nullptr;
  // Only a solid-colour strip is recoloured; a picture strip keeps its colours.
  if (map != nullptr && map->IsSolidColor()) map->SetSolidColor(color);
}

void VPictureFont::DrawText(DrawPort* port, int32_t x, int32_t y, const char* text, int32_t count,
                            const VRect* clip) {
  if (port == nullptr || picture_ == nullptr || text == nullptr || count <= 0 || text[0] == 0) return;
  PixelMap* map = picture_->GetPixelMap();
  if (map == nullptr) return;
  // The strip's top row sits the ascent above the baseline, less the inset: y 100, ascent 12,
  // inset 2 give top 90.
  const int32_t top = y - (ascent_ - GlyphTopInset());
  const int32_t rows = GlyphRows();
  bool clipEach = clip != nullptr;
  if (clipEach) {
    const int64_t right = int64_t{x} + GetTextWidth(text, count);
    // Per-glyph clipping is skipped when the whole run lies inside the clip; 64-bit sums keep the
    // edges from overflowing.
    clipEach = !(x >= clip->left && top >= clip->top && right <= clip->right && int64_t{top} + rows <= clip->bottom);
  }
  RenderGlyphs(text, count);  // glyphs of a font made from a system font, on first use
  PixelMapLock lock(map);
  for (int32_t i = 0; i < count && text[i] != 0; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    const int32_t advance = charWidths_[c];
    // Zero-advance characters are skipped entirely.
    if (advance == 0) continue;
    VRect source = GlyphSource(c);
    VRect destination(x, top, x + source.GetWidth(), top + source.GetHeight());
    // x only grows, so once a glyph starts right of the clip no later one can show.
    if (clipEach && destination.left >= clip->right) break;
    if (!source.IsEmpty()) {
      // The source is cut by the same amounts as the destination, so the visible glyph part stays
      // aligned.
      if (clipEach) CutBoth(source, destination, *clip);
      if (!source.IsEmpty() && !destination.IsEmpty()) {
        port->DrawPixelMap(map, source, destination);
      }
    }
    // x advances by the character width, not by the drawn glyph width.
    x += advance;
  }
}

// ---------------------------------------------------------------------------

VAlphaChannel* RenderPictureFontText(const char* text, int32_t count, VPictureFont& font) {
  if (text == nullptr || !font.HasAlphaGlyphs()) return nullptr;
  const int32_t width = font.GetTextWidth(text, count);
  const int32_t height = font.GetSize();
  // Empty text sizes and sizes above 32767 give no channel.
  if (width <= 0 || height <= 0 || height > 32767 || width > 32767) return nullptr;
  font.RenderGlyphs(text, count);
  // HasAlphaGlyphs has already confirmed the picture, its pixel map and the channel.
  VAlphaChannel* strip = font.picture_->GetPixelMap()->PeekAttributes().PeekAlphaChannel();
  auto* channel = new VAlphaChannel(VRect(0, 0, width, height));
  if (channel->GetPixelMap() == nullptr || channel->GetPixelMap()->GetPixels() == nullptr) {
    channel->Release();
    return nullptr;
  }
  channel->GetPixelMap()->ClearPixels();
  // Glyph rows start the inset below the top; a negative inset counts as 0.
  const int32_t inset = std::max(font.GlyphTopInset(), 0);
  int32_t x = 0;
  for (int32_t i = 0; i < count && text[i] != 0; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    const VRect source = font.GlyphSource(c);
    if (!source.IsEmpty()) {
      strip->Combine(*channel, source, VRect(x, inset, x + source.GetWidth(), inset + source.GetHeight()), 63);
    }
    // The next glyph starts one advance further right, as in DrawText.
    x += font.GetCharWidths(nullptr)[c];
  }
  return channel;
}

// ---------------------------------------------------------------------------

VPictureFont* FindFontById(uint16_t mediaId, uint16_t fontMediaId) {
  if (mediaId == 0) return nullptr;
  for (VFont* font = VFont::GetFirstFont(); font != nullptr; font = font->GetNextFont()) {
    // The first matching non-system font that is a picture font is reused, and fontMediaId is then
    // ignored.
    if (font->GetMediaId() == mediaId && !font->IsSystemFont()) {
      if (auto* pictureFont = dynamic_cast<VPictureFont*>(font)) return pictureFont;
    }
  }
  return new VPictureFont(mediaId, fontMediaId);
}

VFont* MakePictureFontFromSystemFace(const char* name, int32_t size, int32_t style) {
  VFont* system = FindOrCreateFont(name, size, style, nullptr, true);
  if (system == nullptr) return nullptr;
  return new VPictureFont(*system);
}
