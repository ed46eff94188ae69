// The index and relations screens on the sample disc, opened from the main
// panel's module selector and used as a person would: the house model of
// the index turned by dragging, a place chosen in the list playing its film
// in the model's area and its go-there button walking into the tour at the
// place; on the relations screen an item under the pointer turning the
// house to its place and marking the other items of that place, and a
// click on the item, or on its row of the list, opening its text.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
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
// The relations screen: the house (178 x 134 at 127, 143), the first item's
// button (Hinrich Ostrevan at 22, 120; he belongs to the hall and the study)
// and the text panel's area (376 x 226 at 45, 35).
constexpr Area kRelationsHouse = {127, 143, 305, 277};
constexpr Point kFirstItem = {40, 140};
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
  // A drag as a hand's mouse makes it: the button pressed where the pointer
  // is, STEPS moves of DX pixels 20 ms apart (one xdotool run, so that the
  // moves come as evenly as a mouse's), the button released.
  bool Drag(int dx, int steps) {
    std::vector<std::string> args = {"mousedown", "1"};
    for (int k = 0; k < steps; ++k) {
      for (const char* word : {"mousemove_relative", "--"}) args.emplace_back(word);
      args.push_back(std::to_string(dx));
      for (const char* word : {"0", "sleep", "0.02"}) args.emplace_back(word);
    }
    args.emplace_back("mouseup");
    args.emplace_back("1");
    return title_->Xdotool(args);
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
  // The text panel's scroll-bar thumb (brass in the bar's middle column,
  // between the two 13-pixel arrows) shows whole inside the track: on each
  // of its rows its dark edges stand one pixel in from the track's edges,
  // inside the bar. False when no thumb shows.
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
};

// The index screen: a drag that starts on the house's roof turns the
// model; dragging in the spin area turns it, and it spins on after a quick
// drag; the study's row, chosen and confirmed,
// plays its film and a second click on the row closes it; the salon's row,
// chosen and confirmed with a click, plays its film in the model's area
// with the strip and the go-there button under its row; paused, the film keeps its picture and play goes
// on; the go-there button walks into the tour at the salon's bubble.
TEST_F(IndexRelationsRunTest, TheIndexTurnsItsModelPlaysAPlaceAndGoesThere) {
  ASSERT_NO_FATAL_FAILURE(StartInTheTour());
  ASSERT_NO_FATAL_FAILURE(OpenModuleFromTheStrip(3, "index screen"));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "screen-shown 3", 5)) << Step("index screen");
  const Shot opened = TakeAtRest("50-index");
  for (const Area& bar : kFrameBars) {
    const long length = static_cast<long>(bar.right - bar.left) * (bar.bottom - bar.top);
    EXPECT_GT(Gold(opened, bar), length * 9 / 10)
        << "the bar at " << bar.left << ", " << bar.top << " shows in front of the backdrop";
  }

  // A slow drag to the left (250 px/s) that starts on the roof turns the
  // model: the house's near side goes with the hand.
  ASSERT_TRUE(title_->MoveTo(kIndexRoof.x, kIndexRoof.y));
  ASSERT_TRUE(WaitForStillView(*title_, 60)) << Step("the pointer on the roof");
  ASSERT_TRUE(Drag(-5, 16));
  ASSERT_TRUE(title_->MoveTo(kIndexAside.x, kIndexAside.y));
  const Shot roofTurned = TakeAtRest("50a-roof-turned");
  EXPECT_GT(Difference(roofTurned, opened, kIndexModel), 320L * 240 * 5) << "the drag from the roof turned the model";
  EXPECT_EQ(CountOf(title_->Log(), "item-shown "), 0) << "the drag opened no place";

  // A quicker drag back to the right across the model's spin area turns
  // it back: each move adds speed, and the model spins on after the
  // release, slowed by its friction.
  ASSERT_TRUE(title_->MoveTo(kIndexSpinTo.x, kIndexSpinTo.y));
  ASSERT_TRUE(WaitForStillView(*title_, 60)) << Step("the pointer in the spin area");
  ASSERT_TRUE(Drag(10, (kIndexSpinFrom.x - kIndexSpinTo.x) / 10));
  // Once the model has stopped spinning.
  const Shot turned = TakeAtRest("51-turned");
  EXPECT_GT(Difference(turned, roofTurned, kIndexModel), 320L * 240 * 5) << "the model turned";

  // The study, chosen and confirmed, plays its film in the model's area; a
  // second click closes the place.
  const int studyY = kIndexListTop + kStudyRow * kIndexRowHeight + kIndexRowHeight / 2;
  ASSERT_TRUE(title_->MoveTo(kIndexListX, studyY));
  const Shot studyPointed = TakeAtRest("51b-study-pointed");
  ASSERT_TRUE(title_->Xdotool({"click", "1"}));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "item-shown VI003", 20)) << Step("the study's film");
  // The film's picture has come into the model's area.
  TakeOnceChanged("51c-study", studyPointed, kIndexModel, 320L * 240 * 3);
  PauseBetweenClicks();
  ASSERT_TRUE(title_->Xdotool({"click", "1"}));
  ASSERT_TRUE(WaitForStillView(*title_, 60)) << Step("the study closed");

  const int salonY = kIndexListTop + kSalonRow * kIndexRowHeight + kIndexRowHeight / 2;
  ASSERT_TRUE(title_->MoveTo(kIndexListX, salonY));
  const Shot pointed = TakeAtRest("52-salon-pointed");
  ASSERT_TRUE(title_->Xdotool({"click", "1"}));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "item-shown VI001", 20)) << Step("the salon's film");
  // The film playing on: its picture come into the model's area, then a
  // later one.
  const Shot playing = TakeOnceChanged("53-salon-playing", pointed, kIndexModel, 320L * 240 * 3);
  const Shot later = TakeOnceChanged("54-salon-later", playing, kIndexModel, 320L * 240 * 3);
  EXPECT_GT(Difference(later, playing, kIndexModel), 320L * 240 * 3) << "the film moves";
  PauseBetweenClicks();
  // Paused, the film keeps its picture (it is not rewound to its black
  // start); play goes on from there.
  ASSERT_TRUE(title_->ClickAt(kPlayPause.x, kPlayPause.y));
  // A paused film comes to rest (one that played on would not).
  const Shot paused = TakeAtRest("54a-salon-paused");
  const Shot stillPaused = TakeAtRest("54b-salon-still-paused");
  EXPECT_GT(stillPaused.Brightness(kIndexModel.left, kIndexModel.top, kIndexModel.right, kIndexModel.bottom), 40.0)
      << "the paused film's picture shows";
  EXPECT_LT(Difference(stillPaused, paused, kIndexModel), 320L * 240 / 2) << "the film stands still";
  ASSERT_TRUE(title_->ClickAt(kPlayPause.x, kPlayPause.y));
  const Shot resumed = TakeOnceChanged("54c-salon-resumed", stillPaused, kIndexModel, 320L * 240 * 3);
  EXPECT_GT(Difference(resumed, stillPaused, kIndexModel), 320L * 240 * 3) << "the film moves again";
  const int scripts = CountOf(title_->Log(), "script-done ");
  PauseBetweenClicks();
  ASSERT_TRUE(title_->ClickAt(kGoThere.x, kGoThere.y));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "bubble-entered BU003", 30)) << Step("into the salon");
  // The main panel's hand-over into the tour ends with the salon on show.
  ASSERT_TRUE(WaitForCount(title_->Log(), "script-done ", scripts + 1, 30)) << Step("the tour");
  const Shot salon = TakeAtRest("55-salon-tour");
  EXPECT_GT(Difference(salon, later, {0, 0, 640, 380}), 640L * 380 * 10) << "the tour covers the screen";
  ASSERT_NO_FATAL_FAILURE(EndTitle());
}

// A place opened on the model, then another row opened by two clicks
// where the pointer stands (the first closes the open place, the second
// opens the row; the dimmed list reports no pointer moves, so the row is
// never chosen by pointing): the go-there button leads to the row's place,
// the one on show, and not to the place opened on the model before.
TEST_F(IndexRelationsRunTest, TheGoThereButtonLeadsToTheRowOpenedWithoutAPointerMove) {
  ASSERT_NO_FATAL_FAILURE(StartInTheTour());
  ASSERT_NO_FATAL_FAILURE(OpenModuleFromTheStrip(3, "index screen"));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "screen-shown 3", 5)) << Step("index screen");
  ASSERT_TRUE(title_->MoveTo(kGardenOnTheModel.x, kGardenOnTheModel.y));
  const Shot gardenPointed = TakeAtRest("55a-garden-pointed");
  ASSERT_TRUE(title_->Xdotool({"click", "1"}));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "item-shown VI002", 20)) << Step("the garden's film");
  // The garden's film plays in the model's area (it never rests while it
  // plays); the list is dimmed from then on.
  TakeOnceChanged("55b-garden-open", gardenPointed, kIndexModel, 320L * 240 * 3);

  // The first click, at the kitchen's row, closes the garden; once the
  // screen rests, the second opens the row.
  const int kitchenY = kIndexListTop + kKitchenRow * kIndexRowHeight + kIndexRowHeight / 2;
  PauseBetweenClicks();
  ASSERT_TRUE(title_->ClickAt(kIndexListX, kitchenY));
  const Shot closed = TakeAtRest("55c-garden-closed");
  ASSERT_TRUE(title_->Xdotool({"click", "1"}));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "item-shown SH002", 20)) << Step("the kitchen's pictures");
  // The kitchen's slide show has come into the model's area.
  TakeOnceChanged("56-kitchen-open", closed, kIndexModel, 320L * 240 * 3);

  const int entered = CountOf(title_->Log(), "bubble-entered ");
  const int scripts = CountOf(title_->Log(), "script-done ");
  ASSERT_TRUE(title_->ClickAt(kGoThereKitchen.x, kGoThereKitchen.y));
  ASSERT_TRUE(WaitForCount(title_->Log(), "bubble-entered ", entered + 1, 30)) << Step("go there");
  EXPECT_EQ(CountOf(title_->Log(), "bubble-entered BU002"), 1) << Step("into the kitchen");
  EXPECT_EQ(CountOf(title_->Log(), "bubble-entered BU008"), 0) << Step("not into the garden");
  // The main panel's hand-over into the tour ends before the title is left.
  ASSERT_TRUE(WaitForCount(title_->Log(), "script-done ", scripts + 1, 30)) << Step("the tour");
  ASSERT_TRUE(WaitForStillView(*title_, 60)) << Step("the kitchen at rest");
  ASSERT_NO_FATAL_FAILURE(EndTitle());
}

// The relations screen: its hint shows whole under the items, clear of the
// main interface; the three pictures that flew out as it opened show at
// their places, and the heading beside them. The pointer on an item's button (Hinrich Ostrevan)
// selects it, the house turns to his first place (the hall, lit) and the
// other item of the hall (the cloth trade) is marked; a click opens his
// text, which fits its panel, under a heading that leaves the screen's
// heading and the list's first row uncovered; the close button closes it. A longer text
// (Cornelius Ostrevan's) gets a scroll bar whose thumb stands on the bar
// and moves down it when the text scrolls; closing takes the bar away with
// the panel. The arrow button beside the room's name leads back to the tour.
TEST_F(IndexRelationsRunTest, TheRelationsTurnTheHouseToAnItemAndOpenItsTexts) {
  ASSERT_NO_FATAL_FAILURE(StartInTheTour());
  ASSERT_NO_FATAL_FAILURE(OpenModuleFromTheStrip(1, "relations screen"));
  ASSERT_TRUE(testsupport::WaitForText(title_->Log(), "screen-shown 1", 5)) << Step("relations screen");
  const Shot opened = TakeAtRest("60-relations");
  EXPECT_GT(Ink(opened, kHint), 300L) << "the hint shows under the items";
  EXPECT_GT(Ink(opened, kScreenHeading), 300L) << "the heading shows";
  // The first and the third flying picture show through the panel's keyed
  // holes; the second rests behind the house, whose layer stands in front.
  for (int i : {0, 2}) {
    EXPECT_TRUE(DateLabelShows(opened, kFlyingPictures[i])) << "flying picture " << i + 1 << " shows at its place";
  }
  ASSERT_TRUE(title_->MoveTo(kFirstItem.x, kFirstItem.y));
  const Shot chosen = TakeAtRest("61-item-chosen");
  EXPECT_GT(Difference(chosen, opened, kRelationsHouse), 178L * 134 * 5) << "the house turned";
  EXPECT_GT(Difference(chosen, opened, kClothTradeButton), 20L * 20 * 10) << "the cloth trade is marked";
  EXPECT_GT(Difference(chosen, opened, kFirstRow), 100L * 10 * 10) << "his row is chosen";
  ASSERT_TRUE(title_->Xdotool({"click", "1"}));
  const Shot text = TakeAtRest("62-text");
  EXPECT_GT(Difference(text, chosen, kRelationsText), 376L * 226 * 10) << "the text shows";
  EXPECT_GT(Difference(text, chosen, kTextHeading), 228L * 28 * 30) << "the text's heading shows";
  EXPECT_LT(Difference(text, chosen, kScreenHeading), 107L * 45 * 3) << "the screen's heading stays uncovered";
  // The row itself changes with the list's dimmed look (its bar then
  // reaches from the list's left edge and is 1.3 rows high), by far less
  // than a panel over it would change it.
  EXPECT_LT(Difference(text, chosen, kFirstRowText), 145L * 15 * 3 * 8) << "the list's first row stays uncovered";
  ASSERT_TRUE(title_->ClickAt(kTextClose.x, kTextClose.y));
  const Shot closed = TakeAtRest("63-text-closed");
  EXPECT_LT(Difference(closed, chosen, kRelationsHouse), Difference(text, chosen, kRelationsHouse) / 4)
      << "the text closed";
  // His text again, from his row of the list: the click opens and draws it.
  ASSERT_TRUE(title_->MoveTo(kFirstRowPoint.x, kFirstRowPoint.y));
  ASSERT_TRUE(WaitForStillView(*title_, 60)) << Step("his row pointed at");
  ASSERT_TRUE(title_->Xdotool({"click", "1"}));
  const Shot rowText = TakeAtRest("63-row-text");
  EXPECT_GT(Difference(rowText, closed, kRelationsText), 376L * 226 * 10) << "the row's text shows";
  EXPECT_GT(Difference(rowText, closed, kTextHeading), 228L * 28 * 30) << "the row's text's heading shows";
  ASSERT_TRUE(title_->ClickAt(kTextClose.x, kTextClose.y));
  ASSERT_TRUE(WaitForStillView(*title_, 60)) << Step("the row's text closed");

  ASSERT_TRUE(title_->MoveTo(kCorneliusItem.x, kCorneliusItem.y));
  ASSERT_TRUE(WaitForStillView(*title_, 60)) << Step("Cornelius chosen");
  ASSERT_TRUE(title_->Xdotool({"click", "1"}));
  const Shot longText = TakeAtRest("64-long-text");
  EXPECT_GT(Difference(longText, closed, kScrollBar), 9L * 187 * 20) << "the scroll bar shows";
  EXPECT_TRUE(ThumbInsideTheTrack(longText)) << "the thumb stands in the track";
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(title_->ClickAt(kScrollDown.x, kScrollDown.y));
  const Shot scrolled = TakeAtRest("65-scrolled");
  EXPECT_GT(Difference(scrolled, longText, kTextLines), 100L * 20 * 10) << "the text scrolled";
  EXPECT_GT(Difference(scrolled, longText, kScrollBar), 0L) << "the thumb moved";
  EXPECT_TRUE(ThumbInsideTheTrack(scrolled)) << "the thumb stands in the track";
  ASSERT_TRUE(title_->ClickAt(kTextClose.x, kTextClose.y));
  const Shot longClosed = TakeAtRest("66-long-text-closed");
  EXPECT_LT(Difference(longClosed, closed, kScrollBar), 9L * 187 * 5) << "the scroll bar went with the panel";
  ASSERT_TRUE(title_->ClickAt(kTourButton.x, kTourButton.y));
  ASSERT_TRUE(WaitForCount(title_->Log(), "script-done 1 ", 2, 20)) << Step("back to the tour");
  ASSERT_NO_FATAL_FAILURE(EndTitle());
}

}  // namespace
