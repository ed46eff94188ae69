// Runs of the caption line and what lies round the strip: the long caption
// of the detail photo's window on one line, the desk's caption back at once
// when its detail photo closes, the old photograph's caption over the dark
// leather of the decoration, and the storyline screen's lowest band with its
// name plate clear of the strip.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "title/run/TitleRun.h"

namespace titlerun {
namespace {

// On the detail photo of the desk: the ledger in the middle (a region that
// opens the slide show SH001), a place of the desk beside it without a
// hotspot, and the slide show's back arrow on the bar.
constexpr Point kLedger = {320, 241};
constexpr Area kLedgerArea = {90, 170, 500, 280};
constexpr Point kDeskBesideTheLedger = {378, 300};
constexpr Point kSlideShowBackArrow = {362, 452};
// The caption line's text (its first line) and the band a second line would
// take, on the strip's top edge.
constexpr Area kCaptionText = {10, 404, 400, 426};
constexpr Area kCaptionSecondLine = {10, 427, 400, 446};
// The desk's caption "Das Schreibpult des Kaufmanns" (without the box that
// follows it once the detail photo has been seen).
constexpr Area kDeskCaption = {10, 404, 200, 426};
// Bare floor right of the desk and its chair, in the study's view.
constexpr Point kFloorBesideTheDesk = {560, 330};
// On the old photograph's screen: the decoration's rows just above the
// caption line, left of the photograph.
constexpr Area kAboveTheCaption = {100, 398, 225, 406};
// On the storyline screen: the gap between the module selector and the
// strip's board, and the lowest band's name plate above the selector.
constexpr Area kBesideTheSelector = {93, 441, 105, 468};
constexpr Area kLowestBandPlate = {30, 360, 150, 376};

double Brightness(const Shot& shot, const Area& area) {
  return shot.Brightness(area.left, area.top, area.right, area.bottom);
}

// How much redder than blue an area is on average: brass is (about 100),
// the lowest band's pale blue parchment is not (below 0).
double Brassiness(const Shot& shot, const Area& area) {
  double sum = 0.0;
  long count = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      const std::vector<int> p = shot.At(x, y);
      sum += p[0] - p[2];
      ++count;
    }
  }
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// The study's desk opens its detail photo; the pointer over its window names
// the window with a caption wider than the caption line as built, on one
// line all the same. The window opens the old photograph of the house, whose
// caption line runs below the decoration's prints. Back on the detail photo
// the ledger's slide show opens and closes, and the caption follows the
// pointer from the ledger to the bar. The house button closes the detail
// photo and empties the caption line; the pointer, still on the desk, goes
// to the floor beside it and back, and the desk names itself as before.
TEST_F(ScreenRunTest, TheDeskAndItsPhotographsShowTheirCaptionsClearly) {
  ASSERT_NO_FATAL_FAILURE(StartInTheTour());
  ASSERT_NO_FATAL_FAILURE(WalkToTheDesk());
  ASSERT_TRUE(title_->MoveTo(kHotspotAhead.x, kHotspotAhead.y));
  const Shot study = TakeAtRest("70-study");
  ASSERT_TRUE(title_->Xdotool({"click", "1"}));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "popup-shown DF001", 10)) << Step("the detail photo");
  const Shot desk = TakeAtRest("71-detail-photo");

  ASSERT_TRUE(title_->MoveTo(kDeskWindow.x, kDeskWindow.y));
  const Shot window = TakeAtRest("72-window");
  EXPECT_GT(Difference(window, desk, kCaptionText), 100L * 10 * 3) << "the caption names the window";
  EXPECT_LT(Difference(window, desk, kCaptionSecondLine), 20000L) << "the caption ran onto a second line";

  ASSERT_TRUE(title_->ClickAt(kDeskWindow.x, kDeskWindow.y));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "screen-shown 12", 10)) << Step("the old photograph");
  ASSERT_TRUE(WaitForCount(title_->Log(), "script-done 5 ", 1, 20)) << Step("the old photograph");
  const Shot photo = TakeAtRest("73-old-photograph");
  // Dark leather (about 40 bright); the prints' paper is above 200.
  EXPECT_LT(Brightness(photo, kAboveTheCaption), 100.0) << "the decoration's prints reach the caption line";
  ASSERT_TRUE(title_->ClickAt(kPhotoTourButton.x, kPhotoTourButton.y));
  ASSERT_TRUE(WaitForCount(title_->Log(), "script-done 1 ", 2, 20)) << Step("the old photograph closed");
  TakeAtRest("74-back-to-the-detail-photo");

  // The ledger opens its slide show; its back arrow returns to the detail
  // photo, and the script back to the tour puts the pointer in the middle
  // of the view, on the ledger: lit and named. On the bar the caption is the
  // desk's alone and the ledger unlit, as before the slide show.
  ASSERT_TRUE(title_->MoveTo(kDeskBesideTheLedger.x, kDeskBesideTheLedger.y));
  const Shot beside = TakeAtRest("74a-beside-the-ledger");
  ASSERT_TRUE(title_->ClickAt(kLedger.x, kLedger.y));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "item-shown SH001", 10)) << Step("the ledger's slide show");
  ASSERT_TRUE(WaitForCount(title_->Log(), "script-done 5 ", 2, 20)) << Step("the ledger's slide show");
  TakeAtRest("74a2-the-ledgers-slide-show");
  ASSERT_TRUE(title_->ClickAt(kSlideShowBackArrow.x, kSlideShowBackArrow.y));
  ASSERT_TRUE(WaitForCount(title_->Log(), "script-done 1 ", 3, 20)) << Step("back from the slide show");
  const Shot middle = TakeAtRest("74b-back-from-the-slide-show");
  EXPECT_GT(Difference(middle, beside, kLedgerArea), 100L * 50 * 10) << "the ledger under the pointer lights";
  EXPECT_GT(Difference(middle, beside, kCaptionText), 100L * 10 * 3) << "the caption names the ledger";
  ASSERT_TRUE(title_->MoveTo(kSlideShowBackArrow.x, kSlideShowBackArrow.y));
  const Shot bar = TakeAtRest("74c-pointer-on-the-bar");
  EXPECT_LT(Difference(bar, beside, kLedgerArea), 100L * 50) << "the ledger still lit";
  EXPECT_LT(Difference(bar, beside, kCaptionText), 2000L) << "the caption still names the ledger";

  ASSERT_TRUE(title_->ClickAt(kDetailPhotoCloseButton.x, kDetailPhotoCloseButton.y));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "popup-hidden DF001", 10)) << Step("the detail photo closed");
  const Shot closed = TakeAtRest("75-closed");
  EXPECT_LT(Difference(closed, study, {0, 0, 640, 400}), 640L * 400 * 3) << "the study's view as before";
  EXPECT_GT(Difference(closed, study, kDeskCaption), 100L * 10 * 3) << "the caption line emptied";
  const int hotspotSounds = CountOf(title_->Log(), "sound-triggered 65 ");
  ASSERT_TRUE(title_->MoveTo(kFloorBesideTheDesk.x, kFloorBesideTheDesk.y));
  // The desk unlit and unnamed with the pointer off it, before it comes back.
  ASSERT_TRUE(WaitForStillView(*title_, 60)) << Step("the pointer beside the desk");
  ASSERT_TRUE(title_->MoveTo(kHotspotAhead.x, kHotspotAhead.y));
  const Shot named = TakeAtRest("75a-desk-named");
  EXPECT_EQ(CountOf(title_->Log(), "sound-triggered 65 "), hotspotSounds + 1)
      << "the desk's sound as the pointer comes onto it";
  EXPECT_GT(Difference(named, closed, kDeskCaption), 100L * 10 * 3) << "the caption names the desk";
  ASSERT_NO_FATAL_FAILURE(EndTitle());
}

// The storyline screen's lowest band has its name plate above the module
// selector: nothing of it shows in the gap between the selector and the
// strip's board.
TEST_F(ScreenRunTest, TheStorylineBandsNamePlateStandsClearOfTheStrip) {
  ASSERT_NO_FATAL_FAILURE(StartInTheTour());
  ASSERT_NO_FATAL_FAILURE(OpenModuleFromTheStrip(2, "storyline screen"));
  const Shot screen = TakeAtRest("76-storyline");
  // The band's pale blue parchment is no redder than blue; the brass plate
  // is far redder.
  EXPECT_LT(Brassiness(screen, kBesideTheSelector), 30.0) << "a piece of the plate beside the selector";
  EXPECT_GT(Brassiness(screen, kLowestBandPlate), 60.0) << "the plate above the selector";
  ASSERT_NO_FATAL_FAILURE(EndTitle());
}

}  // namespace
}  // namespace titlerun
