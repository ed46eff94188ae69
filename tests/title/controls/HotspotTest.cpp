// Photo hotspots: HOTSPOTS blocks read into tables (and refused when
// malformed), mask flags that let only hotspot regions react, the cursor,
// the right button, moves handed to the main screen's controls over the
// photo (and their capture ended when the pointer leaves them), and the
// captions a photo frame writes into the main screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/ServiceCheck.h"
#include "engine/controls/ControlTestSupport.h"
#include "engine/controls/VPictureButton.h"
#include "engine/core/Clock.h"
#include "engine/core/Cursor.h"
#include "engine/core/VString.h"
#include "engine/graphics/VMask.h"
#include "engine/sound/SoundManager.h"
#include "platform/Input.h"
#include "platform/WindowMessage.h"
#include "title/controls/HotspotMaskControl.h"
#include "title/controls/HotspotPhoto.h"
#include "title/controls/HotspotTable.h"
#include "title/controls/MainScreenServices.h"
#include "title/controls/PhotoHotspotFrame.h"
#include "title/controls/TitleSoundTable.h"

namespace {

using controltest::Bench;
using controltest::Log;
using controltest::SolidPicture;

// Walks the table's list from GetFirst through GetNext and writes one "mask index=code;" piece per
// entry, so a single string shows both file order and count. For example, two entries give
// "7=DF002;3=BU001;".
std::string Entries(const HotspotTable& table) {
  std::string out;
  for (VListElement* e = table.GetFirst(); e != nullptr; e = e->GetNext()) {
    const auto* entry = static_cast<const HotspotEntry*>(e);
    VString code;
    entry->GetItemRef().FormatItemRef(code);
    // The null check keeps a VString without characters from reaching std::string, which must not
    // be built from a null pointer; such an entry shows as "index=;".
    out += std::to_string(entry->GetMaskIndex()) + "=" + (code.GetChars() != nullptr ? code.GetChars() : "") + ";";
  }
  return out;
}

// Each case pairs LoadFromText's result with the entries left in the table. Keywords match in any
// case, the item code is written back in upper case, and 4.9 is cut to 4.
TEST(HotspotTable, ReadsBlocks) {
  struct Case {
    const char* name;
    const char* text;
    bool ok;
    const char* entries;
  };
  // A failure does not clear what came before it. The unclosed list and the stray word both return
  // false yet keep the whole entries read before the trouble. An entry that breaks inside itself
  // ("entry not closed") is not kept.
  const Case cases[] = {
      {"two entries in file order",
       "HOTSPOTS {\n HOTSPOT { MASKINDEX 7 INFO DF002 }\n HOTSPOT { MASKINDEX 3 INFO BU001 }\n}", true,
       "7=DF002;3=BU001;"},
      {"keywords without case, number truncated", "hotspots { Hotspot { maskindex 4.9 info bu010 } }", true,
       "4=BU010;"},
      {"empty block", "HOTSPOTS { }", true, ""},
      {"end of text ends the list", "HOTSPOTS { HOTSPOT { MASKINDEX 2 INFO BU002 }", false, "2=BU002;"},
      {"no HOTSPOTS keyword", "HOTSPOT { MASKINDEX 2 INFO BU002 }", false, ""},
      {"no opening brace", "HOTSPOTS HOTSPOT { MASKINDEX 2 INFO BU002 } }", false, ""},
      {"missing MASKINDEX", "HOTSPOTS { HOTSPOT { INFO BU002 } }", false, ""},
      {"missing INFO", "HOTSPOTS { HOTSPOT { MASKINDEX 2 } }", false, ""},
      {"MASKINDEX not a number", "HOTSPOTS { HOTSPOT { MASKINDEX two INFO BU002 } }", false, ""},
      {"INFO not an item code", "HOTSPOTS { HOTSPOT { MASKINDEX 2 INFO Q } }", false, ""},
      {"unknown category", "HOTSPOTS { HOTSPOT { MASKINDEX 2 INFO ZZ002 } }", false, ""},
      {"entry not closed", "HOTSPOTS { HOTSPOT { MASKINDEX 2 INFO BU002 HOTSPOT", false, ""},
      {"stray word stops at the good entries",
       "HOTSPOTS { HOTSPOT { MASKINDEX 1 INFO BU001 } junk HOTSPOT { MASKINDEX 2 INFO BU002 } }", false,
       "1=BU001;"},
      {"empty text", "", false, ""},
  };
  for (const Case& c : cases) {
    // A fresh table for each case keeps one case's entries out of the next case's Entries string.
    HotspotTable table;
    const VString text(c.text);
    // Streaming the name labels the failing case, since every case shares these two expectations.
    EXPECT_EQ(table.LoadFromText(text), c.ok) << c.name;
    EXPECT_EQ(Entries(table), c.entries) << c.name;
  }
}

// All four entries load, yet FindItemRef answers only for index 5. Index 0 and index -3 give null,
// and so does an index that is absent altogether.
TEST(HotspotTable, LookupsByMaskIndex) {
  HotspotTable table;
  const VString text(
      "HOTSPOTS { HOTSPOT { MASKINDEX 0 INFO BU009 } HOTSPOT { MASKINDEX 5 INFO BU001 }"
      " HOTSPOT { MASKINDEX 5 INFO BU002 } HOTSPOT { MASKINDEX -3 INFO BU003 } }");
  ASSERT_TRUE(table.LoadFromText(text));
  EXPECT_EQ(table.FindItemRef(0), nullptr);  // read, never found
  EXPECT_EQ(table.FindItemRef(-3), nullptr);
  // Asserting first stops the test on a null result instead of dereferencing it on the next line.
  ASSERT_NE(table.FindItemRef(5), nullptr);
  EXPECT_EQ(*table.FindItemRef(5), ItemRef(1, 1));  // the first in file order wins
  EXPECT_EQ(table.FindEntry(6), nullptr);
}

// Because the loop runs while i <= kMaxEntries, it writes kMaxEntries + 1 entries, one more than
// the table holds.
TEST(HotspotTable, TooManyEntriesAreRefused) {
  std::string text = "HOTSPOTS {";
  for (int i = 0; i <= HotspotTable::kMaxEntries; ++i) text += " HOTSPOT { MASKINDEX 1 INFO BU001 }";
  text += " }";
  HotspotTable table;
  const VString source(text.c_str());
  EXPECT_FALSE(table.LoadFromText(source));
  // The load fails, yet the count shows that only the overflowing entry was dropped.
  EXPECT_EQ(table.GetCount(), HotspotTable::kMaxEntries);
}

// Columns 0-9 value 3, 10-19 value 5, 20-29 value 7; 30 x 10.
VMask* ThreeRegionMask() {
  // An 8-bit plane the size of the photo; each pixel holds the region number the mask reports for
  // that spot.
  auto* plane = new PixelMap(VRect(0, 0, 30, 10), 8, nullptr, nullptr, nullptr, PixelMap::kStorageMemory);
  {
    // The braces end the lock after the writes through GetPixelAddress and before the plane goes
    // to the mask.
    PixelMapLock lock(plane);
    for (int32_t y = 0; y < 10; ++y) {
      // For example, x = 12 gives 5 and x = 25 gives 7.
      for (int32_t x = 0; x < 30; ++x) *plane->GetPixelAddress(VPoint(x, y)) = x < 10 ? 3 : (x < 20 ? 5 : 7);
    }
  }
  // MakeControl calls Release on the returned mask once the control has been built.
  return new VMask(plane);
}

// Stands in for the main screen. It hands out whatever panel the test set (null until then) and
// records each caption as a string, so a test can compare the whole sequence.
class FakeMainScreen : public MainScreenServices {
 public:
  VGraphicObject* GetCurrentPanel() override { return panel; }
  void SetCaption(const VString& text, bool shown, bool keep) override {
    captions.push_back(std::string(text.GetChars() != nullptr ? text.GetChars() : "") + (shown ? " [shown]" : "") +
                       (keep ? " [keep]" : ""));
  }
  VGraphicObject* panel = nullptr;
  std::vector<std::string> captions;
};

// A control of the main screen that counts the moves it is given.
class OverlayControl : public VControl {
 public:
  OverlayControl(int32_t id, int32_t left, int32_t top, VGraphicObject* parent)
      : VControl(0, id, left, top, 5, 10, 10, parent) {}
  // Returns true so the move counts as handled; the test reads moves to see whether the move was
  // forwarded here.
  bool MouseMove(const VMouseEvent&) override {
    ++moves;
    return true;
  }
  int moves = 0;
};

// Installs the fake screen and a sound listener that records each trigger index in sounds_. The
// destructor undoes both, so every test starts without leftovers.
class HotspotMaskTest : public ::testing::Test {
 protected:
  HotspotMaskTest() {
    InstallMainScreenServices(&screen_);
    InstallTitleSoundTable().SetTriggerListener([this](int32_t index) { sounds_.push_back(index); });
  }
  ~HotspotMaskTest() override {
    // Uninstalled here because screen_ is a member that dies with the fixture; a later caption
    // must not reach it.
    InstallMainScreenServices(nullptr);
    DestroySoundManager();
  }
  // An ASSERT inside this void helper returns only from the helper, so the calling test goes on
  // after a failed load.
  void LoadTable(const char* text) {
    const VString source(text);
    ASSERT_TRUE(table_.LoadFromText(source));
  }
  // The photo at (20, 20) under the given parent.
  HotspotMaskControl* MakeControl(VGraphicObject* parent, int32_t id = 14377, const HotspotTable* table = nullptr) {
    // With the photo at (20, 20), window x 25 lands on mask column 5 (region 3), x 35 on column 15
    // (region 5) and x 45 on column 25 (region 7).
    VPicture* picture = SolidPicture(30, 10, 0x808080);
    VPicture* maskPicture = SolidPicture(30, 10, 0xFFFFFF);
    VMask* mask = ThreeRegionMask();
    // A null table argument picks the fixture's table_.
    auto* c = new HotspotMaskControl(id, table != nullptr ? table : &table_, picture, maskPicture, mask, 20, 20, 0,
                                     0, 0, parent);
    // The helper gives up its own references once the control has been built; the control itself
    // is left under the parent it was given.
    picture->Release();
    maskPicture->Release();
    mask->Release();
    return c;
  }
  // Sends a right-button down and then an up straight to the window procedure. Only the down
  // carries the right-button flag.
  void RightDown(int32_t x, int32_t y) {
    platform::Message m;
    m.window = bench_.window().GetHandle();
    m.message = platform::kMsgRButtonDown;
    m.wParam = platform::kMouseFlagRightButton;
    m.lParam = platform::MakePointParam(x, y);
    bench_.window().WindowProc(m);
    m.message = platform::kMsgRButtonUp;
    m.wParam = 0;
    bench_.window().WindowProc(m);
  }

  Bench bench_;
  HotspotTable table_;
  FakeMainScreen screen_;
  std::vector<int32_t> sounds_;
};

TEST_F(HotspotMaskTest, OnlyHotspotRegionsReact) {
  LoadTable("HOTSPOTS { HOTSPOT { MASKINDEX 3 INFO BU001 } HOTSPOT { MASKINDEX 7 INFO DF002 } }");
  HotspotMaskControl* c = MakeControl(bench_.recorder);
  VMask* mask = c->GetMask();
  ASSERT_NE(mask, nullptr);
  struct Case {
    int32_t x;
    int32_t region;
    uint8_t flag3, flag5, flag7;
    uint16_t cursor;
    bool item;
  };
  const Case cases[] = {
      {25, 3, 0, 1, 1, 107, true},   // a hotspot: its flag switches, the hand shows
      {35, 5, 1, 1, 1, 220, false},  // no entry: nothing changes, the arrow
      {45, 7, 1, 1, 0, 107, true},
  };
  // A y of 25 keeps the pointer in mask row 5, while x steps through the three regions in turn.
  for (const Case& k : cases) {
    bench_.Move(k.x, 25);
    EXPECT_EQ(c->GetCurrentRegion(), k.region) << k.x;
    EXPECT_EQ(mask->GetCurrentFlags()[3], k.flag3) << k.x;
    EXPECT_EQ(mask->GetCurrentFlags()[5], k.flag5) << k.x;
    EXPECT_EQ(mask->GetCurrentFlags()[7], k.flag7) << k.x;
    EXPECT_EQ(GetShownCursor(), k.cursor) << k.x;
    EXPECT_EQ(c->GetCurrentItemRef() != nullptr, k.item) << k.x;
  }
  // The item for region 7 is the reference read from the DF002 entry.
  bench_.Move(45, 25);
  EXPECT_EQ(*c->GetCurrentItemRef(), ItemRef(3, 2));
  mask->Release();
}

// With an empty table the region is still tracked, but nothing is a hotspot. A second control with
// no table, mask picture or mask must also report no item.
TEST_F(HotspotMaskTest, WithoutATableNothingIsAHotspot) {
  HotspotTable empty;
  HotspotMaskControl* c = MakeControl(bench_.recorder, 14377, &empty);
  bench_.Move(25, 25);
  EXPECT_EQ(c->GetCurrentRegion(), 3);
  EXPECT_EQ(c->GetCurrentItemRef(), nullptr);
  EXPECT_EQ(GetShownCursor(), 220);
  VPicture* picture = SolidPicture(30, 10, 0);
  auto* bare = new HotspotMaskControl(60, nullptr, picture, nullptr, nullptr, 100, 100, 0, 0, 0, bench_.recorder);
  picture->Release();
  bench_.Move(105, 105);
  EXPECT_EQ(bare->GetCurrentItemRef(), nullptr);
}

// Over a hotspot, the right button logs only "135 88" and no "17" line, while the left button logs
// "17 88".
TEST_F(HotspotMaskTest, RightButtonSends135AndNoPress) {
  LoadTable("HOTSPOTS { HOTSPOT { MASKINDEX 3 INFO BU001 } }");
  // Id 88 makes the log lines name this control.
  MakeControl(bench_.recorder, 88);
  RightDown(25, 25);
  EXPECT_EQ(bench_.log, (Log{"135 88"}));
  bench_.log.clear();
  bench_.Down(25, 25);
  EXPECT_EQ(bench_.log, (Log{"17 88"}));
}

// The overlays sit at x 20 and x 40, so moves at x 25 and x 45 reach them and the photo keeps no
// region. A move at x 35 falls between them and tracks region 5 again.
TEST_F(HotspotMaskTest, MovesOverTheMainScreenControlsGoToThem) {
  LoadTable("HOTSPOTS { HOTSPOT { MASKINDEX 3 INFO BU001 } }");
  // The main screen's controls lie above the photo (a higher layer).
  HotspotMaskControl* c = MakeControl(bench_.recorder);
  auto* first = new OverlayControl(14389, 20, 20, bench_.recorder);
  auto* second = new OverlayControl(14384, 40, 20, bench_.recorder);
  // The fake returns this panel from GetCurrentPanel; it stays null otherwise.
  screen_.panel = bench_.recorder;
  // MouseMove is called on the photo control directly, so the overlays can only be reached through
  // it and not through the window's own dispatch.
  c->MouseMove(VMouseEvent(0, static_cast<uint32_t>(platform::MakePointParam(25, 25))));
  c->MouseMove(VMouseEvent(0, static_cast<uint32_t>(platform::MakePointParam(45, 25))));
  EXPECT_EQ(first->moves, 1);
  EXPECT_EQ(second->moves, 1);
  EXPECT_EQ(c->GetCurrentRegion(), -1);  // no region tracking under them
  c->MouseMove(VMouseEvent(0, static_cast<uint32_t>(platform::MakePointParam(35, 25))));
  EXPECT_EQ(c->GetCurrentRegion(), 5);
  // Clears the capture handed to an overlay so that the next test does not start with it.
  VGraphicObject::SetCapturedObject(nullptr);
}

// The main screen's controls beside the photo (as on the strip below it):
// the one the pointer passed over holds the capture only while the pointer
// is over it, so a press elsewhere goes where it comes. The presses and
// clicks (17, 21) that each case brings about.
TEST_F(HotspotMaskTest, TheCaptureHandedToAMainScreenControlEndsWhenThePointerLeavesIt) {
  // The buttons sit at y 60, below the photo's rows 20 to 29. Each case passes over one button,
  // moves to the press point and clicks, and only the 17 and 21 lines are compared.
  LoadTable("HOTSPOTS { HOTSPOT { MASKINDEX 3 INFO BU001 } }");
  MakeControl(bench_.recorder);
  screen_.panel = bench_.recorder;
  VPicture* face = SolidPicture(10, 10, 0x806040);
  struct Placed {
    int32_t id;
    VPoint at;
  };
  // The arrow button and the link text beside each other, a tool button
  // further right.
  const Placed buttons[] = {{14389, VPoint(20, 60)}, {14384, VPoint(40, 60)}, {14393, VPoint(100, 60)}};
  // One face picture serves all four button states; it is released once every button has been
  // built.
  for (const Placed& b : buttons) new VPictureButton(b.id, face, face, face, face, b.at, 5, 0, 0, bench_.recorder);
  face->Release();
  struct Case {
    VPoint over;
    VPoint pressed;
    Log expected;
  };
  const Case cases[] = {
      {VPoint(25, 65), VPoint(25, 65), {"21 14389"}},   // pressed where it still is
      {VPoint(25, 65), VPoint(105, 65), {"21 14393"}},  // on the tool button beside it
      {VPoint(45, 65), VPoint(105, 65), {"21 14393"}},
      {VPoint(25, 65), VPoint(25, 25), {"17 14377"}},   // back on the photo's hotspot
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.over.x) + " then " + std::to_string(k.pressed.x) + "," +
                 std::to_string(k.pressed.y));
    bench_.Move(k.over.x, k.over.y);
    bench_.Move(k.pressed.x, k.pressed.y);
    // The log is cleared after the moves, so only the click's lines count.
    bench_.log.clear();
    bench_.Click(k.pressed.x, k.pressed.y);
    Log pressesAndClicks;
    for (const std::string& line : bench_.log) {
      // An rfind at position 0 tests whether the line starts with the prefix.
      if (line.rfind("17 ", 0) == 0 || line.rfind("21 ", 0) == 0) pressesAndClicks.push_back(line);
    }
    EXPECT_EQ(pressesAndClicks, k.expected);
    // Moving to an empty spot between cases ends any capture, so a case does not inherit the
    // previous one's.
    bench_.Move(150, 140);
  }
}

// A photo whose table is read from the given text when it is built. Its text and captions are
// fixed: "Tower" for region 3 and empty for any other region.
class TestPhoto : public HotspotPhoto {
 public:
  // The text pointer is kept, not copied, so the string must outlive the photo; the tests pass
  // literals. The load result is not checked here.
  explicit TestPhoto(const char* hotspots, const char* text = "Photo") : text(text) {
    table.LoadFromText(VString(hotspots));
  }
  void GetText(VString& out) const override { out = VString(text); }
  void GetRegionCaption(int32_t region, VString& out) const override {
    out = VString(region == 3 ? "Tower" : "");
  }
  const HotspotTable* GetHotspots() const override { return &table; }
  HotspotTable table;
  const char* text;
};

class VisitedFrame : public PhotoHotspotFrame {
 public:
  using PhotoHotspotFrame::PhotoHotspotFrame;
  // Only ItemRef(3, 2), the DF002 entry over region 7, counts as visited.
  bool IsItemVisited(const ItemRef& item) override { return item == ItemRef(3, 2); }
};

TEST_F(HotspotMaskTest, FrameWritesCaptionsOfTheHotspotUnderThePointer) {
  auto* frame = new VisitedFrame(500, ItemRef(8, 1), 0, 0, 0, 200, 150, bench_.recorder);
  frame->SetVisible(true, false);
  EXPECT_EQ(GetSoundManager().GetUseCount(PhotoHotspotFrame::kSoundHotspot), 1);
  auto photo = std::make_unique<TestPhoto>(
      "HOTSPOTS { HOTSPOT { MASKINDEX 3 INFO BU001 } HOTSPOT { MASKINDEX 7 INFO DF002 } }");
  // The table's address is taken before the move; moving the unique_ptr hands over the same
  // object, so the address stays good while the frame owns the photo.
  const HotspotTable* table = &photo->table;
  frame->SetPhotoItem(std::move(photo));
  // The control is built under the frame with kMaskControlId and the photo's own table.
  MakeControl(frame, PhotoHotspotFrame::kMaskControlId, table);
  bench_.Move(25, 25);  // hotspot 3, not visited
  bench_.Move(35, 25);  // region 5: no hotspot
  bench_.Move(45, 25);  // hotspot 7 with an empty caption, visited
  bench_.Move(150, 100);
  EXPECT_EQ(screen_.captions,
            (std::vector<std::string>{"Photo/Tower", "Photo", "Photo", "Photo", "Photo/???? [shown]", "Photo"}));
  EXPECT_EQ(sounds_, (std::vector<int32_t>{61, 61}));
  delete frame;
  EXPECT_EQ(GetSoundManager().GetUseCount(PhotoHotspotFrame::kSoundHotspot), 0);
}

// The parts are joined with "/" whatever the photo's text: a photo without
// one shows "/" and the hotspot's caption.
TEST_F(HotspotMaskTest, APhotoWithoutTextShowsTheSlashAndTheHotspotCaption) {
  // With an empty text the caption starts with "/", and leaving the hotspot writes an empty
  // caption.
  auto* frame = new PhotoHotspotFrame(500, ItemRef(3, 1), 0, 0, 0, 200, 150, bench_.recorder);
  frame->SetVisible(true, false);
  auto photo = std::make_unique<TestPhoto>("HOTSPOTS { HOTSPOT { MASKINDEX 3 INFO BU001 } }", "");
  const HotspotTable* table = &photo->table;
  frame->SetPhotoItem(std::move(photo));
  MakeControl(frame, PhotoHotspotFrame::kMaskControlId, table);
  bench_.Move(25, 25);
  bench_.Move(150, 100);
  EXPECT_EQ(screen_.captions, (std::vector<std::string>{"/Tower", ""}));
  delete frame;
}

// Without a photo, the move writes one empty caption and triggers no sound.
TEST_F(HotspotMaskTest, FrameWithoutPhotoOrScreenStaysQuiet) {
  auto* frame = new PhotoHotspotFrame(500, ItemRef(8, 1), 0, 0, 0, 200, 150, bench_.recorder);
  frame->SetVisible(true, false);
  MakeControl(frame, PhotoHotspotFrame::kMaskControlId);
  bench_.Move(25, 25);
  EXPECT_EQ(screen_.captions, (std::vector<std::string>{""}));
  // Held for the rest of the test while no main screen is installed.
  ScopedMissingServicesAllowed allowed;
  InstallMainScreenServices(nullptr);
  bench_.Move(45, 25);  // no screen: the caption goes nowhere
  EXPECT_EQ(screen_.captions.size(), 1u);
  EXPECT_TRUE(sounds_.empty());
}

}  // namespace
