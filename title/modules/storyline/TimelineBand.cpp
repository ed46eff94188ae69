/*
 * Shows one timeline band: it loads the band's event series from a keyed record, lays out one card
 * per event along a scale, and keeps the event nearest a current date highlighted along with its
 * storyline picture and texts. The constructor works in a fixed order: record, bounds, arrows and
 * scale pictures, the picture control, then the cards, and finally it acquires two sounds that the
 * destructor releases. SetDate drives everything after that. LayOutCards places the cards from the
 * current date, UpdateCurrentEvent moves the highlight, and the picture and texts follow when the
 * caller asks. HandleEvent receives card messages and shows the chosen card's event. MouseMove
 * reports hovering upward, but only while the band is active.
 */
#include "title/modules/storyline/TimelineBand.h"

#include <new>
#include <string>

#include "engine/controls/VPictureControl.h"
#include "engine/core/VEvent.h"
#include "engine/core/VString.h"
#include "engine/graphics/VPicture.h"
#include "engine/sound/SoundManager.h"
#include "title/modules/storyline/BandEventCard.h"
#include "title/modules/storyline/EventCardContent.h"
#include "title/modules/storyline/EventRecord.h"
#include "title/modules/storyline/StorylineCatalog.h"
#include "title/modules/storyline/StorylineDates.h"
#include "title/shell/ShellPictures.h"

namespace {

// One geometry per band, picked by the validated band index; the field order follows
// TimelineBand::Geometry.
const TimelineBand::Geometry kGeometry[TimelineBand::kBandCount] = {
    {14440,    {402, 30}, 14441,     {332, 22}, 14442,
     {44, 22}, 14457,     {56, 25},  14010,     {0, 22},
     110,      14011,     {332, 22}, 128,       236,
     24,       {44, 24},  0,         442,       {{465, 51}, {465, 32}, {495, 32}, {517, 32}, 522, 29}},
    {14444,    {188, 61}, 14445,      {526, 0}, 14446,
     {238, 0}, 14558,     {240, 100}, 14012,    {176, 0},
     129,      14013,     {526, 0},   114,      355,
     99,       {239, 99}, 176,        655,      {{48, 83}, {48, 63}, {78, 63}, {100, 63}, 105, 60}},
    {14448,    {156, 5}, 14449,    {497, 0}, 14450,
     {208, 0}, 14659,    {210, 3}, 14014,    {146, 0},
     129,      14015,    {497, 0}, 128,      356,
     2,        {209, 2}, 146,      626,      {{17, 26}, {17, 7}, {47, 7}, {69, 7}, 74, 4}},
};

constexpr uint16_t kArrowPicture = 14060;
constexpr int32_t kArrowWidth = 66;
constexpr int32_t kArrowHeight = 116;
constexpr int32_t kArrowLayer = 107;
constexpr uint16_t kScalePicture = 14100;
constexpr int32_t kPictureSize = 51;

// Out-of-range indices fall back to band 0, so -1 or kBandCount both give 0 and the geometry table
// is never indexed past its end.
int32_t ValidIndex(int32_t bandIndex) { return bandIndex >= 0 && bandIndex < TimelineBand::kBandCount ? bandIndex : 0; }

// The band's arrows at its ends and its scale between the two end pictures.
EventScaleParts::Layout ScaleLayout(const TimelineBand::Geometry& g) {
  // Both arrows share picture, layer and size; only their ids, placement and direction flag
  // (forward true, backward false) come from the band.
  return {.arrowPicture = kArrowPicture,
          .arrowLayer = kArrowLayer,
          .arrowWidth = kArrowWidth,
          .arrowHeight = kArrowHeight,
          .arrows = {{g.forwardArrowId, 172, 176, true, g.forwardArrow},
                     {g.backwardArrowId, 171, 175, false, g.backwardArrow}},
          .pictures = {{kScalePicture, g.scale, 0, 345, 12},
                       {g.leftEndPicture, g.leftEnd, 2, g.leftEndWidth, kArrowHeight},
                       {g.rightEndPicture, g.rightEnd, 2, g.rightEndWidth, kArrowHeight}}};
}

}  // namespace

// Returns a reference into the static table, so it stays valid for the program's whole run.
const TimelineBand::Geometry& TimelineBand::GetGeometry(int32_t bandIndex) { return kGeometry[ValidIndex(bandIndex)]; }

// GetGeometry validates the index itself, so geometry_, texts_ and bandIndex_ all agree on band 0
// when the index is bad.
TimelineBand::TimelineBand(int32_t id, int32_t bandIndex, const VTime& spanDate, const StorylineCatalog* storylines,
                           int32_t left, int32_t top, int32_t layer, int32_t width, int32_t height,
                           VGraphicObject* parent)
    : VControl(kKind, id, left, top, layer, width, height, parent),
      geometry_(GetGeometry(bandIndex)),
      storylines_(storylines),
      bandIndex_(ValidIndex(bandIndex)),
      layer_(layer),
      texts_(GetGeometry(bandIndex).texts, layer + 4, this) {
  // The band starts transparent and hidden; a caller shows it.
  SetTransparent(true);
  SetVisible(false, false);

  ItemRef key;
  // The key is "TL00" plus the one-based band number, so band 0 reads "TL001" and band 2 reads
  // "TL003".
  key.ParseItemRef(VString(("TL00" + std::to_string(bandIndex_ + 1)).c_str()));
  // Allocated without throwing, so record_ may be null; every later use checks it.
  record_.reset(new (std::nothrow) TimelineRecord(key));
  // The first and last dates are only set when the series has at least one event.
  if (record_ && record_->GetFirstEvent() != nullptr) {
    firstDate_ = record_->GetFirstEvent()->GetDate();
    lastDate_ = record_->GetLastEvent()->GetDate();
  }
  // This day number is the span that the scale, BuildCards and LayOutCards all measure card
  // offsets against.
  span_ = DateToDayNumber(spanDate);
  // area_ is the band's full bounds, used for card placement and for hover tests.
  GetTotalBounds(area_);

  const Geometry& g = geometry_;
  const EventScaleParts::Layout scale = ScaleLayout(g);
  // Layers stack from this base: arrows and scale pictures use layer, cards layer + 1, the picture
  // layer + 3 and the texts layer + 4.
  scale_.MakeArrows(scale, layer, this);
  picture_ = new (std::nothrow) VPictureControl(g.pictureId, VRGBColor(0, 0, 0), g.picture.x, g.picture.y, layer + 3,
                                                kPictureSize, kPictureSize, this);
  EventScaleParts::MakePictures(scale, layer, this);
  SetVisible(false, false);

  // BuildCards needs record_, geometry_, span_ and layer_, all set above.
  BuildCards();
  SoundManager& sounds = GetSoundManager();
  sounds.AcquireSound(kCurrentEventSound);
  sounds.AcquireSound(kCardSound);
}

// Releases the two sounds the constructor acquired, pair for pair.
TimelineBand::~TimelineBand() {
  SoundManager& sounds = GetSoundManager();
  sounds.ReleaseSound(kCurrentEventSound);
  sounds.ReleaseSound(kCardSound);
  // The cards go with the control tree before the record that they point
  // into is deleted here: the events forget them first.
  if (record_) {
    for (EventRecord* e = record_->GetFirstEvent(); e != nullptr; e = record_->GetEventAfter(e))
      e->SetBandCard(nullptr);
  }
}

// MakeCards walks the record and calls the factory once per event with its position. Each card
// gets id firstCardId + position and starts at 1 by 1 at initialCard until LayOutCards places it.
void TimelineBand::BuildCards() {
  if (!record_) return;
  EventScaleParts::MakeCards(
      *record_, storylines_, true,
      [this](EventRecord* event, int32_t position, const EventCardContent& content) -> EventCard* {
        auto* card =
            new (std::nothrow) BandEventCard(geometry_.firstCardId + position, &content, bandIndex_,
                                             geometry_.initialCard.x, geometry_.initialCard.y, layer_ + 1, 1, 1, this);
        // The event keeps its card so UpdateCurrentEvent and ShowEventPicture can reach it; a
        // failed allocation leaves the event without one.
        if (card != nullptr) event->SetBandCard(card);
        return card;
      },
      span_, kScaleLength, cards_);
}

// Cards are laid out before the current event changes. force shows the picture and texts even when
// the event stayed the same.
void TimelineBand::SetDate(const VTime& date, bool showIfChanged, bool force) {
  currentDate_ = date;
  LayOutCards();
  const ControlLife::Watch watch = life_.MakeWatch();
  const bool changed = UpdateCurrentEvent();
  // If the band is deleted during UpdateCurrentEvent, nothing more of it is touched.
  if (!watch.Alive()) return;
  if ((changed && showIfChanged) || force) {
    ShowEventPicture(currentEvent_, true);
    texts_.Show(currentEvent_, true);
  }
}

void TimelineBand::LayOutCards() {
  // base is the pixel position of the current date: datePosition plus the pixels from the first
  // card to that date on the scale.
  const int32_t base =
      geometry_.datePosition + cards_.PixelsToFirst(DateToDayNumber(currentDate_), span_, kScaleLength);
  // Cards are placed in window coordinates; they are kept relative to the
  // band.
  VPoint origin;
  GetGlobalOrigin(origin, true);
  for (EventCard* card : cards_.GetCards()) {
    int32_t x = base - 3 + card->GetOffset();
    int32_t y = area_.top + geometry_.cardTop;
    // On the hanging band a card's bottom sits 15 pixels below cardTop. On the other bands x
    // becomes base + 4 + offset - width, so the card's right edge sits at base + 4 + offset.
    if (bandIndex_ == BandEventCard::kHangingBand) {
      y += 15 - card->GetHeight();
    } else {
      x += 7 - card->GetWidth();
    }
    // A card is shown only when it lies wholly between leftLimit and rightLimit. For example, with
    // leftLimit 0, a card at x = -1 is hidden.
    const bool shown = x >= geometry_.leftLimit && x + card->GetWidth() <= geometry_.rightLimit;
    // x is relative to the band, so area_.left is added; the window origin is subtracted from both
    // coordinates.
    CardOrder::PlaceCard(*card, shown, VPoint(area_.left + x - origin.x, y - origin.y));
  }
}

// Returns true only when the nearest event changed. The old card loses its highlight, the new one
// gains it, and the sound plays only while the band is active.
bool TimelineBand::UpdateCurrentEvent() {
  if (!record_) return false;
  EventRecord* nearest = record_->FindNearestEvent(currentDate_);
  if (nearest == nullptr || nearest == currentEvent_) return false;
  if (currentEvent_ != nullptr && currentEvent_->GetBandCard() != nullptr) currentEvent_->GetBandCard()->Unhighlight();
  currentEvent_ = nearest;
  if (currentEvent_->GetBandCard() != nullptr) currentEvent_->GetBandCard()->Highlight();
  if (active_) GetSoundManager().TriggerSound(kCurrentEventSound);
  return true;
}

void TimelineBand::ShowEventPicture(const EventRecord* event, bool redraw) {
  // Nothing is reloaded when this card's picture is already up. shownPictureCard_ is set only
  // after a successful load, so a failed load is tried again on the next call.
  if (event == nullptr || event->GetBandCard() == nullptr || event->GetBandCard() == shownPictureCard_) return;
  if (picture_ == nullptr || storylines_ == nullptr) return;
  const StorylineRecord* storyline = storylines_->Find(event->GetStorylineRef());
  if (storyline == nullptr) return;
  VPicture* picture = LoadShellPicture(storyline->GetPictureId());
  if (picture == nullptr) return;
  picture_->SetPicture(picture, redraw);
  // The loaded reference is released once it has been handed to picture_.
  picture->Release();
  shownPictureCard_ = event->GetBandCard();
}

void TimelineBand::ShowEvent(const EventRecord* event) {
  ShowEventPicture(event, true);
  texts_.Show(event, true);
}

// active_ also gates the current-event sound and the hover report.
void TimelineBand::SetActive(bool active) {
  active_ = active;
  scale_.SetArrowsEnabled(active);
}

// Every card in cards_ is made by BuildCards as a BandEventCard, so the cast holds; an unknown id
// gives null.
BandEventCard* TimelineBand::FindCard(int32_t id) const { return static_cast<BandEventCard*>(cards_.FindCard(id)); }

// value1 0 shows the current event without a sound. Any other value is a card id: the card sound
// plays, then that card's event is shown, and an unknown id only plays the sound.
bool TimelineBand::HandleEvent(uint32_t code, uint32_t value1, uint32_t value2) {
  if (code != EventCard::kOwnerShowEvent) return VControl::HandleEvent(code, value1, value2);
  if (value1 == 0) {
    ShowEvent(currentEvent_);
    return true;
  }
  GetSoundManager().TriggerSound(kCardSound);
  if (BandEventCard* card = FindCard(static_cast<int32_t>(value1))) ShowEvent(card->GetEvent());
  return true;
}

// A hover is reported once per entry, and hovering_ resets when the pointer leaves. While inactive
// the band neither reports nor resets.
bool TimelineBand::MouseMove(const VMouseEvent& event) {
  if (active_) {
    const bool inside = area_.ContainsPoint(event.GetPoint());
    if (inside && !hovering_) {
      hovering_ = true;
      const ControlLife::Watch watch = life_.MakeWatch();
      SendUpward(kOwnerHovered, static_cast<uint32_t>(bandIndex_), 0);
      // The owner may delete the band while handling the report; if so, the base handler is not
      // called.
      if (!watch.Alive()) return true;
    } else if (!inside) {
      hovering_ = false;
    }
  }
  return VControl::MouseMove(event);
}
