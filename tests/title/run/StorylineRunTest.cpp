// The storyline screen left while an event's item plays in its viewer: the
// viewer goes from the screen as the leaving starts, and does not stay
// painted until the screen's last redraw.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "title/run/TitleRun.h"

namespace {

using namespace titlerun;

// The way to a card that stands still: the middle band travelled back past
// its last event (3 October 1950), then forward until the band stops at
// that event, whose card then stands at the band's date mark.
constexpr Point kMiddleBandBack = {272, 196};
constexpr Point kMiddleBandForward = {559, 196};
constexpr Point kLastEventCard = {355, 244};
// The run-log line of the band's sound for a new current event.
constexpr const char* kCurrentEventSound = "sound-triggered 36 ";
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

// The card opens its storyline (the building's conversions), whose next
// button opens the next event's slide show (SH003) in the viewer; a click on
// another module leaves the screen. Screenshots one right after another from
// the click until the next screen is shown: in none that shows the storyline
// screen changed round the viewer (the leaving begun) is the viewer's
// picture or its side bar left on the screen as it was. A viewer left
// painted until the screen's last redraw shows in the shots of the leaving
// however slowly the machine draws them.
TEST_F(StorylineRunTest, LeavingWithAnItemOpenTakesTheViewerAwayAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StartInTheTour());
  ASSERT_NO_FATAL_FAILURE(OpenModuleFromTheStrip(2, "storyline screen"));
  ASSERT_TRUE(WaitForStillView(*title_, 60)) << Step("the storyline screen at rest");
  // The band travels while the pointer stays on one of its arrows. Back past
  // its last event: the band sounds as it wakes and each time another event
  // becomes its current one; five events back it is well past the last.
  // Then forward until it stops at its last date, that event: at rest there.
  const int eventSounds = CountOf(title_->Log(), kCurrentEventSound);
  ASSERT_TRUE(title_->MoveTo(kMiddleBandBack.x, kMiddleBandBack.y));
  ASSERT_TRUE(WaitForCount(title_->Log(), kCurrentEventSound, eventSounds + 6, 120)) << Step("the band back");
  ASSERT_TRUE(title_->MoveTo(kMiddleBandForward.x, kMiddleBandForward.y));
  ASSERT_TRUE(WaitForStillView(*title_, 180)) << Step("the band forward at its last event");
  ASSERT_TRUE(title_->MoveTo(kLastEventCard.x, kLastEventCard.y));
  ASSERT_TRUE(WaitForStillView(*title_, 60)) << Step("the pointer on the last event's card");
  ASSERT_TRUE(title_->Xdotool({"click", "1"}));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "storyline-shown EV036", 30)) << Step("the storyline opens");
  ASSERT_TRUE(WaitForStillView(*title_, 60)) << Step("the storyline view at rest");
  ASSERT_TRUE(title_->ClickAt(kStorylineNext.x, kStorylineNext.y));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "item-shown SH003", 10)) << Step("the event's slide show");
  const Shot item = TakeAtRest("70-item");
  // The pointer on the module first, its light and caption drawn: what
  // changes after the click is the leaving's.
  ASSERT_TRUE(title_->MoveTo(kModuleRegions[1].x, kModuleRegions[1].y));
  const Shot pointed = TakeAtRest("70a-pointer-on-the-module");

  ASSERT_TRUE(title_->ClickAt(kModuleRegions[1].x, kModuleRegions[1].y));
  // Shot after shot until the relations screen's script has ended (how many
  // that is depends on how fast the machine takes them), each judged as it
  // comes; a shot that shows the viewer left behind is kept under its number.
  long begun = 0;
  bool shown = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (int i = 1; !shown && std::chrono::steady_clock::now() < deadline; ++i) {
    shown = CountOf(title_->Log(), "script-done 3 ") >= 2;
    Shot taken;
    EXPECT_TRUE(title_->Take("71-leaving.ppm", taken)) << "leaving shot " << i;
    const Shot shot = Whole(std::move(taken));
    if (DifferenceRoundTheViewer(shot, pointed) < kLeavingBegun) continue;
    ++begun;
    // The slide show may have gone on to another picture between the two
    // shots before the click: the viewer is gone when it shows neither.
    bool gone = true;
    for (const Shot* before : {&item, &pointed}) {
      const long picture = Difference(shot, *before, kViewerPicture);
      const long sideBar = Difference(shot, *before, kViewerSideBar);
      EXPECT_GT(picture, 318L * 238 * 20) << "the viewer's picture stays in leaving shot " << i;
      EXPECT_GT(sideBar, 55L * 140 * 20) << "the viewer's side bar stays in leaving shot " << i;
      gone = gone && picture > 318L * 238 * 20 && sideBar > 55L * 140 * 20;
    }
    if (!gone) {
      std::error_code ignored;
      std::filesystem::copy_file(temp_.Path("71-leaving.ppm"), temp_.Path("71-leaving-" + std::to_string(i) + ".ppm"),
                                 std::filesystem::copy_options::overwrite_existing, ignored);
    }
  }
  ASSERT_TRUE(shown) << Step("the relations screen");
  EXPECT_GT(begun, 0) << "no shot of the leaving";
  ASSERT_NO_FATAL_FAILURE(EndTitle());
}

}  // namespace
