// Placeholder bitmaps: one colour per button, a look per state, and the
// words each picture carries.
#include "launchers/autorun/AutorunResources.h"

#include <optional>
#include <string>

#include "launchers/autorun/AutorunDialogs.h"
#include "launchers/common/DrawContext.h"
#include "launchers/common/KitFonts.h"
#include "launchers/common/PlaceholderBitmap.h"
#include "launchers/common/Resources.h"
#include "platform/PixelBuffer.h"

namespace {

// The buttons' bitmaps: normal, hover, pressed, the panel colour and the label.
struct ButtonBitmaps {
  int32_t normal, hover, pressed;
  uint32_t colour;
  const char* label;  // code page 1252; none for the publisher's mark
};

// In the title's colours: brass for the buttons, the red of a wax seal for the
// one that installs or starts the title, dark oak for leaving and going back.
constexpr uint32_t kBrass = 0x8a6428;
constexpr uint32_t kOldBrass = 0x7a5a26;
constexpr uint32_t kWax = 0x9a3a1c;
constexpr uint32_t kOak = 0x5e3a22;

constexpr ButtonBitmaps kButtons[] = {
    {136, 135, 134, kBrass, "Homepage"},
    {158, 160, 159, kBrass, nullptr},  // the publisher's mark at the top right (PublisherMark)
    {129, 150, 149, kOldBrass, "Online-Service"},
    {145, 148, 147, kBrass, "Registrierung"},
    {142, 141, 140, kOldBrass, "Katalog"},
    {146, 144, 143, kBrass, "Liesmich"},
    {133, 132, 131, kOak, "Beenden"},
    {139, 138, 137, kWax, "Installieren"},
    {151, 154, 153, kWax, "Starten"},
    {168, 167, 166, kBrass, "Upgrade"},
    {164, 163, 162, kOak, "Zur\xfc" "ck"},
    {170, 175, 174, kOldBrass, "Online-Shop"},
    {173, 172, 171, kOak, "Zur\xfc" "ck"},
    {178, 180, 179, kBrass, "Bestellen"},
};

// The menu's and the readme's screens: dark oak, the readme's a shade lighter.
constexpr uint32_t kMenuOak = 0x3a2414;
constexpr uint32_t kReadmeOak = 0x4a3220;
// Their words: pale brass over a near-black shadow, as the cover's plate.
constexpr uint32_t kPaleBrass = 0xf1d98e;
constexpr uint32_t kParchment = 0xefe3c4;
constexpr uint32_t kShadow = 0x120a04;

// The house's serif (as on the disc's pictures) and the labels' face.
kit::FontSpec Serif(int32_t pixels, bool bold) { return kit::FontSpec{"DejaVu Serif", pixels, bold}; }
kit::FontSpec Label(bool bold) { return kit::FontSpec{"MS Sans Serif", 13, bold}; }

constexpr uint32_t kCentredLine = kit::kTextCenter | kit::kTextVCenter | kit::kTextSingleLine | kit::kTextNoPrefix;
constexpr uint32_t kLeftLine = kit::kTextVCenter | kit::kTextSingleLine | kit::kTextNoPrefix;

// A button's label across the middle, one pixel lower and to the right when
// pressed.
std::vector<PictureText> ButtonLabel(const char* label, int32_t width, int32_t height, bool pressed) {
  const int32_t shift = pressed ? 1 : 0;
  return {PictureText{label, Label(true), platform::Rect{shift, shift, width + shift, height + shift}, 0xFFFFFF,
                      kCentredLine, std::nullopt}};
}

// The publisher's mark: its name, and below it the home page's address
// without its scheme, which is where the mark leads.
std::vector<PictureText> PublisherMark(int32_t width, bool pressed) {
  std::string address = AutorunAddresses{}.homePage;
  if (const size_t scheme = address.find("://"); scheme != std::string::npos) address.erase(0, scheme + 3);
  const int32_t shift = pressed ? 1 : 0;
  return {
      PictureText{"Pellam", Serif(17, true), platform::Rect{shift, 2 + shift, width + shift, 20 + shift}, 0xFFFFFF,
                  kCentredLine, kShadow},
      PictureText{address, Label(false), platform::Rect{shift, 19 + shift, width + shift, 34 + shift}, 0xFFFFFF,
                  kCentredLine, std::nullopt},
  };
}

// The menu's background, which the menu has in place of a caption: the
// title's name at the top, and beside check box 1009 (13 x 13 at 7, 445) what
// the box does.
std::vector<PictureText> MenuWords() {
  return {
      PictureText{"Ostrevan Haus", Serif(40, true), platform::Rect{0, 44, 640, 100}, kPaleBrass, kCentredLine,
                  kShadow},
      PictureText{"Dieses Men\xfc beim n\xe4" "chsten Start nicht mehr zeigen", Label(false),
                  platform::Rect{26, 443, 440, 461}, kParchment, kLeftLine, kShadow},
  };
}

// The readme's background: the title's name and what the screen shows, in
// the room above the text (the buttons stand at the right).
std::vector<PictureText> ReadmeWords() {
  return {
      PictureText{"Ostrevan Haus", Serif(34, true), platform::Rect{20, 22, 450, 70}, kPaleBrass, kLeftLine, kShadow},
      PictureText{"Liesmich: Hinweise zu Installation und Start", Serif(16, false), platform::Rect{22, 76, 450, 100},
                  kParchment, kLeftLine, kShadow},
  };
}

}  // namespace

std::vector<AutorunBitmapSize> AutorunBitmapSizes() {
  std::vector<AutorunBitmapSize> sizes = {{130, 640, 480}, {165, 640, 480}, {152, 180, 246}};
  const auto add = [&sizes](int32_t from, int32_t to, int32_t w, int32_t h) {
    for (int32_t id = from; id <= to; ++id) sizes.push_back({id, w, h});
  };
  add(129, 129, 185, 42);
  add(131, 136, 185, 42);
  add(140, 150, 185, 42);
  add(162, 164, 185, 42);
  add(166, 169, 185, 42);
  add(137, 139, 185, 70);
  add(151, 151, 185, 70);
  add(153, 154, 185, 70);
  add(158, 160, 178, 36);
  add(170, 170, 222, 42);
  add(174, 175, 222, 42);
  add(171, 173, 197, 42);
  add(178, 180, 66, 61);
  return sizes;
}

void RegisterAutorunResources() {
  for (const AutorunBitmapSize& s : AutorunBitmapSizes()) {
    uint32_t colour = 0x808080;
    PanelLook look = PanelLook::kFlat;
    std::vector<PictureText> words;
    for (const ButtonBitmaps& b : kButtons) {
      if (s.id == b.normal || s.id == b.hover || s.id == b.pressed) {
        colour = b.colour;
        look = s.id == b.normal ? PanelLook::kRaised : s.id == b.hover ? PanelLook::kLit : PanelLook::kPressed;
        const bool pressed = look == PanelLook::kPressed;
        words = b.label != nullptr ? ButtonLabel(b.label, s.width, s.height, pressed) : PublisherMark(s.width, pressed);
      }
    }
    if (s.id == 130) {
      colour = kMenuOak;
      words = MenuWords();
    }
    if (s.id == 165) {
      colour = kReadmeOak;
      words = ReadmeWords();
    }
    if (s.id == 169) colour = kMenuOak;  // the upgrade place without its button
    std::vector<uint8_t> bitmap = MakePlaceholderBitmap(s.width, s.height, colour, look);
    if (!words.empty()) bitmap = WithTexts(bitmap, words);
    kit::CResources::AddBitmap(s.id, std::move(bitmap));
  }
  kit::CResources::AddCursor(155, 32649);  // the hand
  kit::CResources::AddString(101, "Inf&o \xfc" "ber Tesselby...");
}
