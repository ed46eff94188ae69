/*
 * Turns a rectangle into a press target with the pointing-hand cursor: the base handlers see each
 * mouse event first, and what they leave becomes control events for the owner. A press takes the
 * mouse capture and reports itself, a release reports only inside the bounds, and moves report
 * entering and leaving.
 */
#include "title/controls/ClickArea.h"

#include "engine/core/CursorIds.h"

ClickArea::ClickArea(int32_t id, int32_t left, int32_t top, int32_t layer, int32_t width, int32_t height,
                     VGraphicObject* parent)
    : VControl(kKind, id, left, top, layer, width, height, parent) {
  SetCursorId(cursor_id::kPointingHand);
}

ClickArea::~ClickArea() = default;

bool ClickArea::MouseDown(const VMouseEvent& event) {
  if (VGraphicObject::MouseDown(event)) return true;
  TakeMouseCapture();
  SendControlEvent(*this, kEventHotspotPressed);
  return true;
}

bool ClickArea::MouseUp(const VMouseEvent& event) {
  if (VGraphicObject::MouseUp(event)) return true;
  VRect global;
  GetGlobalBounds(global);
  // A release outside the global bounds sends nothing and stays unhandled, so dragging off the
  // area before letting go drops the click.
  if (!global.ContainsPoint(event.GetPoint())) return false;
  SendControlEvent(*this, kEventHotspotReleased);
  return true;
}

bool ClickArea::MouseMove(const VMouseEvent& event) {
  if (VGraphicObject::MouseMove(event)) return true;
  VRect global;
  GetGlobalBounds(global);
  const bool inside = global.ContainsPoint(event.GetPoint());
  // Only a change of side sends an event, and moves are never claimed, so controls underneath
  // still see them.
  if (inside == inside_) return false;
  inside_ = inside;
  if (inside) {
    SendControlEvent(*this, kEventPointerEntered);
  } else {
    // The capture taken on the press is given up when the pointer leaves, but only while this
    // control still holds it.
    if (GetCapturedObject() == this) SetCapturedObject(nullptr);
    SendControlEvent(*this, kEventPointerLeft);
  }
  return false;
}
