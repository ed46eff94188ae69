// Runs that listen to the tour: a visitor standing still in a bubble whose
// script names an ambient sound hears it all the while, across the loop's
// restart, in the first bubble and in one reached through a door. The
// visitor is a demo tour played on the title's stepped clock
// (--fixed-step-clock), whose sound is mixed for each step and captured
// whole: the capture's sample N is the sound of the title's time N / 22050 s
// from its start, where the tour begins, on a quiet machine as on a busy one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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
// The tour: past the opening movie into the hall (BU001, AMBIENT 1), a stand
// there from kHallStandMs; through its door into the staircase (BU004,
// AMBIENT 4) at kDoorMs, a stand there from kStaircaseStandMs, once the walk
// and the strip's return are over; the end at kEndMs.
constexpr int kHallStandMs = 8000;
constexpr int kDoorMs = kHallStandMs + kStandMs + 1000;
constexpr int kStaircaseStandMs = kDoorMs + 9000;
constexpr int kEndMs = kStaircaseStandMs + kStandMs + 1000;

class TourSoundRunTest : public TitleRunTest {
 protected:
  // Plays the tour from the hall through its door to the staircase, the
  // click at `doorMs`, to its end at `endMs` on the stepped clock; the run
  // must end cleanly. Gives the run log and the capture (empty when a tool
  // is missing: the test is then skipped).
  void WalkToTheStaircase(int doorMs, int endMs, std::string& played, std::string& raw) {
    REQUIRE_TOOL(xvfb, "Xvfb");
    REQUIRE_TOOL(xdotool, "xdotool");
    REQUIRE_TOOL(import, "import");
    DemoTourFile tour;
    tour.SkipTheOpening(1500);
    tour.Click(doorMs, kStaircaseDoor.x, kStaircaseDoor.y);
    tour.Move(doorMs + 10, kViewCentre.x, kViewCentre.y);
    tour.Move(endMs - 500, kViewCentre.x, kViewCentre.y);
    const std::string file = temp_.Path("walk.mse");
    testsupport::WriteBytes(file, tour.Bytes());
    const std::string audio = temp_.Path("audio.raw");
    const RunningTitle title(xvfb, xdotool, import, temp_.Path(), endMs, RunEnvironment(audio),
                             SteppedTourArgs(file, temp_.Path(), {}));
    ASSERT_TRUE(title.Started()) << "Xvfb did not start";
    int status = 0;
    ASSERT_TRUE(testsupport::WaitFor(title.Child(), 300, &status)) << testsupport::ReadBytes(title.Log());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << title.Output();
    ExpectCleanOutput(title.Output());
    played = testsupport::ReadBytes(title.Log());
    raw = testsupport::ReadBytes(audio);
  }
};

double Db(double rms) { return rms > 0.0 ? 20.0 * std::log10(rms) : -200.0; }

// The RMS (dBFS) of the quietest half second of the stand from `fromMs` of
// the title's time.
double QuietestHalfSecondOfAStand(const std::string& raw, int fromMs) {
  const size_t from = static_cast<size_t>(fromMs) / 1000 * 2 * 22050;
  const size_t to = from + static_cast<size_t>(kStandMs) / 1000 * 2 * 22050;
  if (raw.size() < to) return -200.0;
  double quietest = 0.0;
  for (size_t at = from; at + kHalfSecondBytes <= to; at += kHalfSecondBytes) {
    const double db = Db(RmsOfBytes(raw, at, at + kHalfSecondBytes));
    quietest = at == from ? db : std::min(quietest, db);
  }
  return quietest;
}

// The hall as the tour starts, then the staircase through the hall's door:
// every half second of each stand is heard, the loop's restart after 8 s
// included.
TEST_F(TourSoundRunTest, AStandInABubbleHearsItsAmbientLoopThroughout) {
  std::string played, raw;
  ASSERT_NO_FATAL_FAILURE(WalkToTheStaircase(kDoorMs, kEndMs, played, raw));
  if (IsSkipped()) return;  // a tool is missing (a failure in CI)
  // The tour went as planned: into the hall before its stand, into the
  // staircase after the hall's, and on the clock's time from the start.
  EXPECT_NE(played.find("first-frame-ms 0.0\n"), std::string::npos) << played;
  const size_t hall = played.find("bubble-entered BU001");
  const size_t staircase = played.find("bubble-entered BU004");
  EXPECT_TRUE(hall != std::string::npos && staircase != std::string::npos && hall < staircase) << played;
  EXPECT_GE(raw.size(), static_cast<size_t>(kEndMs) / 1000 * 2 * 22050) << "the sound of the whole run";
  const double hallDb = QuietestHalfSecondOfAStand(raw, kHallStandMs);
  const double staircaseDb = QuietestHalfSecondOfAStand(raw, kStaircaseStandMs);
  std::printf("the quietest half second: %.1f dBFS in the hall, %.1f dBFS in the staircase\n", hallDb, staircaseDb);
  EXPECT_GT(hallDb, kFloorDb) << "the hall's ambience\n" << played;
  EXPECT_GT(staircaseDb, kFloorDb) << "the staircase's ambience\n" << played;
}

// The title's ticks of the triggers of a sound ("sound-triggered INDEX ")
// in the run log between two of its places.
std::vector<long> TriggerTicks(const std::string& played, const std::string& trigger, size_t from, size_t until) {
  std::vector<long> ticks;
  for (size_t at = played.find(trigger, from); at != std::string::npos && at < until;
       at = played.find(trigger, at + 1)) {
    ticks.push_back(std::stol(played.substr(at + trigger.size())));
  }
  return ticks;
}

// A click on the hall's door to the staircase: the click stops the hall's
// ambience, the view turns to where the walk starts and the strip makes
// way, then the walk's four pictures replace each other and the staircase's
// view, each change with a step. The first change (the start view giving
// way to the walk's first picture) sounds its step too, so that the walk
// is heard from its first step rather than from its second, a further
// third of a second into the silence the click began.
TEST_F(TourSoundRunTest, AWalkIsHeardFromItsFirstStep) {
  constexpr int kClickMs = 8000;
  std::string played, raw;
  ASSERT_NO_FATAL_FAILURE(WalkToTheStaircase(kClickMs, kClickMs + 9000, played, raw));
  if (IsSkipped()) return;  // a tool is missing (a failure in CI)
  const size_t hall = played.find("bubble-entered BU001");
  const size_t staircase = played.find("bubble-entered BU004");
  ASSERT_TRUE(hall != std::string::npos && staircase != std::string::npos && hall < staircase) << played;
  // The door's hover sound came as the pointer reached the door, 150 ms
  // before the click (DemoTourFile::Click): it ties the title's ticks to the
  // capture's time.
  const std::vector<long> hover = TriggerTicks(played, "sound-triggered 65 ", hall, staircase);
  ASSERT_FALSE(hover.empty()) << played;
  // The walk enters the staircase as its last picture gives way to the
  // staircase's view: before that each of its four pictures came with its
  // step, the first one included.
  const std::vector<long> steps = TriggerTicks(played, "sound-triggered 38 ", hall, staircase);
  ASSERT_EQ(steps.size(), 4u) << "a step with each of the walk's pictures\n" << played;
  // And the first one is heard: the capture from its trigger up to the
  // second step (a fade and a wait, 360 ms, later) is not silent.
  const long firstMs = kClickMs - 150 + (steps.front() - hover.front());
  const size_t first = static_cast<size_t>(firstMs) * 2 * 22050 / 1000;
  const double firstDb = Db(RmsOfBytes(raw, first, first + kHalfSecondBytes * 3 / 5));
  std::printf("the walk's first step %ld ms after the click: %.1f dBFS over 300 ms\n", firstMs - kClickMs, firstDb);
  EXPECT_GT(firstDb, kFloorDb) << "the walk's first step\n" << played;
}

}  // namespace
}  // namespace titlerun
