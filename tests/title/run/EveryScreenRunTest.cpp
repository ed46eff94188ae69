// Every screen of the title reached by recorded demo tours: each tour of
// tests/title/run/tours (made with tours/record.sh from its .steps file) is
// played with --play-demo into a fresh title that nobody touches. The run
// log says which screens came ("screen-shown KIND", the panels, the bubbles
// entered, the items shown); a screenshot of each screen is compared with
// its reviewed picture (tours/screens/NAME.png, the window scaled to 160 x
// 120).
//
// The tours play on the title's stepped clock (--fixed-step-clock): its time
// is the title's own, a step per pass of the title's loop, so every record
// of a tour meets the frame it meets on any machine, however busy, only
// sooner or later by the wall clock. The title takes each screenshot itself
// at a time of the tour (--shot-at: where the tour rests on the screen, just
// before its next record), with no wait on the wall clock, and says so in
// its log after the screen's line. A run's screenshots are the same picture
// in every run, quiet or busy, and on every build of the sample disc (the
// grain of its pictures is seeded: content.SampleDisc checks it).
//
// Tolerance: the mean absolute difference per channel (0..255) between the
// screenshot scaled to 160 x 120 (ImageMagick's -scale, a box average) and
// the reviewed picture is at most kTolerance (0.5), over the window less the
// area where a film, a slide show or the opening movie moves (kept out
// although it too is the same in every run: a change of the film's decoding
// is no change of the screens). Another screen (or the same screen with its
// strip or panel missing) differs by well over kAnotherScreen (4).
//
// A failed comparison keeps the screenshots in build/test/title-run-failure/
// (the test's name); after looking at one, make it the reviewed picture
// with `convert NAME.ppm -scale 160x120 tests/title/run/tours/screens/NAME.png`.
// When the disc changes, re-record the tours with tours/record.sh.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/PpmFile.h"
#include "title/run/TitleRun.h"

namespace {

using namespace titlerun;

constexpr double kTolerance = 0.5;
constexpr double kAnotherScreen = 4.0;
constexpr int kSmallWidth = 160;
constexpr int kSmallHeight = 120;

// A screen the tour reaches: the run log's `line` for the `occurrence`th
// time says it came; the title takes its screenshot at `ms` of the tour's
// time (--shot-at, past the first frame), after that line. The comparison
// covers the window less `moving` (window coordinates): a film, a slide
// show or the opening movie.
struct TourScreen {
  const char* name;
  const char* line;
  int occurrence;
  int ms;
  Area moving;
};

struct Tour {
  const char* file;
  std::vector<TourScreen> screens;
  // Lines the run log must hold once the tour has played.
  std::vector<const char*> lines;
};

constexpr Area kNothingMoves = {0, 0, 0, 0};
// The opening movie in the middle of the black screen.
constexpr Area kOpeningMovie = {128, 128, 512, 352};
// A film in the viewer over the tour or in the aspects' viewer.
constexpr Area kViewerFilm = {120, 60, 470, 340};
// The closing panel's animation.
constexpr Area kClosingAnimation = {34, 97, 330, 380};
// A slide show in the viewer that the storyline view opens.
constexpr Area kStorylineViewerSlides = {28, 26, 458, 352};

std::string ToursDir() { return testsupport::SourceDir() + "/tests/title/run/tours"; }

// The picture scaled to 160 x 120 as RGB bytes ("" when it cannot be read).
std::string Small(const std::string& picture, const std::string& scratch) {
  const std::string cmd = "convert '" + picture + "' -scale " + std::to_string(kSmallWidth) + "x" +
                          std::to_string(kSmallHeight) + "! -depth 8 ppm:'" + scratch + "'";
  int width = 0;
  int height = 0;
  std::string rgb;
  if (std::system(cmd.c_str()) != 0 || !testsupport::ReadPpm(scratch, width, height, rgb) ||
      width != kSmallWidth || height != kSmallHeight) {
    return std::string();
  }
  return rgb;
}

// The mean absolute difference per channel of two RGB pictures of
// width x height that show the 640 x 480 window (each pixel a square of
// 640 / width window pixels) less the moving area (window coordinates): a
// pixel counts when its square lies off the moving area.
double MeanDifference(const std::string& a, const std::string& b, int width, int height, const Area& moving) {
  if (a.size() != b.size() || a.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3) return 255.0;
  const int side = 640 / width;
  double sum = 0;
  long count = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int wx = x * side;
      const int wy = y * side;
      if (wx + side > moving.left && wx < moving.right && wy + side > moving.top && wy < moving.bottom) continue;
      for (int k = 0; k < 3; ++k) {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3 +
                         static_cast<size_t>(k);
        sum += std::abs(static_cast<int>(static_cast<uint8_t>(a[i])) - static_cast<int>(static_cast<uint8_t>(b[i])));
        ++count;
      }
    }
  }
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// A figure of a process's memory in kB ("VmRSS:" resident now, "VmHWM:"
// its peak), -1 when unknown.
long MemoryKb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + field.size());
  }
  return -1;
}

class EveryScreenRunTest : public TitleRunTest {
 protected:
  void PlayTour(const Tour& tour) {
    REQUIRE_TOOL(xvfb, "Xvfb");
    REQUIRE_TOOL(xdotool, "xdotool");
    REQUIRE_TOOL(import, "import");
    REQUIRE_TOOL(convert, "convert");
    const std::string file = ToursDir() + "/" + tour.file;
    const std::string recorded = testsupport::ReadBytes(file);
    ASSERT_GE(recorded.size(), 24u) << file;
    std::vector<TourShot> shots;
    for (const TourScreen& screen : tour.screens) shots.push_back({screen.ms, screen.name});
    const RunningTitle title(xvfb, xdotool, import, temp_.Path(), -1, RunEnvironment(temp_.Path("audio.raw")),
                             SteppedTourArgs(file, temp_.Path(), shots));
    ASSERT_TRUE(title.Started()) << "Xvfb did not start";
    const std::string log = title.Log();
    const auto step = [&](const std::string& what) { return "at \"" + what + "\":\n" + testsupport::ReadBytes(log); };
    ASSERT_TRUE(testsupport::WaitForText(log, "demo-play " + file, 60)) << step("start") << title.Output();
    ASSERT_TRUE(testsupport::WaitForText(log, "demo-play-end " + file, 180)) << step("the tour's end");
    // Every tour ends on the closing panel; Escape ends the title there.
    ASSERT_TRUE(testsupport::WaitForText(log, "panel 8193", 30)) << step("the closing panel");
    // The title says each shot it took.
    ASSERT_TRUE(WaitForCount(log, "\nshot ", static_cast<int>(tour.screens.size()), 60)) << step("the shots");
    // Reported only: under the sanitizers the figures are not the title's.
    std::printf("resident memory at the tour's end: %ld kB, its peak: %ld kB\n", MemoryKb(title.Child(), "VmRSS:"),
                MemoryKb(title.Child(), "VmHWM:"));
    ASSERT_TRUE(title.Key("Escape"));
    int status = 0;
    ASSERT_TRUE(testsupport::WaitFor(title.Child(), 30, &status)) << step("Escape");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << title.Output();
    ExpectCleanOutput(title.Output());

    const std::string played = testsupport::ReadBytes(log);
    for (const char* line : tour.lines) EXPECT_NE(played.find(line), std::string::npos) << line << "\n" << played;
    // Every medium the title asked for on the way is on the disc.
    EXPECT_EQ(played.find("media-missing"), std::string::npos) << played;
    EXPECT_NE(played.find("demo-play-end " + file + " " + std::to_string(recorded.size() / 20)), std::string::npos)
        << "every record played\n" << played;

    // Each screenshot is its reviewed picture, and is not the picture of
    // the screen before it (the tour moved on, and the comparison tells
    // screens apart).
    std::string before;
    for (const TourScreen& screen : tour.screens) {
      const std::string name = screen.name;
      // The shot came after its screen's line.
      const std::vector<size_t> came = PlacesAfter(played, screen.line);
      const size_t taken = played.find("\nshot " + std::to_string(screen.ms) + " ");
      EXPECT_TRUE(came.size() >= static_cast<size_t>(screen.occurrence) && taken != std::string::npos &&
                  came[static_cast<size_t>(screen.occurrence) - 1] < taken)
          << name << ": its shot was not taken after \"" << screen.line << "\"\n" << played;
      const std::string shot = Small(temp_.Path(name + ".ppm"), temp_.Path("small.ppm"));
      const std::string reviewed = Small(ToursDir() + "/screens/" + name + ".png", temp_.Path("small.ppm"));
      EXPECT_FALSE(shot.empty()) << name << ": no screenshot";
      EXPECT_FALSE(reviewed.empty()) << name << ": no reviewed picture tours/screens/" << name << ".png";
      if (shot.empty() || reviewed.empty()) continue;
      const double difference = MeanDifference(shot, reviewed, kSmallWidth, kSmallHeight, screen.moving);
      std::printf("%s: mean difference %.2f\n", name.c_str(), difference);
      EXPECT_LE(difference, kTolerance) << name << " differs from its reviewed picture";
      if (!before.empty()) {
        EXPECT_GT(MeanDifference(shot, before, kSmallWidth, kSmallHeight, kNothingMoves), kAnotherScreen)
            << name << " is still the screen before";
      }
      before = reviewed;
    }
  }
};

// The opening movie, the hall, the door into the staircase (a transition),
// the stairs' film in the viewer (14), the room overlay (10), the tour's
// doors back through the hall and the kitchen into the garden, its old
// photograph (12), the closing panel.
TEST_F(EveryScreenRunTest, TheHouseTourReachesTheTourItsViewerTheRoomsAndThePhotograph) {
  PlayTour({"house.mse",
            {{"house-01-opening-movie", "opening-movie-first-frame-ms", 1, 3000, kOpeningMovie},
             {"house-02-hall", "script-done 1 ", 1, 19500, kNothingMoves},
             {"house-03-staircase", "bubble-entered BU004", 1, 35000, kNothingMoves},
             {"house-04-film-viewer", "item-shown VI003", 1, 48000, kViewerFilm},
             {"house-05-room-overlay", "screen-shown 10", 1, 69500, kNothingMoves},
             {"house-06-garden", "bubble-entered BU008", 1, 153500, kNothingMoves},
             {"house-07-old-photograph", "screen-shown 12", 1, 181500, kNothingMoves},
             {"house-08-closing-panel", "panel 8193", 1, 198500, kClosingAnimation}},
            {"panel 8194", "panel 8192", "bubble-entered BU004", "screen-shown 14", "item-shown VI003",
             "screen-shown 10", "bubble-entered BU002", "bubble-entered BU008", "screen-shown 12", "panel 8193"}});
}

// Paced (--paced), the stepped clock never runs ahead of the wall clock: a
// tour plays at the pace a person watches it, and goes where it was
// recorded however busy the machine, here with a thread of work spinning
// beside it. The house tour is cut after its walk into the
// staircase (its records up to the staircase's screenshot, then the end
// marker); the run ends 2 s after that screenshot, which shows the
// staircase as its reviewed picture does. The wall time from the start to
// the end is at least the title's time.
TEST_F(EveryScreenRunTest, PacedTheHouseTourGoesWhereItWasRecordedAtThePaceOfRealTime) {
  REQUIRE_TOOL(xvfb, "Xvfb");
  REQUIRE_TOOL(xdotool, "xdotool");
  REQUIRE_TOOL(import, "import");
  REQUIRE_TOOL(convert, "convert");
  constexpr int kStaircaseMs = 35000;
  constexpr int kEndMs = kStaircaseMs + 2000;
  const std::string recorded = testsupport::ReadBytes(ToursDir() + "/house.mse");
  ASSERT_GE(recorded.size(), 24u);
  const auto timeAt = [&](size_t record) {
    uint32_t t = 0;
    for (int k = 3; k >= 0; --k) t = t << 8 | static_cast<uint8_t>(recorded[record * 20 + static_cast<size_t>(k)]);
    return t;
  };
  size_t kept = 0;
  while ((kept + 1) * 20 <= recorded.size() && timeAt(kept) != 0xFFFFFFFFu &&
         timeAt(kept) - timeAt(0) < static_cast<uint32_t>(kStaircaseMs) - 500u) {
    ++kept;
  }
  ASSERT_GT(kept, 1u);
  const std::string tour = temp_.Path("house-to-the-staircase.mse");
  testsupport::WriteBytes(tour, recorded.substr(0, kept * 20) + std::string(4, '\xff'));

  std::atomic<bool> done{false};
  std::thread work([&done] {
    volatile uint64_t spun = 0;
    while (!done.load(std::memory_order_relaxed)) spun = spun + 1;
  });
  std::vector<std::string> args = SteppedTourArgs(tour, temp_.Path(), {{kStaircaseMs, "house-03-staircase"}});
  args.insert(args.end(), {"--paced", "--quit-after", std::to_string(kEndMs)});
  const auto started = std::chrono::steady_clock::now();
  const RunningTitle title(xvfb, xdotool, import, temp_.Path(), -1, RunEnvironment(temp_.Path("audio.raw")), args);
  int status = 0;
  const bool ended = title.Started() && testsupport::WaitFor(title.Child(), 240, &status);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  done = true;
  work.join();
  ASSERT_TRUE(title.Started()) << "Xvfb did not start";
  const std::string played = testsupport::ReadBytes(title.Log());
  ASSERT_TRUE(ended) << "the title did not end within 240 s\n" << played;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << title.Output();
  ExpectCleanOutput(title.Output());

  RunLogOrder order(played);
  EXPECT_TRUE(order.Then("script-done 1 "));
  EXPECT_TRUE(order.Then("bubble-entered BU004"));
  EXPECT_TRUE(order.Then("demo-play-end " + tour + " " + std::to_string(kept)));
  EXPECT_TRUE(order.Then("shot " + std::to_string(kStaircaseMs) + " "));
  const std::string shot = Small(temp_.Path("house-03-staircase.ppm"), temp_.Path("small.ppm"));
  const std::string reviewed = Small(ToursDir() + "/screens/house-03-staircase.png", temp_.Path("small.ppm"));
  ASSERT_FALSE(shot.empty() || reviewed.empty());
  EXPECT_LE(MeanDifference(shot, reviewed, kSmallWidth, kSmallHeight, kNothingMoves), kTolerance);
  EXPECT_GE(seconds, kEndMs / 1000.0) << "the run did not keep the pace of real time";
  std::printf("the paced run took %.1f s for %.1f s of the title's time\n", seconds, kEndMs / 1000.0);
}

// From the whole strip: the aspects (0) walked down to a film in their
// viewer, the relations (1) and a person's text (4), the index (3) and a
// room's pictures (a slide show), the info page (6), the closing panel. The
// relations' text comes with no line of its own: its shot follows its
// screen's opening.
TEST_F(EveryScreenRunTest, TheModulesTourReachesEachModuleAndItsItems) {
  PlayTour({"modules.mse",
            {{"modules-01-strip", "script-done 0 ", 1, 36000, kNothingMoves},
             {"modules-02-aspects", "script-done 3 ", 1, 50000, kNothingMoves},
             {"modules-03-aspect-film", "item-shown VI003", 1, 83000, kViewerFilm},
             {"modules-04-relations", "script-done 3 ", 2, 131000, kNothingMoves},
             {"modules-05-relations-text", "script-done 3 ", 2, 155500, kNothingMoves},
             {"modules-06-index", "script-done 3 ", 3, 203000, kNothingMoves},
             {"modules-07-index-room-pictures", "item-shown SH001", 1, 225500, kIndexModel},
             {"modules-08-info-page", "screen-shown 6", 1, 272500, kNothingMoves}},
            {"screen-shown 0", "item-shown VI003", "screen-shown 1", "screen-shown 3", "item-shown SH001",
             "screen-shown 6", "panel 8193"}});
}

// The storyline screen (2), the carousel (8) and its details of a place
// chosen in the list, whose go button enters the tour at the salon; the
// closing panel.
TEST_F(EveryScreenRunTest, TheStorylineAndCarouselTourEntersTheChosenPlace) {
  PlayTour({"storyline-carousel.mse",
            {{"storyline-01-storyline", "script-done 3 ", 1, 47500, kNothingMoves},
             {"storyline-02-carousel", "script-done 3 ", 2, 92500, kNothingMoves},
             {"storyline-03-carousel-details", "script-done 3 ", 2, 107000, kNothingMoves},
             {"storyline-04-salon", "bubble-entered BU003", 1, 134500, kNothingMoves}},
            {"screen-shown 2", "screen-shown 8", "bubble-entered BU003", "panel 8193"}});
}

// The items the module screens open. The storyline screen (2), travelled
// back past the middle band's last event and forward again until the band
// stops at that event (no line says so: its shot follows the screen's
// opening); its card opens the storyline view at the event, whose next
// button opens the next event's slide show in the viewer. A person of the
// relations (1): her text (no line of its own either, as in the modules
// tour), whose info button walks into the tour at her place (the parlour);
// the closing panel.
TEST_F(EveryScreenRunTest, TheItemsTourOpensAStorylinesEventAndAPersonsPlace) {
  PlayTour({"items.mse",
            {{"items-01-storyline-last-event", "script-done 3 ", 1, 103000, kNothingMoves},
             {"items-02-storyline-view", "storyline-shown EV036", 1, 139500, kNothingMoves},
             {"items-03-event-slide-show", "item-shown SH003", 1, 152500, kStorylineViewerSlides},
             {"items-04-relations-text", "script-done 3 ", 2, 234500, kNothingMoves},
             {"items-05-parlour", "bubble-entered BU003", 1, 269500, kNothingMoves}},
            {"screen-shown 2", "storyline-shown EV036", "item-shown SH003", "screen-shown 1", "bubble-entered BU003",
             "panel 8193"}});
}

// Through the staircase's door up into the study (BU005), whose desk opens
// its detail photo (13) over the tour; the photo closed again; the closing
// panel.
TEST_F(EveryScreenRunTest, TheStudyTourOpensTheDesksDetailPhoto) {
  PlayTour({"study.mse",
            {{"study-01-study", "bubble-entered BU005", 1, 78500, kNothingMoves},
             {"study-02-detail-photo", "popup-shown DF001", 1, 117500, kNothingMoves},
             {"study-03-photo-closed", "popup-hidden DF001", 1, 135500, kNothingMoves}},
            {"bubble-entered BU004", "bubble-entered BU005", "popup-shown DF001", "popup-hidden DF001", "panel 8193"}});
}

}  // namespace
