/*
 * Fades a level, and optionally a colour, from a start value to an end value over a duration by
 * polling the tick clock. RunFade waits for the clock to pass the last step and clamps the elapsed
 * time to the duration, so the final step lands exactly on toLevel. It hands ShowFadeLevel the
 * level as a numerator over durationMs * 100. The colour is interpolated channel by channel only
 * when both end colours are given; with only one, that colour stays fixed.
 */
#include "engine/core/VFader.h"

#include "platform/Clock.h"

namespace {
// Linear step from `from` to `to`, computed in 64 bits. Example: 0 to 255 at 500 of 1000 ms gives
// 127.
uint8_t Interpolate(uint8_t from, uint8_t to, uint32_t elapsed, uint32_t duration) {
  int64_t v = from + (static_cast<int64_t>(to) - from) * elapsed / duration;
  return static_cast<uint8_t>(v);
}
}  // namespace

void VFader::RunFade(int16_t fromLevel, int16_t toLevel, uint32_t durationMs, const VRGBColor* fromColor,
                     const VRGBColor* toColor, int32_t mode) {
  (void)mode;
  // A zero duration shows nothing, and this also keeps Interpolate from dividing by zero.
  if (durationMs == 0) {
    return;
  }
  VRGBColor working{};
  const VRGBColor* color = nullptr;
  if (fromColor != nullptr) {
    working = *fromColor;
    color = &working;
  } else if (toColor != nullptr) {
    working = *toColor;
    color = &working;
  }

  const uint32_t start = platform::TickCount();
  // Example: level 0 to 100 over 1000 ms, at 250 ms: numerator 25000 over 100000, that is 0.25,
  // the level 25 divided by 100.
  const int64_t denominator = static_cast<int64_t>(durationMs) * 100;
  uint32_t elapsed = 0;  // time of the last step, counted from the start
  while (elapsed < durationMs) {
    // Wait for the clock to move past the last step (wrap-safe).
    uint32_t now = 0;
    // A clock that runs by steps moves on only when told.
    while ((now = platform::TickCount() - start) <= elapsed) platform::TakeWaitAsClockStep();
    elapsed = now > durationMs ? durationMs : now;

    if (fromColor != nullptr && toColor != nullptr) {
      working.red = Interpolate(fromColor->red, toColor->red, elapsed, durationMs);
      working.green = Interpolate(fromColor->green, toColor->green, elapsed, durationMs);
      working.blue = Interpolate(fromColor->blue, toColor->blue, elapsed, durationMs);
    }
    int64_t numerator = static_cast<int64_t>(fromLevel) * durationMs +
                        (static_cast<int64_t>(toLevel) - fromLevel) * static_cast<int64_t>(elapsed);
    ShowFadeLevel(numerator, denominator, color);
  }
}

void VFader::ApplyFadeStep(int64_t numerator, int64_t denominator, const VRGBColor* color) {
  ShowFadeLevel(numerator, denominator, color);
}

void VFader::ShowFadeLevel(int64_t, int64_t, const VRGBColor*) { (void)flag_; }
