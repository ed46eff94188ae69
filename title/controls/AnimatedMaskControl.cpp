/*
 * Turns a row of frame pictures into a control the user can spin by dragging or that the screen
 * can turn to a chosen frame. Its task part, Step, drives both motions: a timed turn that moves
 * one frame per interval, and a free spin where position_ advances by velocity_ and friction slows
 * it. Mouse handlers set velocity_ and the dragging_ flag; Step then moves frames through
 * SetFrame, which copies pixels into the shown picture. ShowCurrentFrame and LoadRegionMask
 * replace the mask picture and region mask for the current frame, so they run only when motion
 * stops.
 */
#include "title/controls/AnimatedMaskControl.h"

#include <algorithm>
#include <cmath>

#include "engine/app/MessagePointer.h"
#include "engine/core/CursorIds.h"
#include "engine/graphics/CopyPicturePixels.h"
#include "engine/graphics/PictureFileReader.h"
#include "engine/graphics/PixelMap.h"
#include "engine/graphics/VMask.h"
#include "engine/graphics/VPicture.h"
#include "platform/Clock.h"

namespace {
constexpr double kMaxVelocity = 0.1;       // frames per millisecond
constexpr double kFriction = 0.0001;       // per millisecond
constexpr double kStillVelocity = 0.000001;
constexpr double kDragGain = 0.02;         // frames per pixel of a move, per millisecond since the last
}  // namespace

VPicture* AnimatedMaskMedia::LoadFrame(int32_t frame) {
  // The scope keeps the 8-bit pixel format in force only while this frame picture is built.
  ScopedLoadPixelFormat format(8);
  return new VPicture(static_cast<uint16_t>(frameBase_ + frame));
}

VPicture* AnimatedMaskMedia::LoadMaskPicture(int32_t frame) {
  return new VPicture(static_cast<uint16_t>(maskPictureBase_ + frame));
}

VMask* AnimatedMaskMedia::LoadRegionMask(int32_t frame) {
  return new VMask(static_cast<uint16_t>(regionMaskBase_ + frame));
}

AnimatedMaskControl::AnimatedMaskControl(int32_t id, uint16_t pictureId, int32_t frameCount, uint16_t frameBase,
                                         uint16_t regionMaskBase, uint16_t maskPictureBase, int32_t left, int32_t top,
                                         int32_t layer, int32_t width, int32_t height, VGraphicObject* parent)
    : VMaskControl(id, pictureId, 0, 0, left, top, layer, width, height, parent),
      VTask(kTaskId, true, false, false, GetTaskManager()),
      media_(std::make_unique<AnimatedMaskMedia>(frameBase, regionMaskBase, maskPictureBase)) {
  Setup(frameCount);
}

AnimatedMaskControl::AnimatedMaskControl(int32_t id, VPicture* picture, int32_t frameCount,
                                         std::unique_ptr<AnimatedMaskMedia> media, int32_t left, int32_t top,
                                         int32_t layer, int32_t width, int32_t height, VGraphicObject* parent)
    : VMaskControl(id, picture, nullptr, nullptr, left, top, layer, width, height, parent),
      VTask(kTaskId, true, false, false, GetTaskManager()),
      media_(std::move(media)) {
  Setup(frameCount);
}

// Gives back the one reference held on the region mask and on each loaded frame.
AnimatedMaskControl::~AnimatedMaskControl() {
  if (regionMask_ != nullptr) regionMask_->Release();
  for (VPicture* p : frames_) {
    if (p != nullptr) p->Release();
  }
}

void AnimatedMaskControl::Setup(int32_t frameCount) {
  // A negative count becomes 0. All frames load here; the control starts at the middle frame, e.g.
  // 36 frames gives frame 18 and 0 frames gives frame 0.
  frameCount_ = std::max(frameCount, 0);
  if (media_ != nullptr) {
    for (int32_t i = 0; i < frameCount_; ++i) frames_.push_back(media_->LoadFrame(i));
  }
  current_ = frameCount_ / 2;
  SetFrame(current_);
  LoadRegionMask();
}

void AnimatedMaskControl::LoadRegionMask() {
  // Only one region mask reference is held, so the old one is released before the next frame's
  // mask replaces it.
  if (regionMask_ != nullptr) regionMask_->Release();
  regionMask_ = media_ != nullptr && frameCount_ > 0 ? media_->LoadRegionMask(current_) : nullptr;
  if (regionMask_ != nullptr) {
    // Every region value starts with its normal flag set, region 0 loses hover, and the selected
    // region, if within 0..255, is marked current and not hovered.
    for (int32_t v = 0; v < 256; ++v) regionMask_->SetNormalFlag(static_cast<uint8_t>(v), 1);
    regionMask_->SetHoverFlag(0, 0);
    if (selected_ >= 0 && selected_ <= 255) {
      const auto s = static_cast<uint8_t>(selected_);
      regionMask_->SetNormalFlag(s, 1);
      regionMask_->SetCurrentFlag(s, 1);
      regionMask_->SetHoverFlag(s, 0);
    }
  }
  SetMask(regionMask_);
  if (regionMask_ != nullptr) regionMask_->SetCurrentFlag(255, 1);
}

void AnimatedMaskControl::SetFrame(int32_t frame) {
  current_ = frame;
  VPicture* shown = PeekPicture();
  // A frame outside the loaded row copies nothing, but current_ still changes and message 126 is
  // still sent.
  VPicture* source = frame >= 0 && static_cast<size_t>(frame) < frames_.size() ? frames_[static_cast<size_t>(frame)]
                                                                               : nullptr;
  if (shown != nullptr && source != nullptr && shown->GetPixelMap() != nullptr && source->GetPixelMap() != nullptr) {
    const VRect size(0, 0, GetWidth(), GetHeight());
    CopyPicturePixels(*source->GetPixelMap(), *shown->GetPixelMap(), &size, &size);
  }
  SendControlEvent(*this, kMessageFrameChanged, static_cast<uint32_t>(GetId()));
}

void AnimatedMaskControl::ShowCurrentFrame() {
  // The reference returned by LoadMaskPicture is given back right after SetMaskPicture takes the
  // picture.
  VPicture* maskPicture = media_ != nullptr && frameCount_ > 0 ? media_->LoadMaskPicture(current_) : nullptr;
  SetMaskPicture(maskPicture);
  if (maskPicture != nullptr) maskPicture->Release();
  LoadRegionMask();
  RedrawNow();
}

void AnimatedMaskControl::ShowCurrentUnlessDragging() {
  if (!dragging_) ShowCurrentFrame();
}

void AnimatedMaskControl::StopAnimation() {
  if (!turning_) return;
  turning_ = false;
  SetActive(false);
  ShowCurrentFrame();
}

void AnimatedMaskControl::AnimateTo(int32_t target, int32_t region) {
  // A target outside the row could never be reached.
  target = std::clamp(target, 0, std::max(frameCount_ - 1, 0));
  chosen_ = region;
  // Already on the target: the region is selected at once and no turn starts.
  if (target == current_) {
    regionToSelect_ = region;
    ShowCurrentFrame();
    SelectValue(region);
    RedrawNow();
    return;
  }
  target_ = target;
  turning_ = true;
  moving_ = true;
  interval_ = 20;
  regionToSelect_ = region;
  direction_ = target > current_ ? 1 : -1;
  // The mask picture is cleared for the turn and shown again by ShowCurrentFrame on arrival.
  SetMaskPicture(nullptr);
  SetStepOnEveryPass();
  if (!IsActive()) SetActive(true);
}

int32_t AnimatedMaskControl::SelectValue(int32_t value) {
  chosen_ = value;
  return VMaskControl::SelectValue(value);
}

bool AnimatedMaskControl::Step(uint32_t) {
  const uint32_t now = GetTaskTickCount();
  // The first step after AnimateTo or a drag move only stamps lastTick_, so the next spin step
  // measures elapsed time from here rather than from a stale tick.
  if (moving_) {
    lastTick_ = now;
    if (turning_) {
      nextTick_ = now + interval_;
      SetNextStepTime(nextTick_);
    }
    moving_ = false;
    return true;
  }
  // Handlers of the events sent below may end the control; once the watch reports it gone, Step
  // returns false and touches no member.
  const ControlLife::Watch watch = life_.MakeWatch();
  if (turning_) {
    // The signed difference keeps the comparison right when the tick counter wraps around.
    if (static_cast<int32_t>(now - nextTick_) < 0) return true;
    SetFrame(std::max(current_ + direction_, 0));
    if (!watch.Alive()) return false;
    RedrawNow();
    if (current_ == target_) {
      turning_ = false;
      SetActive(false);
      ShowCurrentFrame();
      SelectValue(regionToSelect_);
      RedrawNow();
      SendControlEvent(*this, kMessageArrived, static_cast<uint32_t>(target_));
      return watch.Alive();
    }
    // Within 5 frames of the target each step waits 20 % longer, truncated: 20, 24, 28, 33, 39 ms.
    if (std::abs(target_ - current_) < 5) interval_ = static_cast<uint32_t>(interval_ * 1.2);
    nextTick_ = now + interval_;
    SetNextStepTime(nextTick_);
    return true;
  }

  // Spinning after a drag.
  if (std::fabs(velocity_) < kStillVelocity) {
    SetActive(false);
    ShowCurrentUnlessDragging();
    return true;
  }
  const double elapsed = static_cast<int32_t>(now - lastTick_);
  position_ += elapsed * velocity_;
  // Example: velocity 0.05 frames per ms over 20 ms adds 1 frame. A frame past either end stops
  // the spin and puts position_ back on the current frame.
  const int32_t frame = static_cast<int32_t>(std::clamp(position_, -1.0, static_cast<double>(frameCount_)));
  if (frame != current_) {
    if (frame >= 0 && frame < frameCount_) {
      SetFrame(frame);
      if (!watch.Alive()) return false;
      RedrawNow();
    } else {
      velocity_ = 0;
      position_ = current_;
    }
  }
  // Friction brings the velocity toward 0 and no further: reaching or
  // crossing 0 (also a spin stopped at the end of the row) ends the spin.
  const double slowed = velocity_ > 0 ? velocity_ - kFriction * elapsed : velocity_ + kFriction * elapsed;
  // The product is zero or negative when the slowed velocity reaches or crosses 0. Example: 0.001
  // minus 0.0001 times 20 ms gives -0.001, so the spin ends rather than reversing.
  if (slowed * velocity_ <= 0) {
    velocity_ = 0;
    SetActive(false);
    ShowCurrentUnlessDragging();
  } else {
    velocity_ = slowed;
  }
  lastTick_ = now;
  return true;
}

bool AnimatedMaskControl::HandleEvent(uint32_t code, uint32_t, uint32_t value2) {
  if (code != kEventPointerEntered && code != kEventPointerLeft) return false;
  // Only enter and leave events about this control count; false lets other handlers see them too.
  if (MessagePointerAs<VEventHandler>(value2) != static_cast<VEventHandler*>(this)) return false;
  const int32_t region = code == kEventPointerEntered ? GetCurrentRegion() : -1;
  if (code == kEventPointerEntered) chosen_ = region;
  overSpin_ = region == kSpinArea;
  // Region 0 is neither an item nor the spin area.
  overItem_ = region > 0 && region != kSpinArea;
  return false;
}

bool AnimatedMaskControl::MouseDown(const VMouseEvent& event) {
  if (inputLocked_) return false;
  // A press starts a drag only over the spin area. The MouseMove call then sees no change of x, so
  // it adds no speed.
  if (ContainsPoint(event.GetPoint()) && overSpin_) {
    dragging_ = true;
    SetMaskPicture(nullptr);
    RedrawNow();
    SetCursorById(cursor_id::kClosedHand);
    dragX_ = event.x;
    lastTick_ = platform::TickCount();
    position_ = current_;
    SetDraggable(true);
    MouseMove(event);
  }
  return VMaskControl::MouseDown(event);
}

bool AnimatedMaskControl::MouseMove(const VMouseEvent& event) {
  if (inputLocked_) return false;
  if (dragging_) {
    // Each move of the hand adds speed (to the left toward the higher
    // frames); the task turns the object and slows it between moves.
    if (event.x != dragX_) {
      const uint32_t now = platform::TickCount();
      int32_t dt = static_cast<int32_t>(now - lastTick_);
      // A move in the same tick counts as 1 ms, so the gain never divides by zero.
      if (dt <= 0) dt = 1;
      // Example: 10 pixels to the left 10 ms after the last move adds 10 × 0.02 / 10 = 0.02 frames
      // per ms, held within ±0.1.
      velocity_ = std::clamp(velocity_ + (dragX_ - event.x) * kDragGain / dt, -kMaxVelocity, kMaxVelocity);
      dragX_ = event.x;
      lastTick_ = now;
      moving_ = true;
      SetStepOnEveryPass();  // spinning moves on every pass
      SetActive(true);
    }
    return true;
  }
  if (!ContainsPoint(event.GetPoint())) {
    if (GetCapturedObject() == this) SetCapturedObject(nullptr);
    return false;
  }
  // 127 tells of the region last entered (the move that leaves the
  // selected region still sends it, the one that enters it not yet); the
  // region tracking follows.
  const ControlLife::Watch watch = life_.MakeWatch();
  if (selected_ >= 0 && GetCurrentRegion() == selected_) {
    SendControlEvent(*this, kMessageSelectedHovered, static_cast<uint32_t>(selected_));
    if (!watch.Alive()) return true;
  }
  return VMaskControl::MouseMove(event);
}

bool AnimatedMaskControl::MouseUp(const VMouseEvent& event) {
  if (inputLocked_) return false;
  const ControlLife::Watch watch = life_.MakeWatch();
  if (dragging_) {
    dragging_ = false;
    // Releasing halves the speed; if the spin is no longer active, the current frame's masks are
    // shown at once.
    velocity_ /= 2;
    SetCursorById(cursor_id::kOpenHand);
    if (!IsActive()) ShowCurrentFrame();
    SetDraggable(false);
    if (GetCapturedObject() == this) SetCapturedObject(nullptr);
  } else {
    const int32_t r = GetCurrentRegion();
    // A click on an enabled item region other than the selected one reports it with message 122
    // and locks input until the owner unlocks it.
    if (r > 0 && r != kSpinArea && enabled_ && r != selected_) {
      SendControlEvent(*this, kMessageItemClicked, static_cast<uint32_t>(r));
      if (!watch.Alive()) return true;
      inputLocked_ = true;
    }
  }
  // The base move handler runs after release so its region tracking follows the pointer.
  VMaskControl::MouseMove(event);
  return true;
}

bool AnimatedMaskControl::UpdateCursor(const VMouseEvent& event) {
  if (!ContainsPoint(event.GetPoint())) return VMaskControl::UpdateCursor(event);
  uint16_t cursor = cursor_id::kArrow;
  const int32_t r = GetCurrentRegion();
  // The cursor shows a closed hand while dragging, an open hand over the spin area, a pointing
  // hand over an unselected item, and an arrow otherwise.
  if (dragging_) {
    cursor = cursor_id::kClosedHand;
  } else if (overSpin_) {
    cursor = cursor_id::kOpenHand;
  } else if (r > 0 && r != kSpinArea && r != selected_) {
    cursor = cursor_id::kPointingHand;
  }
  SetCursorById(cursor);
  return true;
}
