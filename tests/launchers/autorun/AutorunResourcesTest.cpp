// The menu's own bitmaps: every id the dialogs name decodes at the size it
// is laid out for, the placeholder files are BMPs ImageMagick reads as such,
// the caption-less screens carry the title's name and the menu's check box
// its meaning beside it, and the two buttons to the home page do not say
// the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "launchers/autorun/AutorunResources.h"
#include "launchers/common/KitApp.h"
#include "launchers/common/KitTestSupport.h"
#include "launchers/common/PlaceholderBitmap.h"
#include "launchers/common/Resources.h"
#include "support/RequireTool.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

TEST(AutorunResources, EveryBitmapDecodesAtItsSize) {
  kit::InitializeKit();
  RegisterAutorunResources();
  const auto sizes = AutorunBitmapSizes();
  EXPECT_EQ(sizes.size(), 46u);  // every id the dialogs and their looks name
  for (const AutorunBitmapSize& s : sizes) {
    kit::KitImage image;
    ASSERT_TRUE(kit::CResources::LoadBitmap(s.id, image)) << s.id;
    EXPECT_EQ(image.width, s.width) << s.id;
    EXPECT_EQ(image.height, s.height) << s.id;
  }
  // A button's three looks differ.
  kit::KitImage normal, hover, pressed;
  ASSERT_TRUE(kit::CResources::LoadBitmap(136, normal));
  ASSERT_TRUE(kit::CResources::LoadBitmap(135, hover));
  ASSERT_TRUE(kit::CResources::LoadBitmap(134, pressed));
  EXPECT_NE(normal.pixels, hover.pixels);
  EXPECT_NE(normal.pixels, pressed.pixels);
  kit::CResources::Clear();
}

TEST(AutorunResources, PlaceholdersAreBmpFilesForImageMagick) {
  REQUIRE_TOOL(identify, "identify");
  testsupport::TempDir dir("placeholder");
  const auto eight = MakePlaceholderBitmap(185, 42, 0x2a5caa, PanelLook::kRaised);
  testsupport::WriteBytes(dir.Path("eight.bmp"), std::string(eight.begin(), eight.end()));
  std::vector<uint32_t> pixels(7 * 3, 0x123456);
  pixels[0] = 0xFF0000;
  const auto full = EncodeBmp24(7, 3, pixels);
  testsupport::WriteBytes(dir.Path("full.bmp"), std::string(full.begin(), full.end()));
  EXPECT_EQ(testsupport::Capture(identify + " -format '%m %wx%h %[type]\\n' '" + dir.Path("eight.bmp") + "'"),
            "BMP3 185x42 Palette\n");
  EXPECT_EQ(testsupport::Capture("convert '" + dir.Path("full.bmp") + "' -crop 1x1+0+0 -depth 8 txt:- | tail -1 | "
                                 "grep -o '#[0-9A-F]*'"),
            "#FF0000\n");
  EXPECT_EQ(testsupport::Capture("convert '" + dir.Path("full.bmp") + "' -crop 1x1+6+2 -depth 8 txt:- | tail -1 | "
                                 "grep -o '#[0-9A-F]*'"),
            "#123456\n");
}

// Light words on the dark oak of the screens where the pictures carry them:
// the menu's and the readme's names (they have no caption), and beside the
// menu's check box (13 x 13 at 7, 445, without a text of its own) what it
// does. The words stand clear of the box.
TEST(AutorunResources, ScreensCarryTheirNameAndTheCheckBoxItsMeaning) {
  kit::InitializeKit();
  RegisterAutorunResources();
  struct Case {
    const char* name;
    int32_t id;
    int32_t left, top, right, bottom;
    int32_t atLeast;
  };
  const Case cases[] = {
      {"menu: the title's name above the buttons", 130, 150, 36, 490, 110, 400},
      {"menu: beside the check box", 130, 22, 441, 455, 465, 150},
      {"readme: the title's name above the text", 165, 10, 10, 455, 70, 300},
      {"readme: what it shows", 165, 10, 70, 455, 130, 150},
  };
  kit::KitImage menu;
  ASSERT_TRUE(kit::CResources::LoadBitmap(130, menu));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::KitImage image;
    ASSERT_TRUE(kit::CResources::LoadBitmap(c.id, image));
    EXPECT_GE(kittest::LightPixels(image, c.left, c.top, c.right, c.bottom, 400), c.atLeast);
  }
  EXPECT_EQ(kittest::LightPixels(menu, 0, 440, 22, 465, 400), 0);  // the box's own place
  kit::CResources::Clear();
}

// The white ink of a button's label, cut to where it lies (the bevel's light
// edges left out): one string of '#' and '.' for each row.
std::vector<std::string> LabelInk(const kit::KitImage& image) {
  constexpr int32_t kInset = 4, kWhite = 700;
  int32_t left = image.width, top = image.height, right = 0, bottom = 0;
  for (int32_t y = kInset; y < image.height - kInset; ++y) {
    for (int32_t x = kInset; x < image.width - kInset; ++x) {
      if (!kittest::IsLight(image.At(x, y), kWhite)) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x + 1);
      bottom = std::max(bottom, y + 1);
    }
  }
  std::vector<std::string> rows;
  for (int32_t y = top; y < bottom; ++y) {
    std::string row;
    for (int32_t x = left; x < right; ++x) row += kittest::IsLight(image.At(x, y), kWhite) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Both open the home page, but the one at the left is its button and the
// one at the top right the publisher's mark: in each look their words differ.
TEST(AutorunResources, TheTwoHomePageButtonsSayDifferentThings) {
  kit::InitializeKit();
  RegisterAutorunResources();
  struct Case {
    const char* look;
    int32_t button, mark;
  };
  const Case cases[] = {{"normal", 136, 158}, {"under the pointer", 135, 160}, {"pressed", 134, 159}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.look);
    kit::KitImage button, mark;
    ASSERT_TRUE(kit::CResources::LoadBitmap(c.button, button));
    ASSERT_TRUE(kit::CResources::LoadBitmap(c.mark, mark));
    const auto buttonInk = LabelInk(button), markInk = LabelInk(mark);
    EXPECT_FALSE(buttonInk.empty());
    EXPECT_FALSE(markInk.empty());
    EXPECT_NE(buttonInk, markInk);
  }
  kit::CResources::Clear();
}

}  // namespace
