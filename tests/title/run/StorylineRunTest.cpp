// The storyline screen left while an event's item plays in its viewer: the
// viewer goes from the screen as the leaving starts, and does not stay
// painted until the screen's last redraw.
#include <gtest/gtest.h>

#include <string>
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
// The viewer's slide show, and the viewer's buttons on its side bar.
constexpr Area kViewerPicture = {82, 70, 400, 308};
constexpr Area kViewerSideBar = {460, 180, 515, 320};

class StorylineRunTest : public ScreenRunTest {};

// The card opens its storyline (the building's conversions), whose next
// button opens the next event's slide show (SH003) in the viewer; a click on
// another module leaves the screen. Screenshots every 0.4 s of the leaving:
// from 0.8 s on, neither the viewer's picture nor its side bar is left on
// the screen as it was.
TEST_F(StorylineRunTest, LeavingWithAnItemOpenTakesTheViewerAwayAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StartInTheTour());
  ASSERT_NO_FATAL_FAILURE(OpenModuleFromTheStrip(2, "storyline screen"));
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  ASSERT_TRUE(title_->MoveTo(kMiddleBandBack.x, kMiddleBandBack.y));
  std::this_thread::sleep_for(std::chrono::seconds(15));
  ASSERT_TRUE(title_->MoveTo(kMiddleBandForward.x, kMiddleBandForward.y));
  std::this_thread::sleep_for(std::chrono::seconds(30));
  ASSERT_TRUE(title_->MoveTo(kLastEventCard.x, kLastEventCard.y));
  std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  ASSERT_TRUE(title_->Xdotool({"click", "1"}));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "storyline-shown EV036", 30)) << Step("the storyline opens");
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(title_->ClickAt(kStorylineNext.x, kStorylineNext.y));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "item-shown SH003", 10)) << Step("the event's slide show");
  const Shot item = TakeAfter(3000, "70-item");

  ASSERT_TRUE(title_->ClickAt(kModuleRegions[1].x, kModuleRegions[1].y));
  std::vector<Shot> leaving;
  for (int i = 1; i <= 8; ++i) leaving.push_back(TakeAfter(400, "71-leaving-" + std::to_string(i * 400) + "ms"));
  for (size_t i = 1; i < leaving.size(); ++i) {
    const Shot& shot = leaving[i];
    const long picture = Difference(shot, item, kViewerPicture);
    const long sideBar = Difference(shot, item, kViewerSideBar);
    EXPECT_GT(picture, 318L * 238 * 20) << "the viewer's picture stays " << (i + 1) * 400 << " ms into the leaving";
    EXPECT_GT(sideBar, 55L * 140 * 20) << "the viewer's side bar stays " << (i + 1) * 400 << " ms into the leaving";
  }
  ASSERT_TRUE(WaitForCount(title_->Log(), "script-done 3 ", 2, 20)) << Step("the relations screen");
  ASSERT_NO_FATAL_FAILURE(EndTitle());
}

}  // namespace
