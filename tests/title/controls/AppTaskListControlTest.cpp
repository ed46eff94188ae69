// The gliding list on a fake clock: when the highlight arrives (200 ms from
// no item, a jump between items, 200 ms out), the sounds it asks the sound
// manager for, the owner messages 120 and 155, the hover limits of a scrolled
// list, the dimmed look, the companion list, and the passes the list's task
// asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/controls/ControlTestSupport.h"
#include "engine/graphics/VFont.h"
#include "engine/sound/SoundManager.h"
#include "title/controls/AppListControl.h"
#include "title/controls/AppTaskListControl.h"
#include "title/controls/TitleSoundTable.h"

namespace app_task_list_control {
namespace {

using controltest::Bench;
using controltest::Log;

constexpr int32_t kLeft = 10, kTop = 10, kWidth = 100, kRow = 10;

class AppTaskListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bench_.clock().SetStepPerRead(0);
    bench_.clock().SetTickCount(60000);
    InstallTitleSoundTable().SetTriggerListener([this](int32_t index) { sounds_.push_back(index); });
    for (int i = 0; i < 10; ++i) items_.emplace_back(("item " + std::to_string(i)).c_str());
  }
  void TearDown() override { DestroySoundManager(); }

  AppTaskListControl* Make(int32_t count, int32_t height = 5 * kRow, double factor = 0.0) {
    return new AppTaskListControl(40, items_.data(), count, factor, kLeft, kTop, 0, kWidth, height, kRow,
                                  bench_.recorder);
  }
  void PassAt(uint32_t ms) {
    bench_.clock().SetTickCount(60000 + ms);
    bench_.Idle();
  }
  void MoveToRow(int32_t row, uint32_t ms) {
    bench_.clock().SetTickCount(60000 + ms);
    bench_.Move(kLeft + 20, kTop + row * kRow + 5);
  }
  // Owner messages of the list only.
  Log Messages() {
    Log out;
    for (const std::string& e : bench_.log) {
      if (e.rfind("120 ", 0) == 0 || e.rfind("155 ", 0) == 0) out.push_back(e);
    }
    bench_.log.clear();
    return out;
  }
  std::vector<int32_t> TakeSounds() {
    std::vector<int32_t> out;
    out.swap(sounds_);
    return out;
  }

  Bench bench_;
  std::vector<VString> items_;
  std::vector<int32_t> sounds_;
};

TEST_F(AppTaskListTest, FromNoItemTheHighlightAppearsOnTheRowAtTheNextTick) {
  AppTaskListControl* list = Make(5);
  MoveToRow(1, 0);
  EXPECT_EQ(list->GetHoveredItem(), 1);
  EXPECT_EQ(TakeSounds(), (std::vector<int32_t>{AppTaskListControl::kSoundHover}));
  PassAt(0);  // the same tick: no step yet
  EXPECT_EQ(Messages(), Log{});
  EXPECT_TRUE(list->IsSelectionAnimating());
  PassAt(16);
  EXPECT_EQ(Messages(), (Log{"120 1"}));
  EXPECT_EQ(TakeSounds(), std::vector<int32_t>{});  // no row passed
  EXPECT_TRUE(list->IsResting());
  VRect bar;
  list->GetHighlightRect(bar);
  EXPECT_EQ(bar, VRect(10, kRow, kWidth, 2 * kRow)) << "10 px in from the left, the width less 10";
  PassAt(400);
  EXPECT_EQ(Messages(), Log{});  // arrives once
}

TEST_F(AppTaskListTest, BetweenItemsTheHighlightJumpsAndTicksOnce) {
  AppTaskListControl* list = Make(5);
  MoveToRow(1, 0);
  PassAt(200);
  Messages();
  TakeSounds();
  MoveToRow(3, 300);
  EXPECT_EQ(TakeSounds(), std::vector<int32_t>{});  // the move itself is silent
  PassAt(301);
  EXPECT_EQ(Messages(), (Log{"120 3"}));
  EXPECT_EQ(TakeSounds(), (std::vector<int32_t>{AppTaskListControl::kSoundRowPassed}));
  VRect bar;
  list->GetHighlightRect(bar);
  EXPECT_EQ(bar.top, 3 * kRow);
}

TEST_F(AppTaskListTest, LeavingPlaysSound0OnceAndSends120TwiceAcrossTheGlideOut) {
  AppTaskListControl* list = Make(5);
  MoveToRow(2, 0);
  PassAt(200);
  Messages();
  TakeSounds();
  bench_.clock().SetTickCount(61000);
  bench_.Move(kLeft + kWidth + 40, kTop + 80);
  EXPECT_EQ(list->GetHoveredItem(), -1);
  EXPECT_EQ(Messages(), (Log{"120 -1"}));
  PassAt(1100);
  EXPECT_EQ(Messages(), Log{});
  EXPECT_TRUE(list->IsSelectionAnimating());
  PassAt(1200);
  EXPECT_EQ(Messages(), (Log{"120 -1"}));
  EXPECT_FALSE(list->IsSelectionAnimating());
  const std::vector<int32_t> sounds = TakeSounds();
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), AppTaskListControl::kSoundHover), 1);
  bench_.Move(kLeft + kWidth + 50, kTop + 90);  // still outside: nothing more
  EXPECT_EQ(Messages(), Log{});
}

// The list's task asks for a step on every pass only while the bar glides
// or the button is held over the list; at rest it asks for none, so that the
// loop sleeps until input comes.
TEST_F(AppTaskListTest, TheListAsksForPassesOnlyWhileTheBarGlidesOrTheButtonIsHeld) {
  AppTaskListControl* list = Make(5);
  const int32_t x = kLeft + 20;
  const int32_t row3 = kTop + 3 * kRow + 5;
  struct Step {
    const char* what;
    std::function<void()> act;
    bool everyPass;
  };
  const Step steps[] = {
      {"made", [] {}, false},
      {"drawn", [&] { bench_.Redraw(); }, false},
      {"row 1 pointed at", [&] { MoveToRow(1, 0); }, true},
      {"the bar arrived", [&] { PassAt(16); }, false},
      {"at rest a pass later", [&] { PassAt(400); }, false},
      {"row 3 pointed at", [&] { MoveToRow(3, 500); }, true},
      {"the bar jumped there", [&] { PassAt(501); }, false},
      {"the button held", [&] { bench_.Down(x, row3); }, true},
      {"a pass while held", [&] { PassAt(600); }, true},
      {"released", [&] { bench_.Up(x, row3); }, false},
      {"the pointer left",
       [&] {
         bench_.clock().SetTickCount(61000);
         bench_.Move(kLeft + kWidth + 40, kTop + 80);
       },
       true},
      {"gliding out", [&] { PassAt(1100); }, true},
      {"out", [&] { PassAt(1300); }, false},
      {"the owner starts the glide", [&] { list->SetSelectionAnimating(true); }, true},
      {"the owner ends it", [&] { list->SetSelectionAnimating(false); }, false},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(list->GetStepWait(bench_.Now()), step.everyPass ? 0u : VTask::kNoStepWanted) << step.what;
  }
}

TEST_F(AppTaskListTest, HoverLimits) {
  struct Case {
    const char* name;
    int32_t count, visible, first, row;
    int32_t hovered;
  };
  const Case cases[] = {
      {"first row", 5, 5, 0, 0, 0},
      {"below the last item", 3, 3, 0, 4, -1},
      {"scrolled list, first shown row", 10, 4, 3, 0, 3},
      {"scrolled list, last shown row", 10, 4, 3, 3, 6},
      {"scrolled list, past the shown rows", 10, 4, 3, 4, -1},
  };
  for (const Case& c : cases) {
    AppTaskListControl* list = Make(c.count);
    list->SetItems(items_.data(), c.count, c.visible, c.first);
    MoveToRow(c.row, 0);
    EXPECT_EQ(list->GetHoveredItem(), c.hovered) << c.name;
    delete list;
  }
}

TEST_F(AppTaskListTest, DisabledSelectionAndEmptyListsHoverNothing) {
  AppTaskListControl* list = Make(5);
  list->SetSelectionEnabled(false);
  MoveToRow(1, 0);
  EXPECT_EQ(list->GetHoveredItem(), -1);
  EXPECT_EQ(TakeSounds(), std::vector<int32_t>{});
  delete list;
  AppTaskListControl* empty = Make(0);
  empty->SetItems(nullptr, 7);  // no array: no items
  EXPECT_EQ(empty->GetItemCount(), 0);
  MoveToRow(1, 0);
  bench_.Click(kLeft + 20, kTop + 15);
  PassAt(300);
  EXPECT_EQ(empty->GetHoveredItem(), -1);
  EXPECT_EQ(Messages(), Log{});
  delete empty;
  // Rows of no height: nothing can be pointed at.
  auto* flat = new AppTaskListControl(42, items_.data(), 5, 1.0, kLeft, kTop, 0, kWidth, 50, 0, bench_.recorder);
  MoveToRow(1, 400);
  PassAt(500);
  EXPECT_EQ(flat->GetHoveredItem(), -1);
  flat->FitHeightToRows();
  EXPECT_EQ(flat->GetHeight(), 0);
}

TEST_F(AppTaskListTest, OptionClicksToggleTheDimmedLookAndBothSend155) {
  AppTaskListControl* list = Make(5);
  list->SetOption();
  MoveToRow(2, 0);
  PassAt(200);
  Messages();
  TakeSounds();
  bench_.Click(kLeft + 20, kTop + 25);
  EXPECT_EQ(Messages(), (Log{"155 2"}));
  EXPECT_TRUE(list->IsDimmingUnselected());
  EXPECT_EQ(TakeSounds(), (std::vector<int32_t>{AppTaskListControl::kSoundClick}));
  // The highlight stays frozen on the chosen item.
  MoveToRow(4, 300);
  PassAt(600);
  EXPECT_EQ(list->GetHoveredItem(), 2);
  bench_.clock().SetTickCount(65000);  // well apart: not a double click
  bench_.Click(kLeft + 20, kTop + 25);
  EXPECT_EQ(Messages(), (Log{"155 2"}));
  EXPECT_FALSE(list->IsDimmingUnselected());
  MoveToRow(4, 5100);
  PassAt(5101);
  EXPECT_EQ(list->GetHoveredItem(), 4);
}

TEST_F(AppTaskListTest, WithoutTheOptionAClickOnlyReports) {
  AppTaskListControl* list = Make(5);
  bench_.Click(kLeft + 20, kTop + 45);
  EXPECT_EQ(Messages(), (Log{"155 4"}));
  EXPECT_FALSE(list->IsDimmingUnselected());
}

TEST_F(AppTaskListTest, SoundsAreHeldWhileTheListExists) {
  AppTaskListControl* list = Make(5);
  AppTaskListControl* other = Make(5);
  for (int32_t s : {0, 1, 2}) EXPECT_EQ(GetSoundManager().GetUseCount(s), 2) << s;
  delete other;
  delete list;
  for (int32_t s : {0, 1, 2}) EXPECT_EQ(GetSoundManager().GetUseCount(s), 0) << s;
}

TEST_F(AppTaskListTest, FitHeightToRowsUsesTheVisibleRows) {
  AppTaskListControl* list = new AppTaskListControl(41, items_.data(), 9, 0.0, 0, 0, 0, 80, 40, 18, bench_.recorder);
  list->SetItems(items_.data(), 9, 7, 0);
  list->FitHeightToRows();
  EXPECT_EQ(list->GetHeight(), 126);
}

// The bar shows what lies behind it, the rows as the list drew them (here
// on the list's own white ground), shaded toward the highlight colour,
// framed in it once it rests, and goes with the glide.
TEST_F(AppTaskListTest, TheBarShadesWhatLiesBehindItTowardTheHighlightColourAndGoesWithTheGlide) {
  AppTaskListControl* list = Make(5);
  list->SetTransparent(false);  // nothing behind it in this window repaints
  list->SetHighlightColor(255, 0, 0);
  bench_.Redraw();
  const uint32_t ground = bench_.PixelAt(kLeft + 50, kTop + kRow + 5);
  ASSERT_EQ(ground, 0xFFFFFFu) << std::hex << ground;
  MoveToRow(1, 0);
  PassAt(200);
  bench_.Redraw();
  // White shaded toward red: red kept, green and blue lowered alike (to the
  // 16-bit map's steps).
  const auto shaded = [](uint32_t pixel) {
    const int32_t green = pixel >> 8 & 0xFF;
    const int32_t blue = pixel & 0xFF;
    return (pixel >> 16 & 0xFF) == 0xFF && green > 0x40 && green < 0xF0 && std::abs(blue - green) <= 8;
  };
  const uint32_t inside = bench_.PixelAt(kLeft + 50, kTop + kRow + 5);
  EXPECT_TRUE(shaded(inside)) << std::hex << inside;
  EXPECT_EQ(bench_.PixelAt(kLeft + 10, kTop + kRow + 5), 0xFF0000u) << "the resting bar's frame";
  EXPECT_EQ(bench_.PixelAt(kLeft + 50, kTop + 3 * kRow + 5), ground);
  EXPECT_EQ(bench_.PixelAt(kLeft + 5, kTop + kRow + 5), ground);  // rows begin 10 px in
  // Drawn again over the same ground, the bar is shaded once, not deeper.
  bench_.Redraw();
  EXPECT_EQ(bench_.PixelAt(kLeft + 50, kTop + kRow + 5), inside);
  bench_.Move(kLeft + kWidth + 40, kTop + 80);
  PassAt(400);
  bench_.Redraw();
  EXPECT_EQ(bench_.PixelAt(kLeft + 50, kTop + kRow + 5), ground);
}

TEST_F(AppTaskListTest, CompanionListFollowsItemsColourAndOffset) {
  AppTaskListControl* list = Make(5, 5 * kRow, 0.5);
  AppListControl* companion = list->GetCompanion();
  ASSERT_NE(companion, nullptr);
  EXPECT_EQ(companion->GetItemCount(), 5);
  EXPECT_FALSE(companion->IsVisible());
  list->SetColor(VRGBColor(1, 2, 3));
  EXPECT_EQ(companion->GetColor(), VRGBColor(1, 2, 3));
  list->SetItems(items_.data(), 8, 4, 2);
  EXPECT_EQ(companion->GetItemCount(), 8);
  EXPECT_EQ(companion->GetFirst(), 2);
  list->HoverItem(4, false, true);  // row 2: centre 25 is the list's centre
  EXPECT_EQ(list->GetCompanionOffset(), 0);
  list->HoverItem(2, false, true);  // row 0: centre 5, 20 px above
  EXPECT_EQ(list->GetCompanionOffset(), 10);
}

// In the dimmed look the chosen row's bar is the scale times the list's
// width wide from the list's left edge and the scale times a row high,
// centred on the row; it goes back to the row's bar when the look ends.
TEST_F(AppTaskListTest, TheDimmedBarIsScaledFromTheListsLeftEdgeAndCentredOnTheRow) {
  struct Case {
    const char* name;
    double scale;
    int32_t row;
    VRect bar;
  };
  const Case cases[] = {
      {"1.3, row 2", 1.3, 2, VRect(0, 18, 130, 31)},
      {"1.2, row 0", 1.2, 0, VRect(0, -1, 120, 11)},
      {"1.0, row 4: the row's height from the left edge", 1.0, 4, VRect(0, 40, 100, 50)},
  };
  uint32_t at = 0;
  for (const Case& c : cases) {
    AppTaskListControl* list = Make(5, 5 * kRow, c.scale);
    list->SetOption();
    MoveToRow(c.row, at);
    PassAt(at + 200);
    VRect bar;
    list->GetHighlightRect(bar);
    EXPECT_EQ(bar, VRect(10, c.row * kRow, kWidth, (c.row + 1) * kRow)) << c.name;
    at += 5000;  // well apart: no double click
    bench_.clock().SetTickCount(60000 + at);
    bench_.Click(kLeft + 20, kTop + c.row * kRow + 5);
    ASSERT_TRUE(list->IsDimmingUnselected()) << c.name;
    list->GetHighlightRect(bar);
    EXPECT_EQ(bar, c.bar) << c.name;
    list->GetItemHighlightRect(c.row, bar);
    EXPECT_EQ(bar, c.bar) << c.name;
    // The companion is shifted by the same factor as before.
    EXPECT_EQ(list->GetCompanionOffset(),
              static_cast<int32_t>(-((c.row * kRow + kRow / 2.0) - 5 * kRow / 2.0) * c.scale))
        << c.name;
    // The owner ends the look: the bar is the row's again.
    list->SetDimUnselected(false);
    list->GetHighlightRect(bar);
    EXPECT_EQ(bar, VRect(10, c.row * kRow, kWidth, (c.row + 1) * kRow)) << c.name;
    // The owner dims with the bar resting on a row: the bar is the scaled one.
    list->SetDimUnselected(true);
    list->GetHighlightRect(bar);
    EXPECT_EQ(bar, c.bar) << c.name;
    delete list;
    Messages();
  }
}

// The three fonts: items, heading rows, and the companion inside the bar
// (which keeps the first font until a third is given).
TEST_F(AppTaskListTest, TheCompanionDrawsInTheThirdFont) {
  VFont first("Arial", 12, 0), second("Arial", 13, 0), third("Arial", 14, 0);
  AppTaskListControl* list = Make(5);
  list->SetItemFont(&first);
  EXPECT_EQ(list->GetCompanion()->GetFont(), &first);
  list->SetHeadingFont(&second);
  EXPECT_EQ(list->GetCompanion()->GetFont(), &first);
  list->SetCompanionFont(&third);
  EXPECT_EQ(list->GetCompanion()->GetFont(), &third);
  list->SetItemFont(&second);
  EXPECT_EQ(list->GetCompanion()->GetFont(), &third) << "the third font stays";
  delete list;  // before the fonts go
}

TEST_F(AppTaskListTest, HeadingsAreClearedBySetItems) {
  AppTaskListControl* list = Make(5);
  list->SetHeading(1, true);
  list->SetHeading(99, true);  // outside: ignored
  EXPECT_TRUE(list->IsHeading(1));
  list->SetItems(items_.data(), 5);
  EXPECT_FALSE(list->IsHeading(1));
  list->SetHeading(2, true);
  list->ClearHeadings();
  EXPECT_FALSE(list->IsHeading(2));
}

TEST_F(AppTaskListTest, ImmediateHoverPlacesTheBarWithoutSound) {
  AppTaskListControl* list = Make(5);
  list->HoverItem(3, false, true);
  EXPECT_FALSE(list->IsSelectionAnimating());
  EXPECT_TRUE(list->IsResting());
  TakeSounds();
  list->HoverItem(-1, false, true);
  EXPECT_EQ(TakeSounds(), std::vector<int32_t>{});
  VRect bar;
  list->GetHighlightRect(bar);
  EXPECT_TRUE(bar.IsEmpty());
}

}  // namespace
}  // namespace app_task_list_control
