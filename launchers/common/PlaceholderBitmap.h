// Placeholder pictures of the launchers' own resources: 8-bit BMP files of a
// given size, a bevelled panel in shades of one colour (raised, lit or
// pressed), so every button state is told apart without outside files; and
// the words a picture carries drawn on it with the kit's fonts.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "launchers/common/KitFonts.h"
#include "platform/PixelBuffer.h"

enum class PanelLook : uint8_t { kRaised, kLit, kPressed, kFlat };

// The bytes of a BMP file (8 bits a pixel, 256 shades from black through
// colour to white; colour as 0x00RRGGBB).
std::vector<uint8_t> MakePlaceholderBitmap(int32_t width, int32_t height, uint32_t colour, PanelLook look);

// The bytes of a 24-bit BMP file of top-down pixels 0x00RRGGBB.
std::vector<uint8_t> EncodeBmp24(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);

// A text drawn on a picture: code page 1252, laid out in its box (pixels of
// the picture) with the kit's text flags (kit::TextFlags), in a colour
// (0x00RRGGBB), over a shadow of its own one pixel down and right when given.
struct PictureText {
  std::string text;
  kit::FontSpec font;
  platform::Rect box;
  uint32_t colour = 0xFFFFFF;
  uint32_t flags = 0;
  std::optional<uint32_t> shadow;
};

// The picture (the bytes of a picture file the kit decodes) with the texts
// drawn on it in their order, as a 24-bit BMP. A text whose font cannot be
// had is left out; a picture that does not decode comes back as it is.
std::vector<uint8_t> WithTexts(const std::vector<uint8_t>& picture, const std::vector<PictureText>& texts);
