// Runs of the photographs on the sample disc: the detail photo of the desk in
// the study, which opens over the tour with a picture transition, and the old
// photograph of the house that the window on it opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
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
// lasted as long, less what a busy machine kept the title from running
// (with a margin for a slow run under the sanitizers), and drew frames on
// its way, not only its first and last picture.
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
  // Through the staircase's door into the study (bubble BU005), the view
  // turned to the desk: the desk's hotspot lies in the middle.
  void WalkIntoTheStudy() { ASSERT_NO_FATAL_FAILURE(WalkToTheDesk()); }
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

// The desk's hotspot in the study opens its detail photo over the tour: a
// picture transition of 1000 ms from the view to the photograph (frames
// drawn on its way), the photograph then as the disc holds it. The
// pointer over the window lights it and names it on the caption line; a
// click there asks the main panel for the item of its region (138), the
// old photograph of the house (the historical photo screen), whose front
// door lights under the pointer and stays on show when clicked. The arrow
// beside the room's name closes the old photograph, back to the detail
// photo without its caption; the house button closes the detail photo with
// the reverse transition, back to the study's view.
TEST_F(PhotosRunTest, TheDeskInTheStudyOpensItsDetailPhotoAndTheOldPhotograph) {
  REQUIRE_TOOL(convert, "convert");
  ASSERT_NO_FATAL_FAILURE(StartInTheTour());
  ASSERT_NO_FATAL_FAILURE(WalkIntoTheStudy());
  ASSERT_TRUE(title_->MoveTo(kHotspotAhead.x, kHotspotAhead.y));
  const Shot study = TakeAtRest("60-study");
  ASSERT_TRUE(title_->Xdotool({"click", "1"}));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "popup-shown DF001", 30)) << Step("the detail photo");
  ExpectATransitionOf1000Ms(title_->Log(), "popup-shown DF001");
  const Shot desk = TakeAtRest("62-detail-photo");
  // The photograph as the disc holds it (the screen keeps 16 bits a pixel).
  const Shot photograph = DeskPhotograph();
  EXPECT_LT(Difference(desk, photograph, kPhotoArea), 640L * 400 * 3 * 6) << "the detail photo shows";
  EXPECT_GT(Difference(study, photograph, kPhotoArea), 640L * 400 * 3 * 20) << "the study's view is not the photo";

  ASSERT_TRUE(title_->MoveTo(kDeskWindow.x, kDeskWindow.y));
  const Shot window = TakeAtRest("63-window");
  EXPECT_GT(Difference(window, desk, kDeskWindowArea), 300L * 80 * 10) << "the window lights up";
  EXPECT_GT(Difference(window, desk, kCaptionLine), 100L * 10 * 3) << "the caption names it";
  ASSERT_TRUE(title_->ClickAt(kDeskWindow.x, kDeskWindow.y));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "screen-shown 12", 10)) << Step("the window's photograph");
  ASSERT_TRUE(WaitForCount(title_->Log(), "script-done 5 ", 1, 20)) << Step("the window's photograph");
  const Shot photo = TakeAtRest("64-old-photograph");
  EXPECT_GT(Difference(photo, window, kHistoricalPhotoArea), 284L * 380 * 20) << "the old photograph shows";
  ASSERT_TRUE(title_->MoveTo(kPhotoFrontDoor.x, kPhotoFrontDoor.y));
  const Shot door = TakeAtRest("65-front-door");
  EXPECT_GT(door.AreaDifference(photo, 330, 190, 405, 335), 40L * 100 * 10) << "the front door lights up";
  ASSERT_TRUE(title_->ClickAt(kPhotoFrontDoor.x, kPhotoFrontDoor.y));
  const Shot clicked = TakeAtRest("66-front-door-clicked");
  EXPECT_LT(Difference(clicked, door, kHistoricalPhotoArea), 284L * 380) << "the old photograph stays";

  ASSERT_TRUE(title_->ClickAt(kPhotoTourButton.x, kPhotoTourButton.y));
  ASSERT_TRUE(WaitForCount(title_->Log(), "script-done 1 ", 2, 20)) << Step("the old photograph closed");
  const Shot back = TakeAtRest("67-back-to-the-desk");
  EXPECT_GT(Difference(back, photo, kHistoricalPhotoArea), 284L * 380 * 20) << "the old photograph went";
  // The pointer comes back to the middle of the view (over the ledger, which
  // lights): above it, the detail photo as it was shown.
  EXPECT_LT(Difference(back, photograph, kAboveTheLedger), 640L * 150 * 3 * 6) << "the detail photo again";

  ASSERT_TRUE(title_->ClickAt(kDetailPhotoCloseButton.x, kDetailPhotoCloseButton.y));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "popup-hidden DF001", 30)) << Step("the detail photo closed");
  ExpectATransitionOf1000Ms(title_->Log(), "popup-hidden DF001");
  const Shot closed = TakeAtRest("69-closed");
  EXPECT_LT(Difference(closed, study, kPhotoArea), Difference(closed, photograph, kPhotoArea) / 4)
      << "the study's view again";
  ASSERT_NO_FATAL_FAILURE(EndTitle());
}

}  // namespace
}  // namespace titlerun
