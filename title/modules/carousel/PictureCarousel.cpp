/*
 * Turns twenty picture slots round a tilted ring in the carousel's own task. The turn is held as a
 * whole offset (place i shows item (i + offset) mod 20, kept in places_) plus an angle of about
 * one step at most, and NormaliseRotation trades between them. Step reads the pointer on each pass
 * and turns the ring from the edge zones, selects the front item from the centre zone, moves
 * towards a StopAtItem target, or clears the selection. Layout then projects every place and
 * moves, sizes and layers its slot.
 */
#include "title/modules/carousel/PictureCarousel.h"

#include <algorithm>
#include <cmath>

#include "engine/app/MessagePointer.h"
#include "engine/controls/PointerState.h"
#include "engine/graphics/VPicture.h"
#include "engine/script/ItemRef.h"
#include "title/modules/carousel/CarouselSlotControl.h"
#include "title/shell/IndexEntry.h"
#include "title/shell/IndexEntryList.h"
#include "title/shell/ShellPictures.h"
#include "title/tour/TourMedia.h"

namespace {

constexpr double kTwoPi = 2 * PictureCarousel::kPi;

// Also wraps negative values: Wrap(-3, 20) is 17.
int32_t Wrap(int32_t value, int32_t size) {
  value %= size;
  return value < 0 ? value + size : value;
}

double WrapAngle(double angle) {
  while (angle < 0) angle += kTwoPi;
  while (angle > kTwoPi) angle -= kTwoPi;
  return angle;
}

void Release(VPicture*& picture) {
  if (picture != nullptr) picture->Release();
  picture = nullptr;
}

}  // namespace

PictureCarousel::Place PictureCarousel::ProjectPlace(int32_t place, double angle, int32_t tilt, int32_t centreX,
                                                     int32_t centreY) {
  // Place 10 at angle 0 (a = pi) has x 0 and z -63.3; at tilt -45 degrees that gives depth 255.2
  // and a 66 x 50 rectangle at (177, 50). Place 0 has depth 344.8 and is 49 x 37, so place 10 is
  // the nearer and larger.
  const double a = place * 2 * kPi / kRingSize + angle;
  const double x = std::sin(a) * 190.0;
  const double z = std::cos(a) * 190.0 / 3.0;
  const double y = 0;
  const double t = tilt * 2 * kPi / 360;
  const double yTurned = std::cos(t) * y - std::sin(t) * z;
  Place out;
  out.depth = std::sin(t) * y + std::cos(t) * z + 300.0;
  out.width = static_cast<int32_t>(85.0 * 200.0 / out.depth);
  out.height = static_cast<int32_t>(64.0 * 200.0 / out.depth);
  out.left = static_cast<int32_t>(x * 200.0 / out.depth - (out.width / 2)) + centreX;
  out.top = static_cast<int32_t>(yTurned * 200.0 / out.depth - (out.height / 2)) + centreY;
  return out;
}

PictureCarousel::PictureCarousel(int32_t id, int32_t x, int32_t y, int32_t layer, const IndexEntryList* entries,
                                 VGraphicObject* parent)
    : VPictureControl(id, kBackdropPicture, x, y, layer, kWidth, kHeight, parent),
      VTask(0, true, false, false, GetTaskManager()) {
  SetNextStepTime(GetTaskTickCount());
  const int32_t bubbleCategory = FindCategoryCode("BU");
  for (int32_t i = 0; i < kRingSize; ++i) {
    const IndexEntry* entry = entries != nullptr ? entries->FindByPosition(i) : nullptr;
    // Entries of 0 and -1 in the bubble table name no pictures.
    const uint16_t base = entry != nullptr ? GetBubbleMediaId(ItemRef(bubbleCategory, entry->GetBubbleNumber())) : 0;
    if (base != 0) {
      normal_[i] = LoadShellPicture(static_cast<uint16_t>(base + 3));
      highlight_[i] = LoadShellPicture(static_cast<uint16_t>(base + 5));
    }
    // If either picture is missing, both are released and the default pair for the item's parity
    // is used, so an item never mixes its own pictures with default ones.
    if (normal_[i] == nullptr || highlight_[i] == nullptr) {
      Release(normal_[i]);
      Release(highlight_[i]);
      const uint16_t pair = i % 2 == 0 ? kEvenPicture : kOddPicture;
      normal_[i] = LoadShellPicture(pair);
      highlight_[i] = LoadShellPicture(static_cast<uint16_t>(pair + 1));
    }
    // Slots start hidden; visibleCount_ is 0 until SetVisibleCount, so the first Layout places
    // them but shows none.
    slots_[i] = new CarouselSlotControl(normal_[i], this);
    slots_[i]->SetVisible(false, false);
    const VRect target(0, 0, 100, 100);
    slots_[i]->SetScaled(true, &target);
  }
  FillPlaces();
  Layout(false);
}

PictureCarousel::~PictureCarousel() {
  places_.fill(nullptr);
  for (int32_t i = 0; i < kRingSize; ++i) {
    Release(normal_[i]);
    Release(highlight_[i]);
  }
  Detach();
}

void PictureCarousel::FillPlaces() {
  // With offset 15, place 10 shows item 5.
  for (int32_t i = 0; i < kRingSize; ++i) places_[i] = slots_[Wrap(i + offset_, kRingSize)];
}

CarouselSlotControl* PictureCarousel::GetSlot(int32_t item) const {
  return item >= 0 && item < kRingSize ? slots_[item] : nullptr;
}

CarouselSlotControl* PictureCarousel::GetPlaceSlot(int32_t place) const {
  return place >= 0 && place < kRingSize ? places_[place] : nullptr;
}

void PictureCarousel::SetVisibleCount(int32_t count) {
  visibleCount_ = count;
  Layout(true);
}

void PictureCarousel::StopAtItem(int32_t item) {
  angle_ = 0;
  target_ = item;
  stopping_ = true;
  AskForStep();
}

void PictureCarousel::SetRingActive(bool active) {
  active_ = active;
  AskForStep();
}

void PictureCarousel::SetFrozen(bool frozen) {
  frozen_ = frozen;
  AskForStep();
}

int32_t PictureCarousel::GetTargetItem() const { return active_ ? Wrap(target_, kRingSize) : 0; }

// The offset that puts the item at place 10: item 5 needs 15, item 12 needs 2.
int32_t PictureCarousel::FrontOffsetFor(int32_t item) const { return Wrap(item - kFrontPlace, kRingSize); }

void PictureCarousel::SelectItem(int32_t item, bool clearPending, bool handCursor) {
  if (item < -1) return;
  // During a turn towards a target, a real selection is only remembered; Step makes it once the
  // ring has stopped. Clearing (-1) still goes through.
  if (target_ >= 0 && stopping_ && item >= 0) {
    pending_ = item;
    return;
  }
  if (clearPending && item == -1) pending_ = -1;
  if (item == selected_) return;
  if (CarouselSlotControl* old = GetSlot(selected_)) {
    old->SetPicture(normal_[selected_], false);
    old->SetHandCursor(false);
  }
  if (CarouselSlotControl* lit = GetSlot(item)) {
    lit->SetPicture(highlight_[item], false);
    if (handCursor) lit->SetHandCursor(true);
  }
  selected_ = item;
  Layout(true);
}

void PictureCarousel::Layout(bool redraw) {
  if (!active_) return;
  // A ring between places has no front item to keep lit. The nested Layout's own SelectItem(-1)
  // returns at once, because the selection is already -1.
  if (angle_ != 0) SelectItem(-1, false, false);
  VRect area;
  for (int32_t i = 0; i < kRingSize; ++i) {
    Place p = ProjectPlace(i, angle_, tilt_, centreX_, centreY_);
    CarouselSlotControl* slot = places_[i];
    const int32_t item = Wrap(i + offset_, kRingSize);
    slot->SetVisible(i < visibleCount_, false);
    // Unless a turn towards a target runs, the selected item is drawn at its lit picture's own
    // size, 10 pixels up and left, at depth 0.
    if (!stopping_ && selected_ >= 0 && item == selected_) {
      if (VPicture* lit = highlight_[item]) {
        const VRect& bounds = lit->GetBounds();
        p.width = bounds.GetWidth();
        p.height = bounds.GetHeight();
      }
      p.left -= 10;
      p.top -= 10;
      p.depth = 0;
    }
    if (selected_ < 0 && i == kFrontPlace) p.depth = 0;
    if (slot->GetWidth() != 0) {
      slot->SetScaled(true, nullptr);
      slot->SetWidth(p.width);
      slot->SetHeight(p.height);
    }
    // Nearer places get larger layers: about 745 at the front, 656 at the back, and 1000 for depth
    // 0.
    slot->SetLayer(1000 - static_cast<int32_t>(p.depth), false);
    slot->MoveTo(VPoint(p.left, p.top), false, false, false);
    const VRect rect(p.left, p.top, p.left + p.width, p.top + p.height);
    if (i == 0) {
      area = rect;
    } else {
      area.Union(rect);
    }
  }
  VPoint origin;
  GetGlobalOrigin(origin, true);
  area.Offset(origin);
  // The old and new areas are invalidated together, so the places that slots have just left are
  // redrawn too.
  if (redraw) {
    VRect both = area;
    both.Union(drawnArea_);
    Invalidate(&both);
  }
  drawnArea_ = area;
  leftZone_ = VRect(0, drawnArea_.top, 100, drawnArea_.bottom);
  rightZone_ = VRect(300, drawnArea_.top, 400, drawnArea_.bottom);
}

void PictureCarousel::NormaliseRotation(bool stopAtTarget) {
  if (!active_) return;
  const int32_t t = FrontOffsetFor(target_);
  angle_ = WrapAngle(angle_);
  if (angle_ <= kStep) return;
  // An angle of pi or more counts as a turn backwards: each step added moves the offset up by one.
  // Smaller angles give back each step by moving it down by one, so 0.7 becomes 0.072 with the
  // offset down by 2. Place i at angle minus one step stands where place i-1 stood, so the
  // pictures do not jump.
  if (angle_ >= kPi) {
    while (angle_ < kTwoPi && !(stopAtTarget && offset_ == t)) {
      angle_ += kStep;
      offset_ += 1;
    }
  } else {
    while (angle_ > kStep && !(stopAtTarget && offset_ == t)) {
      angle_ -= kStep;
      offset_ -= 1;
    }
  }
  if (stopAtTarget && offset_ == t) angle_ = 0;
  angle_ = WrapAngle(angle_);
  offset_ = Wrap(offset_, kRingSize);
  for (int32_t i = 0; i < kRingSize; ++i) places_[i]->SetVisible(false, false);
  FillPlaces();
}

void PictureCarousel::Report(uint32_t code, int32_t value) {
  SendUpward(code, static_cast<uint32_t>(value), 0);
}

void PictureCarousel::AskForStep() { SetNextStepTime(GetTaskTickCount()); }

bool PictureCarousel::Step(uint32_t) {
  const uint32_t now = GetTaskTickCount();
  // While the ring turns a step every 10 ms at least (the shortest step the
  // ring counts), and on any pass that comes sooner; the idle loop need not
  // spin for the ring. At rest none: what can start a turn is a pointer
  // move, which brings a pass, or a call of the owner, which asks for one.
  SetNextStepTime(now + kMinStepMs);
  if (!active_ || !IsEnabled()) {
    SetNoStepWanted();
    return true;
  }
  const auto elapsed = static_cast<int32_t>(now - lastTick_);
  lastTick_ = now;
  // The time step is held to 10..1000 ms, so one pass turns at most one radian.
  const double dt = std::clamp(elapsed, kMinStepMs, 1000);
  VPoint p(-100000, -100000);
  GetPointerInWindow(*this, p);

  if (!frozen_ && leftZone_.ContainsPointInclusive(p)) {
    // The speed grows towards the edge: one radian a second at x 0 and half that at x 50. Any turn
    // from a zone cancels a turn towards a target.
    angle_ -= dt * 0.001 * (1.0 - p.x / 100.0);
    NormaliseRotation(false);
    Layout(true);
    stopping_ = false;
    return true;
  }
  if (!frozen_ && rightZone_.ContainsPointInclusive(p)) {
    angle_ += dt * 0.001 * (1.0 - (400 - p.x) / 100.0);
    NormaliseRotation(false);
    Layout(true);
    stopping_ = false;
    return true;
  }
  if (!frozen_ && centreZone_.ContainsPointInclusive(p)) {
    SetNoStepWanted();
    // Selecting snaps the ring onto the place and reports 142 once; later passes return while the
    // selection stands.
    const int32_t front = Wrap(offset_ + kFrontPlace, kRingSize);
    if (selected_ >= 0) return true;
    angle_ = 0;
    SelectItem(front, false, true);
    Report(kMessageFrontPointed, front);
    return true;
  }
  if (stopping_) {
    const int32_t t = FrontOffsetFor(target_);
    // The gap in places is folded into -10..10: a target offset of 3 from offset 18 gives -15,
    // then 5.
    int32_t d = t - offset_;
    while (d > 10) d -= 20;
    while (d < -10) d += 20;
    if (d == 0 && angle_ == 0) {
      // The turn has ended: the selection asked for meanwhile is made now.
      stopping_ = false;
      if (pending_ >= 0) {
        const int32_t item = pending_;
        SelectItem(item, false, true);
        pending_ = -1;
        Report(kMessageStopped, GetId());
      }
    } else if (d != 0) {
      // A gap of 1..9 lowers the angle, which NormaliseRotation turns into rises of the offset. A
      // negative gap or 10 raises the angle and so lowers the offset.
      const bool increase = !(d >= 1 && d <= 9);
      angle_ += increase ? dt * 0.001 : -dt * 0.001;
      NormaliseRotation(true);
      if (increase && offset_ == t && angle_ > 0) angle_ = 0;
      Layout(true);
    } else {
      // At the target: the last part of a step back to the place.
      double a = angle_ > kPi ? angle_ - kTwoPi : angle_;
      const double move = dt * 0.001;
      a = a > 0 ? std::max(0.0, a - move) : std::min(0.0, a + move);
      angle_ = WrapAngle(a);
      Layout(true);
    }
    return true;
  }
  SetNoStepWanted();
  // At rest, a pointer over the carousel outside all three zones clears a standing selection.
  if (!frozen_ && VRect(0, 0, kWidth, kHeight).ContainsPointInclusive(p) && selected_ >= 0) {
    angle_ = 0;
    SelectItem(-1, false, true);
    Report(kMessageLeft, -1);
  }
  return true;
}

bool PictureCarousel::HandleEvent(uint32_t code, uint32_t value1, uint32_t value2) {
  if (code == kEventReleased && active_) {
    const auto* sender = MessagePointerAs<VEventHandler>(value2);
    for (int32_t i = 0; i < kRingSize; ++i) {
      // Only a release on the slot that shows the selected item counts; any other release falls
      // through to the base class.
      if (sender == nullptr || places_[i]->GetEventHandler() != sender) continue;
      const int32_t item = Wrap(offset_ + i, kRingSize);
      if (item != selected_) break;
      target_ = item;
      stopping_ = false;
      // Each click on the selected picture flips freezing and makes it the target, ending a turn
      // towards another item.
      frozen_ = !frozen_;
      AskForStep();
      Report(kMessageClicked, item);
      return true;
    }
  }
  return VPictureControl::HandleEvent(code, value1, value2);
}
