// Runs of the photographs on the sample disc, a demo tour played on the
// title's stepped clock: the detail photo of the desk in the study, which
// opens over the tour with a picture transition, and the old photograph of
// the house that the window on it opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "title/run/TitleRun.h"

namespace titlerun {
namespace {

// The window behind the desk on its detail photo (kDeskWindow), whole.
constexpr Area kDeskWindowArea = {110, 0, 470, 88};
// What the photographs show above the caption line and the strip.
constexpr Area kPhotoArea = {0, 0, 640, 400};
constexpr Area kAboveTheLedger = {0, 0, 640, 150};
constexpr Area kHistoricalPhotoArea = {234, 30, 518, 410};
constexpr Area kCaptionLine = {10, 404, 400, 446};

// The number after FIELD in the run-log line that begins with NAME
// ("popup-shown DF001 ms N frames F late-total-ms L"); -1 when it is not
// there.
long FieldOf(const std::string& log, const std::string& name, const std::string& field) {
  const std::string bytes = testsupport::ReadBytes(log);
  const size_t line = bytes.find(name + " ");
  if (line == std::string::npos) return -1;
  const size_t end = bytes.find('\n', line);
  const size_t at = bytes.find(" " + field + " ", line);
  if (at == std::string::npos || (end != std::string::npos && at > end)) return -1;
  return std::atol(bytes.c_str() + at + field.size() + 2);
}

// The pop-up's picture transition of 1000 ms, as the run log tells it: it
// lasted as long on the title's clock, less the lateness the title counted
// of its frames (with a margin), and drew frames on its way, not only its
// first and last picture.
void ExpectATransitionOf1000Ms(const std::string& log, const std::string& line) {
  const long took = FieldOf(log, line, "ms");
  const long late = FieldOf(log, line, "late-total-ms");
  const long frames = FieldOf(log, line, "frames");
  EXPECT_GE(took, 1000) << line;
  EXPECT_GE(late, 0) << line;
  EXPECT_LE(took - late, 3000) << line << " (late " << late << " ms)";
  EXPECT_GE(frames, 4) << line << ": the transition drew no picture on its way";
}

class PhotosRunTest : public ScreenRunTest {
 protected:
  // The detail photo as the disc holds it, read by ImageMagick.
  Shot DeskPhotograph() {
    const std::string ppm = temp_.Path("DF001.ppm");
    const std::string command = "convert '" + disc_ + "/work/tour/detail/DF001.jpg' -depth 8 'ppm:" + ppm + "'";
    Shot shot;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(testsupport::ReadPpm(ppm, shot.width, shot.height, shot.rgb)) << ppm;
    return Whole(std::move(shot));
  }
};

// A visitor's tour played on the title's stepped clock with its keys typed
// and its shots taken at times of it: the outcome is the tour's, on a quiet
// machine as on a busy one. Through the hall's door into the staircase and
// its door into the study (bubble BU005), the view turned round to the desk.
// The desk's hotspot opens its detail photo over the tour: a picture
// transition of 1000 ms from the view to the photograph (frames drawn on its
// way), the photograph then as the disc holds it. The pointer over the
// window lights it and names it on the caption line; a click there asks the
// main panel for the item of its region (138), the old photograph of the
// house (the historical photo screen), whose front door lights under the
// pointer and stays on show when clicked. The arrow beside the room's name
// closes the old photograph, back to the detail photo without its caption
// (the tour's pointer then in the middle of the view, over the ledger);
// the house button closes the detail photo with the reverse transition,
// back to the study's view. Each shot comes a second or more after the
// screen it shows has come to rest (runs with a shot every half second
// showed when).
TEST_F(PhotosRunTest, TheDeskInTheStudyOpensItsDetailPhotoAndTheOldPhotograph) {
  REQUIRE_TOOL(convert, "convert");
  const TourShot study = {49000, "60-study"};
  const TourShot desk = {53000, "62-detail-photo"};
  const TourShot window = {56000, "63-window"};
  const TourShot photo = {62000, "64-old-photograph"};
  const TourShot door = {65000, "65-front-door"};
  const TourShot clicked = {68000, "66-front-door-clicked"};
  const TourShot back = {74000, "67-back-to-the-desk"};
  const TourShot closed = {78000, "69-closed"};
  const TourKey altF4 = {80000, "alt+F4"};
  const TourKey escape = {84000, "Escape"};

  DemoTourFile tour;
  std::vector<TourShot> shots = {study, desk, window, photo, door, clicked, back, closed};
  const std::vector<TourKey> keys = {altF4, escape};
  tour.SkipTheOpening(1500);
  // Into the staircase, round to the study's door and through it, round to
  // the desk: each turn once the view has rested after the one before.
  tour.Click(10000, kStaircaseDoor.x, kStaircaseDoor.y);
  tour.Move(10010, kViewCentre.x, kViewCentre.y);
  int ms = 16000;
  for (const Point& turn : kStaircaseToStudy.turns) {
    tour.Turn(ms, turn.x, turn.y);
    ms += 3000;
  }
  tour.Click(ms, kStaircaseToStudy.door.x, kStaircaseToStudy.door.y);
  tour.Move(ms + 10, kViewCentre.x, kViewCentre.y);
  ms += 7000;
  for (const Point& turn : kStudyToTheDesk) {
    tour.Turn(ms, turn.x, turn.y);
    ms += 3000;
  }
  tour.Move(ms, kHotspotAhead.x, kHotspotAhead.y);
  tour.Click(study.ms + 1000, kHotspotAhead.x, kHotspotAhead.y);
  tour.Move(desk.ms + 1000, kDeskWindow.x, kDeskWindow.y);
  tour.Click(window.ms + 1000, kDeskWindow.x, kDeskWindow.y);
  tour.Move(photo.ms + 1000, kPhotoFrontDoor.x, kPhotoFrontDoor.y);
  tour.Click(door.ms + 1000, kPhotoFrontDoor.x, kPhotoFrontDoor.y);
  tour.Click(clicked.ms + 1000, kPhotoTourButton.x, kPhotoTourButton.y);
  // Back on the detail photo the pointer goes to the middle of the view.
  tour.Move(back.ms - 1500, kViewCentre.x, kViewCentre.y);
  tour.Click(back.ms + 1000, kDetailPhotoCloseButton.x, kDetailPhotoCloseButton.y);
  if (!PlaySteppedTour(tour.Bytes(), shots, keys)) return;

  RunLogOrder order(testsupport::ReadBytes(title_->Log()));
  // In the tour, through the staircase into the study; the desk ahead.
  ASSERT_TRUE(order.Then("script-done 1 "));
  ASSERT_TRUE(order.Then("bubble-entered BU004"));
  ASSERT_TRUE(order.Then("bubble-entered BU005"));
  ASSERT_TRUE(order.Then(LogLine(study)));
  ASSERT_TRUE(order.Then("popup-shown DF001"));
  ExpectATransitionOf1000Ms(title_->Log(), "popup-shown DF001");
  ASSERT_TRUE(order.Then(LogLine(desk)));
  // The photograph as the disc holds it (the screen keeps 16 bits a pixel).
  const Shot photograph = DeskPhotograph();
  EXPECT_LT(Difference(Taken(desk), photograph, kPhotoArea), 640L * 400 * 3 * 6) << "the detail photo shows";
  EXPECT_GT(Difference(Taken(study), photograph, kPhotoArea), 640L * 400 * 3 * 20)
      << "the study's view is not the photo";

  EXPECT_GT(Difference(Taken(window), Taken(desk), kDeskWindowArea), 300L * 80 * 10) << "the window lights up";
  EXPECT_GT(Difference(Taken(window), Taken(desk), kCaptionLine), 100L * 10 * 3) << "the caption names it";
  ASSERT_TRUE(order.Then(LogLine(window)));
  ASSERT_TRUE(order.Then("screen-shown 12"));
  ASSERT_TRUE(order.Then("script-done 5 "));
  ASSERT_TRUE(order.Then(LogLine(photo)));
  EXPECT_GT(Difference(Taken(photo), Taken(window), kHistoricalPhotoArea), 284L * 380 * 20)
      << "the old photograph shows";
  EXPECT_GT(Taken(door).AreaDifference(Taken(photo), 330, 190, 405, 335), 40L * 100 * 10)
      << "the front door lights up";
  EXPECT_LT(Difference(Taken(clicked), Taken(door), kHistoricalPhotoArea), 284L * 380)
      << "the old photograph stays";

  ASSERT_TRUE(order.Then(LogLine(clicked)));
  ASSERT_TRUE(order.Then("script-done 1 "));
  ASSERT_TRUE(order.Then(LogLine(back)));
  EXPECT_GT(Difference(Taken(back), Taken(photo), kHistoricalPhotoArea), 284L * 380 * 20)
      << "the old photograph went";
  // The pointer in the middle of the view (over the ledger, which lights):
  // above it, the detail photo as it was shown.
  EXPECT_LT(Difference(Taken(back), photograph, kAboveTheLedger), 640L * 150 * 3 * 6) << "the detail photo again";

  ASSERT_TRUE(order.Then("popup-hidden DF001"));
  ExpectATransitionOf1000Ms(title_->Log(), "popup-hidden DF001");
  ASSERT_TRUE(order.Then(LogLine(closed)));
  EXPECT_LT(Difference(Taken(closed), Taken(study), kPhotoArea), Difference(Taken(closed), photograph, kPhotoArea) / 4)
      << "the study's view again";
  ASSERT_TRUE(order.Then(LogLine(altF4)));
  ASSERT_TRUE(order.Then("panel 8193"));
  ASSERT_TRUE(order.Then(LogLine(escape)));
}

}  // namespace
}  // namespace titlerun
