// Event cards of the timeline bands and of the storyline panel: titles
// trimmed to their width limit and turned by 45 degrees (against
// ImageMagick's rotation of the same text), the card shaped around title and
// icon, the icon's events as owner messages, highlighting, and thirty cards
// drawn frame after frame from titles rendered once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "StorylineTestSupport.h"
#include "engine/controls/DeferredDeletion.h"
#include "engine/controls/VPictureButton.h"
#include "engine/controls/VPictureControl.h"
#include "engine/controls/VPictureFont.h"
#include "engine/graphics/PictureFileReader.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VPicture.h"
#include "platform/Clock.h"
#include "support/AlphaPgm.h"
#include "support/RequireTool.h"
#include "title/controls/TextToPicture.h"
#include "title/modules/storyline/BandEventCard.h"
#include "title/modules/storyline/PanelEventCard.h"
#include "title/shell/PictureFontTable.h"

namespace {

using storylinetest::kBandIcons;
using storylinetest::kLargePanelIcons;
using storylinetest::kMissingIcons;
using storylinetest::kPanelIcons;
using storylinetest::kWideBandIcons;

constexpr int32_t kPanelKind = -1;  // in place of a band index: a panel card

EventCardContent Content(const std::string& title, uint16_t iconId) {
  EventCardContent content;
  content.title.Assign(title.c_str());
  content.date = VTime(1672, 6, 15);
  content.iconId = iconId;
  return content;
}

// The width of the text turned as the cards turn their titles.
int32_t TurnedWidth(const std::string& text) {
  VPicture* picture = RenderTextToPicture(text.c_str(), 0, 45.0, GetPictureFont(3), VRGBColor(0, 0, 0), 2);
  if (picture == nullptr) return -1;
  const int32_t width = picture->GetWidth();
  picture->Release();
  return width;
}

class EventCardTest : public storylinetest::StorylineFixture {
 protected:
  // A band card (band 0..2) or a panel card (kPanelKind) under the owner.
  EventCard* Make(int32_t kind, const EventCardContent* content, int32_t left, int32_t top,
                  VGraphicObject* owner = nullptr, int32_t id = 14457) {
    if (owner == nullptr) owner = bench->recorder;
    if (kind == kPanelKind) return new PanelEventCard(id, content, left, top, 1, 1, 1, owner);
    return new BandEventCard(id, content, kind, left, top, 1, 1, 1, owner);
  }

  // Pictures are read at the depth of the bench window, as the program reads
  // them at the display's.
  ScopedLoadPixelFormat depth_{16};

  static VRect Bounds(VGraphicObject* object) { return object->GetBounds(); }
  static VRect Global(VGraphicObject* object) {
    VRect r;
    object->GetGlobalBounds(r);
    return r;
  }
};

// A title that fits keeps one space after it; a longer one loses a letter a
// pass until its turned picture fits, and so is the longest that fits.
TEST_F(EventCardTest, TitlesAreCutToTheirWidthLimit) {
  Open();
  struct Row {
    int32_t kind;
    std::string title;
    bool cut;
  };
  const std::string longTitle = "Der Brand im Ostfl\xFCgel und der Wiederaufbau des Hauses";
  const std::vector<Row> rows = {
      {0, "Brand", false},  {kPanelKind, "Brand", false},  {1, "", false},
      {2, longTitle, true}, {kPanelKind, longTitle, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.title + " kind " + std::to_string(row.kind));
    const EventCardContent content = Content(row.title, kBandIcons);
    EventCard* card = Make(row.kind, &content, 44, 24);
    const int32_t limit = row.kind == kPanelKind ? PanelEventCard::kTitleWidthLimit : BandEventCard::kTitleWidthLimit;
    const std::string& text = card->GetRenderedText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), ' ');
    VPicture* shown = card->GetTitlePicture()->PeekPicture();
    ASSERT_NE(shown, nullptr);
    EXPECT_LE(shown->GetWidth(), limit);
    EXPECT_EQ(shown->GetWidth(), TurnedWidth(text));
    if (row.cut) {
      const std::string kept = text.substr(0, text.size() - 1);
      ASSERT_LT(kept.size(), row.title.size());
      EXPECT_EQ(row.title.compare(0, kept.size(), kept), 0);
      // One letter more would not have fitted.
      EXPECT_GT(TurnedWidth(row.title.substr(0, kept.size() + 1) + " "), limit);
    } else {
      EXPECT_EQ(text, row.title + " ");
    }
    delete card;
  }
}

// The title is the text (with its space) in font 3, turned clockwise by 45
// degrees: its coverage against ImageMagick's rotation of the flat text,
// compared after trimming both at a PSNR of at least 30 dB and sizes within
// 2 pixels. The title stays black; font 3 itself is left white.
TEST_F(EventCardTest, TitleIsTheTextTurnedLikeImageMagick) {
  testsupport::RequireTool("convert");
  Open();
  const EventCardContent content = Content("Taufe 1672", kBandIcons);
  EventCard* card = Make(0, &content, 200, 24);
  VPicture* title = card->GetTitlePicture()->PeekPicture();
  ASSERT_NE(title, nullptr);
  PixelMap* map = title->GetPixelMap();
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(map->IsSolidColor());
  EXPECT_EQ(map->GetSolidColor(), VRGBColor(0, 0, 0));
  VPicture* glyphs = GetPictureFont(3)->PeekPicture();
  ASSERT_NE(glyphs, nullptr);
  ASSERT_NE(glyphs->GetPixelMap(), nullptr);
  EXPECT_EQ(glyphs->GetPixelMap()->GetSolidColor(), VRGBColor(255, 255, 255));

  ASSERT_TRUE(testsupport::WriteAlphaPgm(*map, Path("card.pgm")));
  std::unique_ptr<PixelMap> flat(
      RenderTextToPicture(card->GetRenderedText().c_str(), 0.0, GetPictureFont(3), VRGBColor(0, 0, 0)));
  ASSERT_NE(flat, nullptr);
  ASSERT_TRUE(testsupport::WriteAlphaPgm(*flat, Path("flat.pgm")));
  const std::string out = testsupport::Capture("cd '" + Path("") +
                                               "' && convert flat.pgm -background black -rotate 45 -trim +repage "
                                               "theirs.pgm && convert card.pgm -trim +repage ours.pgm 2>&1");
  const testsupport::Grey theirs = testsupport::ReadPgm(Path("theirs.pgm"));
  const testsupport::Grey ours = testsupport::ReadPgm(Path("ours.pgm"));
  ASSERT_GT(theirs.width, 0) << out;
  ASSERT_GT(ours.width, 0) << out;
  EXPECT_NEAR(ours.width, theirs.width, 2);
  EXPECT_NEAR(ours.height, theirs.height, 2);
  EXPECT_GE(testsupport::RegisteredPsnr(ours, theirs), 30.0);
}

// Card, title and icon bounds for each kind of card, from the card's
// position before shaping: relative to an owner placed as the storyline
// screen places the bands (band 1 at 138, band 2 at 273), so the shape's
// window coordinates come back relative to the owner.
TEST_F(EventCardTest, CardsTakeTheirShapeAroundTitleAndIcon) {
  Open();
  struct Row {
    int32_t kind;
    int32_t ownerTop;
    int32_t left, top;  // the card's position in its owner before shaping
    uint16_t icons;
  };
  const std::vector<Row> rows = {
      {0, 0, 44, 24, kBandIcons},
      {1, 138, 239, 99, kBandIcons},
      {2, 273, 209, 2, kBandIcons},
      {kPanelKind, 0, 622, 84, kPanelIcons},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("kind " + std::to_string(row.kind));
    auto* owner = new VControl(257, 7, 0, row.ownerTop, 0, 640, 207, bench->recorder);
    const EventCardContent content = Content("Hochzeit im Saal", row.icons);
    EventCard* card = Make(row.kind, &content, row.left, row.top, owner);
    VPicture* title = card->GetTitlePicture()->PeekPicture();
    ASSERT_NE(title, nullptr);
    ASSERT_NE(card->GetIcon(), nullptr);
    const int32_t w = title->GetWidth(), h = title->GetHeight();
    ASSERT_GE(w, 7);
    ASSERT_GE(h, 7);
    VRect cardBounds, titleBounds, iconBounds;
    switch (row.kind) {
      case 1:  // hanging from its point: title, then the icon below it at the left
        cardBounds = VRect(row.left - 3, row.top - 5 - h, row.left - 3 + w, row.top + 15);
        titleBounds = VRect(0, 0, w, h);
        iconBounds = VRect(0, h + 5, 7, h + 20);
        break;
      case kPanelKind:  // the title, the icon to its right
        cardBounds = VRect(row.left, row.top, row.left + 20 + w, row.top + 3 + h);
        titleBounds = VRect(0, 3, w, h + 3);
        iconBounds = VRect(w + 5, 0, w + 20, 7);
        break;
      default:  // ending at its point: the icon at the top right, the title below
        cardBounds = VRect(row.left - w + 3, row.top, row.left + 3, row.top + 20 + h);
        titleBounds = VRect(0, 20, w, 20 + h);
        iconBounds = VRect(w - 7, 0, w, 15);
        break;
    }
    EXPECT_EQ(Bounds(card), cardBounds);
    EXPECT_EQ(Bounds(card->GetTitlePicture()), titleBounds);
    EXPECT_EQ(Bounds(card->GetIcon()), iconBounds);
    delete owner;
  }
}

// The icon is centred in its slot (7 x 15 on the bands, 15 x 7 on the
// panel), rounding toward zero.
TEST_F(EventCardTest, IconsAreCentredInTheirSlot) {
  Open();
  struct Row {
    int32_t kind;
    uint16_t icons;
    int32_t x, y;
  };
  const std::vector<Row> rows = {
      {0, kBandIcons, 0, 0},
      {1, kWideBandIcons, -1, 0},
      {2, kPanelIcons, -4, 4},
      {kPanelKind, kPanelIcons, 0, 0},
      {kPanelKind, kLargePanelIcons, -1, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("kind " + std::to_string(row.kind) + " icons " + std::to_string(row.icons));
    const EventCardContent content = Content("Fest", row.icons);
    EventCard* card = Make(row.kind, &content, 300, 100);
    ASSERT_NE(card->GetIcon(), nullptr);
    EXPECT_EQ(card->GetIconX(), row.x);
    EXPECT_EQ(card->GetIconY(), row.y);
    delete card;
  }
}

// What a card goes without: no storyline (icon id 0) or an icon that cannot
// be read gives no icon, the title is still rendered; without a font table
// the title cannot be rendered and the card keeps its place and size; with
// no event at all the card is empty.
TEST_F(EventCardTest, CardsGoWithoutWhatIsMissing) {
  Open();
  for (uint16_t icons : {uint16_t{0}, kMissingIcons}) {
    const EventCardContent content = Content("Fest", icons);
    EventCard* card = Make(0, &content, 300, 100);
    EXPECT_EQ(card->GetIcon(), nullptr) << icons;
    EXPECT_NE(card->GetTitlePicture()->PeekPicture(), nullptr) << icons;
    card->Highlight();  // nothing to highlight
    delete card;
  }

  FreePictureFonts();
  const EventCardContent content = Content("Fest", kBandIcons);
  EventCard* untitled = Make(kPanelKind, &content, 622, 84);
  ASSERT_NE(untitled->GetIcon(), nullptr);
  EXPECT_EQ(untitled->GetTitlePicture()->PeekPicture(), nullptr);
  EXPECT_TRUE(untitled->GetRenderedText().empty());
  EXPECT_EQ(Bounds(untitled), VRect(622, 84, 623, 85));

  EventCard* empty = Make(0, nullptr, 44, 24, nullptr, 14458);
  EXPECT_FALSE(empty->HasContent());
  EXPECT_EQ(empty->GetEvent(), nullptr);
  EXPECT_EQ(empty->GetIcon(), nullptr);
  EXPECT_EQ(empty->GetTitlePicture(), nullptr);
  EXPECT_EQ(empty->GetFirstChildObject(), nullptr);
  EXPECT_TRUE(empty->GetDate().Equals(VTime()));
  EXPECT_EQ(Bounds(empty), VRect(44, 24, 45, 25));
}

// With a font whose turned space is narrower than the slot, a band card is
// as wide as the slot (7) and a panel card's title at least 7 high.
TEST_F(EventCardTest, NarrowTitlesAreWidenedToTheSlot) {
  fontLine = "\"DejaVu Sans\" 3 0";
  Open();
  ASSERT_LT(TurnedWidth(" "), 7);
  const EventCardContent content = Content("", kBandIcons);
  EventCard* band = Make(0, &content, 44, 24);
  EXPECT_EQ(Bounds(band).GetWidth(), 7);
  EXPECT_EQ(Bounds(band->GetTitlePicture()).GetWidth(), 7);
  const EventCardContent panelContent = Content("", kPanelIcons);
  EventCard* panel = Make(kPanelKind, &panelContent, 622, 84, nullptr, 14760);
  ASSERT_LT(panel->GetTitlePicture()->PeekPicture()->GetHeight(), 7);
  EXPECT_EQ(Bounds(panel).GetHeight(), 3 + 7);
  EXPECT_EQ(Bounds(panel->GetTitlePicture()), VRect(0, 3, panel->GetTitlePicture()->PeekPicture()->GetWidth(), 10));
}

// The pointer resting on the icon, leaving it, and a click on it, as owner
// messages (card id or 0, then 0): a band card adds 151 and 152 for the
// storyline screen and opens with 146, a panel card selects with 147.
TEST_F(EventCardTest, IconEventsBecomeOwnerMessages) {
  Open();
  struct Message {
    uint32_t code, value1, value2;
    bool operator==(const Message& o) const { return code == o.code && value1 == o.value1 && value2 == o.value2; }
  };
  std::vector<Message> got;
  bench->recorder->onEvent = [&got](uint32_t code, uint32_t value1, uint32_t value2) {
    if (code >= 140 && code < 160) got.push_back({code, value1, value2});
  };
  struct Row {
    int32_t kind;
    uint16_t icons;
    std::vector<Message> enter, leave, click;
  };
  const uint32_t id = 14500;
  const std::vector<Row> rows = {
      {1, kBandIcons, {{148, id, 0}, {151, id, 0}}, {{148, 0, 0}, {152, id, 0}}, {{146, id, 0}}},
      {kPanelKind, kPanelIcons, {{148, id, 0}}, {{148, 0, 0}}, {{147, id, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("kind " + std::to_string(row.kind));
    const EventCardContent content = Content("Fest", row.icons);
    EventCard* card = Make(row.kind, &content, 300, 200, nullptr, static_cast<int32_t>(id));
    ASSERT_NE(card->GetIcon(), nullptr);
    const VRect icon = Global(card->GetIcon());
    const int32_t x = (icon.left + icon.right) / 2, y = (icon.top + icon.bottom) / 2;
    bench->Move(10, 10);
    got.clear();
    bench->Move(x, y);
    EXPECT_EQ(got, row.enter);
    got.clear();
    bench->Move(10, 10);
    EXPECT_EQ(got, row.leave);
    bench->Move(x, y);
    got.clear();
    bench->Click(x, y);
    EXPECT_EQ(got, row.click);
    bench->Move(10, 10);
    delete card;
  }
  // The icon's own events stop at the card.
  EXPECT_TRUE(Logged(21).empty());
  EXPECT_TRUE(Logged(28).empty());
  EXPECT_TRUE(Logged(29).empty());
}

// An owner that deletes the card when the pointer comes over its icon (as
// receivers delete senders: taken out of the trees at once, deleted on the
// next idle pass): nothing more reaches the owner, and nothing breaks.
TEST_F(EventCardTest, OwnerMayDeleteTheCardOnItsMessage) {
  Open();
  const EventCardContent content = Content("Fest", kBandIcons);
  EventCard* card = Make(0, &content, 300, 200);
  ASSERT_NE(card->GetIcon(), nullptr);
  const VRect icon = Global(card->GetIcon());
  bench->recorder->onEvent = [&card](uint32_t code, uint32_t, uint32_t) {
    if (code != EventCard::kOwnerShowEvent || card == nullptr) return;
    DeleteControlLater(card);
    card = nullptr;
  };
  bench->Move((icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2);
  EXPECT_EQ(card, nullptr);
  EXPECT_EQ(Logged(148).size(), 1u);
  EXPECT_TRUE(Logged(151).empty());
  bench->Idle();
  EXPECT_EQ(DeferredDeletionCount(), 0);
  bench->Move(10, 10);
}

// Highlighting shows icon id + 6 as the icon's first picture and
// un-highlighting the icon id again. A hidden band card stays hidden; a
// panel card is always shown afterwards.
TEST_F(EventCardTest, HighlightSwapsTheIconPicture) {
  Open();
  struct Row {
    int32_t kind;
    uint16_t icons;
    bool hidden;
    bool shownAfter;
  };
  const std::vector<Row> rows = {
      {0, kBandIcons, false, true},
      {0, kBandIcons, true, false},
      {kPanelKind, kPanelIcons, false, true},
      {kPanelKind, kPanelIcons, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("kind " + std::to_string(row.kind) + (row.hidden ? " hidden" : " shown"));
    const EventCardContent content = Content("Fest", row.icons);
    EventCard* card = Make(row.kind, &content, 300, 200);
    ASSERT_NE(card->GetIcon(), nullptr);
    if (row.hidden) card->Hide(false);
    card->Highlight();
    EXPECT_EQ(card->IsVisible(), row.shownAfter);
    ASSERT_NE(card->GetIcon()->PeekPicture(), nullptr);
    EXPECT_EQ(card->GetIcon()->PeekPicture()->GetMediaId(), row.icons + 6);
    card->SetVisible(true, false);
    const VRect icon = Global(card->GetIcon());
    const int32_t x = (icon.left + icon.right) / 2, y = (icon.top + icon.bottom) / 2;
    bench->Redraw();
    EXPECT_EQ(bench->PixelAt(x, y) & 0xF0F0F0u, 0xF0F0F0u) << "the highlighted icon on screen";
    card->Unhighlight();
    EXPECT_EQ(card->GetIcon()->PeekPicture()->GetMediaId(), row.icons);
    bench->Redraw();
    EXPECT_EQ(bench->PixelAt(x, y) & 0xF0F0F0u, 0xC03020u & 0xF0F0F0u) << "the normal icon on screen";
    delete card;
  }
}

// Thirty cards over a background, as a band shows them at most: every frame
// draws the titles rendered when the cards were made (the same pictures,
// never rendered again) in well under 10 ms, and the turned titles lie along
// the diagonal from top left to bottom right.
TEST_F(EventCardTest, ThirtyCardsDrawnFromTitlesRenderedOnce) {
  Open();
  auto* background = new VPictureControl(12288, static_cast<uint16_t>(0), 0, 0, 0, 640, 480, bench->recorder);
  VPicture* light = controltest::SolidPicture(640, 480, 0xE0D8C8);
  background->SetPicture(light, false);
  light->Release();
  std::vector<EventCard*> cards;
  std::vector<VPicture*> titles;
  for (int32_t i = 0; i < 30; ++i) {
    const EventCardContent content =
        Content("Ereignis " + std::to_string(i + 1) + " im Haus", i % 2 == 0 ? kBandIcons : kWideBandIcons);
    const int32_t band = i % 3;
    EventCard* card = Make(band, &content, 100 + 55 * (i / 3), 30 + 150 * band, nullptr, 14457 + i);
    card->SetLayer(2, false);
    ASSERT_NE(card->GetTitlePicture()->PeekPicture(), nullptr) << i;
    cards.push_back(card);
    titles.push_back(card->GetTitlePicture()->PeekPicture());
  }
  std::vector<double> frames;
  for (int frame = 0; frame < 25; ++frame) {
    const uint64_t start = platform::ThreadProcessorMicroseconds();
    bench->Redraw();
    frames.push_back(static_cast<double>(platform::ThreadProcessorMicroseconds() - start) / 1000.0);
  }
  std::sort(frames.begin(), frames.end());
  EXPECT_LT(frames[frames.size() / 2], 10.0) << "median frame in processor ms";
  for (size_t i = 0; i < cards.size(); ++i) EXPECT_EQ(cards[i]->GetTitlePicture()->PeekPicture(), titles[i]) << i;

  // The first card's title alone (the others overlap it): dark text near
  // its diagonal, none in the corners away from it.
  for (size_t i = 1; i < cards.size(); ++i) cards[i]->Hide(false);
  bench->Redraw();
  const VRect area = Global(cards[0]->GetTitlePicture());
  const int32_t side = std::min(area.GetWidth(), area.GetHeight());
  const auto dark = [this](int32_t x, int32_t y) { return (bench->PixelAt(x, y) & 0xFF) < 0x80; };
  int32_t onDiagonal = 0;
  for (int32_t t = 0; t < side; ++t) {
    for (int32_t d = -2; d <= 2; ++d) {
      if (dark(area.left + t + d, area.top + t)) {
        ++onDiagonal;
        break;
      }
    }
  }
  EXPECT_GT(onDiagonal, side / 2) << "of " << side << " rows";
  for (int32_t t = 0; t < side / 4; ++t) {
    EXPECT_FALSE(dark(area.right - 1 - t, area.top + t / 2)) << "top right " << t;
    EXPECT_FALSE(dark(area.left + t / 2, area.bottom - 1 - t)) << "bottom left " << t;
  }
}

// A title of the longest kind (127 characters) is measured a pass at a time
// and turned once: its card is made in a tenth of the time that turning
// every pass took (2.6 s in a sanitized build).
TEST_F(EventCardTest, LongTitlesAreTurnedOnce) {
  Open();
  std::string title;
  while (title.size() < 127) title += "Ostrevan Haus ";
  title.resize(127);
  const EventCardContent content = Content(title, kBandIcons);
  const uint64_t start = platform::ThreadProcessorMicroseconds();
  EventCard* card = Make(0, &content, 300, 100);
  const double ms = static_cast<double>(platform::ThreadProcessorMicroseconds() - start) / 1000.0;
  EXPECT_FALSE(card->GetRenderedText().empty());
  EXPECT_LT(ms, 250.0) << "processor ms to make the card";
}

}  // namespace
