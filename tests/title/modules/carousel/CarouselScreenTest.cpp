// The carousel screen: opening in steps to 94 and closing to 95, a place
// chosen in the title list (the ring turns to it, the details open with the
// place's visited hotspots, the go button sends 140 with its bubble number),
// scrolling the detail list on its buttons, and places or pictures missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/controls/VPictureButton.h"
#include "engine/controls/VTextControl.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VPicture.h"
#include "engine/sound/SoundManager.h"
#include "title/controls/AnimatedPictureControl.h"
#include "title/controls/AppTaskListControl.h"

#include "title/modules/carousel/CarouselScreen.h"
#include "title/modules/carousel/CarouselSlotControl.h"
#include "title/shell/ScreenRegistry.h"
#include "title/modules/carousel/CarouselTestSupport.h"
#include "title/shell/IndexEntryList.h"
#include "title/modules/carousel/PictureCarousel.h"

namespace {

using carouseltest::CarouselFixture;

std::string TextOf(VTextControl* text) {
  const VString* s = text->GetText();
  return s != nullptr && s->GetChars() != nullptr ? s->GetChars() : "";
}

std::vector<std::string> Rows(const CarouselScreen& screen) {
  std::vector<std::string> out;
  for (const VString& row : screen.GetDetailRows()) out.emplace_back(row.GetChars() != nullptr ? row.GetChars() : "");
  return out;
}

class CarouselScreenTest : public CarouselFixture {
 protected:
  CarouselScreen* OpenScreen() {
    auto* screen = new CarouselScreen(CarouselScreen::kScreenId, 0, 0, 30, 640, 480, bench->recorder);
    bench->Move(630, 470);  // off the ring and the list
    screen->Show();
    EXPECT_TRUE(RunUntil([&] { return !Logged(94).empty(); }));
    return screen;
  }

  // Points at a row of the title list and clicks it.
  void ChooseRow(CarouselScreen& screen, int row) {
    const VRect& list = screen.GetTitleList()->GetBounds();
    const int x = list.left + 40;
    const int y = list.top + row * 17 + 8;
    bench->Move(x, y);
    RunFor(400);
    bench->Click(x, y);
  }

  void MarkVisited(const std::vector<std::string>& codes) {
    for (const std::string& code : codes) history.SetFlag(Item(code));
  }
};

TEST_F(CarouselScreenTest, OpensInStepsThenReportsShownAndClosesToHidden) {
  Open();
  auto* screen = new CarouselScreen(CarouselScreen::kScreenId, 0, 0, 30, 640, 480, bench->recorder);
  EXPECT_EQ(screen->GetKind(), 8);
  EXPECT_FALSE(screen->GetTitleList()->IsVisible());
  bench->Move(630, 470);
  screen->Show();
  EXPECT_EQ(screen->GetState(), 1);
  // The ring's places appear one after another in the second second.
  RunFor(1020);
  EXPECT_EQ(screen->GetState(), 2);
  RunFor(500);
  const int32_t halfway = screen->GetCarousel()->GetVisibleCount();
  EXPECT_GT(halfway, 5);
  EXPECT_LT(halfway, 15);
  // The title list slides in from the right edge past its place by 4 % of
  // the way (425 - 8) and settles at 425.
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == 3; }));
  EXPECT_EQ(screen->GetCarousel()->GetVisibleCount(), 20);
  int leftmost = 640;
  while (screen->GetState() == 3) {
    RunFor(20);
    leftmost = std::min<int>(leftmost, screen->GetTitleList()->GetBounds().left);
  }
  EXPECT_GE(leftmost, 417);
  EXPECT_LT(leftmost, 425);
  EXPECT_EQ(screen->GetTitleList()->GetBounds().left, 425);
  EXPECT_TRUE(Logged(94).empty());
  ASSERT_TRUE(RunUntil([&] { return !Logged(94).empty(); }));
  EXPECT_EQ(Logged(94), std::vector<std::string>{"94 14866"});
  EXPECT_EQ(screen->GetState(), 5);
  // The two animations are the rows of frames 3050 + i and 3100 + i, each
  // read at 8 bits although the disc stores these in true colour.
  const struct {
    AnimatedPictureControl* animation;
    int32_t frames;
  } rows[] = {{screen->GetOpeningAnimation(), 21}, {screen->GetDetailAnimation(), 26}};
  for (const auto& row : rows) {
    ASSERT_EQ(row.animation->GetFrameTotal(), row.frames);
    for (int32_t i = 0; i < row.frames; ++i) {
      ASSERT_NE(row.animation->GetFrame(i), nullptr) << row.animation->GetId() << " frame " << i;
      ASSERT_NE(row.animation->GetFrame(i)->GetPixelMap(), nullptr) << row.animation->GetId() << " frame " << i;
      EXPECT_EQ(row.animation->GetFrame(i)->GetPixelMap()->GetDepth(), 8) << row.animation->GetId() << " frame " << i;
    }
  }
  // The opening animation stays on its last frame's picture (grey 0x808080,
  // through the 8-bit colour table and what 16 bits hold).
  EXPECT_EQ(screen->GetOpeningAnimation()->GetCurrentFrame(), 20);
  bench->Redraw();
  const uint32_t shown = bench->PixelAt(219, 232);
  for (int shift : {16, 8, 0}) EXPECT_NEAR(static_cast<int>((shown >> shift) & 0xFF), 0x80, 8) << std::hex << shown;

  screen->Hide();
  ASSERT_TRUE(RunUntil([&] { return !Logged(95).empty(); }));
  EXPECT_EQ(Logged(95), std::vector<std::string>{"95 14866"});
  EXPECT_EQ(screen->GetState(), 19);
  EXPECT_FALSE(screen->IsVisible());
  EXPECT_EQ(screen->GetTitleList()->GetBounds().left, 640);
  RunFor(200);
  EXPECT_EQ(Logged(95).size(), 1u);
  // Asking for the current state again does nothing.
  screen->SetState(19);
  RunFor(100);
  EXPECT_EQ(Logged(95).size(), 1u);
}

TEST_F(CarouselScreenTest, HiddenWhileOpeningClosesInOrder) {
  // Without animation frames the opening animation still turns back over
  // its 21 places (showing nothing) before the title list slides out, while
  // the opening's fade still runs.
  openingFrames = 0;
  detailFrames = 0;
  Open();
  auto* screen = new CarouselScreen(CarouselScreen::kScreenId, 0, 0, 30, 640, 480, bench->recorder);
  bench->Move(630, 470);
  screen->Show();
  RunFor(100);
  ASSERT_EQ(screen->GetState(), 1);
  screen->Hide();
  EXPECT_EQ(screen->GetState(), 15);
  std::vector<int> states;
  std::vector<uint32_t> since;
  ASSERT_TRUE(RunUntil([&] {
    if (states.empty() || states.back() != screen->GetState()) {
      states.push_back(screen->GetState());
      since.push_back(bench->Now());
    }
    return !Logged(95).empty();
  }, 10));
  ASSERT_EQ(states, (std::vector<int>{15, 16, 17, 18, 19}));
  // Each step took its whole time: the animation's 20 frame steps at least
  // 30 ms each, the slide out 500 ms, the places and the fade a second each.
  EXPECT_GE(since[1] - since[0], 600u);
  EXPECT_GE(since[2] - since[1], 500u);
  EXPECT_GE(since[3] - since[2], 1000u);
  EXPECT_GE(since[4] - since[3], 1000u);
  EXPECT_TRUE(Logged(94).empty());
}

TEST_F(CarouselScreenTest, ChosenPlaceShowsItsVisitedHotspotsAndGoesToItsBubble) {
  Open();
  MarkVisited({"BU004", "SH001", "SH002", "VI002", "SH003", "VI003", "SH005", "SH004"});
  CarouselScreen* screen = OpenScreen();
  ChooseRow(*screen, 0);
  EXPECT_EQ(screen->GetCurrentItem(), 0);
  EXPECT_EQ(screen->GetKind(), 9);
  ASSERT_FALSE(caption.captions.empty());
  EXPECT_EQ(caption.captions.back(), "Diele [seen]");
  // The ring turns the place to the front, then the details open.
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == 9; }));
  EXPECT_EQ(screen->GetCarousel()->GetPlaceSlot(PictureCarousel::kFrontPlace), screen->GetCarousel()->GetSlot(0));
  EXPECT_EQ(screen->GetCarousel()->GetSelectedItem(), 0);
  EXPECT_TRUE(screen->GetCarousel()->IsFrozen());
  EXPECT_EQ(Rows(*screen), (std::vector<std::string>{"Diele 1", "Diele 3", "Diele 4", "Diele 5", "Diele 6", "Diele 7"}));
  EXPECT_EQ(TextOf(screen->GetEntryTitleText()), "Diele");
  EXPECT_EQ(TextOf(screen->GetVisitCountText()), "6 von 8 Blickpunkten besucht");
  EXPECT_TRUE(screen->GetVisitCountText()->IsShown());
  // The two texts are the screen's own, at its top left (not inside the
  // detail panel).
  for (const auto& [text, top] : {std::pair{screen->GetEntryTitleText(), 26}, std::pair{screen->GetVisitCountText(), 42}}) {
    VRect bounds;
    text->GetGlobalBounds(bounds);
    EXPECT_EQ(bounds.left, 21) << top;
    EXPECT_EQ(bounds.top, top);
    EXPECT_EQ(text->GetParentObject(), screen) << top;
  }
  EXPECT_TRUE(screen->GetDetailList()->IsShown());
  EXPECT_EQ(screen->GetDetailList()->GetVisibleItems(), 4);
  EXPECT_EQ(screen->GetDetailList()->GetFirstItem(), 0);

  // Go button 2 below the first rows' highlight.
  VPictureButton* go = screen->GetGoButton(2);
  ASSERT_TRUE(go->IsShown());
  EXPECT_FALSE(screen->GetGoButton(1)->IsShown());
  VRect bar;
  screen->GetTitleList()->GetItemHighlightRect(0, bar);
  EXPECT_EQ(go->GetBounds().left, 425 + bar.left + 152);
  EXPECT_EQ(go->GetBounds().top, 30 + bar.bottom - 2);
  // Pointing at the go button plays sound 32 and leaves the event to the
  // main panel, which shows the button's caption.
  std::vector<int32_t> sounds;
  GetSoundManager().SetTriggerListener([&sounds](int32_t index) { sounds.push_back(index); });
  bench->Move(go->GetBounds().left + 5, go->GetBounds().top + 5);
  RunFor(60);
  EXPECT_EQ(Logged(28), std::vector<std::string>{"28 14870"});
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), CarouselScreen::kSoundGoEntered), sounds.end());
  bench->Click(go->GetBounds().left + 5, go->GetBounds().top + 5);
  GetSoundManager().SetTriggerListener({});
  EXPECT_EQ(Logged(140), std::vector<std::string>{"140 4"});
}

TEST_F(CarouselScreenTest, ScrollButtonsScrollAtOnceThenEvery400MsWithinTheRows) {
  Open();
  MarkVisited({"SH001", "SH002", "VI002", "SH003", "VI003", "SH005"});
  CarouselScreen* screen = OpenScreen();
  ChooseRow(*screen, 0);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == 9; }));
  ASSERT_EQ(screen->GetDetailRows().size(), 6u);
  struct Step {
    int x, y;       // where the pointer goes
    uint32_t wait;  // then this long
    int first;      // first shown row after it
  };
  const std::vector<Step> steps = {
      {75, 315, 0, 1},    // onto the down button: one row at once
      {75, 315, 300, 1},  // not yet repeated
      {75, 315, 200, 2},  // about 400 ms later: again
      {75, 315, 800, 2},  // never beyond the last four rows
      {300, 20, 0, 2},    // off the button: no more repeats
      {300, 20, 800, 2},
      {75, 225, 0, 1},    // the up button
      {75, 225, 300, 1},
      {75, 225, 200, 0},
      {75, 225, 800, 0},  // never above row 0
  };
  int k = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("step " + std::to_string(k++));
    bench->Move(s.x, s.y);
    RunFor(s.wait);
    EXPECT_EQ(screen->GetFirstDetailRow(), s.first);
    EXPECT_EQ(screen->GetDetailList()->GetFirstItem(), s.first);
  }
  bench->Move(300, 20);
  RunFor(40);
  EXPECT_EQ(screen->GetState(), 9);
}

TEST_F(CarouselScreenTest, PlaceWithoutVisitedHotspotsHasAnEmptyList) {
  Open();
  CarouselScreen* screen = OpenScreen();
  ChooseRow(*screen, 2);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == 9; }));
  EXPECT_TRUE(screen->GetDetailRows().empty());
  EXPECT_EQ(TextOf(screen->GetVisitCountText()), "0 von 1 Blickpunkten besucht");
  EXPECT_EQ(caption.captions.back(), "Salon");
  // Clicking the row again closes the details; the ring is free again.
  ChooseRow(*screen, 2);
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == 5; }));
  EXPECT_FALSE(screen->GetCarousel()->IsFrozen());
  EXPECT_FALSE(screen->GetVisitCountText()->IsShown());
  EXPECT_FALSE(screen->GetGoButton(1)->IsShown());
  EXPECT_FALSE(screen->GetGoButton(2)->IsShown());
}

TEST_F(CarouselScreenTest, RingPictureOfNoPlaceOpensNoBubble) {
  // Three places: the front picture of the ring (item 10) stands for none.
  Open();
  CarouselScreen* screen = OpenScreen();
  bench->Move(210, 70);
  RunFor(100);
  EXPECT_EQ(screen->GetCarousel()->GetSelectedItem(), 10);
  EXPECT_EQ(screen->GetCurrentItem(), 10);
  EXPECT_EQ(caption.captions.back(), "");
  const VRect front = screen->GetCarousel()->GetSlot(10)->GetBounds();
  bench->Click(front.left + 20, front.top + 20);
  EXPECT_TRUE(screen->GetCarousel()->IsFrozen());
  ASSERT_TRUE(RunUntil([&] { return screen->GetState() == 9; }));
  EXPECT_TRUE(screen->GetDetailRows().empty());
  for (int which : {1, 2}) {
    VPictureButton* go = screen->GetGoButton(which);
    if (!go->IsShown()) continue;
    bench->Click(go->GetBounds().left + 5, go->GetBounds().top + 5);
  }
  EXPECT_TRUE(Logged(140).empty());
}

// More places than the ring has pictures: the list holds them all, and a
// place beyond the ring stands at its place of the ring (row 20 at item 0's):
// the ring turns that picture to the front, also when it was turning to a
// place pointed at on the way down the list, and the details open only once
// it stands still; the go button names the place's own bubble.
TEST_F(CarouselScreenTest, PlacesBeyondTheRingOpenOnceTheRingHasTurned) {
  index.clear();
  for (int row = 0; row < 22; ++row) {
    const int bubble = row % 3 == 0 ? 4 : row % 3 == 1 ? 7 : 3;
    index += std::to_string(row + 1) + " " + std::to_string(bubble) + " " + std::to_string(10 * (row + 1)) +
             " 0 VI000 \"Ort " + std::to_string(row) + "\"\n";
  }
  Open();
  MarkVisited({"SH004"});
  CarouselScreen* screen = OpenScreen();
  ASSERT_EQ(screen->GetEntries().GetCount(), 22);
  ASSERT_EQ(screen->GetTitleList()->GetItemCount(), 22);
  PictureCarousel* ring = screen->GetCarousel();
  // On the way down the list the pointer rests on row 19 (the ring starts
  // turning to it), then row 20 is chosen.
  const VRect& list = screen->GetTitleList()->GetBounds();
  bench->Move(list.left + 40, list.top + 19 * 17 + 8);
  RunFor(100);
  EXPECT_TRUE(ring->IsStoppingAtSlot());
  ChooseRow(*screen, 20);
  EXPECT_EQ(screen->GetCurrentItem(), 20);
  EXPECT_EQ(ring->GetTargetItem(), 0);
  // The ring still turns: the details wait for it.
  ASSERT_TRUE(ring->IsStoppingAtSlot());
  EXPECT_EQ(screen->GetState(), 6);
  std::vector<int> states;
  ASSERT_TRUE(RunUntil([&] {
    if (states.empty() || states.back() != screen->GetState()) states.push_back(screen->GetState());
    return screen->GetState() == 9;
  }, 20, 10000)) << "state " << screen->GetState();
  EXPECT_EQ(states, (std::vector<int>{6, 7, 9})) << "6 holds until the ring has stopped (8 passes on to 9 at once)";
  EXPECT_EQ(ring->GetPlaceSlot(PictureCarousel::kFrontPlace), ring->GetSlot(0)) << "item 0's picture in front";
  EXPECT_EQ(ring->GetAngle(), 0.0);
  EXPECT_EQ(ring->GetSelectedItem(), 20);
  EXPECT_TRUE(ring->IsFrozen());
  EXPECT_EQ(TextOf(screen->GetEntryTitleText()), "Salon");
  EXPECT_EQ(Rows(*screen), std::vector<std::string>{"Salon 1"});
  VPictureButton* go = screen->GetGoButton(1);
  ASSERT_TRUE(go->IsShown());
  bench->Move(go->GetBounds().left + 5, go->GetBounds().top + 5);
  RunFor(60);
  bench->Click(go->GetBounds().left + 5, go->GetBounds().top + 5);
  EXPECT_EQ(Logged(140), std::vector<std::string>{"140 3"});
  screen->Hide();
  ASSERT_TRUE(RunUntil([&] { return !Logged(95).empty(); }));
}

TEST_F(CarouselScreenTest, OpensAndClosesWithoutIndexOrPictures) {
  withInterfacePictures = false;
  index.clear();
  Open();
  CarouselScreen* screen = OpenScreen();
  EXPECT_EQ(screen->GetEntries().GetCount(), 0);
  EXPECT_EQ(screen->GetState(), 5);
  bench->Move(210, 70);
  RunFor(100);
  bench->Move(30, 60);
  RunFor(500);
  screen->Hide();
  ASSERT_TRUE(RunUntil([&] { return !Logged(95).empty(); }));
}

TEST_F(CarouselScreenTest, RegisteredAsTheMainPanelsScreenOfKind8) {
  Open();
  RegisterCarouselScreen();
  ScreenRequest request;
  request.kind = 8;
  request.id = CarouselScreen::kScreenId;
  request.width = 640;
  request.height = 480;
  request.layer = 30;
  request.owner = bench->recorder;
  PictureFrameControl* screen = ScreenRegistry::Make(request);
  ASSERT_NE(dynamic_cast<CarouselScreen*>(screen), nullptr);
  EXPECT_EQ(screen->GetKind(), 8);
  ScreenRegistry::Unregister(8);
}

}  // namespace
