// The aspects module and the carousel on the sample disc under Xvfb.
// The aspects module opens from the main panel's module selector; the tree
// is walked down two levels to a leaf, whose film plays in the item viewer.
// The carousel opens from the strip's button; the pointer resting at the
// ring's edge turns it; a place chosen in the list turns the ring to it and
// opens its details, whose go button takes the tour into the place.
// The runs are visitors' tours played on the title's stepped clock, their
// keys typed and their shots taken at times of the tour: the outcome is the
// tour's, on a quiet machine as on a busy one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "title/run/TitleRun.h"

namespace {

using namespace titlerun;

// The aspect list stands at x 342 with rows of 20, centred in the 380 rows
// of the screen's list area: row `row` of a list of `count` rows.
Point AspectRow(int row, int count) { return {400, (380 - 20 * count) / 2 + 20 * row + 10}; }

// Where the item viewer plays a film, in the middle of the screen.
constexpr Area kFilm = {130, 84, 450, 324};

// The link an open leaf's title becomes, at the bottom of the screen.
constexpr Point kAspectLink = {380, 397};

// The ring's rectangle (400 x 379 at the screen's top left).
constexpr Area kRing = {0, 0, 400, 379};
// In the ring's left zone, near its outer edge: the ring turns fast.
constexpr Point kRingLeftEdge = {8, 70};

// Where the whole strip leaves the window to the screen above it: the band
// above the bar, left and right of the selector. (Below it, left of the bar,
// the tour's own strip lay in the shot of the tour.)
constexpr Area kBesideTheStrip[] = {{0, 400, 20, 427}, {92, 400, 640, 427}};

// The correlation of the brightness of two shots over some areas: near 1
// when one shows what the other does, however dimmed (the tour behind a
// module screen is dimmed), near 0 when they show unrelated pictures.
template <size_t N>
double Correlation(const Shot& a, const Shot& b, const Area (&areas)[N]) {
  double n = 0, sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (const Area& area : areas) {
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        const std::vector<int> p = a.At(x, y), q = b.At(x, y);
        const double u = p[0] + p[1] + p[2], v = q[0] + q[1] + q[2];
        n += 1;
        sa += u;
        sb += v;
        saa += u * u;
        sbb += v * v;
        sab += u * v;
      }
    }
  }
  const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
  return va > 0 && vb > 0 ? (sab - sa * sb / n) / std::sqrt(va * vb) : 0.0;
}

// A word on a button has room: no dark pixel (ink, rivets) in the three
// columns inside either end of the button's face, over its rows below the
// top edge (4) and above the bottom edge (3).
int CrowdedPixels(const Shot& shot, const Area& button) {
  int crowded = 0;
  for (int y = button.top + 4; y < button.bottom - 3; ++y) {
    for (int x : {button.left + 2, button.left + 3, button.left + 4, button.right - 5, button.right - 4,
                  button.right - 3}) {
      const std::vector<int> c = shot.At(x, y);
      if (c[0] + c[1] + c[2] < 3 * 90) ++crowded;
    }
  }
  return crowded;
}

// The share of the 16 x 16 blocks of `area` that are plain: their
// brightness spans less than 24 steps (an empty stretch of paper).
double PlainShare(const Shot& shot, const Area& area) {
  int plain = 0, all = 0;
  for (int by = area.top; by + 16 <= area.bottom; by += 16) {
    for (int bx = area.left; bx + 16 <= area.right; bx += 16) {
      int low = 255, high = 0;
      for (int y = by; y < by + 16; ++y) {
        for (int x = bx; x < bx + 16; ++x) {
          const std::vector<int> c = shot.At(x, y);
          const int v = (c[0] + c[1] + c[2]) / 3;
          low = std::min(low, v);
          high = std::max(high, v);
        }
      }
      ++all;
      if (high - low < 24) ++plain;
    }
  }
  return all > 0 ? static_cast<double>(plain) / all : 1.0;
}

// The tour's start on every run below: past the opening movie into the
// hall, whose view has come to rest at `kTourRestsMs`; the space bar leaves
// it for the whole strip at `kSpaceMs`, which has come to rest at
// `kStripRestsMs`; a module screen opened from it has come to rest
// `kScreenRestsMs` after its click.
constexpr int kSkipMs = 1500;
constexpr int kTourRestsMs = 8000;
constexpr int kSpaceMs = 10000;
constexpr int kStripRestsMs = 14000;
constexpr int kScreenRestsMs = 8000;

// The aspects module from the selector: Architektur, Das Dachwerk, Treppen
// und Stuben (a film, VI003). Each step moves the chosen title into the
// title bar and lists the children; the leaf's title slides down as a link
// and the viewer plays the film; the link leads back to the list. A tour on
// the stepped clock: each row is pointed at and clicked two seconds later,
// once the title bar, which follows the pointer along the children for
// 500 ms, has come to rest (a click while it moves is ignored); each shot
// comes a second or more after the screen it shows has come to rest (runs
// with a shot every half second showed when), the film's two a second
// apart while it plays.
TEST_F(ScreenRunTest, TheAspectsModuleWalksDownToAFilm) {
  const TourShot tourShot = {kTourRestsMs, "50-tour"};
  const TourKey space = {kSpaceMs, "space"};
  constexpr int kAspectsMs = kStripRestsMs;
  const TourShot topShot = {kAspectsMs + kScreenRestsMs, "51-aspects"};
  // The rows, each pointed at `kRowMs` before its click, and the shot after.
  constexpr int kRowMs = 2000;
  const Point architecture = AspectRow(0, 4);
  constexpr int kArchitectureMs = 25000;
  const TourShot nodeShot = {29000, "52-architecture"};
  const Point roof = AspectRow(1, 3);
  constexpr int kRoofMs = 32000;
  const TourShot lowerShot = {36000, "53-roof"};
  const Point stairs = AspectRow(1, 2);
  constexpr int kStairsMs = 39000;
  const TourShot filmShot = {44000, "54-film"};
  const TourShot laterShot = {45000, "55-film-later"};
  constexpr int kLinkMs = 47000;
  const TourShot backShot = {52000, "56-back-to-the-list"};
  const TourKey altF4 = {54000, "alt+F4"};
  const TourKey escape = {58000, "Escape"};

  DemoTourFile tour;
  tour.SkipTheOpening(kSkipMs);
  tour.Click(kAspectsMs, kModuleRegions[0].x, kModuleRegions[0].y);
  for (const auto& [row, ms] : {std::pair{architecture, kArchitectureMs}, {roof, kRoofMs}, {stairs, kStairsMs}}) {
    tour.Move(static_cast<uint32_t>(ms - kRowMs), row.x, row.y);
    tour.Click(static_cast<uint32_t>(ms), row.x, row.y);
  }
  tour.Click(kLinkMs, kAspectLink.x, kAspectLink.y);
  tour.Move(kLinkMs + 100, kPointerAside.x, kPointerAside.y);
  if (!PlaySteppedTour(tour.Bytes(), {tourShot, topShot, nodeShot, lowerShot, filmShot, laterShot, backShot},
                       {space, altF4, escape})) {
    return;
  }
  RunLogOrder order(testsupport::ReadBytes(title_->Log()));

  ASSERT_TRUE(order.Then("script-done 1 "));
  ASSERT_TRUE(order.Then(LogLine(tourShot)));
  ASSERT_TRUE(order.Then(LogLine(space)));
  ASSERT_TRUE(order.Then("script-done 0 ")) << "space";
  ASSERT_TRUE(order.Then("screen-shown 0")) << "aspects screen";
  ASSERT_TRUE(order.Then("script-done 3 ")) << "aspects screen opened";
  ASSERT_TRUE(order.Then(LogLine(topShot)));
  const Shot hall = Taken(tourShot);
  const Shot top = Taken(topShot);
  EXPECT_GT(top.AreaDifference(hall, 0, 0, 640, 380), 640L * 380 * 20) << "the aspects screen covers the tour";
  // Nothing of the tour shows between the screen and the strip.
  EXPECT_LT(Correlation(top, hall, kBesideTheStrip), 0.5) << "the tour shows between the screen and the strip";

  const Shot node = Taken(nodeShot);
  EXPECT_GT(node.AreaDifference(top, 342, 20, 580, 400), 100L * 20 * 3) << "the children are listed";
  const Shot lower = Taken(lowerShot);
  EXPECT_GT(lower.AreaDifference(node, 342, 20, 580, 400), 100L * 20 * 3) << "the grandchildren are listed";

  ASSERT_TRUE(order.Then(LogLine(lowerShot)));
  ASSERT_TRUE(order.Then("item-shown VI003")) << "the leaf's film";
  ASSERT_TRUE(order.Then(LogLine(filmShot)));
  // The film plays in the middle of the screen, around (290, 204).
  const Shot film = Taken(filmShot);
  const Shot later = Taken(laterShot);
  EXPECT_GT(Difference(later, film, kFilm), 320L * 240 * 2) << "the film moves";
  EXPECT_GT(Difference(film, lower, kFilm), 320L * 240 * 20) << "the viewer shows the film";
  // The side bar stands right of the film, beside the brass column.
  EXPECT_GT(film.AreaDifference(lower, 541, 115, 581, 255), 40L * 140 * 20) << "the viewer's side bar";
  // Its two buttons with words have room around them: "Zurück" at its top
  // (40 x 18 at 547, 115) and "Zum Ort" at its foot, under the oak panel
  // (50), "Ansehen" (26) and the place's card (its 4-pixel edge), 4 up
  // into the card: 56 x 48 with the house and pin above the word.
  EXPECT_EQ(CrowdedPixels(film, {547, 115, 587, 133}), 0) << "Zurück";
  EXPECT_EQ(CrowdedPixels(film, {539, 209, 595, 257}), 0) << "Zum Ort";

  // The leaf's title at the bottom is a link back to the list.
  const Shot back = Taken(backShot);
  EXPECT_LT(Difference(back, lower, kFilm), Difference(film, lower, kFilm) / 4) << "the film went";
  EXPECT_LT(back.AreaDifference(lower, 342, 20, 580, 380), 100L * 20 * 3) << "the list is back";
  ASSERT_TRUE(order.Then(LogLine(altF4)));
  ASSERT_TRUE(order.Then("panel 8193"));
}

// The strip's link back to the tour (the room's name at the bottom, left of
// the aspects' list) lies below the list's rows: the pointer that comes
// down to it from a row of the list leaves the list, and the click takes
// the user back to the tour. A tour on the stepped clock: the row is
// pointed at once the aspects screen has come to rest, the link clicked
// two seconds later, once the title bar has come to rest at the row.
TEST_F(ScreenRunTest, TheStripBelowTheAspectsListTakesTheClick) {
  const TourKey space = {kSpaceMs, "space"};
  constexpr int kAspectsMs = kStripRestsMs;
  const Point architecture = AspectRow(0, 4);
  constexpr int kRowMs = kAspectsMs + kScreenRestsMs;
  constexpr Point kLinkToTheTour = {424, 452};
  constexpr int kLinkMs = kRowMs + 2000;
  const TourKey altF4 = {kLinkMs + 6000, "alt+F4"};
  const TourKey escape = {kLinkMs + 10000, "Escape"};

  DemoTourFile tour;
  tour.SkipTheOpening(kSkipMs);
  tour.Click(kAspectsMs, kModuleRegions[0].x, kModuleRegions[0].y);
  tour.Move(kRowMs, architecture.x, architecture.y);
  tour.Click(kLinkMs, kLinkToTheTour.x, kLinkToTheTour.y);
  if (!PlaySteppedTour(tour.Bytes(), {}, {space, altF4, escape})) return;
  RunLogOrder order(testsupport::ReadBytes(title_->Log()));
  ASSERT_TRUE(order.Then("script-done 1 "));
  ASSERT_TRUE(order.Then(LogLine(space)));
  ASSERT_TRUE(order.Then("script-done 0 ")) << "space";
  ASSERT_TRUE(order.Then("screen-shown 0")) << "aspects screen";
  ASSERT_TRUE(order.Then("script-done 3 ")) << "aspects screen opened";
  ASSERT_TRUE(order.Then("script-done 1 ")) << "back to the tour";
  ASSERT_TRUE(order.Then(LogLine(altF4)));
  ASSERT_TRUE(order.Then("panel 8193"));
}

// The carousel from the strip's button: the ring turns under the pointer at
// its edge; a place chosen in the list comes to the ring's front and opens
// its details; the go button takes the tour there. A tour on the stepped
// clock: the carousel is clicked once the strip has come to rest, the
// pointer then beside the ring; the two shots of the ring at rest come a
// second or more after the screen has come to rest, those of the turning
// ring one and two seconds after the pointer came to its edge. The ring
// turns on until a second and a half after the pointer left it for the
// salon's row, which is clicked two seconds after that; the go button is
// clicked once the details have come to rest, and the salon is shot once
// its view has (runs with a shot every half second showed when).
TEST_F(ScreenRunTest, TheCarouselTurnsAndTakesTheTourToTheChosenPlace) {
  const TourKey space = {kSpaceMs, "space"};
  constexpr int kCarouselMs = kStripRestsMs;
  const TourShot stillShot = {20000, "60-carousel"};
  const TourShot stillLaterShot = {23000, "61-carousel-still"};
  constexpr int kRingEdgeMs = 26000;
  const TourShot turningShot = {kRingEdgeMs + 1000, "62-turning"};
  const TourShot turnedShot = {kRingEdgeMs + 2000, "63-turned"};
  // The salon (row 2, BU003): pointed at, then chosen.
  const Point salon = CarouselPlaceRow(2);
  constexpr int kSalonRowMs = 30000;
  constexpr int kSalonClickMs = 34000;
  const TourShot detailsShot = {38000, "64-details"};
  constexpr int kGoMs = 42000;
  const TourShot salonShot = {50000, "65-salon"};
  const TourKey altF4 = {52000, "alt+F4"};
  const TourKey escape = {56000, "Escape"};

  DemoTourFile tour;
  tour.SkipTheOpening(kSkipMs);
  tour.Click(kCarouselMs, kCarouselButton.x, kCarouselButton.y);
  tour.Move(kCarouselMs + 100, kBesideTheRing.x, kBesideTheRing.y);
  tour.Move(kRingEdgeMs, kRingLeftEdge.x, kRingLeftEdge.y);
  tour.Move(kSalonRowMs, salon.x, salon.y);
  tour.Click(kSalonClickMs, salon.x, salon.y);
  tour.Click(kGoMs, CarouselGoButton(2).x, CarouselGoButton(2).y);
  tour.Move(kGoMs + 100, kViewCentre.x, kViewCentre.y);
  if (!PlaySteppedTour(tour.Bytes(),
                       {stillShot, stillLaterShot, turningShot, turnedShot, detailsShot, salonShot},
                       {space, altF4, escape})) {
    return;
  }
  RunLogOrder order(testsupport::ReadBytes(title_->Log()));
  ASSERT_TRUE(order.Then("script-done 1 "));
  ASSERT_TRUE(order.Then(LogLine(space)));
  ASSERT_TRUE(order.Then("script-done 0 ")) << "space";
  ASSERT_TRUE(order.Then("screen-shown 8")) << "carousel screen";
  ASSERT_TRUE(order.Then("script-done 3 ")) << "carousel screen opened";
  ASSERT_TRUE(order.Then(LogLine(stillShot)));
  const Shot still = Taken(stillShot);
  const Shot stillLater = Taken(stillLaterShot);
  EXPECT_EQ(Difference(stillLater, still, kRing), 0L) << "the ring rests while the pointer is beside it";

  // The ring never rests while the pointer stays at its edge: turned a
  // second after the pointer came there, turned on a second later.
  const Shot turning = Taken(turningShot);
  const Shot turned = Taken(turnedShot);
  EXPECT_GT(Difference(turning, still, kRing), 100L * 50 * 20) << "the ring turns";
  EXPECT_GT(Difference(turned, turning, kRing), 100L * 50 * 20) << "the ring keeps turning";

  // The ring brings the salon to the front and the details open.
  const Shot details = Taken(detailsShot);
  EXPECT_GT(details.AreaDifference(turned, 44, 164, 376, 345), 200L * 100 * 20) << "the details open";
  // The salon's views are not visited yet: the list is empty, and the panel
  // still reads as filled in (within its frame).
  EXPECT_LT(PlainShare(details, {52, 172, 368, 337}), 0.4) << "the detail panel is mostly empty";
  ASSERT_TRUE(order.Then(LogLine(detailsShot)));
  ASSERT_TRUE(order.Then("bubble-entered BU003")) << "into the salon";
  ASSERT_TRUE(order.Then(LogLine(salonShot)));
  const Shot salonView = Taken(salonShot);
  EXPECT_GT(salonView.AreaDifference(details, 0, 0, 640, 380), 640L * 380 * 20) << "the tour shows the salon";
  ASSERT_TRUE(order.Then(LogLine(altF4)));
  ASSERT_TRUE(order.Then("panel 8193"));
}

}  // namespace
