/*
 * Keeps one shared set of lookup tables (sine and cosecant over [0, pi/2], arcsine over [0, 1]).
 * The first AcquirePanoramaTables creates the set, each acquire adds one to a count, and the
 * release that brings the count to zero deletes it. Each Build function fills its table only when
 * asked for more entries than it already holds. The fast functions fold their argument into the
 * table's range and read the entry at or below value times scale. Without a built table they
 * return 1.
 */
#include "engine/panorama/PanoramaTables.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "engine/panorama/BubbleGeometry.h"

namespace {

PanoramaTables* gTables = nullptr;

// Allocates n entries; false (table empty, count n) when memory runs out.
bool Allocate(PanoramaTable& table, int32_t n) {
  // The count is set before the allocation, so after a failure it still reads n with no entries. A
  // later request for the same n then builds nothing, and the fast functions return 1.
  table.entries.clear();
  table.count = n;
  try {
    table.entries.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    table.entries.clear();
    table.entries.shrink_to_fit();
    return false;
  }
  return true;
}

// A table is refilled only for a larger count, and never with fewer than 2 entries, because n - 1
// divides the range.
bool NeedsBuild(const PanoramaTable& table, int32_t n) { return n > table.count && n >= 2; }

// Index of a non-negative value times the scale, kept inside the table.
size_t IndexOf(const PanoramaTable& table, float value) {
  const float scaled = value * table.scale;
  // Written as !(scaled > 0) so that NaN and negative values both read entry 0.
  if (!(scaled > 0.0f)) return 0;
  const size_t last = table.entries.size() - 1;
  // The check is made in float before the cast, so a huge scaled value never reaches the size_t
  // conversion.
  if (scaled >= static_cast<float>(last)) return last;
  return static_cast<size_t>(scaled);
}

}  // namespace

PanoramaTables* AcquirePanoramaTables() {
  if (gTables == nullptr) {
    // With nothrow new, a failed allocation returns null and no reference is counted.
    gTables = new (std::nothrow) PanoramaTables();
    if (gTables == nullptr) return nullptr;
  }
  ++gTables->referenceCount;
  return gTables;
}

void ReleasePanoramaTables() {
  if (gTables == nullptr) return;
  // Each acquire needs one release. After the last one the next acquire starts with fresh, empty
  // tables.
  if (--gTables->referenceCount <= 0) {
    delete gTables;
    gTables = nullptr;
  }
}

PanoramaTables* PeekPanoramaTables() { return gTables; }

void BuildSineTable(int32_t n) {
  if (!gTables || !NeedsBuild(gTables->sine, n)) return;
  PanoramaTable& t = gTables->sine;
  // Entries are pi/2/(n-1) apart, so the scale turns an angle into its index. With n = 1025, an
  // angle of pi/4 lands on entry 512.
  t.scale = static_cast<float>(n - 1) / kBubbleHalfPi;
  if (!Allocate(t, n)) return;
  // The angle is summed in long double to keep drift small. The last entry is then set to exactly
  // 1.
  const long double step = static_cast<long double>(kBubbleHalfPi) / (n - 1);
  long double angle = 0.0L;
  t.entries[0] = 0.0f;
  for (int32_t i = 1; i < n - 1; ++i) {
    angle += step;
    t.entries[static_cast<size_t>(i)] = static_cast<float>(std::sin(angle));
  }
  t.entries[static_cast<size_t>(n - 1)] = 1.0f;
}

void BuildArcsineTable(int32_t n) {
  if (!gTables || !NeedsBuild(gTables->arcsine, n)) return;
  PanoramaTable& t = gTables->arcsine;
  t.scale = static_cast<float>(n - 1);
  if (!Allocate(t, n)) return;
  const float step = 1.0f / static_cast<float>(n - 1);
  float x = 0.0f;
  t.entries[0] = 0.0f;
  // x grows by a float step each time and can drift past 1. The fmin keeps asin from returning
  // NaN.
  for (int32_t i = 1; i < n - 1; ++i) {
    x += step;
    t.entries[static_cast<size_t>(i)] = std::asin(std::fmin(x, 1.0f));
  }
  t.entries[static_cast<size_t>(n - 1)] = kBubbleHalfPi;
}

void BuildCosecantTable(int32_t n) {
  if (!gTables || !NeedsBuild(gTables->cosecant, n)) return;
  PanoramaTable& t = gTables->cosecant;
  t.scale = static_cast<float>(n - 1) / kBubbleHalfPi;
  if (!Allocate(t, n)) return;
  const long double step = static_cast<long double>(kBubbleHalfPi) / (n - 1);
  long double angle = 0.0L;
  // Entry 0 stands for the infinite cosecant at 0.
  t.entries[0] = FLT_MAX;
  for (int32_t i = 1; i < n - 1; ++i) {
    angle += step;
    t.entries[static_cast<size_t>(i)] = static_cast<float>(1.0L / std::sin(angle));
  }
  t.entries[static_cast<size_t>(n - 1)] = 1.0f;
}

float FastArcsine(float x) {
  if (gTables == nullptr || gTables->arcsine.entries.empty()) return 1.0f;
  if (std::isnan(x)) x = 0.0f;
  // The table covers [0, 1] only. The sign is put back afterwards, since arcsine is odd.
  const float a = std::fmin(std::fabs(x), 1.0f);
  const float value = gTables->arcsine.entries[IndexOf(gTables->arcsine, a)];
  return x < 0.0f ? -value : value;
}

float FastCosecant(float angle) {
  if (gTables == nullptr || gTables->cosecant.entries.empty()) return 1.0f;
  // Non-finite angles are read as 0, which yields the first entry.
  if (!std::isfinite(angle)) angle = 0.0f;
  float a = std::fabs(angle);
  if (a >= kBubbleTwoPi) a = std::fmod(a, kBubbleTwoPi);
  // Example: -pi/6 folds to 11pi/6. That is at least pi, so the sign is negated and the angle
  // becomes pi/6, giving -2.
  if (angle < 0.0f) a = kBubbleTwoPi - a;
  bool negate = false;
  if (a >= kBubblePi) {
    negate = true;
    a = kBubbleTwoPi - a;
  }
  // On [0, pi] the cosecant mirrors about pi/2.
  if (a >= kBubbleHalfPi) a = kBubblePi - a;
  const float value = gTables->cosecant.entries[IndexOf(gTables->cosecant, a)];
  return negate ? -value : value;
}

float FastSecant(float angle) { return FastCosecant(kBubbleHalfPi - angle); }
