// The whole title on the sample disc, used as a person would use it, from
// the opening movie through the main panel's strip, each module button and
// tool button, F1 and the space bar, to Alt+F4, the closing panel and the
// program's end: a visitor's demo tour played on the title's stepped clock
// with keys typed at times of it (--key-at), or under Xvfb with xdotool's
// clicks and keys. The title's run log says which panel shows and when each
// hand-over script has ended; screenshots show what the screen held at each
// step (kept in the test's folder, named after the step, when the test
// fails). Sound goes to SDL's disk driver and is measured afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "title/run/TitleRun.h"

namespace {

using namespace titlerun;

// How long each module screen's opening (and, played back, its closing)
// runs on its own animations: the aspects' three 500 ms fades and 500 ms
// list slide; the relations' and the index's two 500 ms placement moves and
// 16-frame intro picture (15 steps of 30 ms, slowing over the last four:
// 521 ms); the storyline's backgrounds, fly-in and date run (1150 + 1750 +
// 2400 ms); the carousel's ring fade and places (2 x 1000 ms), list slide
// (500 ms) and 21-frame picture (671 ms).
int AnimationMs(int kind) {
  switch (kind) {
    case 0:
      return 2000;
    case 1:
    case 3:
      return 1521;
    case 2:
      return 5300;
    case 8:
      return 3171;
    default:
      return -1;
  }
}

// The info page and the room overlay on the screen; the highlight bar inside
// its one-pixel frame on the info list's row under kInfoLastAspect.
constexpr Area kInfoPage = {186, 25, 453, 378};
constexpr Area kRoomOverlayArea = {56, 25, 584, 380};
constexpr Area kInfoLastAspectBar = {228, 143, 404, 156};

// Pixels of an area whose red and blue both stand well above their green:
// what the edges of a picture keyed with magenta leave on the screen when
// they were blended with the key (a fringe the key does not take out).
int MagentaPixels(const Shot& shot, const Area& area) {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      const std::vector<int> p = shot.At(x, y);
      if (std::min(p[0], p[2]) - p[1] > 80) ++count;
    }
  }
  return count;
}

// The relative luminance of an sRGB colour (WCAG 2).
double Luminance(const std::vector<int>& rgb) {
  double sum = 0;
  const double weights[3] = {0.2126, 0.7152, 0.0722};
  for (size_t k = 0; k < 3; ++k) {
    const double c = rgb[k] / 255.0;
    sum += weights[k] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return sum;
}

// The contrast ratio (WCAG 2: (lighter + 0.05) / (darker + 0.05); text wants
// 4.5 or more) between an area's most common colour, the bar a text lies on,
// and the pixel of the area that stands out most from it, the text's
// strongest stroke.
double TextContrast(const Shot& shot, const Area& area) {
  std::map<std::vector<int>, int> counts;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) ++counts[shot.At(x, y)];
  }
  if (counts.empty()) return 0.0;
  const auto bar = std::max_element(counts.begin(), counts.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; });
  const double barLuminance = Luminance(bar->first);
  double best = 1.0;
  for (const auto& entry : counts) {
    const double l = Luminance(entry.first);
    best = std::max(best, (std::max(l, barLuminance) + 0.05) / (std::min(l, barLuminance) + 0.05));
  }
  return best;
}

// Every wait of a hand-over script in the run log ended with its message,
// not the watchdog, and no wait for a module screen to open or close lasted
// much longer than that screen's animations, nor a wait for the strip's
// 1000 ms layout move or the tour's 500 ms fades longer than those. The
// margin (a quarter, and a second) leaves room for a slow run under ASan;
// the time a busy machine kept the title from running is the title's own
// measure, the summed lateness of the frames during the wait
// ("late-total-ms"), and does not count.
void ExpectSwitchesWithinTheirAnimations(const std::string& log) {
  std::istringstream lines(log);
  std::string line;
  int shownKind = -1;  // the module screen on show, as the log names it
  int pendingKind = -1;
  int waits = 0;
  while (std::getline(lines, line)) {
    EXPECT_NE(line.rfind("script-watchdog ", 0), 0u) << "a wait given up: " << line;
    if (line.rfind("screen-shown ", 0) == 0) {
      pendingKind = std::atoi(line.c_str() + 13);
      continue;
    }
    if (line.rfind("script-wait ", 0) != 0) continue;
    ++waits;
    const size_t at = line.rfind(" ms ");
    ASSERT_NE(at, std::string::npos) << line;
    const int waited = std::atoi(line.c_str() + at + 4);
    const size_t lateAt = line.find(" late-total-ms ");
    ASSERT_NE(lateAt, std::string::npos) << line;
    const long late = std::atol(line.c_str() + lateAt + 15);
    int animation = -1;
    if (line.find(" ShowPendingModule ") != std::string::npos) {
      animation = AnimationMs(pendingKind);
      shownKind = pendingKind;
    } else if (line.find(" HideModule ") != std::string::npos) {
      animation = AnimationMs(shownKind);
      shownKind = -1;
    } else if (line.find(" LayoutMode") != std::string::npos) {
      animation = 1000;
    } else if (line.find(" SuspendTour ") != std::string::npos || line.find(" InfoPanel") != std::string::npos) {
      animation = 500;
    }
    if (animation < 0) continue;  // an item viewer or an overlay: no animation of its own here
    EXPECT_LE(waited - late, animation + animation / 4 + 1000) << line << " (animations " << animation << " ms)";
  }
  EXPECT_GT(waits, 10) << "the run log times the scripts' waits";
}

// A visitor's tour from the opening movie to the end, played on the title's
// stepped clock with its keys typed and its shots taken at times of it: the
// outcome is the tour's, on a quiet machine as on a busy one, and the sound
// captured is the sound of the title's time. A module screen opens within
// 5.4 s of its click and closes within 6.9 s (the storylines'); every other
// step comes a second or more after the screen it needs has come to rest
// (runs with a shot every half second showed when).
TEST_F(TitleRunTest, RunFromTheOpeningMovieToTheEnd) {
  REQUIRE_TOOL(xvfb, "Xvfb");
  REQUIRE_TOOL(xdotool, "xdotool");
  REQUIRE_TOOL(import, "import");
  const TourShot movie = {1000, "01-opening-movie"};
  const TourShot movieLater = {3000, "02-opening-movie-later"};
  constexpr int kSkipMs = 4000;
  const TourShot hall = {8000, "03-tour"};
  const TourShot viewer = {17000, "03-viewer"};
  const TourKey space = {22000, "space"};
  const TourShot strip = {25000, "04-strip"};
  const TourShot hover = {28000, "04-hover"};
  // Each module from the whole strip: its click, the shot once it has
  // opened, the arrow back to the tour, the space bar to the whole strip.
  struct Module {
    Point at;
    const char* name;
    int kind;
  };
  const Module aspects = {kModuleRegions[0], "aspects", 0};
  const Module relations = {kModuleRegions[1], "relations", 1};
  const Module storylines = {kModuleRegions[2], "storylines", 2};
  const Module houseIndex = {kModuleRegions[3], "index", 3};
  const Module carousel = {kCarouselButton, "carousel", 8};
  const Module modules[] = {aspects, relations, storylines, houseIndex, carousel};
  constexpr int kModulesMs = 30000;
  constexpr int kModuleMs = 22000;
  constexpr int kOpenedMs = 8000;
  constexpr int kArrowMs = 9000;
  constexpr int kSpaceMs = 18000;
  // Then from one module straight to another.
  const Module chain[] = {aspects, houseIndex, relations, aspects};
  constexpr int kChainMs = kModulesMs + 5 * kModuleMs;
  constexpr int kChainStepMs = 8000;
  constexpr int kChainEndMs = kChainMs + 4 * kChainStepMs;
  const TourKey spaceAfterTheChain = {kChainEndMs + 9000, "space"};
  // The info and rooms buttons on the whole strip, their close buttons.
  struct Overlay {
    Point at;
    const char* name;
    Point close;
    Area page;
    int ms;
  };
  const Overlay overlays[] = {{kInfoButton, "info", kInfoCloseButton, kInfoPage, 185000},
                              {kRoomsButton, "rooms", kRoomOverlayClose, kRoomOverlayArea, 195000}};
  constexpr int kOverlayShownMs = 3000;
  constexpr int kOverlayCloseMs = 5000;
  constexpr int kOverlayClosedMs = 8000;
  constexpr int kBackToTheTourMs = 205000;
  const TourKey f1 = {209000, "F1"};
  const TourShot roomOverlay = {213000, "08-F1"};
  const TourKey altF4 = {218000, "alt+F4"};
  const TourShot closing = {222000, "09-closing"};
  const TourKey aKey = {224000, "a"};
  const TourKey escape = {228000, "Escape"};

  DemoTourFile tour;
  std::vector<TourShot> shots = {movie, movieLater, hall, viewer, strip, hover, roomOverlay, closing};
  std::vector<TourKey> keys = {space, spaceAfterTheChain, f1, altF4, aKey, escape};
  tour.Move(0, kViewCentre.x, kViewCentre.y);
  tour.Click(kSkipMs, kBesideTheOpening.x, kBesideTheOpening.y);
  tour.Move(kSkipMs + 100, kViewCentre.x, kViewCentre.y);
  // The portrait: the view turned to it, a click in the middle; the
  // viewer's arrow back to the tour.
  tour.Turn(10000, kTurnToThePortrait.x, kTurnToThePortrait.y);
  tour.Click(12000, kViewCentre.x, kViewCentre.y);
  tour.Click(18000, kTourButton.x, kTourButton.y);
  tour.Move(26000, kModuleRegions[0].x, kModuleRegions[0].y);
  std::vector<TourShot> moduleShots;
  std::vector<TourKey> moduleSpaces;
  for (size_t i = 0; i < std::size(modules); ++i) {
    const int ms = kModulesMs + kModuleMs * static_cast<int>(i);
    tour.Click(ms, modules[i].at.x, modules[i].at.y);
    moduleShots.push_back({ms + kOpenedMs, std::string("05-") + modules[i].name});
    tour.Click(ms + kArrowMs, kTourButton.x, kTourButton.y);
    moduleSpaces.push_back({ms + kSpaceMs, "space"});
  }
  shots.insert(shots.end(), moduleShots.begin(), moduleShots.end());
  keys.insert(keys.end(), moduleSpaces.begin(), moduleSpaces.end());
  for (size_t i = 0; i < std::size(chain); ++i) {
    tour.Click(kChainMs + kChainStepMs * static_cast<int>(i), chain[i].at.x, chain[i].at.y);
  }
  tour.Click(kChainEndMs, kTourButton.x, kTourButton.y);
  std::vector<TourShot> overlayShots;
  for (const Overlay& overlay : overlays) {
    tour.Click(overlay.ms, overlay.at.x, overlay.at.y);
    overlayShots.push_back({overlay.ms + kOverlayShownMs, std::string("06-") + overlay.name});
    tour.Click(overlay.ms + kOverlayCloseMs, overlay.close.x, overlay.close.y);
    overlayShots.push_back({overlay.ms + kOverlayClosedMs, std::string("07-") + overlay.name + "-closed"});
  }
  shots.insert(shots.end(), overlayShots.begin(), overlayShots.end());
  tour.Click(kBackToTheTourMs, kTourButton.x, kTourButton.y);
  tour.Click(roomOverlay.ms + 1000, kRoomOverlayClose.x, kRoomOverlayClose.y);
  tour.Move(roomOverlay.ms + 3000, kViewCentre.x, kViewCentre.y);
  const std::string file = temp_.Path("visit.mse");
  testsupport::WriteBytes(file, tour.Bytes());

  const std::string audio = temp_.Path("audio.raw");
  const RunningTitle title(xvfb, xdotool, import, temp_.Path(), -1, RunEnvironment(audio),
                           SteppedTourArgs(file, temp_.Path(), shots, keys));
  ASSERT_TRUE(title.Started()) << "Xvfb did not start";
  int status = 0;
  ASSERT_TRUE(testsupport::WaitFor(title.Child(), 300, &status)) << testsupport::ReadBytes(title.Log());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << title.Output();
  const std::string played = testsupport::ReadBytes(title.Log());
  RunLogOrder order(played);

  // The opening movie plays in the middle of a black screen: its pictures
  // come there, and a later one differs from the first one. A click on the
  // black around it skips the rest of the ten seconds: the main panel with
  // the tour and the strip. By the title's own clock (a line every two
  // seconds) the main panel came before eight seconds of the movie had
  // passed.
  EXPECT_NE(played.find("first-frame-ms 0.0\n"), std::string::npos) << title.Output();
  ASSERT_TRUE(order.Then("panel 8194"));
  ASSERT_TRUE(order.Then("opening-movie-first-frame-ms "));
  EXPECT_LT(CountIn(order.Before("panel 8192"), "alive frames "), 4) << "the movie cut short\n" << played;
  ASSERT_TRUE(order.Then(LogLine(movie)));
  ASSERT_TRUE(order.Then(LogLine(movieLater)));
  constexpr Area kMovie = {128, 128, 512, 352};
  const Shot movieShot = Taken(movie);
  EXPECT_GT(movieShot.Brightness(kMovie.left, kMovie.top, kMovie.right, kMovie.bottom), 10.0) << "the movie shows";
  EXPECT_LT(movieShot.Brightness(0, 0, 640, 120), 2.0) << "around it the screen is black";
  EXPECT_GT(Difference(movieShot, Taken(movieLater), kMovie), 384L * 224 * 3) << "the movie moves";
  ASSERT_TRUE(order.Then("panel 8192"));
  ASSERT_TRUE(order.Then("script-done 1 "));
  ASSERT_TRUE(order.Then(LogLine(hall)));
  const Shot tourShot = Taken(hall);
  EXPECT_GT(tourShot.Brightness(0, 0, 640, 380), 20.0) << "the hall shows";
  EXPECT_GT(tourShot.Brightness(0, 430, 640, 480), 20.0) << "the strip shows";

  // The portrait on the hall's wall is a slide show: a click on it, the view
  // turned to it, opens it (138 with the item, script 5) in the viewer over
  // the tour, where it plays on; the arrow button beside the room's name
  // leads back.
  ASSERT_TRUE(order.Then("script-done 5 ")) << "the portrait";
  ASSERT_TRUE(order.Then(LogLine(viewer)));
  EXPECT_GT(Taken(viewer).AreaDifference(tourShot, 0, 40, 640, 380), 640L * 340 * 10) << "the viewer covers the tour";
  ASSERT_TRUE(order.Then("script-done 1 ")) << "the viewer closed";

  // The space bar leaves the tour for the whole strip (script 0). The
  // pointer over a module button lights it up and names it in the caption
  // line.
  ASSERT_TRUE(order.Then(LogLine(space)));
  ASSERT_TRUE(order.Then("script-done 0 "));
  ASSERT_TRUE(order.Then(LogLine(strip)));
  ASSERT_TRUE(order.Then(LogLine(hover)));
  const Shot stripShot = Taken(strip);
  const Shot hoverShot = Taken(hover);
  EXPECT_GT(stripShot.AreaDifference(tourShot, 20, 390, 92, 478), 72L * 88 * 20) << "the module selector came in";
  EXPECT_GT(hoverShot.AreaDifference(stripShot, 20, 390, 56, 434), 0L) << "the button lights up";
  EXPECT_GT(hoverShot.AreaDifference(stripShot, 96, 405, 416, 425), 200L * 10) << "the caption names it";

  // Each module button opens its screen (script 3) over the tour, the one
  // clicked; the arrow button beside the room's name leads back to the
  // tour (script 1), the space bar to the whole strip again.
  const auto opens = [&order](const Module& module) {
    EXPECT_NE(order.Before("script-done 3 ").find("screen-shown " + std::to_string(module.kind) + "\n"),
              std::string::npos)
        << module.name << " opened\n" << order.Before("script-done 3 ");
    ASSERT_TRUE(order.Then("script-done 3 ")) << module.name;
  };
  for (size_t i = 0; i < std::size(modules); ++i) {
    const std::string name = modules[i].name;
    ASSERT_NO_FATAL_FAILURE(opens(modules[i]));
    ASSERT_TRUE(order.Then(LogLine(moduleShots[i])));
    EXPECT_GT(Taken(moduleShots[i]).AreaDifference(tourShot, 0, 0, 640, 380), 640L * 380 * 10)
        << name << " covers the tour";
    ASSERT_TRUE(order.Then("script-done 1 ")) << name << " closed";
    ASSERT_TRUE(order.Then(LogLine(moduleSpaces[i])));
    ASSERT_TRUE(order.Then("script-done 0 ")) << name << ": the strip again";
  }
  // From one module straight to another, clicked as soon as the pointer is
  // on the button (the button's strip has not yet come in): each click
  // opens the module clicked.
  for (const Module& next : chain) ASSERT_NO_FATAL_FAILURE(opens(next));
  ASSERT_TRUE(order.Then("script-done 1 ")) << "the last module closed";
  ASSERT_TRUE(order.Then(LogLine(spaceAfterTheChain)));
  ASSERT_TRUE(order.Then("script-done 0 ")) << "the strip for the tool buttons";

  // The info and rooms buttons open their overlays, which a click closes
  // (the info page and the room overlay on their close buttons).
  for (size_t i = 0; i < std::size(overlays); ++i) {
    const std::string name = overlays[i].name;
    const TourShot& shown = overlayShots[2 * i];
    const TourShot& closed = overlayShots[2 * i + 1];
    ASSERT_TRUE(order.Then(LogLine(shown)));
    ASSERT_TRUE(order.Then(LogLine(closed)));
    const Shot shot = Taken(shown);
    EXPECT_GT(shot.AreaDifference(stripShot, 0, 0, 640, 380), 640L * 380 * 10) << name << " shows";
    EXPECT_EQ(MagentaPixels(shot, overlays[i].page), 0) << name << ": its buttons' edges keep none of the key colour";
    EXPECT_LT(Taken(closed).AreaDifference(stripShot, 0, 0, 640, 380),
              shot.AreaDifference(stripShot, 0, 0, 640, 380) / 4)
        << name << " closed";
  }
  ASSERT_TRUE(order.Then("script-done 1 ")) << "back to the tour";

  // F1 opens the room overlay through its script (8).
  ASSERT_TRUE(order.Then(LogLine(f1)));
  ASSERT_TRUE(order.Then("script-done 8 "));
  ASSERT_TRUE(order.Then(LogLine(roomOverlay)));
  EXPECT_GT(Taken(roomOverlay).AreaDifference(tourShot, 0, 0, 640, 380), 640L * 380 * 10) << "the room overlay shows";

  // Alt+F4 leads through script 7 to the closing panel, whose animation
  // loops; a key skips its text, and the title goes on (its loop has gone
  // round) before Escape ends it.
  ASSERT_TRUE(order.Then(LogLine(altF4)));
  ASSERT_TRUE(order.Then("panel 8193"));
  ASSERT_TRUE(order.Then(LogLine(closing)));
  EXPECT_GT(Taken(closing).Brightness(34, 97, 330, 380), 10.0) << "the closing animation shows";
  ASSERT_TRUE(order.Then(LogLine(aKey)));
  ASSERT_TRUE(order.Then("alive frames ")) << "a key on the closing panel";
  ASSERT_TRUE(order.Then(LogLine(escape)));
  EXPECT_TRUE(order.Then("exit 0"));

  ExpectCleanOutput(title.Output());
  ExpectSwitchesWithinTheirAnimations(played);

  // The opening movie's sound (music) in its first seconds of the title's
  // time, and the main panel's sounds after it.
  const std::string raw = testsupport::ReadBytes(audio);
  ASSERT_GT(raw.size(), 22050u * 2 * 8) << "eight seconds of sound at least";
  EXPECT_GT(Rms(raw, 0.5, 3.0), 0.01) << "the opening movie's sound";
  EXPECT_GT(Rms(raw, 5.0, static_cast<double>(raw.size()) / 44100.0), 0.003) << "the main panel's sounds";
}

// Runs of the title's screens over the tour, each in a title of its own: a
// visitor's tour played on the title's stepped clock from the opening movie,
// which a click skips, with its keys typed and its shots taken at times of
// it; the run goes to its end, and its log then tells the steps' order. Each
// step comes a second or more after the screen it needs has come to rest
// (runs with a shot every half second showed when): the outcome is the
// tour's, on a quiet machine as on a busy one.

// F1 opens the room overlay over the tour: the tour's own page, the whole
// plan. The "Räume" button at its top left lists the ten areas by their
// ground-floor rooms; the garden chosen there shows on the plan with its
// buttons. Its bubble button answers only pointing: a click walks nowhere
// and the overlay stays until its close button closes it, the tour where it
// was.
TEST_F(ScreenRunTest, TheRoomOverlayShowsTheChosenRoomAndItsButtonsOnlyPoint) {
  const TourKey f1 = {9000, "F1"};
  const TourShot overlay = {13000, "21-overlay"};
  constexpr int kRoomsMs = 15000;
  const TourShot list = {18000, "22-rooms-list"};
  constexpr int kGardenMs = 20000;
  const TourShot garden = {23000, "23-garden-chosen"};
  constexpr int kBubbleButtonMs = 25000;
  const TourShot clicked = {28000, "24-bubble-button-clicked"};
  constexpr int kCloseMs = 30000;
  const TourShot closed = {33000, "25-closed"};
  const TitleEnd end = {35000};
  DemoTourFile tour;
  tour.SkipTheOpening(1500);
  tour.Click(kRoomsMs, kRoomOverlayRooms.x, kRoomOverlayRooms.y);
  tour.Click(kGardenMs, kRoomListGarden.x, kRoomListGarden.y);
  tour.Click(kBubbleButtonMs, kGardenBubbleButton.x, kGardenBubbleButton.y);
  tour.Click(kCloseMs, kRoomOverlayClose.x, kRoomOverlayClose.y);
  std::vector<TourKey> keys = end.Keys();
  keys.push_back(f1);
  const std::vector<TourShot> shots = {overlay, list, garden, clicked, closed};
  if (!PlaySteppedTour(tour.Bytes(), shots, keys)) return;

  const std::string played = testsupport::ReadBytes(title_->Log());
  RunLogOrder order(played);
  ASSERT_TRUE(order.Then("script-done 1 "));
  ASSERT_TRUE(order.Then(LogLine(f1)));
  ASSERT_TRUE(order.Then("script-done 8 "));
  ASSERT_TRUE(order.Then(LogLine(overlay)));
  const Shot overlayShot = Taken(overlay);
  EXPECT_EQ(MagentaPixels(overlayShot, kRoomOverlayArea), 0) << "the badges' edges keep none of the key colour";
  ASSERT_TRUE(order.Then(LogLine(list)));
  const Shot listShot = Taken(list);
  EXPECT_GT(listShot.AreaDifference(overlayShot, 76, 44, 264, 218), 100L * 100 * 3) << "the list of areas opens";
  EXPECT_LT(listShot.AreaDifference(overlayShot, 76, 255, 264, 295), 100L * 40 * 3) << "ten areas, not thirteen rooms";
  ASSERT_TRUE(order.Then("room-shown 2")) << "the garden's link";
  ASSERT_TRUE(order.Then(LogLine(garden)));
  const Shot gardenShot = Taken(garden);
  EXPECT_GT(gardenShot.AreaDifference(overlayShot, 200, 26, 440, 44), 20L * 10 * 3)
      << "the overlay's header names the garden";
  ASSERT_TRUE(order.Then(LogLine(clicked)));
  const Shot clickedShot = Taken(clicked);
  EXPECT_EQ(CountIn(played, "script-done 2 "), 0) << "the bubble button walks nowhere\n" << played;
  // The overlay stays on the garden; only its text column names the button.
  EXPECT_EQ(clickedShot.AreaDifference(gardenShot, 200, 26, 440, 44), 0L) << "the header still names the garden";
  EXPECT_EQ(clickedShot.AreaDifference(gardenShot, 340, 95, 520, 365), 0L) << "the plan's boxes are as they were";
  ASSERT_TRUE(order.Then(LogLine(closed)));
  EXPECT_GT(Taken(closed).AreaDifference(gardenShot, 56, 25, 584, 380), 528L * 355 * 10) << "the overlay closed";
  EXPECT_EQ(CountIn(played, "bubble-entered BU008"), 0) << "the tour stays in the hall";
  ASSERT_NO_FATAL_FAILURE(end.Check(order));
}

// Interrupted walks, a visitor's tour played on the title's stepped clock
// with its keys typed and its shots taken at times of it: the outcome is
// the tour's, on a quiet machine as on a busy one. A click on the hall's
// staircase door starts the walk; F1 1.5 s later, as its pictures begin,
// opens the room overlay: the walk ends at once in the staircase (it would
// arrive 1.3 s later). The overlay closes and the strip's arrow leads back
// to the tour, which is alive: the view turns with the pointer, and two
// moves upwards bring the door up the stairs (to the bedroom, right above
// the staircase's arrival view) under the middle, where a click walks
// through it. In the bedroom seven moves to the left edge turn the view by
// 3.3 rad to its door back down; the space bar 1 s into that walk (while
// the interface hides for its pictures; it arrives 1.5 s later) is let
// pass: the walk goes on into the staircase, and only there the space bar
// leaves the tour for the strip; the arrow leads back into the staircase,
// where the view turns again. Each other step comes a second or more after
// the screen it needs has come to rest (runs with a shot every half second
// showed when).
TEST_F(ScreenRunTest, AWalkInterruptedByTheRoomOverlayOrTheStripLeavesALiveTour) {
  constexpr Point kUpwards = {320, 40};
  constexpr Point kLeftEdge = {1, 240};
  constexpr Area kView = {0, 0, 640, 380};
  const TourShot hall = {9000, "59-hall"};
  const TourShot walking = {11500, "59a-walking"};
  const TourKey f1 = {11500, "F1"};
  const TourShot bedroomDoor = {57000, "61a-bedroom-door"};
  const TourShot walkingDown = {59000, "61b-walking-down"};
  const TourKey spaceDuringTheWalk = {59000, "space"};
  const TourKey spaceInTheStaircase = {65000, "space"};
  const TourKey altF4 = {78000, "alt+F4"};
  const TourKey escape = {82000, "Escape"};
  // The strip's arrow leads back into the tour at `ms`; the view at rest
  // there, then turned with the pointer.
  struct LiveTour {
    int ms;
    TourShot rest;
    TourShot turned;
  };
  const LiveTour intoTheStaircase = {18000, {22000, "60-staircase"}, {25000, "61-turned"}};
  const LiveTour backIntoTheStaircase = {69000, {73000, "62-arrived"}, {76000, "63-turned-again"}};

  DemoTourFile tour;
  std::vector<TourShot> shots = {hall, walking, bedroomDoor, walkingDown};
  const std::vector<TourKey> keys = {f1, spaceDuringTheWalk, spaceInTheStaircase, altF4, escape};
  const auto backIntoALiveTour = [&](const LiveTour& live) {
    tour.Click(live.ms, kTourButton.x, kTourButton.y);
    tour.Turn(live.turned.ms - 2000, kUpwards.x, kUpwards.y);
    shots.push_back(live.rest);
    shots.push_back(live.turned);
  };
  tour.SkipTheOpening(1500);
  tour.Click(10000, kStaircaseDoor.x, kStaircaseDoor.y);
  tour.Move(10010, kViewCentre.x, kViewCentre.y);
  tour.Click(15000, kRoomOverlayClose.x, kRoomOverlayClose.y);
  backIntoALiveTour(intoTheStaircase);
  tour.Turn(27000, kUpwards.x, kUpwards.y);
  tour.Click(30000, kViewCentre.x, kViewCentre.y);
  for (int i = 0; i < 7; ++i) tour.Turn(37000 + 3000 * i, kLeftEdge.x, kLeftEdge.y);
  tour.Click(58000, kViewCentre.x, kViewCentre.y);
  backIntoALiveTour(backIntoTheStaircase);
  if (!PlaySteppedTour(tour.Bytes(), shots, keys)) return;

  const auto changed = [&](const TourShot& from, const TourShot& to) {
    return Taken(to).AreaDifference(Taken(from), kView.left, kView.top, kView.right, kView.bottom);
  };
  RunLogOrder order(testsupport::ReadBytes(title_->Log()));
  // Back in the tour: the view at rest, then turned with the pointer.
  const auto liveTour = [&](const LiveTour& live) {
    ASSERT_TRUE(order.Then("script-done 1 ")) << live.rest.name;
    ASSERT_TRUE(order.Then(LogLine(live.rest)));
    EXPECT_GT(changed(live.rest, live.turned), 640L * 380 * 10)
        << live.turned.name << ": the view turns with the pointer";
  };
  // Into the tour; F1 during the walk, once its pictures have changed the
  // view: the walk had not arrived, and ends in the staircase.
  ASSERT_TRUE(order.Then("script-done 1 "));
  ASSERT_TRUE(order.Then(LogLine(hall)));
  EXPECT_GT(changed(hall, walking), 640L * 380 * 10) << "the walk has begun";
  EXPECT_EQ(CountIn(order.Before(LogLine(f1)), "bubble-entered BU004"), 0) << "F1 during the walk";
  ASSERT_TRUE(order.Then(LogLine(f1)));
  ASSERT_TRUE(order.Then("bubble-entered BU004"));
  ASSERT_TRUE(order.Then("script-done 8 "));
  ASSERT_NO_FATAL_FAILURE(liveTour(intoTheStaircase));
  // Up the stairs; the space bar in the walk back down, once its pictures
  // have changed the view, is let pass.
  ASSERT_TRUE(order.Then("bubble-entered BU006"));
  ASSERT_TRUE(order.Then(LogLine(bedroomDoor)));
  EXPECT_GT(changed(bedroomDoor, walkingDown), 640L * 380 * 10) << "the walk back down has begun";
  EXPECT_EQ(CountIn(order.Before(LogLine(spaceDuringTheWalk)), "bubble-entered BU004"), 0) << "space during the walk";
  ASSERT_TRUE(order.Then(LogLine(spaceDuringTheWalk)));
  ASSERT_TRUE(order.Then("bubble-entered BU004")) << "the walk back down arrives";
  EXPECT_EQ(CountIn(order.Before(LogLine(spaceInTheStaircase)), "script-done 0 "), 0)
      << "space during the walk is let pass";
  ASSERT_TRUE(order.Then(LogLine(spaceInTheStaircase)));
  ASSERT_TRUE(order.Then("script-done 0 ")) << "space in the staircase";
  ASSERT_NO_FATAL_FAILURE(liveTour(backIntoTheStaircase));
  // Alt+F4 to the closing panel, Escape to the end.
  ASSERT_TRUE(order.Then(LogLine(altF4)));
  ASSERT_TRUE(order.Then("panel 8193"));
  ASSERT_TRUE(order.Then(LogLine(escape)));
  EXPECT_TRUE(order.Then("exit 0"));
}

// The space bar shows the whole strip, its info button the info page of the
// house's aspects: the pointer held on the list's lower arrow scrolls the
// list to its end, where it stops; a click on an aspect shows its text
// below; the close button closes the page, and the arrow button beside the
// room's name leads back to the tour.
TEST_F(ScreenRunTest, TheInfoPageScrollsAndShowsAnAspect) {
  const TourKey space = {9000, "space"};
  const TourShot strip = {12000, "30-strip"};
  constexpr int kInfoMs = 14000;
  const TourShot page = {17000, "31-info"};
  constexpr int kListDownMs = 19000;
  const TourShot scrolled = {27000, "32-scrolled"};
  constexpr int kAspectMs = 29000;
  const TourShot chosen = {32000, "33-aspect"};
  constexpr int kCloseMs = 34000;
  const TourShot closed = {37000, "34-closed"};
  constexpr int kTourMs = 39000;
  const TitleEnd end = {43000};
  DemoTourFile tour;
  tour.SkipTheOpening(1500);
  tour.Click(kInfoMs, kInfoButton.x, kInfoButton.y);
  tour.Move(kListDownMs, kInfoListDown.x, kInfoListDown.y);
  tour.Click(kAspectMs, kInfoLastAspect.x, kInfoLastAspect.y);
  tour.Click(kCloseMs, kInfoCloseButton.x, kInfoCloseButton.y);
  tour.Click(kTourMs, kTourButton.x, kTourButton.y);
  std::vector<TourKey> keys = end.Keys();
  keys.push_back(space);
  const std::vector<TourShot> shots = {strip, page, scrolled, chosen, closed};
  if (!PlaySteppedTour(tour.Bytes(), shots, keys)) return;

  RunLogOrder order(testsupport::ReadBytes(title_->Log()));
  ASSERT_TRUE(order.Then("script-done 1 "));
  ASSERT_TRUE(order.Then(LogLine(space)));
  ASSERT_TRUE(order.Then("script-done 0 "));
  ASSERT_TRUE(order.Then(LogLine(strip)));
  ASSERT_TRUE(order.Then(LogLine(page)));
  ASSERT_TRUE(order.Then(LogLine(scrolled)));
  ASSERT_TRUE(order.Then(LogLine(chosen)));
  ASSERT_TRUE(order.Then(LogLine(closed)));
  const Shot stripShot = Taken(strip);
  const Shot pageShot = Taken(page);
  EXPECT_GT(pageShot.AreaDifference(stripShot, 190, 30, 450, 370), 260L * 340 * 20) << "the info page shows";
  EXPECT_EQ(MagentaPixels(pageShot, kInfoPage), 0) << "the arrows' edges keep none of the key colour";
  // The list scrolls to its end under the pointer and stops there.
  const Shot scrolledShot = Taken(scrolled);
  EXPECT_GT(scrolledShot.AreaDifference(pageShot, kInfoList.left, kInfoList.top, kInfoList.right, kInfoList.bottom),
            80L * 10 * 3)
      << "the list moved";
  EXPECT_EQ(scrolledShot.AreaDifference(pageShot, kInfoText.left, kInfoText.top, kInfoText.right, kInfoText.bottom),
            0L)
      << "the text stays";
  // The pointer stays on the aspect: the highlight bar rests on its row (the
  // list's titles on the bar are shifted with its distance from the list's
  // middle: at the last row they have moved out of it).
  const Shot chosenShot = Taken(chosen);
  EXPECT_GT(chosenShot.AreaDifference(scrolledShot, kInfoLastAspectBar.left, kInfoLastAspectBar.top,
                                      kInfoLastAspectBar.right, kInfoLastAspectBar.bottom),
            100L * 5 * 3)
      << "the bar rests on the row";
  EXPECT_GT(chosenShot.AreaDifference(scrolledShot, kInfoText.left, kInfoText.top, kInfoText.right, kInfoText.bottom),
            100L * 10 * 3)
      << "the aspect's text shows";
  EXPECT_LT(Taken(closed).AreaDifference(stripShot, 190, 30, 450, 370),
            chosenShot.AreaDifference(stripShot, 190, 30, 450, 370) / 4)
      << "the info page closed";
  ASSERT_TRUE(order.Then("script-done 1 ")) << "back to the tour";
  ASSERT_NO_FATAL_FAILURE(end.Check(order));
}

// The column of the first event card's icon on the middle band's scale row
// (-1 when none shows): the scale is gold (green at most 153, blue at most
// 90) with dark ticks, the icons are lighter.
int CardIconOnTheScale(const Shot& shot) {
  int first = -1;
  int last = -1;
  for (int x = kStorylineScaleLeft; x < kStorylineScaleRight; ++x) {
    const std::vector<int> pixel = shot.At(x, kStorylineScaleY);
    if (pixel[1] >= 165 || pixel[2] >= 110) {
      if (first < 0) first = x;
      if (x - last > 12 && last >= 0) break;
      last = x;
    }
  }
  return first < 0 ? -1 : (first + last) / 2;
}

// Whether an area holds a pixel of the readout's green text.
bool HasReadoutText(const Shot& shot, const Area& area) {
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      const std::vector<int> p = shot.At(x, y);
      if (p[1] >= 100 && p[1] >= p[0] + 15 && p[1] >= p[2] + 30) return true;
    }
  }
  return false;
}
// The date readout's year, day and month boxes.
constexpr Area kReadoutBoxes[3] = {{400, 108, 448, 130}, {448, 108, 474, 130}, {479, 108, 579, 130}};

// The top band's forward arrow and the date readout right of the bands.
constexpr Point kStorylineForwardArrow = {365, 80};
constexpr Area kStorylineReadout = {400, 105, 580, 132};

// The storyline screen from the module selector: the pointer resting on the
// top band's forward arrow travels on from where the view opened (the date
// readout changes, the travel ticks sound); resting on a band's backward
// arrow travels back in time (the dates on the bands change) until an event
// card's icon has come onto the middle band's scale, where the pointer aside
// stops the time. The icon opens its storyline (EV029), whose next button
// opens the event's item in the viewer; the viewer closes, and the arrow
// button beside the room's name leads back to the tour.
TEST_F(ScreenRunTest, TheStorylineScreenTravelsInTimeAndOpensAnEvent) {
  const TourKey space = {9000, "space"};
  constexpr int kModuleMs = 13000;
  const TourShot opened = {22000, "40-storyline"};
  constexpr int kForwardMs = 24000;
  const TourShot now = {29000, "40b-later"};
  constexpr int kBackwardMs = 30000;
  const TourShot earlier = {36000, "41-earlier"};
  // The travel back brings a card's icon to x 355 at 39 s, where the pointer
  // aside stops it; the pointer rests on the icon before its click, as a
  // person's does (a click at once as it arrives can come before the icon
  // has taken the pointer).
  constexpr int kAsideMs = 39000;
  constexpr int kCardX = 355;
  const TourShot beforeCard = {41000, "43-before-card"};
  constexpr int kOnTheCardMs = 42000;
  constexpr int kCardMs = 44000;
  // The storyline is up about 8 s after the click.
  const TourShot storyline = {55000, "44-storyline-view"};
  constexpr int kNextMs = 57000;
  const TourShot item = {60000, "45-item"};
  constexpr int kViewerBackMs = 62000;
  // The viewer goes at once, and the screen travels back to the bands, at
  // rest 6 s after the click; the storyline screen's closing takes 6 s more.
  const TourShot closed = {72000, "46-viewer-closed"};
  constexpr int kTourMs = 74000;
  const TitleEnd end = {83000};
  DemoTourFile tour;
  tour.SkipTheOpening(1500);
  tour.Click(kModuleMs, kModuleRegions[2].x, kModuleRegions[2].y);
  tour.Move(kForwardMs, kStorylineForwardArrow.x, kStorylineForwardArrow.y);
  tour.Move(kBackwardMs, kStorylineBackArrow.x, kStorylineBackArrow.y);
  tour.Move(kAsideMs, kPointerAside.x, kPointerAside.y);
  tour.Move(kOnTheCardMs, kCardX, kStorylineScaleY + 1);
  tour.Click(kCardMs, kCardX, kStorylineScaleY + 1);
  tour.Click(kNextMs, kStorylineNext.x, kStorylineNext.y);
  tour.Click(kViewerBackMs, kStorylineViewerBack.x, kStorylineViewerBack.y);
  tour.Click(kTourMs, kTourButton.x, kTourButton.y);
  std::vector<TourKey> keys = end.Keys();
  keys.push_back(space);
  const std::vector<TourShot> shots = {opened, now, earlier, beforeCard, storyline, item, closed};
  if (!PlaySteppedTour(tour.Bytes(), shots, keys)) return;

  RunLogOrder order(testsupport::ReadBytes(title_->Log()));
  ASSERT_TRUE(order.Then("script-done 1 "));
  ASSERT_TRUE(order.Then(LogLine(space)));
  ASSERT_TRUE(order.Then("script-done 0 "));
  ASSERT_TRUE(order.Then("screen-shown 2\n")) << "the storyline screen";
  ASSERT_TRUE(order.Then("script-done 3 ")) << "the storyline screen";
  ASSERT_TRUE(order.Then(LogLine(opened)));
  const Shot openedShot = Taken(opened);
  // The date readout: year, day and month each in its box.
  for (const Area& box : kReadoutBoxes) {
    EXPECT_TRUE(HasReadoutText(openedShot, box)) << "the readout box at x " << box.left << " is empty";
  }
  // The pointer on the arrow travels on for as long as it rests there. Each
  // 250 hours of travel plays the travel tick, which the run log names
  // (measure-mix.sh --travel counts them there).
  ASSERT_TRUE(order.Then("sound-triggered 35 ")) << "the travel ticks";
  ASSERT_TRUE(order.Then(LogLine(now)));
  const Shot nowShot = Taken(now);
  EXPECT_GT(nowShot.AreaDifference(openedShot, kStorylineReadout.left, kStorylineReadout.top,
                                   kStorylineReadout.right, kStorylineReadout.bottom),
            20L * 10 * 3)
      << "travel forward from where the view opened moves the date";
  // The dates of the first and the last band.
  ASSERT_TRUE(order.Then(LogLine(earlier)));
  const Shot earlierShot = Taken(earlier);
  EXPECT_GT(earlierShot.AreaDifference(nowShot, 460, 28, 600, 64) +
                earlierShot.AreaDifference(nowShot, 14, 276, 150, 312),
            50L * 10 * 3)
      << "the dates changed";

  // An event card of the middle band: its icon sits on the band's scale
  // where the event's date is, the scale's own pixels around it, under the
  // pointer's place.
  ASSERT_TRUE(order.Then(LogLine(beforeCard)));
  const Shot beforeCardShot = Taken(beforeCard);
  const int cardX = CardIconOnTheScale(beforeCardShot);
  EXPECT_NEAR(cardX, kCardX, 8) << "an event card on the middle band under the pointer's place";
  // The card's title, printed turned, stands above its icon, from the icon's
  // column rightwards, between the band's ends: it reads over its ground.
  constexpr int kMiddleBandRightEnd = 526;
  const Area cardTitle = {kCardX - 4, 140, std::min(kCardX + 90, kMiddleBandRightEnd), 232};
  EXPECT_GE(TextContrast(beforeCardShot, cardTitle), 4.5) << "the card's title reads over its ground";
  // The card opens its storyline beside the bands; the storyline's next
  // button opens the event's item in the viewer.
  ASSERT_TRUE(order.Then("storyline-shown ")) << "the storyline opens";
  ASSERT_TRUE(order.Then(LogLine(storyline)));
  const Shot storylineShot = Taken(storyline);
  EXPECT_GT(storylineShot.AreaDifference(beforeCardShot, 456, 96, 590, 226), 100L * 100 * 10) << "the storyline opens";
  ASSERT_TRUE(order.Then("item-shown ")) << "the event's item";
  ASSERT_TRUE(order.Then(LogLine(item)));
  const Shot itemShot = Taken(item);
  EXPECT_GT(itemShot.AreaDifference(storylineShot, 82, 70, 400, 308), 318L * 238 * 20) << "the viewer shows the item";
  // The back button closes the viewer whether or not its show has played to
  // its end, and the screen then travels back to the bands: the closing is
  // seen on the screen, where the picture and the viewer's buttons beside it
  // both go (a new slide would change the picture alone).
  ASSERT_TRUE(order.Then(LogLine(closed)));
  const Shot closedShot = Taken(closed);
  EXPECT_GT(closedShot.AreaDifference(itemShot, 82, 70, 400, 308), 318L * 238 * 20) << "the viewer closed";
  EXPECT_GT(closedShot.AreaDifference(itemShot, 460, 180, 515, 320), 55L * 140 * 60) << "the viewer closed";
  ASSERT_TRUE(order.Then("script-done 1 ")) << "back to the tour";
  ASSERT_NO_FATAL_FAILURE(end.Check(order));
}

// Turns of the tour's view by pointer moves from `ms` on, 3 s apart: each
// comes once the view has come to rest after the one before (how far a move
// turns the view depends on where the view stands when the title takes it).
// The time after the last.
int TurnsFrom(DemoTourFile& tour, int ms, const std::vector<Point>& turns) {
  for (const Point& p : turns) {
    tour.Turn(ms, p.x, p.y);
    ms += 3000;
  }
  return ms;
}

// A walk through a door of the tour from `ms` on: the view turns to it, a
// click on it, the pointer back in the middle. The time when the view has
// come to rest in the next bubble.
int WalkFrom(DemoTourFile& tour, int ms, const DoorWalk& walk) {
  ms = TurnsFrom(tour, ms, walk.turns);
  tour.Click(ms, walk.door.x, walk.door.y);
  tour.Move(ms + 10, kViewCentre.x, kViewCentre.y);
  return ms + 7000;
}

// From the start to the garden's hotspot of the old photograph of the
// house: the opening skipped, through the hall's staircase door and back
// (so that the hall's view is the one its door leaves), through the kitchen
// into the garden, the view turned round to the hotspot with the pointer on
// it. The time when the pointer came to it.
int WalkToTheOldPhotographsHotspot(DemoTourFile& tour) {
  tour.SkipTheOpening(1500);
  tour.Click(10000, kStaircaseDoor.x, kStaircaseDoor.y);
  tour.Move(10010, kViewCentre.x, kViewCentre.y);
  int ms = 16000;
  for (const DoorWalk* walk : {&kStaircaseToHall, &kHallToKitchen, &kKitchenToGarden}) ms = WalkFrom(tour, ms, *walk);
  ms = TurnsFrom(tour, ms, kGardenToThePhotograph);
  tour.Move(ms, kHotspotAhead.x, kHotspotAhead.y);
  return ms;
}

// The garden's hotspot on the house's back wall, above the door, opens the
// old photograph of the house (the historical photo screen, kind 12). The
// tour walks from the hall's first view through its staircase door and back,
// so that the hall's view is the one its door leaves, then through the
// kitchen into the garden; pointer moves turn the view round to the hotspot,
// which comes to the middle; once the view rests there (the small move names
// the hotspot in the caption line) a click opens the photograph. The pointer
// over a region of the photograph (its front door) lights it; a click there
// leaves the photograph on show; the arrow button beside the room's name
// closes it, and its caption with it: the caption line names the hotspot
// under the pointer again.
TEST_F(ScreenRunTest, TheGardenOpensTheOldPhotographOfTheHouse) {
  DemoTourFile tour;
  const int ms = WalkToTheOldPhotographsHotspot(tour);
  const TourShot wall = {ms + 3000, "50-back-wall"};
  const int hotspotMs = ms + 5000;
  const TourShot photo = {hotspotMs + 8000, "51-photo"};
  const int frontDoorMs = hotspotMs + 10000;
  const TourShot door = {frontDoorMs + 3000, "52-door"};
  const int doorClickMs = frontDoorMs + 5000;
  const TourShot clicked = {doorClickMs + 3000, "53-door-clicked"};
  const int closeMs = doorClickMs + 5000;
  const TourShot back = {closeMs + 6000, "54-back"};
  const TitleEnd end = {closeMs + 8000};
  tour.Click(hotspotMs, kHotspotAhead.x, kHotspotAhead.y);
  tour.Move(frontDoorMs, kPhotoFrontDoor.x, kPhotoFrontDoor.y);
  tour.Click(doorClickMs, kPhotoFrontDoor.x, kPhotoFrontDoor.y);
  tour.Click(closeMs, kPhotoTourButton.x, kPhotoTourButton.y);
  const std::vector<TourShot> shots = {wall, photo, door, clicked, back};
  if (!PlaySteppedTour(tour.Bytes(), shots, end.Keys())) return;

  RunLogOrder order(testsupport::ReadBytes(title_->Log()));
  ASSERT_TRUE(order.Then("script-done 1 "));
  for (const char* bubble : {"BU004", "BU001", "BU002", "BU008"}) {
    ASSERT_TRUE(order.Then(std::string("bubble-entered ") + bubble));
  }
  ASSERT_TRUE(order.Then(LogLine(wall)));
  ASSERT_TRUE(order.Then("screen-shown 12")) << "the photograph's hotspot";
  ASSERT_TRUE(order.Then("script-done 5 ")) << "the photograph's hotspot";
  ASSERT_TRUE(order.Then(LogLine(photo)));
  ASSERT_TRUE(order.Then(LogLine(door)));
  ASSERT_TRUE(order.Then(LogLine(clicked)));
  ASSERT_TRUE(order.Then("script-done 1 ")) << "the photograph closed";
  ASSERT_TRUE(order.Then(LogLine(back)));
  const Shot wallShot = Taken(wall);
  const Shot photoShot = Taken(photo);
  EXPECT_GT(photoShot.AreaDifference(wallShot, 234, 30, 518, 410), 284L * 380 * 20) << "the photograph shows";
  const Shot doorShot = Taken(door);
  EXPECT_GT(doorShot.AreaDifference(photoShot, 330, 190, 405, 335), 40L * 100 * 10) << "the front door lights up";
  EXPECT_GT(doorShot.AreaDifference(photoShot, 96, 404, 400, 422), 100L * 10 * 3) << "the caption names it";
  EXPECT_LT(Taken(clicked).AreaDifference(doorShot, 234, 30, 518, 410), 284L * 380) << "the photograph stays";
  const Shot backShot = Taken(back);
  EXPECT_GT(backShot.AreaDifference(photoShot, 234, 30, 518, 410), 284L * 380 * 20) << "the photograph went";
  EXPECT_LT(backShot.AreaDifference(wallShot, 0, 0, 640, 380), backShot.AreaDifference(photoShot, 0, 0, 640, 380) / 4)
      << "the garden again";
  // The photograph's caption went with it: the caption line names the
  // garden's hotspot again, on which the title has put the pointer back in
  // the middle of the view: its text (its black shadow) as before the
  // photograph opened, its box after it now that the photograph is seen.
  const auto captionShadow = [](const Shot& shot) {
    int count = 0;
    for (int y = 404; y < 424; ++y) {
      for (int x = 10; x < 235; ++x) {
        const std::vector<int> pixel = shot.At(x, y);
        count += std::max({pixel[0], pixel[1], pixel[2]}) < 40 ? 1 : 0;
      }
    }
    return count;
  };
  EXPECT_GT(captionShadow(wallShot), 50) << "the hotspot named before the photograph opened";
  EXPECT_NEAR(captionShadow(backShot), captionShadow(wallShot), 10)
      << "the caption line names the hotspot under the pointer, the photograph's caption gone";
  ASSERT_NO_FATAL_FAILURE(end.Check(order));
}

// The strip's rooms button while the old photograph of the house is open
// (from the garden's hotspot, as above) opens the room overlay over it, as
// F1 does, also when the pointer came to it over the arrow button beside the
// room's name (the photograph hands that button the moves over it): the
// overlay shows above the photograph and nothing goes back to the tour; the
// overlay's close button then leaves the photograph on show.
TEST_F(ScreenRunTest, TheRoomsButtonOpensTheRoomOverlayOverTheOldPhotograph) {
  DemoTourFile tour;
  const int ms = WalkToTheOldPhotographsHotspot(tour);
  const int hotspotMs = ms + 5000;
  const TourShot photo = {hotspotMs + 8000, "55-photo"};
  const int roomsMs = hotspotMs + 10000;
  const TourShot rooms = {roomsMs + 4000, "56-rooms"};
  const int closeMs = roomsMs + 6000;
  const TourShot closed = {closeMs + 4000, "57-rooms-closed"};
  const TitleEnd end = {closeMs + 6000};
  tour.Click(hotspotMs, kHotspotAhead.x, kHotspotAhead.y);
  tour.Move(roomsMs - 1000, kPhotoTourButton.x, kPhotoTourButton.y);
  tour.Click(roomsMs, kRoomsButton.x, kRoomsButton.y);
  tour.Click(closeMs, kRoomOverlayClose.x, kRoomOverlayClose.y);
  const std::vector<TourShot> shots = {photo, rooms, closed};
  if (!PlaySteppedTour(tour.Bytes(), shots, end.Keys())) return;

  const std::string played = testsupport::ReadBytes(title_->Log());
  RunLogOrder order(played);
  ASSERT_TRUE(order.Then("bubble-entered BU008"));
  ASSERT_TRUE(order.Then("screen-shown 12")) << "the photograph's hotspot";
  ASSERT_TRUE(order.Then("script-done 5 ")) << "the photograph's hotspot";
  ASSERT_TRUE(order.Then(LogLine(photo)));
  const std::string photoOpen = order.Before(LogLine(closed));
  EXPECT_EQ(CountIn(photoOpen, "script-done 1 "), 0) << "back to the tour\n" << photoOpen;
  ASSERT_TRUE(order.Then("screen-shown 10")) << "the rooms button";
  ASSERT_TRUE(order.Then(LogLine(rooms)));
  ASSERT_TRUE(order.Then(LogLine(closed)));
  const Shot photoShot = Taken(photo);
  const Shot roomsShot = Taken(rooms);
  const Shot closedShot = Taken(closed);
  EXPECT_GT(Difference(roomsShot, photoShot, kRoomOverlayArea), 528L * 355 * 10) << "the room overlay shows";
  EXPECT_LT(closedShot.AreaDifference(photoShot, 234, 30, 518, 410), 284L * 380 * 3)
      << "the photograph stays under the closed overlay";
  ASSERT_NO_FATAL_FAILURE(end.Check(order));
}

// An item opened from its hotspot in the tour plays to its end with its
// sound, and the viewer closes back to the tour: a tour on the title's
// stepped clock past the opening movie to the item, with its shots taken and
// its keys typed at times of it; the run goes to its end, and its log then
// tells the steps' order. Each item runs in a title of its own (the view
// stays turned to an item after its viewer closes).
class ItemRunTest : public TitleRunTest {
 protected:
  // A tour that walks through the doors `clicks` names but the last, 8 s
  // apart (the pointer then back in the middle, where the view does not
  // turn), turns the view by the last, which brings the item to the middle,
  // and clicks the middle 3 s later, the view at rest. The item plays to its
  // end (`seconds` long): its picture comes over the tour and changes while
  // it plays, its sound is heard, at its end it stands at its start again;
  // the arrow button beside the room's name closes it, and the keys end the
  // title.
  void PlayToTheEnd(const std::vector<Point>& clicks, const std::string& code, int seconds) {
    REQUIRE_TOOL(xvfb, "Xvfb");
    REQUIRE_TOOL(xdotool, "xdotool");
    REQUIRE_TOOL(import, "import");
    DemoTourFile tour;
  tour.SkipTheOpening(1500);
    int ms = 10000;
    for (size_t i = 0; i + 1 < clicks.size(); ++i) {
      tour.Click(ms, clicks[i].x, clicks[i].y);
      tour.Move(ms + 10, kViewCentre.x, kViewCentre.y);
      ms += 8000;
    }
    const TourShot tourShot = {ms - 1000, "10-tour"};
    tour.Turn(ms, clicks.back().x, clicks.back().y);
    const int openMs = ms + 3000;
    tour.Click(openMs, kViewCentre.x, kViewCentre.y);
    const TourShot early = {openMs + 6000, "11-early"};
    const TourShot later = {early.ms + seconds * 500, "12-later"};
    const TourShot ended = {openMs + seconds * 1000 + 6000, "13-ended"};
    const int closeMs = ended.ms + 2000;
    const TourShot back = {closeMs + 5000, "14-back"};
    const TitleEnd end = {back.ms + 2000};
    tour.Click(closeMs, kTourButton.x, kTourButton.y);
    const std::string file = temp_.Path("item.mse");
    testsupport::WriteBytes(file, tour.Bytes());
    const std::vector<TourShot> shots = {tourShot, early, later, ended, back};

    const std::string audio = temp_.Path("audio.raw");
    const RunningTitle title(xvfb, xdotool, import, temp_.Path(), -1, RunEnvironment(audio),
                             SteppedTourArgs(file, temp_.Path(), shots, end.Keys()));
    ASSERT_TRUE(title.Started()) << "Xvfb did not start";
    int status = 0;
    ASSERT_TRUE(testsupport::WaitFor(title.Child(), 300, &status)) << testsupport::ReadBytes(title.Log());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << title.Output();
    ExpectCleanOutput(title.Output());

    RunLogOrder order(testsupport::ReadBytes(title.Log()));
    ASSERT_TRUE(order.Then("script-done 1 "));
    ASSERT_TRUE(order.Then(LogLine(tourShot)));
    ASSERT_TRUE(order.Then("item-shown " + code)) << code << " opened";
    // The viewer has opened (its script is done) and the item's picture has
    // come over the tour; then it plays on: a later shot differs from it.
    ASSERT_TRUE(order.Then("script-done 5 ")) << code << " in the viewer";
    ASSERT_TRUE(order.Then(LogLine(early)));
    ASSERT_TRUE(order.Then(LogLine(later)));
    constexpr Area kItem = {160, 120, 480, 360};
    const Shot earlyShot = Taken(early);
    EXPECT_GT(Difference(earlyShot, Taken(tourShot), kItem), 100L * 100 * 10) << code << " shows";
    EXPECT_GT(Difference(Taken(later), earlyShot, kItem), 100L * 100 * 10) << code << " moves on";
    ASSERT_TRUE(order.Then("item-ended " + code)) << code << " playing";
    // The sound of the title's time while the item played.
    EXPECT_GT(Rms(testsupport::ReadBytes(audio), openMs / 1000.0 + 1, openMs / 1000.0 + seconds - 1), 0.01)
        << code << " is heard";
    ASSERT_TRUE(order.Then(LogLine(ended)));
    const Shot endedShot = Taken(ended);
    EXPECT_GT(endedShot.Brightness(kItem.left, kItem.top, kItem.right, kItem.bottom), 10.0)
        << code << " shows its start again";
    ASSERT_TRUE(order.Then("script-done 1 ")) << code << " closed";
    ASSERT_TRUE(order.Then(LogLine(back)));
    EXPECT_GT(Difference(Taken(back), endedShot, kItem), 320L * 240 * 10) << "the viewer went";
    ASSERT_NO_FATAL_FAILURE(end.Check(order));
  }
};

// The portrait in the hall: a slide show of 40 s.
TEST_F(ItemRunTest, ASlideShowPlaysToItsEnd) { PlayToTheEnd({kTurnToThePortrait}, "SH001", 40); }

// Through the door into the staircase, and its stairs: a film of 27 s.
TEST_F(ItemRunTest, AFilmPlaysToItsEnd) { PlayToTheEnd({kStaircaseDoor, kTurnToTheStairs}, "VI003", 27); }

// A demo tour recorded with --record-demo while a person opens the portrait
// and goes back to the tour, then played with --play-demo into a fresh
// title that nobody touches, on the title's stepped clock: the same panels
// and hand-over scripts run, the same item opens, and the tour's file is
// left as it was. The recording is made by the wall clock, as a person
// makes one.
class DemoTourRunTest : public TitleRunTest {
 protected:
  // A folder of its own for each run (its run log, its history.log).
  std::string RunFolder(const std::string& name) {
    const std::string folder = temp_.Path(name);
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(disc_ + "/Media", folder + "/Media");
    std::filesystem::create_symlink(disc_ + "/CD", folder + "/CD");
    return folder;
  }
  // Alt+F4 to the closing panel, Escape to the end.
  static void EndTitle(const RunningTitle& title, const std::function<std::string(const std::string&)>& step) {
    ASSERT_TRUE(title.Key("alt+F4"));
    ASSERT_TRUE(testsupport::WaitForText(title.Log(), "panel 8193", 20)) << step("Alt+F4");
    ASSERT_TRUE(title.Key("Escape"));
    int status = 0;
    ASSERT_TRUE(testsupport::WaitFor(title.Child(), 30, &status)) << step("Escape");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << title.Output();
    ExpectCleanOutput(title.Output());
  }
};

TEST_F(DemoTourRunTest, ARecordedTourPlaysBackTheSameWalk) {
  REQUIRE_TOOL(xvfb, "Xvfb");
  REQUIRE_TOOL(xdotool, "xdotool");
  REQUIRE_TOOL(import, "import");
  const std::string tour = temp_.Path("tour.mse");
  {
    const std::string folder = RunFolder("record");
    const RunningTitle title(xvfb, xdotool, import, folder, -1, RunEnvironment(folder + "/audio.raw"),
                             {"--record-demo", tour});
    ASSERT_TRUE(title.Started()) << "Xvfb did not start";
    const std::string log = title.Log();
    const auto step = [&](const std::string& what) { return "recording, at \"" + what + "\":\n" + testsupport::ReadBytes(log); };
    ASSERT_TRUE(testsupport::WaitForText(log, "panel 8194", 30)) << step("start") << title.Output();
    ASSERT_TRUE(testsupport::WaitForText(log, "demo-record ", 10)) << step("recording starts");
    ASSERT_TRUE(title.Xdotool({"search", "--sync", "--name", "Das Ostrevan Haus"}));
    ASSERT_TRUE(testsupport::WaitForText(log, "opening-movie-first-frame-ms ", 30)) << step("the opening movie");
    // Past the opening movie into the tour, and through the hall's door into
    // the staircase (a wide door in the middle of the view: a hotspot in a
    // view that turns after the pointer can move away from a replayed click
    // on a slower run). Each click comes once what it needs is there; the
    // pauses besides are the recorded tour's own: the playback cannot wait
    // for what a click needs, and its stepped clock ends each of the title's
    // waits on a whole step, so it may come to a screen a little later than
    // the recording did.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(title.ClickAt(kBesideTheOpening.x, kBesideTheOpening.y));
    ASSERT_TRUE(WaitForCount(log, "script-done 1 ", 1, 20)) << step("main panel");
    ASSERT_TRUE(WaitForStillView(title, 60)) << step("the tour at rest");
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ASSERT_TRUE(title.ClickAt(kStaircaseDoor.x, kStaircaseDoor.y));
    ASSERT_TRUE(testsupport::WaitForText(log, "bubble-entered BU004", 30)) << step("staircase");
    ASSERT_TRUE(WaitForStillView(title, 60)) << step("at rest in the staircase");
    ASSERT_NO_FATAL_FAILURE(EndTitle(title, step));
    EXPECT_NE(testsupport::ReadBytes(log).find("demo-record-end " + tour), std::string::npos) << step("end");
  }
  // Whole records and the end marker.
  const std::string recorded = testsupport::ReadBytes(tour);
  ASSERT_GE(recorded.size(), 20u * 5 + 4) << "a move and two clicks at least";
  EXPECT_EQ(recorded.size() % 20, 4u);
  EXPECT_EQ(recorded.substr(recorded.size() - 4), std::string("\xFF\xFF\xFF\xFF", 4));

  // The playback on the stepped clock: each record meets the screen it
  // meets on any machine; the keys that end the title come once the tour has
  // ended and the staircase rests.
  const std::string folder = RunFolder("play");
  const RunningTitle title(xvfb, xdotool, import, folder, -1, RunEnvironment(folder + "/audio.raw"),
                           SteppedTourArgs(tour, "", {}));
  ASSERT_TRUE(title.Started()) << "Xvfb did not start";
  const std::string log = title.Log();
  const auto step = [&](const std::string& what) { return "playback, at \"" + what + "\":\n" + testsupport::ReadBytes(log); };
  ASSERT_TRUE(testsupport::WaitForText(log, "demo-play " + tour, 60)) << step("start") << title.Output();
  ASSERT_TRUE(testsupport::WaitForText(log, "demo-play-end " + tour, 180)) << step("playing");
  ASSERT_TRUE(testsupport::WaitForText(log, "bubble-entered BU004", 20)) << step("staircase");
  ASSERT_TRUE(WaitForStillView(title, 60)) << step("at rest in the staircase");
  EXPECT_EQ(CountOf(log, "panel 8192"), 1) << step("main panel");
  EXPECT_EQ(CountOf(log, "script-done 1 "), 1) << step("main panel");
  EXPECT_EQ(CountOf(log, "bubble-entered BU004"), 1) << step("staircase");
  EXPECT_NE(testsupport::ReadBytes(log).find("demo-play-end " + tour + " " + std::to_string(recorded.size() / 20)),
            std::string::npos)
      << step("every record played");
  ASSERT_NO_FATAL_FAILURE(EndTitle(title, step));
  EXPECT_EQ(testsupport::ReadBytes(tour), recorded) << "playback leaves the file alone";
}

// A recording asked for on the command line that cannot record says so on
// standard error and fails the run (status 1): a target that is one of the
// title's archives (refused before the start), a file that cannot be made,
// a file that takes no record.
TEST_F(DemoTourRunTest, ARecordingThatCannotRecordFailsTheRun) {
  REQUIRE_TOOL(xvfb, "Xvfb");
  REQUIRE_TOOL(xdotool, "xdotool");
  REQUIRE_TOOL(import, "import");
  struct Row {
    const char* name;
    std::string target;
    std::string said;
  } rows[] = {
      {"a CD-ROM archive, spelt another way", "CD/Media/../Media/QV_DE.msf",
       "'CD/Media/../Media/QV_DE.msf' is one of the CD-ROM's archives; a demo tour is never recorded over it"},
      {"a folder that is not there", temp_.Path("no/such/folder/tour.mse"),
       "the demo tour '" + temp_.Path("no/such/folder/tour.mse") + "' was not recorded: the file cannot be made"},
      {"a device that takes no byte", "/dev/full", "the demo tour '/dev/full' was not recorded: writing it failed"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string folder = RunFolder(std::string("record-") + std::to_string(&row - rows));
    const RunningTitle title(xvfb, xdotool, import, folder, 6000, RunEnvironment(folder + "/audio.raw"),
                             {"--record-demo", row.target});
    ASSERT_TRUE(title.Started()) << "Xvfb did not start";
    int status = 0;
    ASSERT_TRUE(testsupport::WaitFor(title.Child(), 60, &status)) << testsupport::ReadBytes(title.Log());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << title.Output();
    EXPECT_NE(title.Output().find(row.said), std::string::npos)
        << title.Output() << testsupport::ReadBytes(title.Log());
    ExpectCleanOutput(title.Output());
  }
}

// A tour file is outside input, and a person may quit at any moment: a
// played tour that moves the pointer to the far corners of the 32-bit plane
// (held to the screen: the controls' arithmetic overflowed) and opens the
// hall's portrait, a slide show whose sound streams, when the title is told
// to quit (--quit-after). The title ends cleanly: no sanitizer report, the
// streamed sound not left behind (LeakSanitizer, on for this run). The tour
// plays on the title's stepped clock, whose time --quit-after counts too:
// the quit falls at the same moment of the slide show on any machine. The
// tour goes on past the quit: that is said and fails the run, which ends
// cleanly all the same.
TEST_F(DemoTourRunTest, AFarFlungTourAndAQuitDuringTheSlideShowLeaveNothingBehind) {
  REQUIRE_TOOL(xvfb, "Xvfb");
  REQUIRE_TOOL(xdotool, "xdotool");
  REQUIRE_TOOL(import, "import");
  DemoTourFile tour;
  tour.Move(0, kViewCentre.x, kViewCentre.y);
  tour.Click(1500, kBesideTheOpening.x, kBesideTheOpening.y);
  tour.Move(2500, INT32_MIN, INT32_MIN);
  tour.Move(2600, INT32_MAX, INT32_MAX);
  tour.Move(2700, INT32_MIN, INT32_MAX);
  tour.Move(2800, kViewCentre.x, kViewCentre.y);
  tour.Turn(6000, kPortraitAfterTheTurn.x, kPortraitAfterTheTurn.y);
  tour.Click(9500, kViewCentre.x, kViewCentre.y);
  tour.Move(30000, kViewCentre.x, kViewCentre.y);
  const std::string path = temp_.Path("far.mse");
  testsupport::WriteBytes(path, tour.Bytes());
  const std::string folder = RunFolder("far");
  // The portrait opens about 10 s of the title's time after the first
  // frame; its show lasts 40 s.
  const RunningTitle title(xvfb, xdotool, import, folder, 16000, RunEnvironment(folder + "/audio.raw"),
                           SteppedTourArgs(path, "", {}));
  ASSERT_TRUE(title.Started()) << "Xvfb did not start";
  const std::string log = title.Log();
  const auto step = [&](const std::string& what) { return "at \"" + what + "\":\n" + testsupport::ReadBytes(log); };
  int status = 0;
  ASSERT_TRUE(testsupport::WaitFor(title.Child(), 180, &status)) << step("the end") << title.Output();
  EXPECT_NE(testsupport::ReadBytes(log).find("item-shown SH001"), std::string::npos) << step("portrait");
  EXPECT_EQ(testsupport::ReadBytes(log).find("item-ended SH001"), std::string::npos) << step("quit while it plays");
  EXPECT_EQ(testsupport::ReadBytes(log).find("demo-play-end"), std::string::npos) << step("quit while it plays");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << title.Output();
  EXPECT_NE(title.Output().find("the demo tour '" + path + "' was not played to its end: the run ended first ("),
            std::string::npos)
      << title.Output();
  ExpectCleanOutput(title.Output());
}

}  // namespace
