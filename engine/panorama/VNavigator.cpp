/*
 * Moves a position through a bounded box, either toward a seek target or along a steering
 * direction, one frame per UpdateNavigator call. Each update splits the velocity into a part along
 * the wanted direction and a part across it. It brakes the part across, speeds up or slows down
 * the part along, caps each part and the sum at the maximum speed, then steps the position by
 * velocity times frame time. SeekTo, Steer and Halt only set the mode and target_. Position and
 * seek target are clamped into the bounds from GetBounds, and Arrived is called when a seek ends.
 */
#include "engine/panorama/VNavigator.h"

#include <algorithm>
#include <cmath>

namespace {

float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Length(const Vec3& v) { return std::sqrt(Dot(v, v)); }
bool IsFinite(const Vec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
Vec3 Add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Mul(const Vec3& a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }

}  // namespace

VNavigator::VNavigator(float maximumSpeed, float acceleration, float deceleration)
    : maximumSpeed_(maximumSpeed), acceleration_(acceleration), deceleration_(deceleration),
      rateMeter_(std::make_unique<VRateMeter>()) {}

VNavigator::~VNavigator() = default;

bool VNavigator::SetPosition(const Vec3& position) {
  if (!IsFinite(position)) return false;
  position_ = position;
  ClampToBounds(position_);
  return true;
}

void VNavigator::ClampToBounds(Vec3& v) {
  Vec3 lo{0, 0, 0};
  Vec3 hi{0, 0, 0};
  // The bounds are read on every clamp, so bounds that change between frames apply at once. If lo
  // exceeds hi on an axis, hi wins because it is checked last.
  GetBounds(lo, hi);
  for (size_t i = 0; i < 3; ++i) {
    if (v[i] < lo[i]) v[i] = lo[i];
    if (v[i] > hi[i]) v[i] = hi[i];
  }
}

void VNavigator::LimitSpeed(Vec3& v) const {
  const float squared = Dot(v, v);
  // A squared length of exactly 0 or 1 is its own square root.
  const float length = (squared == 0.0f || squared == 1.0f) ? squared : std::sqrt(squared);
  // The result has exactly the maximum length. Example: a speed of 3 with a maximum of 2 is scaled
  // by 2/3.
  if (length > maximumSpeed_) Vec3Scale(v, maximumSpeed_ / length);
}

void VNavigator::Vec3Scale(Vec3& v, float factor) {
  v[0] *= factor;
  v[1] *= factor;
  v[2] *= factor;
}

bool VNavigator::SeekTo(const Vec3& target) {
  if (!IsFinite(target)) return false;
  target_ = target;
  ClampToBounds(target_);
  seeking_ = true;
  steering_ = false;
  return true;
}

bool VNavigator::Steer(const Vec3& direction) {
  if (!IsFinite(direction)) return false;
  // While steering, target_ holds a direction rather than a point.
  target_ = direction;
  steering_ = true;
  seeking_ = false;
  return true;
}

void VNavigator::Halt() {
  velocity_ = {0, 0, 0};
  target_ = {0, 0, 0};
  seeking_ = false;
  steering_ = false;
}

void VNavigator::ShiftPositionAndTarget(const Vec3& delta) {
  position_ = Add(position_, delta);
  // Only a seek target is a point that moves with the position. A steering direction is left as it
  // is.
  if (seeking_) target_ = Add(target_, delta);
}

void VNavigator::UpdateNavigator() {
  if (!rateMeter_) return;
  rateMeter_->Sample();
  float dt = 0.04f;
  if (rateMeter_->GetSampleCount() >= 1) {
    const double t = rateMeter_->GetFrameTime();
    // 1/(1/t) gives back t. dt stays at 0.04 until the meter has a sample with a positive frame
    // time.
    if (t > 0.0) dt = static_cast<float>(1.0 / (1.0 / t));
  }
  // A target the bounds have since moved away from could never be reached:
  // the seek would push against the bound for ever.
  if (seeking_) ClampToBounds(target_);
  // d is the offset to the target while seeking, and otherwise the stored direction (zero after
  // Halt), before the input adjusts it.
  Vec3 d = seeking_ ? Sub(target_, position_) : target_;
  GetInputDirection(d);
  if (!IsFinite(d)) return;
  // At rest with no mode set there is nothing to move.
  if (velocity_ == Vec3{0, 0, 0} && !seeking_ && !steering_) return;
  const float dLength = Length(d);
  if (dLength == 0.0f) {
    if (seeking_) {
      // On the target: the seek ends here, also when the camera was put
      // there while still moving (a jump keeps no speed; left with it, the
      // seek would never end and the view would be stepped for ever).
      velocity_ = {0, 0, 0};
      seeking_ = false;
      steering_ = false;
      Arrived();
    }
    return;
  }
  const float s = Dot(velocity_, d);
  // The sign of the velocity's component along d. It makes the along speed subtracted below a
  // signed value.
  const float sigma = s < 0.0f ? -1.0f : (s > 0.0f ? 1.0f : 0.0f);
  // The velocity projected onto d. Whatever remains is the part across the path.
  Vec3 parallel = Mul(d, s / (dLength * dLength));
  Vec3 perpendicular = Sub(velocity_, parallel);
  // Braking across the path removes at most this much speed per frame. Example: deceleration 5 and
  // dt 0.04 allow 2.
  const float brakeLimit = deceleration_ * dt * 10.0f;
  const float perpendicularLength = Length(perpendicular);
  Vec3 brake{0, 0, 0};
  // The brake opposes the part across and is capped at its length, so it can stop that part but
  // never reverse it.
  if (perpendicularLength > 0.0f) brake = Mul(perpendicular, -(std::min(brakeLimit, perpendicularLength) / perpendicularLength));
  float a;
  if (seeking_) {
    // The wanted along speed is deceleration * distance / (deceleration * dt + 1), which shrinks
    // near the target, minus the current along speed. Example: deceleration 5, dt 0.04, distance
    // 10 and at rest give 50 / 1.2 ≈ 41.7, then capped at acceleration_.
    a = deceleration_ * dLength / (deceleration_ * dt + 1.0f) - Length(parallel) * sigma;
    if (a > acceleration_) a = acceleration_;
    if (a < -deceleration_) a = -deceleration_;
  } else {
    // Steering gains acceleration * dt per frame. Otherwise the along part loses deceleration *
    // dt.
    a = steering_ ? acceleration_ * dt : -deceleration_ * dt;
  }
  // d scaled by a / dLength is a vector of length |a| along d.
  parallel = Add(parallel, Mul(d, a / dLength));
  perpendicular = Add(perpendicular, brake);
  LimitSpeed(parallel);
  LimitSpeed(perpendicular);
  velocity_ = Add(parallel, perpendicular);
  LimitSpeed(velocity_);
  if (!IsFinite(velocity_)) velocity_ = {0, 0, 0};
  const Vec3 step = Mul(velocity_, dt);
  // Both the step and the distance are tiny, so the motion stops. A seek snaps onto its clamped
  // target and reports arrival once.
  if (Length(step) < 0.001f && dLength < 0.001f) {
    velocity_ = {0, 0, 0};
    const bool arrived = seeking_;
    if (seeking_) {
      position_ = target_;
      ClampToBounds(position_);
    }
    seeking_ = false;
    steering_ = false;
    if (arrived) Arrived();
    return;
  }
  position_ = Add(position_, step);
  ClampToBounds(position_);
}
