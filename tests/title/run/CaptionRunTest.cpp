// Runs of the caption line and what lies round the strip: the long caption
// of the detail photo's window on one line, the desk's caption back at once
// when its detail photo closes, the old photograph's caption over the dark
// leather of the decoration, the caption of what the pointer is over when a
// module leads back into the view one stands in, and the storyline screen's
// lowest band with its name plate clear of the strip. Each run is a
// visitor's tour played on the title's stepped clock under Xvfb, its keys
// typed and its shots taken at times of it: the outcome is the tour's, on a
// quiet machine as on a busy one.
#include <gtest/gtest.h>

#include <string>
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
// to the floor beside it and back, and the desk names itself as before. A
// visitor's tour on the title's stepped clock, its keys typed and its shots
// taken at times of it: from the hall through the staircase into the study
// (each turn of the view three seconds after the one before, once it has
// come to rest), round to the desk; each click and shot a second or more
// after the screen it needs has come to rest (runs with a shot every half
// second showed when).
TEST_F(ScreenRunTest, TheDeskAndItsPhotographsShowTheirCaptionsClearly) {
  constexpr int kTurnMs = 3000;
  constexpr int kStaircaseDoorMs = 10000;
  constexpr int kStudyTurnsMs = 17000;
  constexpr int kStudyDoorMs = kStudyTurnsMs + 3 * kTurnMs;
  constexpr int kDeskTurnsMs = 33000;
  constexpr int kHotspotMs = kDeskTurnsMs + 5 * kTurnMs;
  const TourShot studyShot = {50000, "70-study"};
  constexpr int kDeskMs = 51000;
  const TourShot deskShot = {55000, "71-detail-photo"};
  constexpr int kWindowPointedMs = 56000;
  const TourShot windowShot = {58000, "72-window"};
  constexpr int kWindowMs = 59000;
  const TourShot photoShot = {66000, "73-old-photograph"};
  constexpr int kPhotoClosedMs = 67000;
  const TourShot backShot = {75000, "74-back-to-the-detail-photo"};
  constexpr int kBesideMs = 76000;
  const TourShot besideShot = {78000, "74a-beside-the-ledger"};
  constexpr int kLedgerMs = 79000;
  const TourShot slideShowShot = {85000, "74a2-the-ledgers-slide-show"};
  constexpr int kSlideShowBackMs = 86000;
  const TourShot middleShot = {92000, "74b-back-from-the-slide-show"};
  constexpr int kBarMs = 93000;
  const TourShot barShot = {95000, "74c-pointer-on-the-bar"};
  constexpr int kCloseMs = 96000;
  const TourShot closedShot = {100000, "75-closed"};
  constexpr int kFloorMs = 101000;
  constexpr int kWallMs = 104000;
  constexpr Point kOverTheWall = {640 - kFloorBesideTheDesk.x, 100};
  constexpr int kBackOnTheDeskMs = 107000;
  const TourShot namedShot = {110000, "75a-desk-named"};
  const TourKey altF4 = {112000, "alt+F4"};
  const TourKey escape = {116000, "Escape"};

  DemoTourFile tour;
  tour.SkipTheOpening(1500);
  tour.Click(kStaircaseDoorMs, kStaircaseDoor.x, kStaircaseDoor.y);
  tour.Move(kStaircaseDoorMs + 10, kViewCentre.x, kViewCentre.y);
  for (size_t i = 0; i < kStaircaseToStudy.turns.size(); ++i) {
    tour.Turn(static_cast<uint32_t>(kStudyTurnsMs + kTurnMs * static_cast<int>(i)), kStaircaseToStudy.turns[i].x,
              kStaircaseToStudy.turns[i].y);
  }
  tour.Click(kStudyDoorMs, kStaircaseToStudy.door.x, kStaircaseToStudy.door.y);
  tour.Move(kStudyDoorMs + 10, kViewCentre.x, kViewCentre.y);
  for (size_t i = 0; i < kStudyToTheDesk.size(); ++i) {
    tour.Turn(static_cast<uint32_t>(kDeskTurnsMs + kTurnMs * static_cast<int>(i)), kStudyToTheDesk[i].x,
              kStudyToTheDesk[i].y);
  }
  // The pointer onto the desk's hotspot turns the view a little, and the
  // title puts it back in the middle, still on the desk, where it clicks.
  tour.Move(kHotspotMs, kHotspotAhead.x, kHotspotAhead.y);
  tour.Click(kDeskMs, kViewCentre.x, kViewCentre.y);
  tour.Move(kWindowPointedMs, kDeskWindow.x, kDeskWindow.y);
  tour.Click(kWindowMs, kDeskWindow.x, kDeskWindow.y);
  tour.Click(kPhotoClosedMs, kPhotoTourButton.x, kPhotoTourButton.y);
  tour.Move(kBesideMs, kDeskBesideTheLedger.x, kDeskBesideTheLedger.y);
  tour.Click(kLedgerMs, kLedger.x, kLedger.y);
  tour.Click(kSlideShowBackMs, kSlideShowBackArrow.x, kSlideShowBackArrow.y);
  // The script back to the tour put the pointer in the middle of the view;
  // it comes back to the bar.
  tour.Move(kBarMs, kSlideShowBackArrow.x, kSlideShowBackArrow.y);
  tour.Click(kCloseMs, kDetailPhotoCloseButton.x, kDetailPhotoCloseButton.y);
  // The pointer onto the floor beside the desk turns the view after it (the
  // title puts the pointer back in the middle, off the desk); a move up to
  // the left, over the wall, turns it back round and a little up, and a move
  // down onto the desk brings the view back to it, the pointer on the desk.
  tour.Move(kFloorMs, kFloorBesideTheDesk.x, kFloorBesideTheDesk.y);
  tour.Move(kWallMs, kOverTheWall.x, kOverTheWall.y);
  tour.Move(kBackOnTheDeskMs, kViewCentre.x,
            2 * kViewCentre.y - kOverTheWall.y - (kFloorBesideTheDesk.y - kViewCentre.y));
  const std::vector<TourShot> shots = {studyShot,     deskShot,   windowShot, photoShot,  backShot, besideShot,
                                       slideShowShot, middleShot, barShot,    closedShot, namedShot};
  if (!PlaySteppedTour(tour.Bytes(), shots, {altF4, escape})) return;
  RunLogOrder order(testsupport::ReadBytes(title_->Log()));

  ASSERT_TRUE(order.Then("bubble-entered BU004")) << "into the staircase";
  ASSERT_TRUE(order.Then("bubble-entered BU005")) << "into the study";
  ASSERT_TRUE(order.Then(LogLine(studyShot)));
  ASSERT_TRUE(order.Then("popup-shown DF001")) << "the detail photo";
  ASSERT_TRUE(order.Then(LogLine(deskShot)));
  const Shot study = Taken(studyShot);
  const Shot desk = Taken(deskShot);
  const Shot window = Taken(windowShot);
  EXPECT_GT(Difference(window, desk, kCaptionText), 100L * 10 * 3) << "the caption names the window";
  EXPECT_LT(Difference(window, desk, kCaptionSecondLine), 20000L) << "the caption ran onto a second line";

  ASSERT_TRUE(order.Then(LogLine(windowShot)));
  ASSERT_TRUE(order.Then("screen-shown 12")) << "the old photograph";
  ASSERT_TRUE(order.Then("script-done 5 ")) << "the old photograph";
  ASSERT_TRUE(order.Then(LogLine(photoShot)));
  // Dark leather (about 40 bright); the prints' paper is above 200.
  EXPECT_LT(Brightness(Taken(photoShot), kAboveTheCaption), 100.0) << "the decoration's prints reach the caption line";
  ASSERT_TRUE(order.Then("script-done 1 ")) << "the old photograph closed";
  ASSERT_TRUE(order.Then(LogLine(backShot)));

  // The ledger opens its slide show; its back arrow returns to the detail
  // photo, and the script back to the tour puts the pointer in the middle
  // of the view, on the ledger: lit and named. On the bar the caption is the
  // desk's alone and the ledger unlit, as before the slide show.
  ASSERT_TRUE(order.Then(LogLine(besideShot)));
  ASSERT_TRUE(order.Then("item-shown SH001")) << "the ledger's slide show";
  ASSERT_TRUE(order.Then("script-done 5 ")) << "the ledger's slide show";
  ASSERT_TRUE(order.Then(LogLine(slideShowShot)));
  ASSERT_TRUE(order.Then("script-done 1 ")) << "back from the slide show";
  ASSERT_TRUE(order.Then(LogLine(middleShot)));
  const Shot beside = Taken(besideShot);
  const Shot middle = Taken(middleShot);
  EXPECT_GT(Difference(middle, beside, kLedgerArea), 100L * 50 * 10) << "the ledger under the pointer lights";
  EXPECT_GT(Difference(middle, beside, kCaptionText), 100L * 10 * 3) << "the caption names the ledger";
  const Shot bar = Taken(barShot);
  EXPECT_LT(Difference(bar, beside, kLedgerArea), 100L * 50) << "the ledger still lit";
  EXPECT_LT(Difference(bar, beside, kCaptionText), 2000L) << "the caption still names the ledger";

  ASSERT_TRUE(order.Then("popup-hidden DF001")) << "the detail photo closed";
  ASSERT_TRUE(order.Then(LogLine(closedShot)));
  const Shot closed = Taken(closedShot);
  EXPECT_LT(Difference(closed, study, {0, 0, 640, 400}), 640L * 400 * 3) << "the study's view as before";
  EXPECT_GT(Difference(closed, study, kDeskCaption), 100L * 10 * 3) << "the caption line emptied";
  // The desk unlit and unnamed with the pointer off it, before it comes back.
  EXPECT_EQ(CountIn(order.Before(LogLine(namedShot)), "sound-triggered 65 "), 1)
      << "the desk's sound as the pointer comes onto it";
  ASSERT_TRUE(order.Then(LogLine(namedShot)));
  EXPECT_GT(Difference(Taken(namedShot), closed, kDeskCaption), 100L * 10 * 3) << "the caption names the desk";
  ASSERT_TRUE(order.Then(LogLine(altF4)));
  ASSERT_TRUE(order.Then("panel 8193"));
}

// Going from a module into the view one already stands in: back in the
// tour the caption names what the pointer is over, not the place the module
// named. In the hall's first view the pointer in the middle rests on the
// staircase door ("Ins Treppenhaus"); the carousel's "Die Diele" and its go
// button, and the relations' Hinrich Ostrevan (his first place is the hall)
// and the pointer by his row, each lead back into that view, and the
// caption line reads as it did before. A tour on the title's stepped clock:
// the pointer a pixel off the middle and back, on the door, as the tour
// rests in the hall; the space bar and the module's button once the strip
// rests; each click a second or more after the screen it needs has come to
// rest, each shot once the tour has come back to rest.
TEST_F(ScreenRunTest, BackIntoTheViewOneStandsInTheCaptionNamesWhatThePointerIsOver) {
  // The relations' pointer button by the list's first row (below the row's
  // highlight, 1.3 rows high once an item is open): into the item's place.
  constexpr Point kRelationsFirstRowPointer = {604, 57};
  constexpr int kOnTheDoorMs = 6000;
  const TourShot hallShot = {8000, "80-hall"};
  const TourKey space = {10000, "space"};
  constexpr int kCarouselMs = 14000;
  constexpr int kHallRowMs = 20000;
  const TourShot detailsShot = {25000, "81-carousel-details"};
  constexpr int kCarouselGoMs = 26000;
  const TourShot fromCarouselShot = {34000, "82-back-from-the-carousel"};
  const TourKey spaceAgain = {36000, "space"};
  constexpr int kRelationsMs = 40000;
  constexpr int kItemMs = 50000;
  const TourShot textShot = {54000, "83-relations-text"};
  constexpr int kRelationsGoMs = 55000;
  const TourShot fromRelationsShot = {63000, "84-back-from-the-relations"};
  const TitleEnd end = {65000};

  DemoTourFile tour;
  tour.SkipTheOpening(1500);
  tour.Move(kOnTheDoorMs, kViewCentre.x + 1, kViewCentre.y);
  tour.Move(kOnTheDoorMs + 10, kViewCentre.x, kViewCentre.y);
  tour.Click(kCarouselMs, kCarouselButton.x, kCarouselButton.y);
  tour.Move(kCarouselMs + 100, kBesideTheRing.x, kBesideTheRing.y);
  tour.Click(kHallRowMs, CarouselPlaceRow(0).x, CarouselPlaceRow(0).y);
  tour.Click(kCarouselGoMs, CarouselGoButton(0).x, CarouselGoButton(0).y);
  tour.Move(kCarouselGoMs + 100, kViewCentre.x, kViewCentre.y);
  tour.Click(kRelationsMs, kModuleRegions[1].x, kModuleRegions[1].y);
  tour.Click(kItemMs, kRelationsFirstItem.x, kRelationsFirstItem.y);
  tour.Click(kRelationsGoMs, kRelationsFirstRowPointer.x, kRelationsFirstRowPointer.y);
  tour.Move(kRelationsGoMs + 100, kViewCentre.x, kViewCentre.y);
  std::vector<TourKey> keys = {space, spaceAgain};
  for (const TourKey& key : end.Keys()) keys.push_back(key);
  if (!PlaySteppedTour(tour.Bytes(), {hallShot, detailsShot, fromCarouselShot, textShot, fromRelationsShot}, keys)) {
    return;
  }
  RunLogOrder order(testsupport::ReadBytes(title_->Log()));
  ASSERT_TRUE(order.Then(LogLine(hallShot)));
  ASSERT_TRUE(order.Then("screen-shown 8")) << "the carousel";
  ASSERT_TRUE(order.Then(LogLine(detailsShot)));
  ASSERT_TRUE(order.Then("script-done 1 ")) << "back from the carousel";
  ASSERT_TRUE(order.Then(LogLine(fromCarouselShot)));
  ASSERT_TRUE(order.Then("screen-shown 1")) << "the relations";
  ASSERT_TRUE(order.Then(LogLine(textShot)));
  ASSERT_TRUE(order.Then("script-done 1 ")) << "back from the relations";
  ASSERT_TRUE(order.Then(LogLine(fromRelationsShot)));
  ASSERT_NO_FATAL_FAILURE(end.Check(order));
  const std::string log = testsupport::ReadBytes(title_->Log());
  EXPECT_EQ(CountIn(log, "bubble-entered "), 1) << "only the hall, at the start\n" << log;

  const Shot hall = Taken(hallShot);
  for (const TourShot& back : {fromCarouselShot, fromRelationsShot}) {
    SCOPED_TRACE(back.name);
    const Shot shot = Taken(back);
    EXPECT_LT(Difference(shot, hall, {0, 0, 640, 400}), 640L * 400 * 3) << "the hall's first view as before";
    EXPECT_LT(Difference(shot, hall, kCaptionText), 2000L) << "the caption names the door under the pointer";
  }
}

// The storyline screen's lowest band has its name plate above the module
// selector: nothing of it shows in the gap between the selector and the
// strip's board. A tour on the title's stepped clock: the space bar, the
// selector's storyline region once the whole strip has come to rest, the
// shot a second or more after the screen has come to rest.
TEST_F(ScreenRunTest, TheStorylineBandsNamePlateStandsClearOfTheStrip) {
  const TourKey space = {10000, "space"};
  constexpr int kStorylineMs = 14000;
  const TourShot screenShot = {22000, "76-storyline"};
  const TourKey altF4 = {24000, "alt+F4"};
  const TourKey escape = {28000, "Escape"};
  DemoTourFile tour;
  tour.SkipTheOpening(1500);
  tour.Click(kStorylineMs, kModuleRegions[2].x, kModuleRegions[2].y);
  if (!PlaySteppedTour(tour.Bytes(), {screenShot}, {space, altF4, escape})) return;
  RunLogOrder order(testsupport::ReadBytes(title_->Log()));
  ASSERT_TRUE(order.Then(LogLine(space)));
  ASSERT_TRUE(order.Then("script-done 0 ")) << "space";
  ASSERT_TRUE(order.Then("script-done 3 ")) << "storyline screen";
  ASSERT_TRUE(order.Then(LogLine(screenShot)));
  const Shot screen = Taken(screenShot);
  // The band's pale blue parchment is no redder than blue; the brass plate
  // is far redder.
  EXPECT_LT(Brassiness(screen, kBesideTheSelector), 30.0) << "a piece of the plate beside the selector";
  EXPECT_GT(Brassiness(screen, kLowestBandPlate), 60.0) << "the plate above the selector";
  ASSERT_TRUE(order.Then(LogLine(altF4)));
  ASSERT_TRUE(order.Then("panel 8193"));
}

}  // namespace
}  // namespace titlerun
