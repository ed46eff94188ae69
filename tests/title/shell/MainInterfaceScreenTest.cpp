// The control strip on a bench window with a fake clock: every mode switch,
// at once and animated over 1000 and 700 ms, ends on the layout of its mode
// (places, picture levels) and reports 92; the caption, status and link
// lines; hover and click answers with their sounds; what happens when media
// are missing or spoiled; and that switch timers do not pile up.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "engine/controls/VPictureButton.h"
#include "engine/controls/VPictureControl.h"
#include "engine/controls/VTextControl.h"
#include "engine/graphics/VPicture.h"
#include "title/controls/SignalTimer.h"
#include "title/shell/LayoutEntry.h"
#include "title/shell/ModuleButtonDef.h"
#include "title/shell/ModuleSelector.h"
#include "StripTestSupport.h"

namespace {

using striptest::StripFixture;

// The window point of region r (1..4) of the selector in mode 1.
VPoint RegionPoint(int32_t region) {
  // Odd regions lie in the left column and even ones in the right: region 3 gives x = 20 + 18 =
  // 38, region 4 gives x = 20 + 54 = 74.
  const int32_t x = 20 + (region % 2 == 1 ? 18 : 54);
  // Regions 1 and 2 make the upper row (y = 410) and 3 and 4 the lower one (y = 454), so region 3
  // is the window point (38, 454).
  const int32_t y = 390 + (region <= 2 ? 20 : 64);
  return VPoint(x, y);
}

int32_t LevelOf(VGraphicObject* control) {
  auto* picture = dynamic_cast<VPictureControl*>(control);
  PixelMapAttributes attributes;
  // A null control, a control that is not a picture, or one without pixel attributes gives -1.
  // That matches no level in the tables, so the expectation fails instead of crashing.
  if (picture == nullptr || !picture->GetPixelAttributes(attributes)) return -1;
  return attributes.GetLevel();
}

std::string TextOf(VGraphicObject* control) {
  auto* text = dynamic_cast<VTextControl*>(control);
  // A control that is not a text control, or one whose text has no characters, reads as the empty
  // string.
  return text != nullptr && text->GetText()->GetChars() != nullptr ? text->GetText()->GetChars() : "";
}

// Where each moving control stands in modes 0 to 3 (the strip's own
// coordinates), for selector and turning picture 72 wide, link button 24
// and status button 22 wide, before any caption, status or link text.
struct Place {
  // The control's id; in kLevels the same struct holds a picture's id.
  int32_t id;
  // One value per mode, indexed 0 to 3. Mode -1 is checked against column 0.
  std::array<int32_t, 4> x;
};
// Controls with neighbouring ids stand one pixel apart in every mode (14386 and 14387, 14382 and
// 14383, 14384 and 14385), while 14380 and 14381 share one place.
const std::vector<Place> kPlaces = {
    {14381, {-74, 20, -74, -74}}, {14380, {-74, 20, -74, -74}}, {14386, {-320, 97, -320, -320}},
    {14387, {-319, 98, -319, -319}}, {14382, {-359, 97, 20, 20}}, {14383, {-358, 98, 21, 21}},
    {14390, {-22, 421, -22, -22}}, {14388, {-9, 96, 96, 96}},     {14384, {640, 70, 343, 343}},
    {14385, {641, 71, 344, 344}},
};
// The levels of the pictures in modes 0 to 3.
const std::vector<Place> kLevels = {
    {14379, {0, 63, 63, 63}}, {14392, {0, 63, 0, 0}}, {14393, {0, 63, 0, 0}}, {14391, {0, 63, 0, 0}},
    {14395, {0, 63, 0, 0}},   {14389, {0, 63, 0, 63}}, {14390, {0, 63, 0, 0}},
};

struct SwitchCase {
  int32_t from;
  int32_t to;
  int32_t duration;
};

// Lets gtest print a parameter as "0 -> 3 in 700 ms" in failure messages instead of raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* out) {
  *out << c.from << " -> " << c.to << " in " << c.duration << " ms";
}

// Three durations times the 5 x 5 pairs of modes -1..3, less the 5 pairs that do not change mode,
// gives 60 cases. Mode -1 is the mode the strip starts in before any switch.
std::vector<SwitchCase> AllSwitches() {
  std::vector<SwitchCase> cases;
  for (int32_t duration : {0, 1000, 700}) {
    for (int32_t from = -1; from <= 3; ++from) {
      for (int32_t to = -1; to <= 3; ++to) {
        if (from != to) cases.push_back({from, to, duration});
      }
    }
  }
  return cases;
}

class StripSwitchTest : public StripFixture, public testing::WithParamInterface<SwitchCase> {};

TEST_P(StripSwitchTest, EndsOnTheLayoutOfTheMode) {
  const SwitchCase c = GetParam();
  MakeStrip();
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->GetMode(), -1);
  EXPECT_FALSE(strip->IsShown());
  // A new strip is already in mode -1, so a case starting from -1 needs no first switch; any other
  // start is reached at once with duration 0.
  if (c.from != -1) {
    ASSERT_TRUE(strip->SetLayoutMode(c.from, 0));
  }
  // Drops what the first switch and the strip's making logged, so Logged(92) sees only the switch
  // being measured.
  bench->log.clear();
  ASSERT_TRUE(strip->SetLayoutMode(c.to, c.duration));
  EXPECT_FALSE(strip->SetLayoutMode(c.to, c.duration)) << "the mode is the current one";
  if (c.duration > 0) {
    EXPECT_TRUE(strip->IsSwitching());
    EXPECT_FALSE(strip->SetLayoutMode(c.from, 0)) << "refused while switching";
    const uint32_t start = bench->Now();
    ASSERT_TRUE(IdleUntil([&] { return !Logged(92).empty(); }, 3000));
    const uint32_t took = bench->Now() - start;
    // Allows the report up to 2 ms before the full duration. The upper bound allows up to two
    // switch ticks after it.
    EXPECT_GE(took + 2, static_cast<uint32_t>(c.duration));
    EXPECT_LE(took, static_cast<uint32_t>(c.duration) + 2 * MainInterfaceScreen::kSwitchTick);
    EXPECT_EQ(Logged(92), std::vector<std::string>{"92 " + std::to_string(c.to)});
    EXPECT_FALSE(strip->IsSwitching());
  } else {
    EXPECT_TRUE(Logged(92).empty()) << "a switch at once reports nothing";
  }
  EXPECT_EQ(strip->GetMode(), c.to);
  // Because from and to differ, at least one of them is not -1, so every case expects the strip
  // visible, including a switch to -1.
  EXPECT_EQ(strip->IsVisible(), c.from != -1 || c.to != -1);
  // Mode -1 has no column of its own and is checked against mode 0's places and levels.
  const size_t column = static_cast<size_t>(c.to < 0 ? 0 : c.to);
  for (const Place& p : kPlaces) {
    VGraphicObject* control = Control(p.id);
    ASSERT_NE(control, nullptr) << p.id;
    EXPECT_EQ(control->GetBounds().left, p.x[column]) << "x of " << p.id;
  }
  for (const Place& p : kLevels) EXPECT_EQ(LevelOf(Control(p.id)), p.x[column]) << "level of " << p.id;
  VGraphicObject* bar = Control(MainInterfaceScreen::kBarId);
  // In mode 1 the bar starts 85 pixels further right (105 instead of 20) and is 85 pixels wider
  // (684 instead of 599).
  EXPECT_EQ(bar->GetBounds().left, c.to == 1 ? 105 : 20);
  EXPECT_EQ(bar->GetWidth(), c.to == 1 ? 684 : 599);
  EXPECT_FALSE(Control(MainInterfaceScreen::kSwitchPictureId)->IsVisible());
  EXPECT_TRUE(Control(MainInterfaceScreen::kSelectorId)->IsVisible());
  // Mode 1 enables the strip's buttons; the link button (the way back into
  // the tour in mode 3), the link and the selector work in mode 3 too.
  for (int32_t id : {14391, 14392, 14393, 14395}) EXPECT_EQ(Control(id)->IsEnabledFlagSet(), c.to == 1) << id;
  // Modes 1 and 3 enable 14389, 14384 and 14390; the tool buttons above are enabled in mode 1
  // alone.
  const bool linked = c.to == 1 || c.to == 3;
  for (int32_t id : {14389, 14384, 14390}) EXPECT_EQ(Control(id)->IsEnabledFlagSet(), linked) << id;
  EXPECT_EQ(strip->ShowsSecondPictureSet(), c.to == 3);
}

// One test per case of AllSwitches, each printed through PrintTo.
INSTANTIATE_TEST_SUITE_P(AllModes, StripSwitchTest, testing::ValuesIn(AllSwitches()));

TEST_F(StripFixture, TheSelectorTurnsDuringAnAnimatedSwitch) {
  MakeStrip();
  ASSERT_TRUE(strip->SetLayoutMode(1, 1000));
  auto* turning = dynamic_cast<VPictureControl*>(Control(MainInterfaceScreen::kSwitchPictureId));
  ASSERT_NE(turning, nullptr);
  std::vector<int32_t> frames;
  ASSERT_TRUE(IdleUntil([&] {
    // Records a frame only while the turning picture is shown, and only when it differs from the
    // last one recorded, so the list holds the changes and not every idle step.
    if (turning->IsVisible() && (frames.empty() || frames.back() != turning->GetFrame())) {
      frames.push_back(turning->GetFrame());
    }
    // At every step, the turning picture and the selector are never shown together.
    EXPECT_FALSE(turning->IsVisible() && Control(MainInterfaceScreen::kSelectorId)->IsVisible());
    return !Logged(92).empty();
  }));
  // From the middle frame to one end and back.
  ASSERT_GE(frames.size(), 5u);
  // At least five frame changes, and at some point a frame of 2 or less.
  EXPECT_LE(*std::min_element(frames.begin(), frames.end()), 2);
}

// A level ramp runs at the switch's length in seconds per second: a
// one-second switch fades the bar fully within it; a 700 ms one gets about
// half way (0.7 x 0.7 of the change) and the finish sets the full level.
class StripRampTest : public StripFixture {
 protected:
  // The bar's last level from the ramp before the finish, and its level after.
  void LastLevels(int32_t duration, int32_t& beforeFinish, int32_t& after) {
    // A fresh strip for each call, so the bar starts from its first level.
    MakeStrip();
    ASSERT_TRUE(strip->SetLayoutMode(1, duration));
    std::vector<int32_t> levels;
    // Samples the bar's level at every idle step until 92 is logged. The last sample is taken
    // after the finish and the one before it is the ramp's last.
    ASSERT_TRUE(IdleUntil([&] {
      levels.push_back(LevelOf(Control(MainInterfaceScreen::kBarId)));
      return !Logged(92).empty();
    }));
    // Needs at least one ramp sample, the last one before the finish, and the level after it.
    ASSERT_GE(levels.size(), 3u);
    beforeFinish = levels[levels.size() - 2];
    after = levels.back();
  }
};

TEST_F(StripRampTest, AOneSecondSwitchFadesTheWholeWay) {
  int32_t before = -1, after = -1;
  LastLevels(1000, before, after);
  // 63 x 920 / 1000 = 57 in integer arithmetic. This lets the ramp's last sample fall as early as
  // 920 ms into the second.
  EXPECT_GE(before, 63 * 920 / 1000);
  EXPECT_EQ(after, 63);
}

TEST_F(StripRampTest, A700MsSwitchFadesAboutHalfWayAndTheFinishSetsTheLevel) {
  int32_t before = -1, after = -1;
  LastLevels(700, before, after);
  // 63 x 49 x 620 / 700 / 100 = 27, against the upper bound 63 x 49 / 100 = 30. This allows the
  // last ramp sample anywhere from 620 ms to the end of the 700.
  EXPECT_GE(before, 63 * 49 * 620 / 700 / 100);
  EXPECT_LE(before, 63 * 49 / 100);
  // The finish sets the full level, whatever the ramp reached.
  EXPECT_EQ(after, 63);
}

TEST_F(StripFixture, SwitchTimersDoNotPileUp) {
  MakeStrip();
  // Half of the switches are asked for from the answer to 92, while the
  // timer that reported it is still running its step.
  bool chain = false;
  // Runs inside the report of event 92, so a switch started here begins while the reporting timer
  // is still in its step.
  bench->recorder->onEvent = [&](uint32_t code, uint32_t value, uint32_t) {
    if (code == 92 && chain) {
      // Cleared at once, so a chain starts at most one switch per loop pass.
      chain = false;
      // Switches to the mode the report did not name, flipping between 1 and 2.
      strip->SetLayoutMode(value == 1 ? 2 : 1, 40);
    }
  };
  int32_t mode = 1;
  for (int i = 0; i < 1000; ++i) {
    const size_t reported = Logged(92).size();
    // A new switch is started only when none is running. After a chained report a switch may still
    // be running, and the test then only waits for its report.
    if (!strip->IsSwitching()) {
      ASSERT_TRUE(strip->SetLayoutMode(mode, 40)) << i;
      mode = mode == 1 ? 2 : 1;
    }
    chain = i % 2 == 0;
    // Each pass waits up to 500 ms for one more report of 92, and fails if none comes.
    ASSERT_TRUE(IdleUntil([&] { return Logged(92).size() > reported; }, 500)) << i;
    // While a chained switch runs, the next switch goes to the other of modes 1 and 2.
    if (strip->IsSwitching()) mode = strip->GetMode() == 1 ? 2 : 1;
    int32_t timers = 0;
    // Counts the strip's children that carry the switch timer's id; a timer left behind after each
    // switch would make this grow.
    for (VGraphicObject* child = strip->GetFirstChildObject(); child != nullptr; child = child->GetNextObject()) {
      if (child->GetId() == MainInterfaceScreen::kSwitchTimerId) ++timers;
    }
    ASSERT_LE(timers, 1) << "after " << i << " switches";
    // Timers waiting for deferred deletion must not pile up either: at most one may wait.
    ASSERT_LE(DeferredDeletionCount(), 1) << "after " << i << " switches";
    bench->log.clear();
  }
  // No chaining after the loop, so the last switch can end and the idle wait finishes.
  bench->recorder->onEvent = nullptr;
  IdleUntil([&] { return !strip->IsSwitching(); }, 500);
}

// --- Caption, status and link lines --------------------------------------

TEST(StripLinkMargins, ShrinkFrom131To200Pixels) {
  struct Case {
    int32_t width, m17, m5;
  };
  // Widths up to 131 keep the full margin and widths of 200 and more get none. At 165, between the
  // two, 17 becomes 9 and 5 becomes 3.
  for (const Case& c : {Case{0, 17, 5}, Case{130, 17, 5}, Case{131, 17, 5}, Case{165, 9, 3}, Case{200, 0, 0},
                        Case{201, 0, 0}, Case{600, 0, 0}}) {
    EXPECT_EQ(MainInterfaceScreen::LinkMargin(c.width, 17), c.m17) << c.width;
    EXPECT_EQ(MainInterfaceScreen::LinkMargin(c.width, 5), c.m5) << c.width;
  }
}

TEST_F(StripFixture, LinkTextPlacesTheLinkAndItsButton) {
  MakeStrip();
  ASSERT_TRUE(strip->SetLayoutMode(1, 0));
  for (const char* text : {"Zum Ort", "Zurück in den Rundgang durch das ganze Haus und den Garten hinter dem Hof"}) {
    strip->SetLinkText(VString(text));
    const int32_t w = Control(MainInterfaceScreen::kLinkShadowId)->GetWidth();
    EXPECT_EQ(Control(MainInterfaceScreen::kLinkId)->GetWidth(), w);
    EXPECT_EQ(TextOf(Control(MainInterfaceScreen::kLinkShadowId)), text);
    // The link line wraps its text in an anchor whose target is the link button's id, 14389.
    EXPECT_EQ(TextOf(Control(MainInterfaceScreen::kLinkId)), std::string("<A HREF=14389>") + text + "</A>");
    const int32_t m17 = MainInterfaceScreen::LinkMargin(w, 17), m5 = MainInterfaceScreen::LinkMargin(w, 5);
    // Worked example for a width w = 100 (m17 = 17, m5 = 5): in mode 1 the link ends at 513, so x
    // = 396. In modes 2 and 3 it ends 17 short of 640, so x = 523. In mode 0 it stands beyond the
    // window's right edge, at 769.
    EXPECT_EQ(strip->GetLayoutEntry(1, 14384)->x, 513 - (w + m17)) << text;
    EXPECT_EQ(strip->GetLayoutEntry(2, 14384)->x, 640 - (w + 17));
    EXPECT_EQ(strip->GetLayoutEntry(3, 14384)->x, 640 - (w + 17));
    EXPECT_EQ(strip->GetLayoutEntry(0, 14384)->x, w + m5 + 640 + 24);
    for (int32_t mode = 0; mode < 4; ++mode) {
      const double x = strip->GetLayoutEntry(mode, 14384)->x;
      // The 24-pixel link button stands m5 pixels before the link in every mode, and 14385 one
      // pixel to its right.
      EXPECT_EQ(strip->GetLayoutEntry(mode, 14389)->x, x - 24 - m5);
      EXPECT_EQ(strip->GetLayoutEntry(mode, 14385)->x, x + 1);
    }
    // In mode 1 the three stand there at once.
    EXPECT_EQ(Control(MainInterfaceScreen::kLinkId)->GetBounds().left, 513 - (w + m17));
    EXPECT_EQ(Control(MainInterfaceScreen::kLinkButtonId)->GetBounds().left, 513 - (w + m17) - 24 - m5);
  }
}

TEST_F(StripFixture, CaptionKeepsSavedAndTransientTexts) {
  MakeStrip();
  ASSERT_TRUE(strip->SetLayoutMode(2, 0));
  // The second argument saves the caption; the saved text is what ShowSavedCaption and leaving the
  // selector bring back.
  strip->SetCaption(VString("Die Halle"), true, false);
  const int32_t w = strip->GetCaptionWidth();
  EXPECT_GT(w, 4);
  EXPECT_EQ(TextOf(Control(14382)), "Die Halle");
  EXPECT_EQ(TextOf(Control(14383)), "Die Halle");
  EXPECT_EQ(Control(14383)->GetWidth(), w);
  EXPECT_TRUE(Control(14388)->IsVisible());
  EXPECT_EQ(Control(14388)->GetBounds().left, 20 + w) << "the box at the caption's end";
  // In mode 0 the caption stands its own width plus 11 pixels left of the strip's edge, with its
  // partner one pixel further right.
  EXPECT_EQ(strip->GetLayoutEntry(0, 14382)->x, -(w + 10 + 1));
  EXPECT_EQ(strip->GetLayoutEntry(0, 14383)->x, -(w + 10));
  EXPECT_EQ(strip->GetLayoutEntry(1, 14388)->x, 97 + w);
  EXPECT_EQ(strip->GetLayoutEntry(2, 14388)->x, 20 + w);
  EXPECT_EQ(strip->GetLayoutEntry(3, 14388)->x, 96) << "mode 3 keeps the box's place as built";
  // A caption that is not saved hides the box that stands at the caption's end.
  strip->SetCaption(VString("Hover"), false, true);
  EXPECT_EQ(TextOf(Control(14382)), "Hover");
  EXPECT_FALSE(Control(14388)->IsVisible());
  strip->ShowSavedCaption();
  EXPECT_EQ(TextOf(Control(14382)), "Die Halle");
  EXPECT_TRUE(Control(14388)->IsVisible());
  // An id outside the table of texts changes nothing.
  strip->ShowCaptionByIndex(4711);
  EXPECT_EQ(TextOf(Control(14382)), "Die Halle");
  // Unlike 4711, the id 14392 has an entry in the table of texts: the sixth text A.
  strip->ShowCaptionByIndex(14392);
  EXPECT_EQ(TextOf(Control(14382)), striptest::TextA(6));
}

// A caption wider than the caption line as built (320) stays on one line,
// as a short one does: a second line would run onto the strip below.
TEST_F(StripFixture, ALongCaptionStaysOnOneLine) {
  MakeStrip();
  ASSERT_TRUE(strip->SetLayoutMode(3, 0));
  auto* caption = dynamic_cast<VTextControl*>(Control(MainInterfaceScreen::kCaptionId));
  auto* shadow = dynamic_cast<VTextControl*>(Control(MainInterfaceScreen::kCaptionShadowId));
  ASSERT_NE(caption, nullptr);
  ASSERT_NE(shadow, nullptr);
  strip->SetCaption(VString("Die Halle"), false, false);
  // The height of a one-line caption, to compare the long caption and its shadow against.
  const int32_t oneLine = caption->GetTextHeight();
  ASSERT_GT(oneLine, 0);
  const std::string longText =
      "Das Schreibpult des Kaufmanns/Photographie: Das Haus an der Stra\xdf" "e, um 1890, von der Gasse aus";
  // The long caption is tried with the third argument of SetCaption both false and true.
  for (const bool keep : {false, true}) {
    strip->SetCaption(VString(longText.c_str()), false, keep);
    EXPECT_GT(strip->GetCaptionWidth(), 320) << "the text is wider than the line as built";
    EXPECT_EQ(caption->GetTextHeight(), oneLine) << keep;
    EXPECT_EQ(shadow->GetTextHeight(), oneLine) << keep;
  }
  strip->SetCaption(VString("Die Halle"), false, false);
  EXPECT_EQ(caption->GetTextHeight(), oneLine) << "a short caption after a long one";
}

TEST_F(StripFixture, StatusCodesShowTheirTexts) {
  MakeStrip();
  ASSERT_TRUE(strip->SetLayoutMode(1, 0));
  VGraphicObject* button = Control(MainInterfaceScreen::kStatusButtonId);
  // The button is made visible first, so that "left as it was" can be checked after code 7.
  button->SetVisible(true, false);
  strip->SetStatusCode(7);
  EXPECT_EQ(TextOf(Control(14386)), striptest::TextA(7));
  EXPECT_EQ(TextOf(Control(14387)), striptest::TextA(7));
  EXPECT_TRUE(button->IsVisible()) << "7 leaves the status button as it was";
  const int32_t w = Control(14386)->GetWidth();
  // For a status width w = 50: mode 2 puts 14386 at -47, mode 0 puts 14387 at -46, mode 1 puts
  // 14390 at 144, and mode 2 puts 14380 at -124.
  EXPECT_EQ(strip->GetLayoutEntry(2, 14386)->x, 3 - w);
  EXPECT_EQ(strip->GetLayoutEntry(0, 14387)->x, 4 - w);
  EXPECT_EQ(strip->GetLayoutEntry(1, 14390)->x, 97 + w - 3);
  EXPECT_EQ(strip->GetLayoutEntry(2, 14380)->x, 3 - w - 5 - 72);
  EXPECT_EQ(strip->GetStatusCode(), 7);

  strip->SetCaption(VString("Saved"), true, false);
  // Code 6 goes to the caption line instead of the status line. It hides the box and the status
  // button.
  strip->SetStatusCode(6);
  EXPECT_EQ(TextOf(Control(14382)), striptest::TextA(6)) << "6 goes to the caption line";
  EXPECT_FALSE(Control(14388)->IsVisible()) << "without the box";
  EXPECT_FALSE(button->IsVisible());
  EXPECT_EQ(TextOf(Control(14386)), striptest::TextA(7)) << "the status line keeps its text";

  // -1 clears the status line.
  strip->SetStatusCode(-1);
  EXPECT_EQ(TextOf(Control(14386)), "");
}

TEST_F(StripFixture, LookupsOutOfRangeGiveEmptyTexts) {
  MakeStrip();
  ASSERT_TRUE(strip->SetLayoutMode(1, 0));
  for (int32_t code : {16, 17, 100, -2, -1000}) {
    strip->SetStatusText(VString("before"), false, false);
    // An out-of-range code clears the text set just before it, yet GetStatusCode still answers the
    // code as given.
    strip->SetStatusCode(code);
    EXPECT_EQ(TextOf(Control(14386)), "") << code;
    EXPECT_EQ(strip->GetStatusCode(), code);
  }
  EXPECT_EQ(strip->GetTextA(16).GetLength(), 0);
  EXPECT_EQ(strip->GetTextB(18).GetLength(), 0);
  // The selector's text follows the region under the pointer: none outside
  // the selector, none over its border (region 0).
  bench->Move(300, 200);
  EXPECT_EQ(strip->GetCaptionTextFor(MainInterfaceScreen::kSelectorId).GetLength(), 0);
  // (21, 391) lies on the selector's border, region 0, which has no text and no hover or click
  // sound.
  bench->Move(21, 391);
  EXPECT_EQ(strip->GetCaptionTextFor(MainInterfaceScreen::kSelectorId).GetLength(), 0);
  EXPECT_EQ(strip->GetHoverSound(MainInterfaceScreen::kSelectorId), 0);
  EXPECT_EQ(strip->GetClickSound(MainInterfaceScreen::kSelectorId), 0);
}

// The buttons that stand on the bar are seen in front of it: the tool
// buttons and the status button of mode 1 show their own pictures, not the
// bar's oak. (Made before them on their layer, the bar would lie in front
// of them: of two controls of one layer the later one goes further back.)
TEST_F(StripFixture, TheButtonsOnTheBarAreSeenInFrontOfIt) {
  MakeStrip();
  ASSERT_TRUE(strip->SetLayoutMode(1, 0));
  // Draws the window before reading its pixels.
  bench->Redraw();
  VGraphicObject* bar = Control(MainInterfaceScreen::kBarId);
  ASSERT_NE(bar, nullptr);
  struct Case {
    int32_t id;
    uint32_t colour;  // of the button's normal picture
  };
  for (const Case& c : {Case{14391, 0x203040}, Case{14392, 0x203040}, Case{14393, 0x203040},
                        Case{14395, 0x203040}, Case{14390, 0x906030}}) {
    SCOPED_TRACE(c.id);
    const VRect bounds = Control(c.id)->GetBounds();
    const int32_t x = (bounds.left + bounds.right) / 2;
    // Strip coordinates are 400 pixels above window coordinates, so a control's centre is moved
    // down by 400 to be read from the window.
    const int32_t y = 400 + (bounds.top + bounds.bottom) / 2;
    ASSERT_TRUE(bar->GetBounds().ContainsPointInclusive(VPoint(x, y - 400))) << "stands on the bar";
    const uint32_t seen = bench->PixelAt(x, y);
    // Red, green and blue are each compared within 8.
    for (const int shift : {16, 8, 0}) {
      EXPECT_NEAR(static_cast<int>((seen >> shift) & 0xFF), static_cast<int>((c.colour >> shift) & 0xFF), 8)
          << std::hex << seen;
    }
  }
}

// --- Hover and click -------------------------------------------------------------

TEST_F(StripFixture, HoveringModuleButtonsShowsTheirTextsAndPlaysTheirSounds) {
  MakeStrip();
  ASSERT_TRUE(strip->SetLayoutMode(1, 0));
  strip->SetCaption(VString("Saved"), false, false);
  struct Case {
    int32_t region, hoverSound, clickSound;
  };
  for (const Case& c : {Case{1, 25, 14}, Case{2, 26, 15}, Case{3, 24, 13}, Case{4, 27, 16}}) {
    // Moving away first makes each region a fresh hover, with its own text and sound.
    bench->Move(300, 200);
    sounds.clear();
    const VPoint p = RegionPoint(c.region);
    bench->Move(p.x, p.y);
    EXPECT_EQ(TextOf(Control(14382)), striptest::TextA(c.region - 1)) << c.region;
    EXPECT_EQ(sounds, std::vector<int32_t>{c.hoverSound}) << c.region;
    // The selector steps toward the hovered region; only when the stepping has ended is the
    // current button the region's.
    IdleUntil([&] { return !strip->GetSelector()->IsStepping(); }, 2000);
    EXPECT_EQ(strip->GetSelector()->GetCurrentButton()->GetRegionNumber(), c.region);
  }
  // Leaving the selector brings the saved caption back.
  bench->Move(300, 200);
  EXPECT_EQ(TextOf(Control(14382)), "Saved");
}

TEST_F(StripFixture, ClicksReportToTheOwnerWithTheirSounds) {
  MakeStrip();
  ASSERT_TRUE(strip->SetLayoutMode(1, 0));
  struct Case {
    VPoint point;
    const char* report;
    int32_t sound;
  };
  // Selector regions report 90 with the region's number; the buttons on the bar report 91 with
  // their id.
  for (const Case& c : {Case{RegionPoint(3), "90 3", 13}, Case{RegionPoint(1), "90 1", 14},
                        Case{VPoint(540, 445), "91 14392", 7}, Case{VPoint(580, 445), "91 14393", 8},
                        Case{VPoint(515, 445), "91 14391", 6}, Case{VPoint(605, 445), "91 14395", 10}}) {
    bench->Move(c.point.x, c.point.y);
    IdleUntil([&] { return !strip->GetSelector()->IsStepping(); }, 2000);
    bench->log.clear();
    sounds.clear();
    bench->Click(c.point.x, c.point.y);
    // Buttons hold their pressed picture a moment before they report.
    IdleUntil([&] { return !Logged(90).empty() || !Logged(91).empty(); }, 500);
    std::vector<std::string> reports = Logged(90);
    for (const std::string& r : Logged(91)) reports.push_back(r);
    EXPECT_EQ(reports, std::vector<std::string>{c.report});
    EXPECT_EQ(sounds, std::vector<int32_t>{c.sound}) << c.report;
  }
}

TEST_F(StripFixture, TheLinkReportsItsTargetAndLightsItsButton) {
  MakeStrip();
  ASSERT_TRUE(strip->SetLayoutMode(1, 0));
  strip->SetLinkText(VString("Zum Ort"));
  strip->SetCaption(VString("Saved"), false, false);
  VGraphicObject* link = Control(MainInterfaceScreen::kLinkId);
  const VRect bounds = link->GetBounds();
  // A point 5 pixels in from the link's left edge and 7 pixels down from its top, in window
  // coordinates.
  const int32_t x = bounds.left + 5, y = 400 + bounds.top + 7;
  sounds.clear();
  bench->Move(x, y);
  EXPECT_EQ(sounds, std::vector<int32_t>{22});
  // Hovering the link shows the link button's text on the caption line.
  EXPECT_EQ(TextOf(Control(14382)), "B32") << "the link button's text";
  auto* button = dynamic_cast<VGenericPictureButton*>(Control(MainInterfaceScreen::kLinkButtonId));
  // The picture returned by GetStatePicture is released here; when the button has none, 0 is
  // answered.
  const auto normalPicture = [button] {
    VPicture* picture = nullptr;
    int32_t frame = 0;
    button->GetStatePicture(0, picture, frame);
    const uint16_t id = picture != nullptr ? picture->GetMediaId() : 0;
    if (picture != nullptr) picture->Release();
    return id;
  };
  // While the link is hovered the button's normal picture is 203; after the pointer leaves it goes
  // back to 201.
  EXPECT_EQ(normalPicture(), 203);
  bench->log.clear();
  sounds.clear();
  bench->Click(x, y);
  EXPECT_EQ(Logged(91), std::vector<std::string>{"91 14389"});
  EXPECT_EQ(sounds, std::vector<int32_t>{11});
  bench->Move(300, 200);
  EXPECT_EQ(normalPicture(), 201);
  EXPECT_EQ(TextOf(Control(14382)), "Saved");
}

TEST_F(StripFixture, DisabledSelectorShowsTheChosenModule) {
  MakeStrip();
  ASSERT_TRUE(strip->SetLayoutMode(1, 0));
  const VPoint p = RegionPoint(3);
  ModuleSelector* selector = strip->GetSelector();
  bench->Move(p.x, p.y);
  IdleUntil([&] { return !selector->IsStepping(); }, 2000);
  bench->Click(p.x, p.y);
  ASSERT_NE(selector->GetChosenButton(), nullptr);
  EXPECT_EQ(selector->GetChosenButton()->GetRegionNumber(), 3);
  // With region 3 chosen, the disabled selector shows picture 323.
  strip->SetControlsEnabled(false, false);
  EXPECT_EQ(selector->PeekPicture()->GetMediaId(), 323);
  EXPECT_FALSE(selector->IsEnabledFlagSet());
  strip->SetControlsEnabled(true, false);
  EXPECT_EQ(selector->PeekPicture(), selector->GetCurrentButton()->GetStripPicture());
  // Mode 2 forgets the choice and stands the strip at frame 0 at once.
  ASSERT_TRUE(strip->SetLayoutMode(2, 0));
  EXPECT_EQ(selector->GetChosenButton(), nullptr);
  EXPECT_EQ(selector->GetStripFrame(), 0);
  EXPECT_EQ(selector->GetFrame(), 0);
  EXPECT_FALSE(selector->IsStepping());
  strip->SetControlsEnabled(false, false);
  EXPECT_EQ(selector->PeekPicture()->GetMediaId(), 320);
}

// --- Missing and spoiled media ---------------------------------------------------

struct SpoilCase {
  const char* what;
  // Media ids mapped to what the fixture is to put in their place.
  std::map<int32_t, std::string> spoil;
  // Makes the fixture build the strip without its texts; the caption must then stay empty.
  bool withoutTexts;
};

void PrintTo(const SpoilCase& c, std::ostream* out) { *out << c.what; }

class StripSpoiledTest : public StripFixture, public testing::WithParamInterface<SpoilCase> {};

TEST_P(StripSpoiledTest, StandsWithWhatItHas) {
  spoil = GetParam().spoil;
  withoutTexts = GetParam().withoutTexts;
  MakeStrip();
  ASSERT_NE(strip, nullptr);
  // Each mode is reached through a 400 ms switch. Every region is hovered and clicked, and then
  // the status, the link and enabling are used, before the next switch.
  for (int32_t mode : {1, 2, 3, 0, 1}) {
    ASSERT_TRUE(strip->SetLayoutMode(mode, 400)) << mode;
    ASSERT_TRUE(IdleUntil([&] { return !strip->IsSwitching(); }, 1000));
    for (int32_t region = 1; region <= 4; ++region) {
      const VPoint p = RegionPoint(region);
      bench->Move(p.x, p.y);
      IdleUntil([&] { return !strip->GetSelector()->IsStepping(); }, 2000);
      bench->Click(p.x, p.y);
    }
    bench->Move(300, 300);
    strip->SetStatusCode(mode + 4);
    strip->SetLinkText(VString("Zum Ort"));
    strip->SetControlsEnabled(false, false);
    strip->SetControlsEnabled(true, true);
    bench->Redraw();
  }
  const std::string caption = TextOf(Control(14382));
  if (GetParam().withoutTexts) {
    EXPECT_EQ(caption, "") << "nothing but the texts it has";
  }
  // No error text reaches the caption line, whichever media are spoiled.
  EXPECT_EQ(caption.find("ERROR"), std::string::npos);
}

// The descriptions hold spaces and commas, which gtest does not allow in test names, so each case
// is named Case plus its index.
INSTANTIATE_TEST_SUITE_P(
    Media, StripSpoiledTest,
    testing::Values(SpoilCase{"no texts", {}, true},
                    SpoilCase{"no strips", {{300, ""}, {301, ""}, {302, ""}, {303, ""}}, false},
                    SpoilCase{"no masks", {{304, ""}, {305, ""}, {306, ""}, {307, ""}}, false},
                    SpoilCase{"no regions", {{308, ""}, {309, ""}, {310, ""}, {311, ""}}, false},
                    SpoilCase{"small regions", {{308, "small"}, {309, "small"}, {310, "small"}}, false},
                    SpoilCase{"24-bit regions", {{308, "rgb"}, {309, "rgb"}, {310, "rgb"}, {311, "rgb"}}, false},
                    SpoilCase{"small strip", {{300, "small"}}, false},
                    SpoilCase{"no turning picture or bar", {{299, ""}, {200, ""}, {240, ""}}, false},
                    SpoilCase{"no buttons", {{201, ""}, {203, ""}, {204, ""}, {250, ""}, {207, ""}, {223, ""}},
                              false},
                    SpoilCase{"no disabled pictures", {{320, ""}, {321, ""}, {322, ""}, {323, ""}, {324, ""}},
                              false}),
    [](const testing::TestParamInfo<SpoilCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
