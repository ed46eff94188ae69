// Runs that listen to the tour: a visitor standing still in a bubble whose
// script names an ambient sound hears it all the while, across the loop's
// restart, in the first bubble and in one reached through a door.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "title/run/TitleRun.h"

namespace titlerun {
namespace {

// 16-bit mono samples at 22050 Hz: the bytes of half a second.
constexpr size_t kHalfSecondBytes = 22050;
// The disc's ambiences are 8 s long; a stand of 10 s hears one restart.
constexpr int kStandMs = 10000;
// The quietest half second of any of the disc's ambiences lies near -36
// dBFS; with the loop lost the capture is exact zero.
constexpr double kFloorDb = -45.0;

double Db(double rms) { return rms > 0.0 ? 20.0 * std::log10(rms) : -200.0; }

class TourSoundRunTest : public ScreenRunTest {
 protected:
  // With the pointer resting in the middle (the view still, no footstep),
  // the RMS (dBFS) of the quietest half second of a stand in the bubble.
  double QuietestHalfSecondOfAStand(const std::string& bubble) {
    EXPECT_TRUE(title_->MoveTo(kViewCentre.x, kViewCentre.y));
    EXPECT_TRUE(WaitForStillView(*title_, 60)) << bubble << ": the view at rest";
    const std::string audio = temp_.Path("audio.raw");
    const size_t from = SizeOf(audio);
    // The stand itself: the sound of this long is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(kStandMs));
    const size_t to = SizeOf(audio);
    EXPECT_GE(to - from, kHalfSecondBytes * 2 * (kStandMs / 1000 - 1)) << bubble << ": the device kept playing";
    const std::string raw = testsupport::ReadBytes(audio);
    double quietest = 0.0;
    bool first = true;
    for (size_t at = from; at + kHalfSecondBytes <= to; at += kHalfSecondBytes) {
      const double db = Db(RmsOfBytes(raw, at, at + kHalfSecondBytes));
      quietest = first ? db : std::min(quietest, db);
      first = false;
    }
    return quietest;
  }
};

// The hall (BU001, AMBIENT 1) as the tour starts, then the staircase (BU004,
// AMBIENT 4) through the hall's door: every half second of each stand is
// heard, the loop's restart after 8 s included.
TEST_F(TourSoundRunTest, AStandInABubbleHearsItsAmbientLoopThroughout) {
  ASSERT_NO_FATAL_FAILURE(StartInTheTour());
  EXPECT_GT(QuietestHalfSecondOfAStand("BU001"), kFloorDb) << "the hall's ambience\n" << Step("hall");

  ASSERT_TRUE(title_->ClickAt(kStaircaseDoor.x, kStaircaseDoor.y));
  ASSERT_TRUE(title_->MoveTo(kViewCentre.x, kViewCentre.y));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "bubble-entered BU004", 30)) << Step("into the staircase");
  // The walk's last picture dissolves and the strip comes back; the stand
  // begins once the view rests.
  EXPECT_GT(QuietestHalfSecondOfAStand("BU004"), kFloorDb) << "the staircase's ambience\n" << Step("staircase");

  ASSERT_NO_FATAL_FAILURE(EndTitle());
}

}  // namespace
}  // namespace titlerun
