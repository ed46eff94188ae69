/*
 * Turns the bubble's pointer and button handling into event codes sent upward, with the hotspot
 * index as id. pointerInside_ keeps enter and leave reports paired. MouseMove, FollowPointer and
 * PointerGone report entering only from outside and leaving only from inside. Each leave ends the
 * capture before it is reported.
 */
#include "title/tour/TourBubble.h"

#include "engine/app/MessagePointer.h"
#include "engine/app/VGraphicObject.h"
#include "engine/controls/ControlEvents.h"
#include "engine/core/CursorIds.h"

TourBubble::TourBubble(int32_t hotspotIndex, const VFRect& bounds, int32_t order, bool captureOnEnter, VBubble* parent)
    : VBubble(kKind, static_cast<uint32_t>(hotspotIndex), bounds, 1.0f, order, parent),
      captureOnEnter_(captureOnEnter ? 1 : 0) {
  cursorId_ = cursor_id::kPointingHand;
}

void TourBubble::Report(uint32_t code) {
  ScopedMessagePointer sender(static_cast<VEventHandler*>(this));
  VEventHandler::DispatchUpward(code, id_, sender.GetValue());
}

void TourBubble::EndCapture() {
  // Only the bubble holding the capture lets go of it.
  if (GetCapturedObject() != this) return;
  SetCapturedObject(nullptr);
  // The viewer held the display tree's capture for this bubble only.
  if (BubbleSpaceHost* host = GetWindow()) {
    auto* viewer = dynamic_cast<VGraphicObject*>(host);
    // The viewer's capture is dropped only when the viewer itself holds it and no drag is under
    // way.
    if (viewer != nullptr && VGraphicObject::GetCapturedObject() == viewer && GetDragObject() == nullptr) {
      VGraphicObject::SetCapturedObject(nullptr);
    }
  }
}

void TourBubble::FollowPointer(float x, float y, bool entering) {
  const bool inside = ContainsPoint(x, y);
  if (entering && inside && pointerInside_ == 0) {
    pointerInside_ = 1;
    Report(kEventPointerEntered);
  } else if (!entering && !inside) {
    PointerGone();
  }
}

void TourBubble::PointerGone() {
  if (pointerInside_ == 0) return;
  EndCapture();
  pointerInside_ = 0;
  Report(kEventPointerLeft);
}

bool TourBubble::MouseDown(const BubbleMouseEvent& event) {
  // The base class gets the press first; when it takes the press, nothing is reported.
  if (VBubble::MouseDown(event)) return true;
  if ((event.buttons & kButtonRight) != 0) {
    Report(kEventRightButtonPressed);
  } else {
    // The capture brings the release here. MouseUp reports a click only when the release lands
    // inside the bubble.
    BeginCapture();
    Report(kEventHotspotPressed);
  }
  return true;
}

bool TourBubble::MouseUp(const BubbleMouseEvent& event) {
  if (VBubble::MouseUp(event)) return true;
  if (!ContainsPoint(event.x, event.y)) return false;
  Report(kEventHotspotReleased);
  return true;
}

bool TourBubble::MouseMove(const BubbleMouseEvent& event) {
  // Every move returns false, including one the base class takes, which is not tracked here.
  if (VBubble::MouseMove(event)) return false;
  const bool inside = ContainsPoint(event.x, event.y);
  if (inside && pointerInside_ == 0) {
    // A move captures on entering only when the constructor asked for it; FollowPointer never
    // captures.
    if (captureOnEnter_ != 0) BeginCapture();
    pointerInside_ = 1;
    Report(kEventPointerEntered);
  } else if (!inside && pointerInside_ != 0) {
    EndCapture();
    pointerInside_ = 0;
    Report(kEventPointerLeft);
  }
  return false;
}

bool TourBubble::UpdateCursor(const BubbleMouseEvent& /*event*/) {
  SetCursorById(cursor_id::kPointingHand);
  return true;
}
