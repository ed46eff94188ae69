// Shared by the runs of the whole title on the sample disc, driven from
// outside under Xvfb with xdotool or by a demo tour on the title's stepped
// clock: where the controls are, waiting on the title's run log or reading
// it in order, measuring captured sound, and the fixtures that start the
// title in a folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include "support/BuildPaths.h"
#include "support/PpmFile.h"
#include "support/RequireTool.h"
#include "support/RunningTitle.h"
#include "support/TempDir.h"

namespace titlerun {


using testsupport::RunningTitle;
using testsupport::Shot;

// Where the text stands in the bytes, each place just after it.
inline std::vector<size_t> PlacesAfter(const std::string& bytes, const std::string& text) {
  std::vector<size_t> places;
  for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + text.size())) {
    places.push_back(at + text.size());
  }
  return places;
}

// How often the text stands in the file.
inline int CountIn(const std::string& bytes, const std::string& text) {
  return static_cast<int>(PlacesAfter(bytes, text).size());
}

inline int CountOf(const std::string& path, const std::string& text) {
  return CountIn(testsupport::ReadBytes(path), text);
}

// Waits until the text stands in the file `count` times.
inline bool WaitForCount(const std::string& path, const std::string& text, int count, int seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (CountOf(path, text) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The counts of frames shown so far that the title writes every two seconds
// ("alive frames N"), in order.
inline std::vector<long> AliveCounts(const std::string& path) {
  const std::string bytes = testsupport::ReadBytes(path);
  std::vector<long> counts;
  for (size_t at : PlacesAfter(bytes, "alive frames ")) counts.push_back(std::strtol(bytes.c_str() + at, nullptr, 10));
  return counts;
}

// Waits for `lines` more of those lines: the title's loop ran on for that
// many times two seconds, and has taken the input sent before the call.
inline bool WaitForAliveLines(const std::string& path, size_t lines, int seconds) {
  const size_t before = AliveCounts(path).size();
  for (int i = 0; i < seconds * 50; ++i) {
    if (AliveCounts(path).size() >= before + lines) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Waits until the view stands still: two of those lines written after the
// call, one after the other, with the same count (no frame for two
// seconds). A view that turns after the pointer comes to rest as soon as the
// machine allows, and a click on a hotspot must find it there.
inline bool WaitForStillView(const std::string& path, int seconds) {
  const size_t before = AliveCounts(path).size();
  for (int i = 0; i < seconds * 50; ++i) {
    const std::vector<long> counts = AliveCounts(path);
    if (counts.size() >= before + 2 && counts.back() == counts[counts.size() - 2]) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Waits until the title's view has come to rest: from one of those lines
// written after the call to the next, either no frame was drawn or the
// frames drawn all showed the picture the window showed at the line before
// (a resting view drawn again); the window is looked at on each line. A
// turning view, a walk or a fade changes the picture from line to line.
inline bool WaitForStillView(const RunningTitle& title, int seconds) {
  const std::string& path = title.Log();
  size_t lines = AliveCounts(path).size();
  std::optional<long> count;  // at the last line seen since the call
  std::optional<Shot> shown;  // the window at that line
  for (int i = 0; i < seconds * 50; ++i) {
    const std::vector<long> counts = AliveCounts(path);
    if (counts.size() > lines) {
      lines = counts.size();
      Shot shot;
      const bool taken = title.Take("resting.ppm", shot);
      if (count && counts.back() == *count) return true;
      if (taken && shown && shot.rgb == shown->rgb) return true;
      count = counts.back();
      shown.reset();
      if (taken) shown = std::move(shot);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The RMS (full scale 1) of 16-bit mono samples from `from` to `to` seconds
// at 22050 Hz.
inline double Rms(const std::string& raw, double from, double to) {
  const size_t first = static_cast<size_t>(from * 22050) * 2;
  const size_t last = std::min(raw.size(), static_cast<size_t>(to * 22050) * 2);
  double sum = 0;
  size_t count = 0;
  for (size_t i = first; i + 1 < last; i += 2) {
    const auto sample = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(raw[i]) |
                                                                   (static_cast<uint8_t>(raw[i + 1]) << 8)));
    sum += static_cast<double>(sample) * sample;
    ++count;
  }
  return count > 0 ? std::sqrt(sum / static_cast<double>(count)) / 32768.0 : 0.0;
}

// Where the strip's controls are in the window.
struct Point {
  int x;
  int y;
};
// The middle of the screen and of the tour's view: where the pointer rests
// for the view to stand still, and where a click walks through the door ahead.
constexpr Point kViewCentre = {320, 240};
// On the black screen beside the opening movie: a click there skips it.
constexpr Point kBesideTheOpening = {60, 60};
// A little above the view's middle: on the hotspot ahead once a walk has
// turned to it (the desk in the study, the old photograph on the garden's
// back wall).
constexpr Point kHotspotAhead = {320, 235};
// Low on the strip, on none of its controls: the pointer out of the way of
// the screen above.
constexpr Point kPointerAside = {320, 470};
// On the detail photo of the desk: the window behind it, a region that opens
// the old photograph HP001 (its caption names the desk and the photograph).
constexpr Point kDeskWindow = {320, 40};
// The strip's button that closes the detail photo (the house beside the
// room's name while a detail photo is open).
constexpr Point kDetailPhotoCloseButton = {489, 452};
// The module selector's four regions (its 72 x 88 picture at 20, 390:
// 1 top left, 2 top right, 3 bottom left, 4 bottom right).
constexpr Point kModuleRegions[4] = {{40, 415}, {72, 415}, {40, 455}, {72, 455}};
constexpr Point kCarouselButton = {524, 453};
constexpr Point kInfoButton = {549, 453};
constexpr Point kRoomsButton = {587, 453};
// The carousel's list of places at x 425, y 30 with rows of 17 (the hall
// first, then the kitchen, the salon, the staircase, the study), a place
// beside the ring where the pointer turns nothing and points at no list
// row, and the go button below the highlight of a row (its top 2 pixels
// above the row's foot, its face 4 pixels lower).
constexpr Point CarouselPlaceRow(int row) { return {470, 30 + 17 * row + 8}; }
constexpr Point kBesideTheRing = {412, 200};
constexpr Point CarouselGoButton(int row) { return {600, 30 + 17 * (row + 1) - 2 + 10}; }
// The relations screen's first item's button (Hinrich Ostrevan at 22, 120;
// he belongs to the hall and the study).
constexpr Point kRelationsFirstItem = {40, 140};
// The close button at the top right of the info page.
constexpr Point kInfoCloseButton = {437, 54};
// On the info page: the list of aspects with its lower arrow, the last
// aspect the list shows, and the aspect's text below.
struct Area {
  int left;
  int top;
  int right;
  int bottom;
};
constexpr Area kInfoList = {230, 90, 400, 158};
constexpr Area kInfoText = {218, 172, 420, 340};
constexpr Point kInfoListDown = {232, 165};
constexpr Point kInfoLastAspect = {290, 148};
// The index screen's model area (320 x 240 at 53, 71), where a room's
// pictures show.
constexpr Area kIndexModel = {53, 71, 373, 311};

// How much two screenshots differ inside the area.
inline long Difference(const Shot& a, const Shot& b, const Area& area) {
  return a.AreaDifference(b, area.left, area.top, area.right, area.bottom);
}
// A screenshot of the window (NAME.ppm in the title's folder) once the
// title's view has come to rest (WaitForStillView): what the screen shows
// when nothing moves any more, however long a busy machine takes to get
// there. Each shot and each click of a run waits so, not a fixed time.
inline ::testing::AssertionResult TakeAtRest(const RunningTitle& title, const std::string& name, Shot& shot,
                                             int seconds = 60) {
  if (!WaitForStillView(title, seconds)) {
    return ::testing::AssertionFailure() << name << ": the view did not come to rest within " << seconds << " s";
  }
  if (!title.Take(name + ".ppm", shot)) return ::testing::AssertionFailure() << name << ": no screenshot";
  return ::testing::AssertionSuccess();
}

// A black window: what a screen is compared with to see a picture come,
// and what stands for a shot that could not be taken.
inline Shot BlackWindow() { return Shot{640, 480, std::string(640u * 480 * 3, '\0')}; }

// Screenshots (NAME.ppm), one after another, until one shows what `shows`
// looks for (a picture come or gone, a card come into view): for what moves
// by itself. The first that does is kept; after `seconds` the last one
// taken, and a failure that says what `why` tells of it.
inline ::testing::AssertionResult TakeOnceItShows(
    const RunningTitle& title, const std::string& name, const std::function<bool(const Shot&)>& shows, Shot& shot,
    int seconds = 30, const std::function<std::string(const Shot&)>& why = nullptr) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool taken = false;
  for (;;) {
    taken = title.Take(name + ".ppm", shot);
    if (taken && shows(shot)) return ::testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << name << ": not shown within " << seconds << " s";
  if (taken && why) failure << " (" << why(shot) << ")";
  return failure;
}

// The backward arrow of the storyline screen's middle band.
constexpr Point kStorylineBackArrow = {272, 196};
// The middle band's scale row; the storyline's next and previous buttons
// and the viewer's back button in the storyline view.
constexpr int kStorylineScaleY = 243;
// The search runs between the band's two arrows (backward x 238-304, its
// right edge counted in; forward from x 527): a card's icon under an arrow
// does not take clicks, the arrow's brass plate lying over it.
constexpr int kStorylineScaleLeft = 306;
constexpr int kStorylineScaleRight = 526;
constexpr Point kStorylineNext = {478, 112};
constexpr Point kStorylinePrevious = {478, 131};
constexpr Point kStorylineViewerBack = {487, 187};
// The room overlay's close button (at 512, 2 in the overlay at 56, 25).
constexpr Point kRoomOverlayClose = {575, 33};
// On the room overlay: the "Räume" button that lists the ten areas, the
// garden in that list (the ninth) and the garden's bubble button in the
// garden's box beside the ground floor (a button that answers only pointing).
constexpr Point kRoomOverlayRooms = {118, 36};
constexpr Point kRoomListGarden = {105, 207};
constexpr Point kGardenBubbleButton = {306, 142};
// A way through the tour's own doors: pointer moves that turn the view (each
// turns it by 0.7 of the pointer's angle from the middle, the pointer put
// back in the middle after each), then a click in the middle, on the door,
// and the bubble the walk enters. The moves are worked out from the disc's
// bubble and walk records: the view a walk arrives at (its ENDANGLE) and the
// door's hit rectangle.
struct DoorWalk {
  std::vector<Point> turns;
  Point door;
  const char* bubble;
};
// From the staircase as the hall's door leaves it (3.927, 0) up to the
// study's door (2.506, -0.62).
inline const DoorWalk kStaircaseToStudy = {{{2, 2}, {2, 2}, {130, 170}}, kViewCentre, "BU005"};
// In the study as the staircase's door leaves it (0.700, 0): round to the
// desk (2.95, 0.45), its detail photo in the middle.
inline const std::vector<Point> kStudyToTheDesk = {{638, 414}, {638, 414}, {638, 314}, {638, 294}, {426, 246}};
// In the staircase as the hall's door leaves it (3.927, 0) back to its hall
// door (0.47, 0.235); in the hall as that door leaves it (5.615, 0) to its
// kitchen door (1.503, 0.168); in the kitchen as that door leaves it (1.571,
// 0) to its garden door (2.030, 0.177).
inline const DoorWalk kStaircaseToHall = {
    {{638, 414}, {638, 270}, {638, 266}, {638, 268}, {638, 266}, {580, 258}}, kViewCentre, "BU001"};
inline const DoorWalk kHallToKitchen = {
    {{638, 366}, {638, 258}, {638, 260}, {638, 258}, {478, 246}}, kViewCentre, "BU002"};
inline const DoorWalk kKitchenToGarden = {{{628, 370}}, kViewCentre, "BU008"};
// In the garden as the kitchen's door leaves it (1.311, 0): round to the old
// photograph's hotspot on the house's back wall (4.50, -0.36).
inline const std::vector<Point> kGardenToThePhotograph = {{2, 2}, {2, 166}, {2, 198}, {2, 198},
                                                          {2, 198}, {2, 198}, {270, 238}};
// On the old photograph its front door; the arrow button beside the room's
// name on the photo screen's strip.
constexpr Point kPhotoFrontDoor = {365, 262};
constexpr Point kPhotoTourButton = {411, 452};
// The arrow button left of the link text (the room's name) on the whole
// strip: back to the tour. Both move with the name's width; at x 410 lies the
// button (hall, kitchen, salon, garden) or the name (the longer names) of
// every room, never the gap between them.
constexpr Point kTourButton = {410, 452};
// The portrait (a slide show) on the right of the hall's first view (about
// 612, 230): where the pointer rests so that the portrait lies under it once
// the view has turned after it: the view turns by 0.7 of the pointer's angle from the
// middle, so the pointer at 0.445 rad (x 510) comes to rest over the
// portrait's middle, 0.756 rad right of the first view's.
constexpr Point kPortraitAfterTheTurn = {510, 228};
// The door to the staircase in the middle of the hall's first view, and in
// the staircase's first view the lower flight of the stairs (a film), which
// begins at the middle and reaches to the right.
constexpr Point kStaircaseDoor = {255, 300};
constexpr Point kStairs = {500, 300};
// The pointer there turns the view so that, once it rests, the middle of
// the portrait (in the hall's first view) or of the lower flight of the
// stairs (in the staircase's first view) lies in the middle of the view.
constexpr Point kTurnToThePortrait = {560, 228};
constexpr Point kTurnToTheStairs = {600, 340};

// Nothing in the title's output says that it went wrong.
inline void ExpectCleanOutput(const std::string& output) {
  for (const char* bad : {"AddressSanitizer", "LeakSanitizer", "runtime error", "no owner message"}) {
    EXPECT_EQ(output.find(bad), std::string::npos) << bad << "\n" << output;
  }
}

// The RMS (full scale 1) of the 16-bit samples between two byte offsets.
inline double RmsOfBytes(const std::string& raw, size_t from, size_t to) {
  return Rms(raw, static_cast<double>(from / 2) / 22050.0, static_cast<double>(to / 2) / 22050.0);
}

// Waits for the opening panel and its window, skips the opening movie with a
// click on the black beside it and waits for the tour's first script.
inline void SkipIntoTheTour(const RunningTitle& title, const std::function<std::string(const std::string&)>& step) {
  ASSERT_TRUE(testsupport::WaitForText(title.Log(), "panel 8194", 30)) << step("start") << title.Output();
  ASSERT_TRUE(title.Xdotool({"search", "--sync", "--name", "Das Ostrevan Haus"}));
  // The opening movie's panel takes the click once its movie shows.
  ASSERT_TRUE(testsupport::WaitForText(title.Log(), "opening-movie-first-frame-ms", 60)) << step("the opening movie");
  ASSERT_TRUE(title.ClickAt(kBesideTheOpening.x, kBesideTheOpening.y));
  ASSERT_TRUE(WaitForCount(title.Log(), "script-done 1 ", 1, 20)) << step("main panel");
  ASSERT_TRUE(WaitForStillView(title, 60)) << step("the tour at rest");
}

struct TourShot;
struct TourKey;

class TitleRunTest : public ::testing::Test {
 protected:
  TitleRunTest() : temp_("title-run-") {}
  void SetUp() override {
    disc_ = testsupport::BuildDir() + "/content/disc";
    ASSERT_TRUE(std::filesystem::exists(disc_ + "/Media/QV_GUI.msf")) << "the sample disc is built first";
    // The title's folder: the disc's media by link, its own history.log.
    std::filesystem::create_symlink(disc_ + "/Media", temp_.Path("Media"));
    std::filesystem::create_symlink(disc_ + "/CD", temp_.Path("CD"));
    std::filesystem::create_directories(temp_.Path("runtime"));
  }
  void TearDown() override {
    if (!HasFailure()) return;
    // The screenshots and logs outlive the test's folder in the build folder.
    const std::string kept = testsupport::BuildDir() + "/title-run-failure/" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::error_code ignored;
    std::filesystem::remove_all(kept, ignored);
    std::filesystem::create_directories(kept, ignored);
    for (const auto& entry : std::filesystem::directory_iterator(temp_.Path(), ignored)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".ppm" || ext == ".log" || ext == ".txt") {
        std::filesystem::copy_file(entry.path(), kept + "/" + entry.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
      }
    }
    std::printf("screenshots and logs kept in %s\n", kept.c_str());
  }

  // Sound to the disk driver's file; leak detection on. The desktop
  // libraries SDL loads for a real display (D-Bus) keep a little memory to
  // the end; everything of the title's own must be freed.
  std::vector<std::string> RunEnvironment(const std::string& audio) {
    const std::string suppressions = temp_.Path("leaks.supp");
    testsupport::WriteBytes(suppressions, "leak:libdbus-1.so\nleak:libX11.so\nleak:libfontconfig.so\n");
    return {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + audio, "SDL_DISKAUDIODELAY=20",
            "XDG_RUNTIME_DIR=" + temp_.Path("runtime"), "ASAN_OPTIONS=detect_leaks=1",
            "LSAN_OPTIONS=suppressions=" + suppressions};
  }

  // A screenshot a run on the stepped clock took (--shot-at into temp_).
  Shot Taken(const TourShot& shot) const;

  testsupport::TempDir temp_;
  std::string disc_;
};

class ScreenRunTest : public TitleRunTest {
 protected:
  // Starts the title and waits for the tour after the opening movie.
  void StartInTheTour() {
    REQUIRE_TOOL(xvfb, "Xvfb");
    REQUIRE_TOOL(xdotool, "xdotool");
    REQUIRE_TOOL(import, "import");
    title_.emplace(xvfb, xdotool, import, temp_.Path(), -1, RunEnvironment(temp_.Path("audio.raw")));
    ASSERT_TRUE(title_->Started()) << "Xvfb did not start";
    ASSERT_NO_FATAL_FAILURE(SkipIntoTheTour(*title_, [this](const std::string& what) { return Step(what); }));
  }
  // The run log so far, for a failed step.
  std::string Step(const std::string& what) const {
    return "at \"" + what + "\":\n" + testsupport::ReadBytes(title_->Log());
  }
  // A screenshot once the view has come to rest (titlerun::TakeAtRest).
  Shot TakeAtRest(const std::string& name) {
    Shot shot;
    EXPECT_TRUE(titlerun::TakeAtRest(*title_, name, shot)) << Step(name);
    return Whole(std::move(shot));
  }
  // A shot that could not be taken stands as a black window, so that the
  // comparisons after it fail rather than read outside it.
  static Shot Whole(Shot shot) {
    if (shot.width != 640 || shot.height != 480) shot = BlackWindow();
    return shot;
  }
  // Alt+F4 to the closing panel, Escape to the end; nothing went wrong.
  void EndTitle() {
    ASSERT_TRUE(title_->Key("alt+F4"));
    ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "panel 8193", 20)) << Step("Alt+F4");
    ASSERT_TRUE(title_->Key("Escape"));
    int status = 0;
    ASSERT_TRUE(testsupport::WaitFor(title_->Child(), 30, &status)) << Step("Escape");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << title_->Output();
    ExpectCleanOutput(title_->Output());
  }
  std::optional<RunningTitle> title_;

  // Plays the tour `tour` (DemoTourFile::Bytes) with those shots and keys on
  // the stepped clock to the title's end, which must be clean; false when it
  // could not run to its end (a tool missing, the title not ending).
  bool PlaySteppedTour(const std::string& tour, const std::vector<TourShot>& shots,
                       const std::vector<TourKey>& keys);
};

// A demo-tour file: 20-byte records (time, window message, x, y, middle
// flag, button code, CR LF) and the end marker.
class DemoTourFile {
 public:
  void Move(uint32_t ms, int x, int y) { Record(ms, 0x200, x, y, 0); }
  // A click: the pointer there first, then press and release.
  void Click(uint32_t ms, int x, int y) {
    Move(ms - 150, x, y);
    Record(ms, 0x201, x, y, 1);
    Record(ms + 3, 0x202, x, y, 0);
  }
  // The view turns after the pointer's move away from the middle (the
  // title puts the pointer back there at once); the move back to the middle
  // before it wakes the tour's mouse look.
  void Turn(uint32_t ms, int x, int y) {
    Move(ms - 1500, kViewCentre.x, kViewCentre.y);
    Move(ms, x, y);
    Move(ms + 3, kViewCentre.x, kViewCentre.y);
  }
  std::string Bytes() const { return bytes_ + std::string(4, '\xFF'); }
  // The left button pressed, moved with it held, released: each where the
  // pointer then stands (a drag, or a click with no move before it).
  void Press(uint32_t ms, int x, int y) { Record(ms, 0x201, x, y, 1); }
  void MoveHeld(uint32_t ms, int x, int y) { Record(ms, 0x200, x, y, 1); }
  void Release(uint32_t ms, int x, int y) { Record(ms, 0x202, x, y, 0); }
  // The pointer in the middle from the start; a click on the black beside
  // the opening movie at `ms` skips it, the pointer then back in the middle.
  void SkipTheOpening(uint32_t ms) {
    Move(0, kViewCentre.x, kViewCentre.y);
    Click(ms, kBesideTheOpening.x, kBesideTheOpening.y);
    Move(ms + 100, kViewCentre.x, kViewCentre.y);
  }

 private:
  void Put(uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes_ += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  void Record(uint32_t ms, uint32_t kind, int x, int y, uint32_t button) {
    Put(ms, 4);
    Put(kind, 2);
    Put(static_cast<uint32_t>(x), 4);
    Put(static_cast<uint32_t>(y), 4);
    Put(0, 2);
    Put(button, 2);
    bytes_ += "\r\n";
  }
  std::string bytes_;
};

// The step of the title's clock per pass of its loop in the runs on the
// stepped clock (--fixed-step-clock): 50 passes a second. Every record of a
// tour then meets the frame it meets on any machine, however busy, only
// sooner or later by the wall clock; the title's times (--quit-after, the
// "alive frames" lines every two seconds) are the tour's.
constexpr int kStepMs = 20;

// What a run on the stepped clock does at a time of its tour (ms past the
// first frame, where the tour begins): a screenshot into NAME.ppm in the
// run's folder (--shot-at; the log says "shot MS FILE"), a key typed
// (--key-at, SDL's name after any of alt+, ctrl+, shift+; the log says "key
// MS KEY").
struct TourShot {
  int ms;
  std::string name;
};
struct TourKey {
  int ms;
  std::string key;
};

// The run log's line of a step done: "shot MS " (the file follows), "key MS
// KEY".
inline std::string LogLine(const TourShot& shot) { return "shot " + std::to_string(shot.ms) + " "; }
inline std::string LogLine(const TourKey& key) { return "key " + std::to_string(key.ms) + " " + key.key + "\n"; }

// The title's arguments that play the demo tour `tour` on the stepped clock
// with those screenshots (into `folder`) and keys. A shot and a key of one
// time come in this order: the shot shows the screen before the key.
inline std::vector<std::string> SteppedTourArgs(const std::string& tour, const std::string& folder,
                                                const std::vector<TourShot>& shots,
                                                const std::vector<TourKey>& keys = {}) {
  std::vector<std::string> args = {"--play-demo", tour, "--fixed-step-clock", std::to_string(kStepMs)};
  for (const TourShot& shot : shots) {
    args.push_back("--shot-at");
    args.push_back(std::to_string(shot.ms) + ":" + folder + "/" + shot.name + ".ppm");
  }
  for (const TourKey& key : keys) {
    args.push_back("--key-at");
    args.push_back(std::to_string(key.ms) + ":" + key.key);
  }
  return args;
}

// A screenshot the run took (NAME.ppm in its folder); a black window when
// there is none, so that the comparisons with it fail rather than read
// outside it.
inline Shot ShotTaken(const std::string& folder, const std::string& name) {
  Shot shot;
  if (!testsupport::ReadPpm(folder + "/" + name + ".ppm", shot.width, shot.height, shot.rgb) || shot.width != 640 ||
      shot.height != 480) {
    return BlackWindow();
  }
  return shot;
}

inline bool ScreenRunTest::PlaySteppedTour(const std::string& tour, const std::vector<TourShot>& shots,
                                           const std::vector<TourKey>& keys) {
  const std::string xvfb = testsupport::RequireTool("Xvfb");
  const std::string xdotool = testsupport::RequireTool("xdotool");
  const std::string import = testsupport::RequireTool("import");
  if (xvfb.empty() || xdotool.empty() || import.empty()) return false;
  const std::string file = temp_.Path("tour.mse");
  testsupport::WriteBytes(file, tour);
  title_.emplace(xvfb, xdotool, import, temp_.Path(), -1, RunEnvironment(temp_.Path("audio.raw")),
                 SteppedTourArgs(file, temp_.Path(), shots, keys));
  if (!title_->Started()) {
    ADD_FAILURE() << "Xvfb did not start";
    return false;
  }
  int status = 0;
  if (!testsupport::WaitFor(title_->Child(), 300, &status)) {
    ADD_FAILURE() << "the title did not end within 300 s\n" << Step("the end");
    return false;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << title_->Output();
  ExpectCleanOutput(title_->Output());
  return true;
}
inline Shot TitleRunTest::Taken(const TourShot& shot) const { return ShotTaken(temp_.Path(), shot.name); }

// A finished run's log read in its order: each text is looked for after the
// place of the text found before it. The steps of a run on the stepped clock
// are checked so to have come one after another: what a click or a key
// brought about, and the shots and keys that followed it ("shot MS ", "key
// MS KEY").
class RunLogOrder {
 public:
  explicit RunLogOrder(std::string log) : log_(std::move(log)) {}
  // Whether `text` stands after the last text found; found, it is the last.
  ::testing::AssertionResult Then(const std::string& text) {
    const size_t at = log_.find(text, at_);
    if (at == std::string::npos) {
      return ::testing::AssertionFailure() << "no \"" << text << "\" after \"" << last_ << "\" in the run log:\n"
                                           << log_;
    }
    at_ = at + text.size();
    last_ = text;
    return ::testing::AssertionSuccess();
  }
  // The log from the last text found up to the next place of `text` (to the
  // end without one).
  std::string Before(const std::string& text) const {
    const size_t to = log_.find(text, at_);
    return log_.substr(at_, to == std::string::npos ? std::string::npos : to - at_);
  }

 private:
  std::string log_;
  size_t at_ = 0;
  std::string last_ = "the start";
};

// The end of a run at `ms`: Alt+F4 to the closing panel, Escape 4 s later to
// the program's end.
struct TitleEnd {
  int ms;
  std::vector<TourKey> Keys() const { return {{ms, "alt+F4"}, {ms + 4000, "Escape"}}; }
  // The run log, read on from the steps before, tells that end.
  void Check(RunLogOrder& order) const {
    ASSERT_TRUE(order.Then(LogLine(Keys()[0])));
    ASSERT_TRUE(order.Then("panel 8193"));
    ASSERT_TRUE(order.Then(LogLine(Keys()[1])));
    EXPECT_TRUE(order.Then("exit 0"));
  }
};

// The tour: past the opening movie; the portrait in the hall (SH001) and
// back; the hall's first view again, through its door into the staircase
// (BU004) and its stairs (VI003), and back to the tour.
inline std::string VisitingTour() {
  DemoTourFile tour;
  tour.Move(0, kViewCentre.x, kViewCentre.y);
  tour.Click(1500, kBesideTheOpening.x, kBesideTheOpening.y);
  tour.Turn(6000, kPortraitAfterTheTurn.x, kPortraitAfterTheTurn.y);
  tour.Click(9500, kViewCentre.x, kViewCentre.y);
  tour.Click(15500, kTourButton.x, kTourButton.y);
  tour.Turn(19500, 640 - kPortraitAfterTheTurn.x, 480 - kPortraitAfterTheTurn.y);
  tour.Click(23000, kStaircaseDoor.x, kStaircaseDoor.y);
  tour.Turn(31000, kStairs.x, kStairs.y);
  tour.Turn(34000, kStairs.x, kStairs.y);
  tour.Click(38000, kViewCentre.x, kViewCentre.y);
  tour.Click(44000, kTourButton.x, kTourButton.y);
  tour.Move(47000, kViewCentre.x, kViewCentre.y);
  return tour.Bytes();
}
constexpr int kTourMs = 47000;

// A positive whole number from the environment variable `name`, else
// `fallback` (unset, empty, not a number, zero or negative).
inline int IntFromEnvironment(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const long value = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return value > 0 && value <= INT_MAX ? static_cast<int>(value) : fallback;
}

}  // namespace titlerun
