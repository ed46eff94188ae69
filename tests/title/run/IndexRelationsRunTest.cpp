// The index and relations screens on the sample disc, opened from the main
// panel's module selector and used as a person would, in demo tours played
// on the title's stepped clock with screenshots taken at times of them: the
// house model of the index turned by dragging, a place chosen in the list
// playing its film in the model's area and its go-there button walking into
// the tour at the place; on the relations screen an item under the pointer
// turning the house to its place and marking the other items of that place,
// and a click on the item, or on its row of the list, opening its text. The
// outcome is the tour's, on a quiet machine as on a busy one; the run log's
// order tells what each click brought about.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>
#include <vector>

#include "title/run/TitleRun.h"

namespace {

using namespace titlerun;

// The index screen: a point of its model's spin area (the grey around the
// house, at the area's top, kIndexModel); the list of places at 425, 30 with
// rows 17 pixels high.
constexpr Point kIndexSpinFrom = {340, 80};
constexpr Point kIndexSpinTo = {70, 80};
// A point of the house where the model first shows it: on its roof, which
// (like the rooms' stub walls) is no place but the spin area.
constexpr Point kIndexRoof = {183, 121};
// A point of the backdrop left of the model's area, where the pointer lights
// nothing of the model.
constexpr Point kIndexAside = {20, 200};
constexpr int kIndexListX = 470;
constexpr int kIndexListTop = 30;
constexpr int kIndexRowHeight = 17;
// The gold bars that frame the model's area, each 3 pixels thick with a
// dark line along its bottom or right side; a gold row or column of each:
// the top bar at y 69 from the left edge to 376, the bottom one at y 312 to
// 381, the left one at x 50 down to 388, the right one at x 375 from 69 to
// 314.
constexpr Area kFrameBars[4] = {{0, 69, 376, 70}, {0, 312, 381, 313}, {50, 0, 51, 388}, {375, 69, 376, 314}};
// The salon, third place of the index, plays the film VI001 and is bubble 3.
constexpr int kSalonRow = 2;
// The study, fifth place, plays the film VI003; its strip stands above its
// row, so that a second click on the row closes the place.
constexpr int kStudyRow = 4;
// Below the salon's row (its highlight 64 to 81 at the list's left, 425):
// the strip's play and pause button (24 x 18 at 28, 9 of the strip, which
// stands 2 pixels up into the highlight) and the go-there button (56 x 18 at
// 152 of the highlight, 2 pixels up into it, its face 4 pixels down).
constexpr Point kPlayPause = {465, 97};
constexpr Point kGoThere = {604, 90};
// The kitchen, second place, plays the slide show SH002 and is bubble 2;
// its go-there button stands a row higher than the salon's. The garden
// (bubble 8, the film VI002) is the lawn below the house on the model as it
// first shows (its region about 195, 213 in the model's area).
constexpr int kKitchenRow = 1;
constexpr Point kGoThereKitchen = {kGoThere.x, kGoThere.y - kIndexRowHeight};
constexpr Point kGardenOnTheModel = {53 + 195, 71 + 213};
// The relations screen: the house (178 x 134 at 127, 143) and the text
// panel's area (376 x 226 at 45, 35).
constexpr Area kRelationsHouse = {127, 143, 305, 277};
constexpr Area kRelationsText = {45, 35, 421, 261};
// The text panel's close button (at 353, 131 of the panel), its scroll bar
// (9 x 187 at 354, 150) with the down arrow at its foot, and the lines of
// its text (310 x 200 at 20, 140).
constexpr Point kTextClose = {406, 174};
constexpr Area kScrollBar = {399, 185, 408, 372};
constexpr Point kScrollDown = {403, 366};
constexpr Area kTextLines = {65, 175, 375, 375};
// The cloth trade's button (at 320, 176), the first row of the list (at
// 425, 30), Cornelius Ostrevan's button (at 320, 120; his text is long).
constexpr Area kClothTradeButton = {320, 176, 384, 224};
constexpr Area kFirstRow = {425, 30, 615, 47};
constexpr Point kFirstRowPoint = {470, 38};
constexpr Point kCorneliusItem = {350, 140};
// The screen's hint line under the items (at 61, 367 on the panel, above the
// main interface's module selector at y 390); the screen's heading, in two
// lines left of the text panel's heading picture (228 x 28 at 173, 38); the
// text of the list's first row, left of the info button shown below it.
constexpr Area kHint = {61, 365, 300, 382};
constexpr Area kScreenHeading = {61, 76, 280, 100};
// The three pictures that fly out as the screen opens (70 x 54 each), where
// they stay while it is open: in front of the screen's panel and clear of
// the heading and the item buttons.
constexpr Area kFlyingPictures[3] = {{109, 19, 179, 73}, {235, 229, 305, 283}, {59, 239, 129, 293}};
constexpr Area kTextHeading = {173, 38, 401, 66};
constexpr Area kFirstRowText = {425, 30, 570, 45};

class IndexRelationsRunTest : public ScreenRunTest {
 protected:
  // The start of each tour here: the opening movie skipped with a click
  // beside it, the space bar for the whole strip once the tour has come to
  // rest in the hall, a click on the module selector's region `module` once
  // the strip rests. The module's screen has opened and come to rest a
  // second or more before kOpenedMs.
  static constexpr int kSpaceMs = 9000;
  static constexpr int kModuleMs = 13000;
  static constexpr int kOpenedMs = 21000;
  static void OpenTheModule(DemoTourFile& tour, std::vector<TourKey>& keys, int module) {
    tour.SkipTheOpening(1500);
    keys.push_back({kSpaceMs, "space"});
    tour.Click(kModuleMs, kModuleRegions[module].x, kModuleRegions[module].y);
  }
  // A drag as a hand's mouse makes it, from `from` at `ms`: the button
  // pressed, STEPS moves of DX pixels one step of the clock (20 ms) apart,
  // the button released a step after the last.
  static void Drag(DemoTourFile& tour, int ms, Point from, int dx, int steps) {
    tour.Press(static_cast<uint32_t>(ms), from.x, from.y);
    for (int k = 1; k <= steps; ++k) tour.MoveHeld(static_cast<uint32_t>(ms + kStepMs * k), from.x + dx * k, from.y);
    tour.Release(static_cast<uint32_t>(ms + kStepMs * (steps + 1)), from.x + dx * steps, from.y);
  }
  // Plays the tour on the stepped clock with those shots and keys, then
  // Alt+F4 at `endMs` and Escape 4 s later, to the title's end, which must
  // be a clean one; the run log (none when a tool is missing: the test is
  // then skipped, or failed in CI).
  std::string Play(const DemoTourFile& tour, const std::vector<TourShot>& shots, std::vector<TourKey> keys,
                   int endMs) {
    end_ = {endMs};
    for (const TourKey& key : end_.Keys()) keys.push_back(key);
    if (!PlaySteppedTour(tour.Bytes(), shots, keys)) return {};
    return testsupport::ReadBytes(title_->Log());
  }
  // The pixels of the frame bars' gold over an area.
  static long Gold(const Shot& shot, const Area& area) {
    long count = 0;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        const std::vector<int> p = shot.At(x, y);
        if (p[0] > 160 && p[1] > 120 && p[2] < 110 && p[0] > p[2] + 80) ++count;
      }
    }
    return count;
  }
  // The pixels of dark ink (the panel's brown lettering) over an area.
  static long Ink(const Shot& shot, const Area& area) {
    long count = 0;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        const std::vector<int> p = shot.At(x, y);
        if (p[0] < 170 && p[1] < 140 && p[2] < 110) ++count;
      }
    }
    return count;
  }
  // Whether a flying picture shows at its place: a date printed on the page,
  // so the page's parchment around its drawing and date (not the tour
  // behind the panel's keyed hole), with their ink on it.
  static bool DateLabelShows(const Shot& shot, const Area& area) {
    long ink = 0;
    long parchment = 0;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        const std::vector<int> p = shot.At(x, y);
        if (p[0] + p[1] + p[2] < 540) ++ink;
        if (p[0] > 200 && p[1] > 185 && p[2] > 140) ++parchment;
      }
    }
    const long total = static_cast<long>(area.right - area.left) * (area.bottom - area.top);
    return ink > 200 && parchment * 2 > total;
  }
  // The text panel's scroll-bar thumb (brass in the bar's middle column,
  // between the two 13-pixel arrows) shows whole inside the track: on each
  // of its rows its dark edges stand one pixel in from the track's edges,
  // inside the bar. False when no thumb shows.
  static bool ThumbInsideTheTrack(const Shot& shot) {
    const auto brass = [](const std::vector<int>& p) { return p[0] > 170 && p[1] > 130 && p[1] < 190 && p[2] < 100; };
    const auto dark = [](const std::vector<int>& p) { return p[0] < 120 && p[1] < 90 && p[2] < 60; };
    const int middle = (kScrollBar.left + kScrollBar.right) / 2;
    int rows = 0;
    for (int y = kScrollBar.top + 13; y < kScrollBar.bottom - 14; ++y) {
      if (!brass(shot.At(middle, y))) continue;
      ++rows;
      if (!dark(shot.At(kScrollBar.left + 1, y)) || !dark(shot.At(kScrollBar.right - 2, y))) return false;
    }
    return rows >= 10;
  }

  TitleEnd end_ = {0};
};

// The index screen, a tour played on the title's stepped clock with its
// shots taken at times of it: a drag that starts on the house's roof turns
// the model; dragging in the spin area turns it, and it spins on after a
// quick drag; the study's row, chosen and confirmed, plays its film and a
// second click on the row closes it; the salon's row, chosen and confirmed
// with a click, plays its film in the model's area with the strip and the
// go-there button under its row; paused, the film keeps its picture and
// play goes on; the go-there button walks into the tour at the salon's
// bubble. Each step comes a second or more after the screen it needs has
// come to rest (runs with a shot every half second showed when).
TEST_F(IndexRelationsRunTest, TheIndexTurnsItsModelPlaysAPlaceAndGoesThere) {
  const TourShot opened = {kOpenedMs, "50-index"};
  const TourShot roofTurned = {27000, "50a-roof-turned"};
  const TourShot turned = {36000, "51-turned"};
  const TourShot studyPointed = {39000, "51b-study-pointed"};
  const TourShot study = {43000, "51c-study"};
  const TourShot salonPointed = {50000, "52-salon-pointed"};
  const TourShot playing = {54000, "53-salon-playing"};
  const TourShot later = {55000, "54-salon-later"};
  const TourShot paused = {58000, "54a-salon-paused"};
  const TourShot stillPaused = {59000, "54b-salon-still-paused"};
  const TourShot resumed = {62000, "54c-salon-resumed"};
  const TourShot salon = {74000, "55-salon-tour"};
  const int studyY = kIndexListTop + kStudyRow * kIndexRowHeight + kIndexRowHeight / 2;
  const int salonY = kIndexListTop + kSalonRow * kIndexRowHeight + kIndexRowHeight / 2;
  DemoTourFile tour;
  std::vector<TourKey> keys;
  OpenTheModule(tour, keys, 3);
  // A slow drag to the left (250 px/s) from the roof, the pointer then
  // aside; a quicker one to the right across the spin area.
  tour.Move(21500, kIndexRoof.x, kIndexRoof.y);
  Drag(tour, 23000, kIndexRoof, -5, 16);
  tour.Move(23500, kIndexAside.x, kIndexAside.y);
  tour.Move(28000, kIndexSpinTo.x, kIndexSpinTo.y);
  Drag(tour, 29500, kIndexSpinTo, 10, (kIndexSpinFrom.x - kIndexSpinTo.x) / 10);
  tour.Move(37000, kIndexListX, studyY);
  tour.Click(40000, kIndexListX, studyY);
  tour.Click(44000, kIndexListX, studyY);
  tour.Move(48000, kIndexListX, salonY);
  tour.Click(51000, kIndexListX, salonY);
  tour.Click(56000, kPlayPause.x, kPlayPause.y);
  tour.Click(60000, kPlayPause.x, kPlayPause.y);
  tour.Click(64000, kGoThere.x, kGoThere.y);
  tour.Move(64100, kViewCentre.x, kViewCentre.y);
  const std::vector<TourShot> shots = {opened,      roofTurned, turned, studyPointed, study,   salonPointed,
                                       playing,     later,      paused, stillPaused,  resumed, salon};
  const std::string log = Play(tour, shots, keys, 77000);
  if (IsSkipped()) return;
  RunLogOrder order(log);

  ASSERT_TRUE(order.Then("screen-shown 3")) << "index screen";
  ASSERT_TRUE(order.Then(LogLine(opened)));
  const Shot openedShot = Taken(opened);
  for (const Area& bar : kFrameBars) {
    const long length = static_cast<long>(bar.right - bar.left) * (bar.bottom - bar.top);
    EXPECT_GT(Gold(openedShot, bar), length * 9 / 10)
        << "the bar at " << bar.left << ", " << bar.top << " shows in front of the backdrop";
  }
  // The drag from the roof turned the model: the house's near side went
  // with the hand.
  EXPECT_EQ(CountIn(order.Before(LogLine(roofTurned)), "item-shown "), 0) << "the drag opened no place";
  ASSERT_TRUE(order.Then(LogLine(roofTurned)));
  const Shot roofTurnedShot = Taken(roofTurned);
  EXPECT_GT(Difference(roofTurnedShot, openedShot, kIndexModel), 320L * 240 * 5)
      << "the drag from the roof turned the model";
  // The quicker drag back: each move adds speed, and the model spins on
  // after the release, slowed by its friction; shot once it has stopped.
  const Shot turnedShot = Taken(turned);
  EXPECT_GT(Difference(turnedShot, roofTurnedShot, kIndexModel), 320L * 240 * 5) << "the model turned";

  // The study, chosen and confirmed, plays its film in the model's area; a
  // second click closes the place.
  ASSERT_TRUE(order.Then(LogLine(studyPointed)));
  ASSERT_TRUE(order.Then("item-shown VI003")) << "the study's film";
  ASSERT_TRUE(order.Then(LogLine(study)));
  EXPECT_GT(Difference(Taken(study), Taken(studyPointed), kIndexModel), 320L * 240 * 3)
      << "the film's picture has come into the model's area";

  // The salon's film playing on: its picture come into the model's area,
  // then a later one.
  ASSERT_TRUE(order.Then(LogLine(salonPointed)));
  ASSERT_TRUE(order.Then("item-shown VI001")) << "the salon's film";
  ASSERT_TRUE(order.Then(LogLine(playing)));
  const Shot playingShot = Taken(playing);
  const Shot laterShot = Taken(later);
  EXPECT_GT(Difference(playingShot, Taken(salonPointed), kIndexModel), 320L * 240 * 3) << "the film's picture came";
  EXPECT_GT(Difference(laterShot, playingShot, kIndexModel), 320L * 240 * 3) << "the film moves";
  // Paused, the film keeps its picture (it is not rewound to its black
  // start) and stands still; play goes on from there.
  const Shot pausedShot = Taken(paused);
  const Shot stillPausedShot = Taken(stillPaused);
  EXPECT_GT(stillPausedShot.Brightness(kIndexModel.left, kIndexModel.top, kIndexModel.right, kIndexModel.bottom), 40.0)
      << "the paused film's picture shows";
  EXPECT_LT(Difference(stillPausedShot, pausedShot, kIndexModel), 320L * 240 / 2) << "the film stands still";
  EXPECT_GT(Difference(Taken(resumed), stillPausedShot, kIndexModel), 320L * 240 * 3) << "the film moves again";
  // The go-there button walks into the salon; the main panel's hand-over
  // into the tour ends with the salon on show.
  ASSERT_TRUE(order.Then(LogLine(resumed)));
  ASSERT_TRUE(order.Then("bubble-entered BU003")) << "into the salon";
  ASSERT_TRUE(order.Then("script-done ")) << "the tour";
  ASSERT_TRUE(order.Then(LogLine(salon)));
  EXPECT_GT(Difference(Taken(salon), laterShot, {0, 0, 640, 380}), 640L * 380 * 10) << "the tour covers the screen";
  ASSERT_NO_FATAL_FAILURE(end_.Check(order));
}

// A place opened on the model, then another row opened by two clicks where
// the pointer stands (the first closes the open place, the second opens the
// row; the dimmed list reports no pointer moves, so the row is never chosen
// by pointing), a tour played on the title's stepped clock: the go-there
// button leads to the row's place, the one on show, and not to the place
// opened on the model before. Each step comes a second or more after the
// screen it needs has come to rest.
TEST_F(IndexRelationsRunTest, TheGoThereButtonLeadsToTheRowOpenedWithoutAPointerMove) {
  const TourShot gardenPointed = {23500, "55a-garden-pointed"};
  const TourShot garden = {27500, "55b-garden-open"};
  const TourShot closed = {32000, "55c-garden-closed"};
  const TourShot kitchen = {36000, "56-kitchen-open"};
  const TourShot kitchenTour = {46000, "57-kitchen-tour"};
  const int kitchenY = kIndexListTop + kKitchenRow * kIndexRowHeight + kIndexRowHeight / 2;
  DemoTourFile tour;
  std::vector<TourKey> keys;
  OpenTheModule(tour, keys, 3);
  tour.Move(21500, kGardenOnTheModel.x, kGardenOnTheModel.y);
  tour.Click(24500, kGardenOnTheModel.x, kGardenOnTheModel.y);
  // The first click at the kitchen's row (the pointer moved there while the
  // list is dimmed); the second where the pointer stands, with no move.
  tour.Click(29000, kIndexListX, kitchenY);
  tour.Press(33000, kIndexListX, kitchenY);
  tour.Release(33003, kIndexListX, kitchenY);
  tour.Click(38000, kGoThereKitchen.x, kGoThereKitchen.y);
  tour.Move(38100, kViewCentre.x, kViewCentre.y);
  const std::string log = Play(tour, {gardenPointed, garden, closed, kitchen, kitchenTour}, keys, 48000);
  if (IsSkipped()) return;
  RunLogOrder order(log);

  ASSERT_TRUE(order.Then("screen-shown 3")) << "index screen";
  // The garden's film plays in the model's area; the list is dimmed from
  // then on.
  ASSERT_TRUE(order.Then(LogLine(gardenPointed)));
  ASSERT_TRUE(order.Then("item-shown VI002")) << "the garden's film";
  ASSERT_TRUE(order.Then(LogLine(garden)));
  EXPECT_GT(Difference(Taken(garden), Taken(gardenPointed), kIndexModel), 320L * 240 * 3) << "the garden's film shows";
  // The first click closed the garden; the second opened the kitchen's
  // slide show in the model's area.
  ASSERT_TRUE(order.Then(LogLine(closed)));
  ASSERT_TRUE(order.Then("item-shown SH002")) << "the kitchen's pictures";
  ASSERT_TRUE(order.Then(LogLine(kitchen)));
  EXPECT_GT(Difference(Taken(kitchen), Taken(closed), kIndexModel), 320L * 240 * 3) << "the kitchen's pictures show";
  // Go there: into the kitchen, not the garden; the main panel's hand-over
  // into the tour ends before the title is left.
  ASSERT_TRUE(order.Then("bubble-entered ")) << "go there";
  EXPECT_EQ(CountIn(log, "bubble-entered BU002"), 1) << "into the kitchen\n" << log;
  EXPECT_EQ(CountIn(log, "bubble-entered BU008"), 0) << "not into the garden\n" << log;
  ASSERT_TRUE(order.Then("script-done ")) << "the tour";
  ASSERT_TRUE(order.Then(LogLine(kitchenTour)));
  ASSERT_NO_FATAL_FAILURE(end_.Check(order));
}

// The relations screen, a tour played on the title's stepped clock with its
// shots taken at times of it: its hint shows whole under the items, clear
// of the main interface; the three pictures that flew out as it opened show
// at their places, and the heading beside them. The pointer on an item's
// button (Hinrich Ostrevan) selects it, the house turns to his first place
// (the hall, lit) and the other item of the hall (the cloth trade) is
// marked; a click opens his text, which fits its panel, under a heading
// that leaves the screen's heading and the list's first row uncovered; the
// close button closes it. His row of the list opens and draws his text
// again. A longer text (Cornelius Ostrevan's) gets a scroll bar whose thumb
// stands on the bar and moves down it when the text scrolls; closing takes
// the bar away with the panel. The arrow button beside the room's name
// leads back to the tour. Each step comes a second or more after the
// screen it needs has come to rest.
TEST_F(IndexRelationsRunTest, TheRelationsTurnTheHouseToAnItemAndOpenItsTexts) {
  const TourShot opened = {kOpenedMs, "60-relations"};
  const TourShot chosen = {25000, "61-item-chosen"};
  const TourShot text = {29000, "62-text"};
  const TourShot closed = {33000, "63-text-closed"};
  const TourShot rowText = {39000, "63-row-text"};
  const TourShot longText = {47000, "64-long-text"};
  const TourShot scrolled = {54000, "65-scrolled"};
  const TourShot longClosed = {58000, "66-long-text-closed"};
  constexpr int kScrollMs = 48000;
  constexpr int kTourMs = 59000;
  DemoTourFile tour;
  std::vector<TourKey> keys;
  OpenTheModule(tour, keys, 1);
  tour.Move(22000, kRelationsFirstItem.x, kRelationsFirstItem.y);
  tour.Click(26000, kRelationsFirstItem.x, kRelationsFirstItem.y);
  tour.Click(30000, kTextClose.x, kTextClose.y);
  tour.Move(34000, kFirstRowPoint.x, kFirstRowPoint.y);
  tour.Click(36000, kFirstRowPoint.x, kFirstRowPoint.y);
  tour.Click(40000, kTextClose.x, kTextClose.y);
  tour.Move(42000, kCorneliusItem.x, kCorneliusItem.y);
  tour.Click(44000, kCorneliusItem.x, kCorneliusItem.y);
  // Twelve clicks on the scroll bar's down arrow.
  for (int i = 0; i < 12; ++i) tour.Click(kScrollMs + 250 * i, kScrollDown.x, kScrollDown.y);
  tour.Click(55000, kTextClose.x, kTextClose.y);
  tour.Click(kTourMs, kTourButton.x, kTourButton.y);
  tour.Move(kTourMs + 100, kViewCentre.x, kViewCentre.y);
  const std::string log = Play(tour, {opened, chosen, text, closed, rowText, longText, scrolled, longClosed}, keys,
                               kTourMs + 7000);
  if (IsSkipped()) return;
  RunLogOrder order(log);

  ASSERT_TRUE(order.Then("screen-shown 1")) << "relations screen";
  ASSERT_TRUE(order.Then(LogLine(opened)));
  const Shot openedShot = Taken(opened);
  EXPECT_GT(Ink(openedShot, kHint), 300L) << "the hint shows under the items";
  EXPECT_GT(Ink(openedShot, kScreenHeading), 300L) << "the heading shows";
  // The first and the third flying picture show through the panel's keyed
  // holes; the second rests behind the house, whose layer stands in front.
  for (int i : {0, 2}) {
    EXPECT_TRUE(DateLabelShows(openedShot, kFlyingPictures[i])) << "flying picture " << i + 1 << " shows at its place";
  }
  const Shot chosenShot = Taken(chosen);
  EXPECT_GT(Difference(chosenShot, openedShot, kRelationsHouse), 178L * 134 * 5) << "the house turned";
  EXPECT_GT(Difference(chosenShot, openedShot, kClothTradeButton), 20L * 20 * 10) << "the cloth trade is marked";
  EXPECT_GT(Difference(chosenShot, openedShot, kFirstRow), 100L * 10 * 10) << "his row is chosen";
  const Shot textShot = Taken(text);
  EXPECT_GT(Difference(textShot, chosenShot, kRelationsText), 376L * 226 * 10) << "the text shows";
  EXPECT_GT(Difference(textShot, chosenShot, kTextHeading), 228L * 28 * 30) << "the text's heading shows";
  EXPECT_LT(Difference(textShot, chosenShot, kScreenHeading), 107L * 45 * 3) << "the screen's heading stays uncovered";
  // The row itself changes with the list's dimmed look (its bar then
  // reaches from the list's left edge and is 1.3 rows high), by far less
  // than a panel over it would change it.
  EXPECT_LT(Difference(textShot, chosenShot, kFirstRowText), 145L * 15 * 3 * 8)
      << "the list's first row stays uncovered";
  const Shot closedShot = Taken(closed);
  EXPECT_LT(Difference(closedShot, chosenShot, kRelationsHouse), Difference(textShot, chosenShot, kRelationsHouse) / 4)
      << "the text closed";
  // His text again, from his row of the list: the click opens and draws it.
  const Shot rowTextShot = Taken(rowText);
  EXPECT_GT(Difference(rowTextShot, closedShot, kRelationsText), 376L * 226 * 10) << "the row's text shows";
  EXPECT_GT(Difference(rowTextShot, closedShot, kTextHeading), 228L * 28 * 30) << "the row's text's heading shows";

  const Shot longTextShot = Taken(longText);
  EXPECT_GT(Difference(longTextShot, closedShot, kScrollBar), 9L * 187 * 20) << "the scroll bar shows";
  EXPECT_TRUE(ThumbInsideTheTrack(longTextShot)) << "the thumb stands in the track";
  const Shot scrolledShot = Taken(scrolled);
  EXPECT_GT(Difference(scrolledShot, longTextShot, kTextLines), 100L * 20 * 10) << "the text scrolled";
  EXPECT_GT(Difference(scrolledShot, longTextShot, kScrollBar), 0L) << "the thumb moved";
  EXPECT_TRUE(ThumbInsideTheTrack(scrolledShot)) << "the thumb stands in the track";
  EXPECT_LT(Difference(Taken(longClosed), closedShot, kScrollBar), 9L * 187 * 5)
      << "the scroll bar went with the panel";
  // The arrow button leads back to the tour: the main panel's hand-over
  // script after the shots.
  ASSERT_TRUE(order.Then(LogLine(longClosed)));
  ASSERT_TRUE(order.Then("script-done 1 ")) << "back to the tour";
  ASSERT_NO_FATAL_FAILURE(end_.Check(order));
}

}  // namespace
