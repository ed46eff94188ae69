// The heading picture: a blue bar, in 24 bits, with the installation's name.
#include "launchers/setup/SetupResources.h"

#include <optional>

#include "launchers/common/DrawContext.h"
#include "launchers/common/PlaceholderBitmap.h"
#include "launchers/common/Resources.h"

// Builds bitmap 129 in code instead of loading it: a raised placeholder panel with the
// installation's name drawn over it.
void RegisterSetupResources() {
  constexpr int32_t kWidth = 288, kHeight = 20;
  // The text's rectangle covers the whole bitmap, so the centring flags put the name in the middle
  // of the bar, on one line.
  const PictureText name{"Ostrevan Haus \x96 Installation",
                         kit::FontSpec{"DejaVu Serif", 14, true},
                         platform::Rect{0, 0, kWidth, kHeight},
                         0xFFFFFF,
                         kit::kTextCenter | kit::kTextVCenter | kit::kTextSingleLine | kit::kTextNoPrefix,
                         0x0a1020};
  kit::CResources::AddBitmap(
      129, WithTexts(MakePlaceholderBitmap(kWidth, kHeight, 0x203060, PanelLook::kRaised), {name}));
}
