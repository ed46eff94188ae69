/*
 * Tracks when the pointer moves onto a link or leaves the control. It raises an onto-link event
 * when a hit test on the root text box turns hover on, and a leave event on exit. Either event may
 * destroy the control, so a watch checks it is still alive before the move reaches the base class.
 */
#include "title/shell/HoverLinkControl.h"

#include "engine/core/VEvent.h"

bool HoverLinkControl::MouseMove(const VMouseEvent& event) {
  const ControlLife::Watch watch = life_.MakeWatch();
  const bool inside = ContainsPoint(event.GetPoint());
  if (!inside) {
    if (overLink_) {
      overLink_ = false;
      SendControlEvent(*this, kEventLeft);
      if (!watch.Alive()) return false;
    }
  } else if (VTextBox* root = GetRootBox()) {
    const bool was = IsHoverActive();
    const VPoint p = ToTextPoint(event.GetPoint());
    root->HitTest(p.x, p.y, false, true, nullptr, nullptr, nullptr);
    if (!was && IsHoverActive()) {
      overLink_ = true;
      SendControlEvent(*this, kEventOntoLink);
      if (!watch.Alive()) return true;
    }
  }
  return VHTMLTextControl::MouseMove(event);
}
