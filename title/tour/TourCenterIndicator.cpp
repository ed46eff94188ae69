/*
 * Shows one of nine direction frames, or a hotspot frame, and fades through a signal chain. A
 * timer ticking every 40 ms drives a speed ramp, whose level feeds a sink bound to this control.
 * FadeIn and FadeOut only set the timer's direction and start it for fadeDuration_, so the ramp
 * runs up or down over the same range. Mouse and key input is never claimed; the cursor is always
 * the look-around one.
 */
#include "title/tour/TourCenterIndicator.h"

#include "engine/app/VGraphicObject.h"
#include "engine/core/CursorIds.h"
#include "title/controls/SignalFunctions.h"
#include "title/controls/SignalSinks.h"
#include "title/controls/SignalTimer.h"

namespace {
constexpr uint32_t kTimerInterval = 40;
}  // namespace

TourCenterIndicator::TourCenterIndicator(int32_t id, uint16_t pictureId, int32_t left, int32_t top, int32_t layer,
                                         int32_t width, int32_t height, VGraphicObject* parent)
    : VPictureControl(id, pictureId, left, top, layer, width, height, parent) {
  // Starts on the centre frame, 4, without a redraw, before the timer exists.
  ShowDirection(0.0f, 0.0f, false, false);
  timer_ = new SignalTimer(kAllocateId, kTimerInterval, this);
  // From 0, 1000 / duration (2) per second over the range 63: 0 to 63 in the fade's time.
  auto* ramp = new SignalSpeedRamp(0, 0, 1000.0 / fadeDuration_, 63, 0);
  timer_->Subscribe(ramp, 0);
  ramp->Subscribe(new SignalLevelSink(this), 0);
}

void TourCenterIndicator::FadeIn() {
  // Without a timer, both fades do nothing.
  if (timer_ == nullptr) return;
  timer_->SetDirection(1);
  timer_->Start(static_cast<uint32_t>(fadeDuration_));
}

void TourCenterIndicator::FadeOut() {
  if (timer_ == nullptr) return;
  timer_->SetDirection(-1);
  timer_->Start(static_cast<uint32_t>(fadeDuration_));
}

int32_t TourCenterIndicator::DirectionFrame(float x, float y, bool overHotspot) {
  if (overHotspot) return kHotspotFrame;
  // Each axis becomes -1, 0 or 1 by which side of the dead zone it lies on; a value on the edge
  // counts as 0.
  const int32_t h = x > kDeadZone ? 1 : (x < -kDeadZone ? -1 : 0);
  const int32_t v = y > kDeadZone ? 1 : (y < -kDeadZone ? -1 : 0);
  // A row-major 3 by 3 grid. x and y both below -kDeadZone give 0, both inside give 4, and x past
  // +kDeadZone with y inside gives (0+1)*3+1+1 = 5.
  return (v + 1) * 3 + h + 1;
}

void TourCenterIndicator::ShowDirection(float x, float y, bool overHotspot, bool redraw) {
  shownFrame_ = DirectionFrame(x, y, overHotspot);
  SetFrame(shownFrame_, redraw);
}

// Each input handler returns false, leaving the event unclaimed.
bool TourCenterIndicator::MouseDown(const VMouseEvent& /*event*/) { return false; }
bool TourCenterIndicator::MouseUp(const VMouseEvent& /*event*/) { return false; }
bool TourCenterIndicator::MouseMove(const VMouseEvent& /*event*/) { return false; }
bool TourCenterIndicator::KeyDown(const VKeyEvent& /*event*/) { return false; }

bool TourCenterIndicator::UpdateCursor(const VMouseEvent& /*event*/) {
  SetCursorById(cursor_id::kLookAround);
  return true;
}
