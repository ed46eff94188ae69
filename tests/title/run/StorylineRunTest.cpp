// The storyline screen left while an event's item plays in its viewer, a
// demo tour played on the title's stepped clock: the viewer goes from the
// screen as the leaving starts, and does not stay painted until the
// screen's last redraw.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "title/run/TitleRun.h"

namespace {

using namespace titlerun;

// The way to a card that stands still: the middle band travelled back past
// its last event (3 October 1950), then forward until the band stops at
// that event, whose card then stands at the band's date mark.
constexpr Point kMiddleBandBack = {272, 196};
constexpr Point kMiddleBandForward = {559, 196};
constexpr Point kLastEventCard = {355, 244};
// The run-log lines of the band's sound for a new current event and of its
// sound at its first or last date.
constexpr const char* kCurrentEventSound = "sound-triggered 36 ";
constexpr const char* kBandEndSound = "sound-triggered 38 ";
// The viewer's slide show, and the viewer's buttons on its side bar.
constexpr Area kViewerPicture = {82, 70, 400, 308};
constexpr Area kViewerSideBar = {460, 180, 515, 320};
// The screen above the strip, and how much it differs round the viewer once
// the leaving has begun: more than the pointer's or a button's light.
constexpr Area kAboveTheStrip = {0, 0, 640, 400};
constexpr long kLeavingBegun = 100L * 100 * 3 * 10;

class StorylineRunTest : public ScreenRunTest {};

// How much two shots differ above the strip outside the viewer's picture
// and side bar: the storyline screen round the viewer.
long DifferenceRoundTheViewer(const Shot& a, const Shot& b) {
  return Difference(a, b, kAboveTheStrip) - Difference(a, b, kViewerPicture) - Difference(a, b, kViewerSideBar);
}

// A visitor's tour played on the title's stepped clock with its keys typed
// and its shots taken at times of it: the outcome is the tour's, on a quiet
// machine as on a busy one. The space bar opens the strip and its module
// selector the storyline screen; the pointer on the middle band's arrows
// travels the band back past its last event and forward until it stops
// there. The card opens its storyline (the building's conversions), whose
// next button opens the next event's slide show (SH003) in the viewer; a
// click on another module leaves the screen. Screenshots from the click
// until the relations screen's script has ended, at every step of the
// title's clock for the first second and every 100 ms after: in none that shows the storyline screen changed round
// the viewer (the leaving begun) is the viewer's picture or its side bar
// left on the screen as it was. A viewer left painted until the screen's
// last redraw shows in the shots of the leaving. Each other step comes a
// second or more after the screen it needs has come to rest (runs with a
// shot every half second showed when).
TEST_F(StorylineRunTest, LeavingWithAnItemOpenTakesTheViewerAwayAtOnce) {
  const TourKey space = {8000, "space"};
  constexpr int kStorylineClickMs = 12000;
  const TourShot storyline = {20000, "69-storyline"};
  constexpr int kBandBackMs = 21000;
  const TourShot bandBack = {32500, "69a-band-back"};
  const TourShot bandStopped = {57000, "69b-band-at-its-last-event"};
  constexpr int kCardClickMs = 60000;
  constexpr int kNextClickMs = 70000;
  const TourShot item = {73000, "70-item"};
  const TourShot pointed = {76000, "70a-pointer-on-the-module"};
  constexpr int kLeavingMs = 77000;
  constexpr int kLeavingEndMs = 85500;
  // A shot at every step of the first second of the leaving (where a viewer
  // left behind shows first, for a few frames), then every 100 ms.
  constexpr int kLeavingEveryStepMs = kLeavingMs + 1000;
  constexpr int kLeavingLaterStepMs = 5 * kStepMs;
  const TourKey altF4 = {89000, "alt+F4"};
  const TourKey escape = {93000, "Escape"};

  DemoTourFile tour;
  std::vector<TourShot> shots = {storyline, bandBack, bandStopped, item, pointed};
  const std::vector<TourKey> keys = {space, altF4, escape};
  tour.SkipTheOpening(1500);
  tour.Click(kStorylineClickMs, kModuleRegions[2].x, kModuleRegions[2].y);
  // The band travels while the pointer stays on one of its arrows: back
  // past its last event (it sounds as it wakes and each time another event
  // becomes its current one), then forward until it stops at its last date,
  // that event, whose card then stands at the band's date mark.
  tour.Move(kBandBackMs, kMiddleBandBack.x, kMiddleBandBack.y);
  tour.Move(bandBack.ms, kMiddleBandForward.x, kMiddleBandForward.y);
  tour.Move(bandStopped.ms + 1000, kLastEventCard.x, kLastEventCard.y);
  tour.Click(kCardClickMs, kLastEventCard.x, kLastEventCard.y);
  tour.Click(kNextClickMs, kStorylineNext.x, kStorylineNext.y);
  // The pointer on the module first, its light and caption drawn: what
  // changes after the click is the leaving's.
  tour.Move(item.ms + 1000, kModuleRegions[1].x, kModuleRegions[1].y);
  tour.Click(kLeavingMs, kModuleRegions[1].x, kModuleRegions[1].y);
  std::vector<TourShot> leaving;
  for (int ms = kLeavingMs; ms <= kLeavingEndMs; ms += ms < kLeavingEveryStepMs ? kStepMs : kLeavingLaterStepMs) {
    leaving.push_back({ms, "71-leaving-" + std::to_string(ms)});
  }
  shots.insert(shots.end(), leaving.begin(), leaving.end());
  if (!PlaySteppedTour(tour.Bytes(), shots, keys)) return;

  RunLogOrder order(testsupport::ReadBytes(title_->Log()));
  ASSERT_TRUE(order.Then("script-done 1 "));
  ASSERT_TRUE(order.Then(LogLine(space)));
  ASSERT_TRUE(order.Then("script-done 0 "));
  ASSERT_TRUE(order.Then("script-done 3 ")) << "the storyline screen";
  ASSERT_TRUE(order.Then(LogLine(storyline)));
  // Five events back the band is well past the last; forward it stops at
  // its last date (its end sound) before the pointer goes to the card.
  EXPECT_GE(CountIn(order.Before(LogLine(bandBack)), kCurrentEventSound), 6) << "the band back";
  ASSERT_TRUE(order.Then(LogLine(bandBack)));
  ASSERT_TRUE(order.Then(kBandEndSound)) << "the band forward at its last event";
  ASSERT_TRUE(order.Then(LogLine(bandStopped)));
  ASSERT_TRUE(order.Then("storyline-shown EV036"));
  ASSERT_TRUE(order.Then("item-shown SH003"));
  ASSERT_TRUE(order.Then(LogLine(item)));
  ASSERT_TRUE(order.Then(LogLine(pointed)));
  const Shot itemShot = Taken(item);
  const Shot pointedShot = Taken(pointed);

  // Each shot of the leaving judged in turn: the viewer is gone when its
  // picture and side bar show neither of the two shots before the click
  // (the slide show may have gone on to another picture between them); a
  // shot where it is not must not show the leaving begun. Only such a shot
  // is kept.
  bool begun = false;
  for (const TourShot& shot : leaving) {
    const Shot at = Taken(shot);
    bool gone = true;
    for (const Shot* before : {&itemShot, &pointedShot}) {
      gone = gone && Difference(at, *before, kViewerPicture) > 318L * 238 * 20 &&
             Difference(at, *before, kViewerSideBar) > 55L * 140 * 20;
    }
    if (gone && begun) {
      std::error_code ignored;
      std::filesystem::remove(temp_.Path(shot.name + ".ppm"), ignored);
      continue;
    }
    const bool leavingBegun = DifferenceRoundTheViewer(at, pointedShot) >= kLeavingBegun;
    begun = begun || leavingBegun;
    EXPECT_TRUE(gone || !leavingBegun) << "the viewer's picture or side bar stays in " << shot.name;
  }
  EXPECT_TRUE(begun) << "no shot of the leaving";
  // The shots reach past the relations screen's script.
  ASSERT_TRUE(order.Then("script-done 3 ")) << "the relations screen";
  ASSERT_TRUE(order.Then(LogLine(leaving.back())));
  ASSERT_TRUE(order.Then(LogLine(altF4)));
  ASSERT_TRUE(order.Then("panel 8193"));
  ASSERT_TRUE(order.Then(LogLine(escape)));
}

}  // namespace
