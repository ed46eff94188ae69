#include "title/tour/TourNavigator.h"

#include <cmath>

#include "engine/app/MessagePointer.h"
#include "engine/windows/VDisplay.h"
#include "engine/windows/VWindow.h"
#include "engine/controls/ControlEvents.h"
#include "engine/controls/PointerState.h"
#include "engine/core/CursorIds.h"
#include "engine/panorama/VPictureBubble.h"
#include "platform/PointerWarp.h"
#include "title/tour/TourBubble.h"

TourNavigator::TourNavigator(int32_t id, int32_t taskId, int32_t left, int32_t top, int32_t layer, int32_t width,
                             int32_t height, VGraphicObject* parent)
    : BubbleViewControl(id, taskId, VFRect(0.0f, -kBubbleHalfPi, kBubbleTwoPi, kBubbleHalfPi), left, top, layer, width,
                        height, parent) {
  VRect total;
  GetTotalBounds(total);
  reference_ = VPoint((total.left + total.right) / 2, (total.top + total.bottom) / 2);
  activationsSeen_ = GetPrimarySurface()->GetActivationCount();
  SetSettleTime(40);
}

TourNavigator::~TourNavigator() {
  if (grabbed_) platform::SetPointerGrab(false);
  record_.reset();
}

void TourNavigator::SendOwnerMessage(uint32_t code) {
  ScopedMessagePointer sender(static_cast<VEventHandler*>(this));
  VEventHandler::SendUpward(code, static_cast<uint32_t>(GetId()), sender.GetValue());
}

VPoint TourNavigator::WindowOrigin() {
  auto* window = dynamic_cast<VWindow*>(VControl::GetWindow());
  if (window == nullptr) return VPoint();
  VRect r;
  window->GetWindowRect(r);
  return VPoint(r.left, r.top);
}

void TourNavigator::SetBubble(TourBubbleContent* record) {
  currentHotspot_ = -1;
  if (record == record_.get()) return;
  GetRoot()->VBubbleSpaceGraphicObject::DestroyChildren();
  record_.reset(record);
  settling_ = true;
  if (!record_) return;
  if (VPicture* picture = record_->GetPicture()) {
    auto* panorama =
        new VPictureBubble(kPictureBubbleId, picture, VFRect(0.0f, 0.0f, kBubbleTwoPi, kBubblePi), 0, GetRoot());
    for (int32_t i = record_->GetHotspotCount() - 1; i >= 0; --i) {
      VFRect hit;
      if (!record_->GetHotspotHitRect(i, hit)) continue;
      // Pitch 0 of the hotspot is the horizon, the middle of the picture bubble.
      frect::Offset(hit, 0.0f, kBubbleHalfPi);
      new TourBubble(i, hit, 1, true, panorama);
    }
  }
  SetViewAngle(record_->GetDefaultViewAngle());
  InvalidateBubbleRect(nullptr);
  MarkMapChanged();
  // The picture bubble keeps its own reference until the map holds the pixels.
  record_->ReleasePicture();
}

void TourNavigator::Activate() {
  VDisplay::Get().SetBufferSwap(true);
  SetRenderMode(0);
  ResetCursor();
  if (!grabbed_) {
    platform::SetPointerGrab(true);
    grabbed_ = true;
  }
  VTask::SetActive(true);
  GetRoot()->SetEnabled(true);
  SetEnabled(true);
  atRest_ = 0;
  settling_ = true;
  Invalidate(nullptr);
}

template <typename Visit>
void TourNavigator::ForEachRegion(Visit visit) {
  if (!record_) return;
  VBubbleSpaceGraphicObject* panorama = GetRoot()->FindById(kPictureBubbleId, false);
  if (panorama == nullptr) return;
  for (VBubbleSpaceGraphicObject* child = panorama->FirstChildObject(); child != nullptr;
       child = child->NextObject()) {
    if (auto* region = dynamic_cast<TourBubble*>(child)) visit(*region);
  }
}

void TourNavigator::UpdateHoverAtPointer() { FollowPointerInRegions(true); }

void TourNavigator::FollowPointerInRegions(bool entering) {
  if (active_ == 0 || !IsEnabled() || !record_) return;
  VPoint point;
  if (!GetPointerInWindow(*this, point)) return;
  VRect bounds;
  GetTotalBounds(bounds);
  if (!bounds.ContainsPoint(point)) return;
  const VFPoint at = ScreenToBubblePoint(point);
  // Leaving first, so that the caption of a region the view brings under
  // the pointer is the one that stays.
  for (const bool pass : {false, true}) {
    if (pass && !entering) break;
    ForEachRegion([&](TourBubble& region) { region.FollowPointer(at.x, at.y, pass); });
  }
}

void TourNavigator::TakeUpHoverAtPointer(bool pointerOnView) {
  if (pointerOnView) {
    FollowPointerInRegions(false);
  } else {
    ForEachRegion([](TourBubble& region) { region.PointerGone(); });
  }
  currentHotspot_ = -1;
  ForEachRegion([this](TourBubble& region) {
    if (currentHotspot_ < 0 && region.IsPointerInside()) currentHotspot_ = static_cast<int32_t>(region.GetId());
  });
}

void TourNavigator::Deactivate() {
  VDisplay::Get().SetBufferSwap(false);
  if (VRateMeter* meter = GetRateMeter()) meter->Restart();
  SetRenderMode(3);
  Invalidate(nullptr);  // one quality frame
  SetEnabled(false);
  GetRoot()->SetEnabled(false);
  Stop();
  if (grabbed_) {
    platform::SetPointerGrab(false);
    grabbed_ = false;
  }
  atRest_ = 1;
  currentHotspot_ = -1;
}

void TourNavigator::SetViewAngle(const VFPoint& angle) {
  const Vec3 v{angle.x, angle.y, 0.0f};
  if (!SeekTo(v)) return;
  SetPosition(v);
  settling_ = true;
}

bool TourNavigator::TurnTo(const VFPoint& angle) {
  if (!SeekTo(Vec3{angle.x, angle.y, 0.0f})) return false;
  settling_ = true;
  return true;
}

bool TourNavigator::HasArrived() {
  const Vec3& p = GetPosition();
  const Vec3& t = GetTarget();
  Vec3 d{p[0] - t[0], p[1] - t[1], p[2] - t[2]};
  GetInputDirection(d);
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) < kArrivalDistance;
}

void TourNavigator::ResetCursor() {
  // While another program has the input the pointer is its user's.
  if (!GetPrimarySurface()->IsActive()) return;
  const VPoint origin = WindowOrigin();
  platform::WarpPointer(origin.x + reference_.x, origin.y + reference_.y);
}

void TourNavigator::NormalizeViewAngle() {
  const Vec3& p = GetPosition();
  SetViewAngle(VFPoint{WrapYaw(p[0]), WrapPitch(p[1])});
}

uint32_t TourNavigator::GetStepWait(uint32_t /*now*/) {
  if (!VTask::IsActive()) return kNoStepWanted;
  // While another program has the input no frame reaches the screen and the
  // frame clock stands: the view waits for the activation (a pass that
  // another task or the idle tick brings still steps it).
  if (!GetPrimarySurface()->IsActive()) return kNoStepWanted;
  // A moving view is stepped once for each frame the screen can show.
  return settling_ || !VNavigator::IsAtRest() ? VDisplay::Get().GetFrameWait() : kNoStepWanted;
}

bool TourNavigator::Step(uint32_t pass) {
  // Every pass steps every task; a step before the screen can show another
  // frame would draw one that never reaches it. The motion follows the time
  // between the steps, so the view turns as far each second either way.
  if (VDisplay::Get().GetFrameWait() > 0) return true;
  const bool result = BubbleViewControl::Step(pass);
  // The view glides on after the pointer has stopped: the regions learn
  // what now lies under the pointer, so that the caption and the indicator
  // follow the view and a region the view has left lets go of the pointer.
  if (GetYaw() != hoverYaw_ || GetPitch() != hoverPitch_) {
    hoverYaw_ = GetYaw();
    hoverPitch_ = GetPitch();
    UpdateHoverAtPointer();
  }
  const bool moving = !VNavigator::IsAtRest();
  // Without a map nothing is drawn, so no quality frame is waited for.
  settling_ = moving || (GetPanoramaMap() != nullptr && (RedrawRequested() || !LastFrameWasQuality()));
  return result;
}

void TourNavigator::DrawContent(DrawPort* port, const VRect& rect) {
  BubbleViewControl::DrawContent(port, rect);
  VDisplay& display = VDisplay::Get();
  // As for every copy to the screen, only while the program has the input.
  if (display.IsFullScreen() && display.GetFlipPixelMap() != nullptr && GetPrimarySurface()->IsActive()) {
    display.MarkFramePending();
  }
}

bool TourNavigator::MouseDown(const VMouseEvent& event) {
  if (active_ == 0 || !IsEnabled()) return true;
  if (VBubbleSpaceGraphicObject::GetCapturedObject() == nullptr && event.IsRightButtonDown()) {
    SendOwnerMessage(kMessageRightButton);
    return true;
  }
  return BubbleViewControl::MouseDown(event);
}

bool TourNavigator::MouseUp(const VMouseEvent& event) {
  if (active_ == 0) return true;
  if (IsEnabled()) return BubbleViewControl::MouseUp(event);
  return true;
}

bool TourNavigator::MouseMove(const VMouseEvent& event) {
  if (active_ == 0 || !IsEnabled()) return true;
  // While another program has the input, moves over the window (or the one
  // that leaves it) look nowhere and leave the pointer where it is.
  const VPrimarySurface* primary = GetPrimarySurface();
  if (!primary->IsActive()) return true;
  const VPoint point = event.GetPoint();
  if (primary->GetActivationCount() != activationsSeen_) {
    // The first move after the program came back: where the pointer came
    // back from is no look; the pointer goes to the centre to look from.
    // The window system may report that place more than once (entering the
    // window, getting the input): until the pointer shows elsewhere, those
    // reports look nowhere either.
    activationsSeen_ = primary->GetActivationCount();
    returnPoint_ = point;
    returning_ = true;
    lookOffset_ = VFPoint{};
    ResetCursor();
    return BubbleViewControl::MouseMove(event);
  }
  if (returning_) {
    if (point == returnPoint_) return BubbleViewControl::MouseMove(event);
    returning_ = false;
  }
  VRect bounds;
  GetTotalBounds(bounds);
  if (bounds.ContainsPoint(point)) {
    if (point == reference_) {
      lookOffset_ = VFPoint{};  // the pointer's return to the centre
    } else {
      // Both points in window coordinates: the angle between the pointer and the centre.
      const VFPoint a = ScreenToBubblePoint(point);
      const VFPoint b = ScreenToBubblePoint(reference_);
      lookOffset_ = VFPoint{a.x - b.x, a.y - b.y};
      // A seek in progress goes on from its target; a camera at rest from where it looks.
      const Vec3& from = IsSeeking() ? GetTarget() : GetPosition();
      const Vec3 target{from[0] + kLookFactor * lookOffset_.x, from[1] + kLookFactor * lookOffset_.y, 0.0f};
      if (SeekTo(target)) settling_ = true;
      ResetCursor();
      SendOwnerMessage(kMessageLookMoved);
    }
  }
  return BubbleViewControl::MouseMove(event);
}

bool TourNavigator::UpdateCursor(const VMouseEvent& /*event*/) {
  SetCursorById(cursor_id::kLookAround);
  return true;
}

bool TourNavigator::HandleEvent(uint32_t code, uint32_t value1, uint32_t value2) {
  if (!IsEnabled()) return false;
  switch (code) {
    case kEventPointerEntered:
      currentHotspot_ = static_cast<int32_t>(value1);
      SendOwnerMessage(kMessageHotspotEntered);
      return true;
    case kEventPointerLeft:
      currentHotspot_ = -1;
      SendOwnerMessage(kMessageHotspotLeft);
      return true;
    case kEventHotspotReleased:
      currentHotspot_ = static_cast<int32_t>(value1);
      SendOwnerMessage(kMessageHotspotClicked);
      return true;
    default:
      return BubbleViewControl::HandleEvent(code, value1, value2);
  }
}
