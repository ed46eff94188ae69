/*
 * Runs the module selector: a picture control that shows one button's animation strip at a time
 * and finds buttons by the 8-bit region picture under the pointer. Each record owns a strip, a
 * mask picture and a region picture, and SelectButton swaps all three in. Mouse moves choose the
 * frame to run to. AnimateTo starts a run, the task part calls Step on its passes, and Animate
 * advances one frame per step. Three record pointers describe the state: current_ is the shown
 * strip, pending_ is the strip waiting for current_ to run back to its return frame, and chosen_
 * is the last clicked button.
 */
#include "title/shell/ModuleSelector.h"

#include <algorithm>

#include "engine/controls/PointerState.h"
#include "engine/core/CursorIds.h"
#include "engine/core/VEvent.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VMask.h"
#include "engine/graphics/VPicture.h"
#include "platform/Input.h"
#include "title/shell/ModuleButtonDef.h"
#include "title/shell/ShellPictures.h"

ModuleSelector::ModuleSelector(int32_t id, VLinkedList* buttons, int32_t left, int32_t top, int32_t layer,
                               int32_t width, int32_t height, VGraphicObject* parent)
    : VMaskControl(id, static_cast<VPicture*>(nullptr), nullptr, nullptr, left, top, layer, width, height, parent),
      VTask(kTaskId, true, false, false, GetTaskManager()) {
  // The records are moved from the caller's list into buttons_ one by one, and then the emptied
  // list itself is deleted.
  if (buttons != nullptr) {
    while (VListElement* first = buttons->GetFirst()) {
      buttons->Remove(first, false);
      buttons_.Append(first);
    }
    delete buttons;
  }
}

// Releases the one reference held on each picture or mask and deletes every record that is still
// in the list.
ModuleSelector::~ModuleSelector() {
  if (regionMask_ != nullptr) regionMask_->Release();
  if (disabledPicture_ != nullptr) disabledPicture_->Release();
  buttons_.DeleteAll();
}

ModuleButtonDef* ModuleSelector::FindButton(int32_t id) const {
  for (VListElement* e = buttons_.GetFirst(); e != nullptr; e = e->GetNext()) {
    auto* record = static_cast<ModuleButtonDef*>(e);
    if (record->GetId() == id) return record;
  }
  return nullptr;
}

// Returns the first record whose region number matches; with duplicate region numbers, the later
// records are never found.
ModuleButtonDef* ModuleSelector::FindButtonByRegion(int32_t region) const {
  for (VListElement* e = buttons_.GetFirst(); e != nullptr; e = e->GetNext()) {
    auto* record = static_cast<ModuleButtonDef*>(e);
    if (record->GetRegionNumber() == region) return record;
  }
  return nullptr;
}

// A null record or a duplicate id is refused without taking ownership of it.
bool ModuleSelector::AddButton(ModuleButtonDef* record) {
  if (record == nullptr || FindButton(record->GetId()) != nullptr) return false;
  const bool first = buttons_.IsEmpty();
  buttons_.Append(record);
  if (first) SelectButton(record);
  return true;
}

int32_t ModuleSelector::ClampFrame(int32_t frame) const {
  // A strip of one frame (or none) has only frame 0 to run to.
  return std::clamp(frame, 0, std::max(frameCount_ - 1, 0));
}

bool ModuleSelector::SelectButton(ModuleButtonDef* record) {
  if (record == nullptr) record = static_cast<ModuleButtonDef*>(buttons_.GetFirst());
  if (record == nullptr) return false;
  current_ = record;
  VPicture* strip = record->GetStripPicture();
  SetPicture(strip, false);
  // A strip with no frame count still counts as one frame; a record without a strip gives 0, so
  // ShowFrame then shows nothing.
  frameCount_ = strip != nullptr ? std::max(strip->GetFrameCount(), 1) : 0;
  // The selector is built before it has pictures: it takes the size of the
  // strip it shows (the strip's layout reads its width).
  if (strip != nullptr && !HasExplicitSize()) FitToPicture();
  // The start frame is clamped, so with 8 frames a start frame of 20 shows frame 7.
  frame_ = ClampFrame(record->GetStartFrame());
  SetMaskPicture(record->GetMaskPicture());
  BuildRegionMask(record->GetRegionPicture());
  ShowFrame(frame_);
  // A fresh strip forgets the last region and any waiting or backward run, so the caller must set
  // pending_ again if one is still needed.
  lastRegion_ = -1;
  pending_ = nullptr;
  switchingBack_ = false;
  return true;
}

void ModuleSelector::BuildRegionMask(VPicture* regionPicture) {
  if (regionMask_ != nullptr) regionMask_->Release();
  regionMask_ = nullptr;
  // Only an 8-bit region picture is used, because each pixel value is a region number in 0..255.
  if (regionPicture != nullptr && regionPicture->GetPixelMap() != nullptr &&
      regionPicture->GetPixelMap()->GetDepth() == 8) {
    regionMask_ = new VMask(regionPicture);
    if (regionMask_->GetPixelMap() == nullptr) {
      regionMask_->Release();
      regionMask_ = nullptr;
    }
  }
  if (regionMask_ != nullptr) {
    // Every one of the 256 values gets normal flag 1, and only value 0 loses its hover flag.
    for (int32_t v = 0; v < 256; ++v) regionMask_->SetNormalFlag(static_cast<uint8_t>(v), 1);
    regionMask_->SetHoverFlag(0, 0);
  }
  // A region picture of another size than the mask picture is not attached.
  SetMask(regionMask_);
  // Sets the current flag again on the last region under the pointer, so the mark set before the
  // mask was rebuilt survives the rebuild.
  if (regionMask_ != nullptr && lastRegion_ >= 0 && lastRegion_ <= 255) {
    regionMask_->SetCurrentFlag(static_cast<uint8_t>(lastRegion_), 1);
  }
  SelectValue(-1);
}

void ModuleSelector::ShowFrame(int32_t frame) {
  if (frame < frameCount_) SetFrame(frame, false);
}

bool ModuleSelector::SetEnabled(bool enabled) {
  const bool old = IsEnabledFlagSet();
  if (!enabled) {
    // A chosen region outside 0..4 falls back to 0. For example, region 3 loads picture 323, and
    // no chosen button loads 320.
    int32_t n = chosen_ != nullptr ? chosen_->GetRegionNumber() : 0;
    if (n < 0 || n > 4) n = 0;
    if (disabledPicture_ != nullptr) disabledPicture_->Release();
    disabledPicture_ = LoadShellPicture(static_cast<uint16_t>(kDisabledPictureBase + n));
    // Without its disabled picture the selector keeps showing the strip.
    if (disabledPicture_ != nullptr) {
      SetPicture(disabledPicture_, false);
      SetFrame(0, false);
    }
    SelectValue(-1);
    VMaskControl::SetEnabled(false);
    RedrawNow();
    // Both branches return the enabled flag as it was before the call.
    return old;
  }
  VMaskControl::SetEnabled(true);
  if (current_ != nullptr) {
    SetPicture(current_->GetStripPicture(), false);
    SetFrame(-1, false);
    ShowFrame(frame_);
  }
  RedrawNow();
  return old;
}

void ModuleSelector::Reset() {
  // Does nothing while no button is chosen, so a repeated Reset costs nothing.
  if (chosen_ == nullptr) return;
  chosen_ = nullptr;
  SetEnabled(true);
  // At once: the strip stands at frame 0 when the screen goes on.
  stepping_ = false;
  firstStep_ = false;
  switchingBack_ = false;
  pending_ = nullptr;
  frame_ = 0;
  target_ = 0;
  ShowFrame(0);
  if (current_ != nullptr) SetMaskPicture(current_->GetMaskPicture());
  SetMask(regionMask_);
  RedrawNow();
}

void ModuleSelector::AnimateTo(int32_t target, int32_t /*region*/) {
  // A waiting record means the shown strip must first run back, so -1 then resolves to its return
  // frame.
  switchingBack_ = current_ != nullptr && pending_ != nullptr;
  if (target == -1) {
    if (switchingBack_) {
      target = current_->GetReturnFrame();
    } else {
      // With a 12-frame strip, a button that is not chosen runs to frame 10; frame 11 is left for
      // the chosen button, which MouseUp shows.
      target = chosen_ != current_ ? frameCount_ - 2 : frameCount_ - 1;
    }
  }
  target = ClampFrame(target);
  // With no distance to run, no run is started; only the strip's mask picture and the region mask
  // are applied again.
  if (target == frame_ && !switchingBack_) {
    if (current_ != nullptr) SetMaskPicture(current_->GetMaskPicture());
    SetMask(regionMask_);
    RedrawNow();
    return;
  }
  target_ = target;
  stepping_ = true;
  firstStep_ = true;
  // Every new run starts with the 20 ms interval; Animate lengthens it only within a run.
  interval_ = kFirstStepInterval;
  direction_ = frame_ <= target_ ? 1 : -1;
  SetActive(true);
  SetStepOnEveryPass();
}

bool ModuleSelector::Step(uint32_t /*pass*/) {
  if (firstStep_) {
    // The first pass only schedules the first frame step, one interval after now.
    lastTick_ = GetTaskTickCount();
    if (stepping_) {
      nextStepTime_ = lastTick_ + static_cast<uint32_t>(interval_);
      SetNextStepTime(nextStepTime_);
    }
    firstStep_ = false;
  } else if (current_ != nullptr) {
    Animate();
  } else {
    SetActive(false);
  }
  return true;
}

void ModuleSelector::Animate() {
  if (!stepping_) {
    SetActive(false);
    return;
  }
  const uint32_t now = GetTaskTickCount();
  // The difference is compared as a signed value, so the test still holds after the tick counter
  // wraps around.
  if (static_cast<int32_t>(now - nextStepTime_) < 0) return;
  if (switchingBack_ && frame_ == target_) {
    // The shown strip has reached its return frame. SelectButton shows the waiting strip and
    // clears pending_, so the following AnimateTo(-1) runs that strip forward to its end.
    SelectButton(pending_);
    MoveAtPointer(false);
    AnimateTo(-1, -1);
    RedrawNow();
    return;
  }
  frame_ = std::max(frame_ + direction_, 0);
  // A frame changed under the run (a click shows the last one) ends it
  // where it stands rather than running past the target forever.
  if ((direction_ > 0 && frame_ > target_) || (direction_ < 0 && frame_ < target_)) frame_ = target_;
  ShowFrame(frame_);
  RedrawNow();
  if (frame_ == target_ && !switchingBack_) {
    switch (current_->GetEndBehaviour()) {
      case ModuleButtonDef::kLoopForward:
        frame_ = ClampFrame(current_->GetLoopStart());
        ShowFrame(frame_);
        AnimateTo(current_->GetLoopEnd(), -1);
        return;
      case ModuleButtonDef::kLoopBackward:
        frame_ = ClampFrame(current_->GetLoopEnd());
        ShowFrame(frame_);
        AnimateTo(current_->GetLoopStart(), -1);
        return;
      case ModuleButtonDef::kPingPong:
        // Ping-pong turns around: a run that was going backward now goes to the loop end, and a
        // forward run goes back to the loop start.
        AnimateTo(direction_ < 1 ? current_->GetLoopEnd() : current_->GetLoopStart(), -1);
        return;
      default: {
        stepping_ = false;
        const ControlLife::Watch watch = life_.MakeWatch();
        // Handing the pointer's place to the handlers again can send events to the parent, which
        // may delete the selector; the watch stops the method from touching members afterwards.
        MoveAtPointer(true);
        if (!watch.Alive()) return;
        lastRegion_ = RegionUnderPointer();
        return;
      }
    }
  }
  const int32_t remaining = target_ > frame_ ? target_ - frame_ : frame_ - target_;
  // Within 5 frames of the target, each step is 20% longer: 20, 24, 28, 33, 39 ms, with the
  // fractions truncated.
  if (remaining < 5) interval_ = static_cast<int32_t>(interval_ * 1.2);
  // The next step is timed from now and not from the planned time, so a late pass does not cause a
  // burst of steps.
  nextStepTime_ = now + static_cast<uint32_t>(interval_);
  SetNextStepTime(nextStepTime_);
}

int32_t ModuleSelector::RegionAt(const VPoint& windowPoint) const {
  VPoint origin;
  GetGlobalOrigin(origin, true);
  // The window point becomes a control-local point. For example, origin (105, 400) and point (130,
  // 420) give (25, 20).
  return ValueAt(VPoint(windowPoint.x - origin.x, windowPoint.y - origin.y));
}

int32_t ModuleSelector::RegionUnderPointer() {
  VPoint pointer;
  if (!GetPointerInWindow(*this, pointer) || !ContainsPoint(pointer)) return -1;
  return RegionAt(pointer);
}

void ModuleSelector::MoveAtPointer(bool own) {
  VPoint pointer;
  if (!GetPointerInWindow(*this, pointer)) return;
  // A move with no buttons pressed, made at the pointer's current place.
  const VMouseEvent event(pointer, 0, 0, 0);
  const ControlLife::Watch watch = life_.MakeWatch();
  VMaskControl::MouseMove(event);
  if (own && watch.Alive()) MouseMove(event);
}

bool ModuleSelector::MouseMove(const VMouseEvent& event) {
  const ControlLife::Watch watch = life_.MakeWatch();
  if (!ContainsPoint(event.GetPoint())) {
    if (!hovering_) {
      // Without hover, a strip left standing at a non-zero end frame with nothing chosen runs back
      // to frame 0.
      if (frame_ > 0 && frame_ == target_ && lastRegion_ < 0 && chosen_ == nullptr) AnimateTo(0, -1);
    } else {
      // On leaving, a chosen button other than the shown one becomes pending, so the shown strip
      // runs back and the chosen strip is shown again.
      if (chosen_ != nullptr && chosen_ != current_) {
        pending_ = chosen_;
        AnimateTo(-1, -1);
      } else if (chosen_ == nullptr) {
        AnimateTo(0, -1);
      }
      hovering_ = false;
      SendControlEvent(*this, kEventLeft, 0);
      if (!watch.Alive()) return false;
      SelectValue(-1);
    }
    VMaskControl::MouseMove(event);
    return false;
  }
  const int32_t region = RegionAt(event.GetPoint());
  // Region 0 and any region equal to lastRegion_ start nothing; lastRegion_ is updated only when a
  // run ends without looping.
  if (region >= 0 && region != lastRegion_) {
    if (ModuleButtonDef* record = FindButtonByRegion(region)) {
      if (record == current_ || record == pending_) {
        if (!stepping_) {
          // The entered event goes out only on the first entry, not when the pointer moves onto
          // the shown button again.
          if (!hovering_) SendControlEvent(*this, kEventEntered);
          if (!watch.Alive()) return true;
          AnimateTo(-1, -1);
        }
      } else {
        SendControlEvent(*this, kEventEntered);
        if (!watch.Alive()) return true;
        // A different button waits while the shown strip runs back to its return frame.
        pending_ = record;
        AnimateTo(-1, -1);
      }
      hovering_ = true;
    }
  }
  return VMaskControl::MouseMove(event);
}

bool ModuleSelector::MouseDown(const VMouseEvent& event) {
  if (!ContainsPoint(event.GetPoint())) return VMaskControl::MouseDown(event);
  pressed_ = true;
  // The capture sends the release here even when it happens outside the selector.
  TakeMouseCapture();
  return true;
}

bool ModuleSelector::MouseUp(const VMouseEvent& event) {
  if (!pressed_) return VMaskControl::MouseUp(event);
  pressed_ = false;
  // Released over a button whose strip is still waiting for the shown one to
  // run back: the click is for that button, so its strip comes at once and
  // the run stops (it was running the other strip back).
  if (pending_ != nullptr && ContainsPoint(event.GetPoint()) &&
      RegionAt(event.GetPoint()) == pending_->GetRegionNumber()) {
    SelectButton(pending_);
    stepping_ = false;
  }
  // A click makes the shown button the chosen one and jumps straight to its last frame, the frame
  // that the hover runs stop short of.
  if (chosen_ != current_) {
    chosen_ = current_;
    frame_ = std::max(frameCount_ - 1, 0);
    ShowFrame(frame_);
  }
  RedrawNow();
  if (GetCapturedObject() == this) SetCapturedObject(nullptr);
  SendControlEvent(*this, kEventClicked, chosen_ != nullptr ? static_cast<uint32_t>(chosen_->GetRegionNumber()) : 0);
  return true;
}

bool ModuleSelector::UpdateCursor(const VMouseEvent& event) {
  if (!ContainsPoint(event.GetPoint())) return false;
  // Region 0 gets the arrow cursor; every other region value gets the pointing hand.
  SetCursorById(RegionAt(event.GetPoint()) == 0 ? cursor_id::kArrow : cursor_id::kPointingHand);
  return true;
}
