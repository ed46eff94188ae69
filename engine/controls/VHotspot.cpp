/*
 * Two invisible mouse controls share one hit test on global bounds. VHotspot shows a pointing hand
 * and takes the mouse capture on a press. It reports a press event, then a release event only when
 * the button comes up inside it. VMouseDetector tracks across moves whether the pointer is inside
 * and reports enter and leave; built with capture set, it holds the mouse while inside and claims
 * those moves.
 */
#include "engine/controls/VHotspot.h"

#include "engine/core/CursorIds.h"

namespace {

// The one hit test for both controls, made against the object's bounds in global coordinates.
bool InRectangle(VGraphicObject& object, const VPoint& point) {
  VRect global;
  object.GetGlobalBounds(global);
  return global.ContainsPoint(point);
}
}  // namespace

VHotspot::VHotspot(int32_t id, int32_t left, int32_t top, int32_t layer, int32_t width, int32_t height,
                   VGraphicObject* parent)
    : VControl(kKind, id, left, top, layer, width, height, parent) {
  SetCursorId(cursor_id::kPointingHand);
}

VHotspot::~VHotspot() = default;

bool VHotspot::MouseDown(const VMouseEvent& event) {
  if (VGraphicObject::MouseDown(event)) return true;
  // The capture keeps the release coming here even if the pointer has moved off, so MouseUp can
  // decide by position.
  TakeMouseCapture();
  SendControlEvent(*this, kEventHotspotPressed);
  return true;
}

bool VHotspot::MouseUp(const VMouseEvent& event) {
  if (VGraphicObject::MouseUp(event)) return true;
  // A release outside sends nothing and leaves the event unclaimed.
  if (!InRectangle(*this, event.GetPoint())) return false;
  SendControlEvent(*this, kEventHotspotReleased);
  return true;
}

VMouseDetector::VMouseDetector(int32_t id, int32_t left, int32_t top, int32_t layer, int32_t width, int32_t height,
                               bool capture, VGraphicObject* parent)
    : VControl(kKind, id, left, top, layer, width, height, parent), capture_(capture) {}

VMouseDetector::~VMouseDetector() = default;

bool VMouseDetector::MouseMove(const VMouseEvent& event) {
  if (VGraphicObject::MouseMove(event)) return true;
  // The enter event may destroy the control; the watch tells whether it may still be touched
  // afterwards.
  const ControlLife::Watch watch = life_.MakeWatch();
  if (!InRectangle(*this, event.GetPoint())) {
    if (inside_) {
      // Leaving gives up the capture only if this control is the one holding it.
      if (GetCapturedObject() == this) SetCapturedObject(nullptr);
      inside_ = false;
      SendControlEvent(*this, kEventPointerLeft);
    }
    return false;
  }
  if (!inside_) {
    if (capture_) TakeMouseCapture();
    inside_ = true;
    SendControlEvent(*this, kEventPointerEntered);
    if (!watch.Alive()) return true;
  }
  // Without capture, moves inside stay unclaimed so objects beneath still see them.
  return capture_;
}

bool VMouseDetector::UpdateCursor(const VMouseEvent&) { return false; }
