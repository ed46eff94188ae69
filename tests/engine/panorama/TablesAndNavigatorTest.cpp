// The shared trigonometric tables and the camera's motion: table values at
// their edges, the fast functions' reductions and guards, the speed limit,
// seeks that end exactly on their target once, and refused input.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>

#include "engine/panorama/BubbleGeometry.h"
#include "engine/panorama/PanoramaTables.h"
#include "engine/panorama/VNavigator.h"
#include "platform/Clock.h"

namespace {

class Tables : public ::testing::Test {
 protected:
  // Acquiring first gives the three builds a shared object to fill, and the assert stops the test
  // before any build if none was made.
  void SetUp() override {
    ASSERT_NE(AcquirePanoramaTables(), nullptr);
    BuildSineTable(8192);
    BuildArcsineTable(8192);
    BuildCosecantTable(8192);
  }
  // Dropping the fixture's one reference frees the shared object again, so the TablesLifetime test
  // below, which asserts that no tables exist, finds none.
  void TearDown() override { ReleasePanoramaTables(); }
};

TEST_F(Tables, HoldExactEndsAndTheFastFunctionsReduceAnyAngle) {
  const PanoramaTables* t = PeekPanoramaTables();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->sine.entries.front(), 0.0f);
  EXPECT_EQ(t->sine.entries.back(), 1.0f);
  // The last arcsine entry is π/2 rounded to a float, and the last cosecant entry is 1/sin(π/2) =
  // 1.
  EXPECT_EQ(t->arcsine.entries.back(), 1.57079632679490f);
  EXPECT_EQ(t->cosecant.entries.back(), 1.0f);
  EXPECT_NEAR(t->sine.entries[4096], std::sin(4096 * (kBubblePi / 2) / 8191), 1e-6);

  // The cosecant has no finite value at 0, so FLT_MAX is answered there.
  EXPECT_EQ(FastCosecant(0.0f), FLT_MAX);
  EXPECT_EQ(FastCosecant(-0.5f), -FastCosecant(0.5f));
  // csc(π − x) = csc(x), so 3.0 must read the same entry as π − 3 ≈ 0.1416, bit for bit.
  EXPECT_EQ(FastCosecant(3.0f), FastCosecant(kBubblePi - 3.0f));
  EXPECT_NEAR(FastCosecant(0.5f), 1.0 / std::sin(0.5), 1e-3);
  EXPECT_NEAR(FastSecant(0.3f), 1.0 / std::cos(0.3), 1e-3);
  // Whole turns are reduced away: 0.5 + 4π lands within the 1e-3 table tolerance of 0.5.
  EXPECT_NEAR(FastCosecant(0.5f + 4 * kBubblePi), FastCosecant(0.5f), 1e-3);
  EXPECT_NEAR(FastArcsine(0.5f), std::asin(0.5), 1e-3);
  EXPECT_EQ(FastArcsine(-0.5f), -FastArcsine(0.5f));
}

TEST_F(Tables, OutOfRangeArgumentsAreLimitedNeverReadOutsideTheTable) {
  // Beyond [-1, 1] the arcsine is that of the limit; NaN and infinities read
  // as 0 (the tests run under the address sanitizer).
  EXPECT_EQ(FastArcsine(7.0f), FastArcsine(1.0f));
  // −1e30 is limited to −1, so the answer is the negated arcsine of 1.
  EXPECT_EQ(FastArcsine(-1e30f), -FastArcsine(1.0f));
  EXPECT_EQ(FastArcsine(std::nanf("")), 0.0f);
  EXPECT_EQ(FastCosecant(std::nanf("")), FLT_MAX);
  EXPECT_EQ(FastCosecant(INFINITY), FLT_MAX);
  // Even a huge angle leaves the secant finite.
  EXPECT_TRUE(std::isfinite(FastSecant(1e30f)));
}

// A rebuild of the sine table at 8192 keeps the same storage. A later build at 100 also leaves the
// pointer and the count of 8192 as they were.
TEST_F(Tables, ASecondBuildOfTheSameSizeKeepsTheTable) {
  const float* before = PeekPanoramaTables()->sine.entries.data();
  BuildSineTable(8192);
  BuildSineTable(100);
  EXPECT_EQ(PeekPanoramaTables()->sine.entries.data(), before);
  EXPECT_EQ(PeekPanoramaTables()->sine.count, 8192);
}

// This test has no fixture, so it starts with no shared tables.
TEST(TablesLifetime, TheLastReleaseFreesTheSharedObjectAndEmptyTablesAnswerOne) {
  ASSERT_EQ(PeekPanoramaTables(), nullptr);
  // With no tables at all, the fast functions answer 1 instead of reading an entry.
  EXPECT_EQ(FastArcsine(0.5f), 1.0f);
  EXPECT_EQ(FastCosecant(0.5f), 1.0f);
  PanoramaTables* a = AcquirePanoramaTables();
  PanoramaTables* b = AcquirePanoramaTables();
  // Each acquire returns the one shared object and counts it. After two acquires, the first
  // release leaves the object in place and only the second clears it.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->referenceCount, 2);
  ReleasePanoramaTables();
  EXPECT_EQ(PeekPanoramaTables(), a);
  ReleasePanoramaTables();
  EXPECT_EQ(PeekPanoramaTables(), nullptr);
}

// ---- Navigator ---------------------------------------------------------------

class TestNavigator : public VNavigator {
 public:
  TestNavigator(float speed, float acceleration, float deceleration) : VNavigator(speed, acceleration, deceleration) {}
  // Counting Arrived calls lets the seek tests check that a seek arrives once.
  void Arrived() override { ++arrivals; }
  // The bounds are x in [−10, 10], y in [−1, upper] and z fixed at 0. Tests can lower upper while
  // a seek is running.
  void GetBounds(Vec3& minimum, Vec3& maximum) override {
    minimum = {-10.0f, -1.0f, 0.0f};
    maximum = {10.0f, upper, 0.0f};
  }
  int arrivals = 0;
  float upper = 1.0f;
};

TEST(Navigator, ALengthOfExactlyOneIsLimitedToTheMaximumSpeed) {
  TestNavigator n(0.5f, 1.0f, 1.0f);
  Vec3 v{1.0f, 0.0f, 0.0f};
  // A length of exactly 1 is over the 0.5 limit, so the vector is scaled to 0.5. At 0.3 it is left
  // as is, and a zero vector stays exactly zero.
  n.LimitSpeed(v);
  EXPECT_EQ(v[0], 0.5f);
  Vec3 slow{0.3f, 0.0f, 0.0f};
  n.LimitSpeed(slow);
  EXPECT_EQ(slow[0], 0.3f);
  Vec3 zero{0.0f, 0.0f, 0.0f};
  n.LimitSpeed(zero);
  EXPECT_EQ(zero, (Vec3{0.0f, 0.0f, 0.0f}));
}

TEST(Navigator, ASeekFromRestSlowsDownAndEndsExactlyOnTheTargetWithOneArrival) {
  platform::FakeClock clock;
  platform::ScopedClockSource scoped(&clock);
  // Deceleration (4) is much stronger than acceleration (0.5), so the approach to the target has a
  // visible slowing phase.
  TestNavigator n(2.0f, 0.5f, 4.0f);
  ASSERT_TRUE(n.SetPosition({0.0f, 0.0f, 0.0f}));
  const Vec3 target{1.25f, -0.5f, 0.0f};
  ASSERT_TRUE(n.SeekTo(target));
  float lastSpeed = 0.0f;
  bool slowedDown = false;
  int steps = 0;
  // The step cap of 10000 × 20 ms (200 simulated seconds) ends the loop even if the seek never
  // finishes.
  while (n.IsSeeking() && steps < 10000) {
    clock.AdvanceMilliseconds(20);
    n.UpdateNavigator();
    const Vec3& v = n.GetVelocity();
    const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    if (speed < lastSpeed) slowedDown = true;
    lastSpeed = speed;
    ++steps;
  }
  EXPECT_FALSE(n.IsSeeking());
  EXPECT_TRUE(slowedDown);
  // Exact equality: the seek must end on the target itself, not within a tolerance.
  EXPECT_EQ(n.GetPosition(), target);
  EXPECT_EQ(n.arrivals, 1);
  EXPECT_EQ(n.GetVelocity(), (Vec3{0.0f, 0.0f, 0.0f}));
  // Further updates after arrival must neither move the camera nor call Arrived again.
  for (int i = 0; i < 20; ++i) {
    clock.AdvanceMilliseconds(20);
    n.UpdateNavigator();
  }
  EXPECT_EQ(n.GetPosition(), target);
  EXPECT_EQ(n.arrivals, 1) << "a seek arrives once";
}

// Also when the camera still moves there (put on the target by a jump): the
// seek ends with the camera still, not pushing on for ever.
TEST(Navigator, ASeekToWhereTheCameraIsArrivesAtOnce) {
  const Vec3 velocities[] = {{0.0f, 0.0f, 0.0f}, {0.3f, -0.2f, 0.0f}, {-1.5f, 0.0f, 0.0f}};
  for (const Vec3& v : velocities) {
    TestNavigator n(2.0f, 0.5f, 4.0f);
    n.SetVelocity(v);
    ASSERT_TRUE(n.SeekTo({0.0f, 0.0f, 0.0f}));
    // One update, without advancing the clock, is enough to end the seek.
    n.UpdateNavigator();
    EXPECT_FALSE(n.IsSeeking()) << v[0];
    EXPECT_TRUE(n.IsAtRest()) << v[0];
    EXPECT_EQ(n.GetPosition(), (Vec3{0.0f, 0.0f, 0.0f})) << v[0];
    EXPECT_EQ(n.arrivals, 1) << v[0];
  }
}

// Bounds that close in after a seek began (the view's size or focal length
// changed): the seek ends at the new bound instead of pushing against it.
TEST(Navigator, ASeekWhoseTargetTheBoundsLeaveBehindEndsAtTheBound) {
  platform::FakeClock clock;
  platform::ScopedClockSource scoped(&clock);
  TestNavigator n(2.0f, 0.5f, 4.0f);
  ASSERT_TRUE(n.SeekTo({0.0f, 0.9f, 0.0f}));
  // Lowering the upper bound to 0.5 below the 0.9 target: the seek must stop exactly at 0.5 and
  // arrive once.
  n.upper = 0.5f;
  for (int steps = 0; steps < 10000 && n.IsSeeking(); ++steps) {
    clock.AdvanceMilliseconds(20);
    n.UpdateNavigator();
  }
  EXPECT_FALSE(n.IsSeeking());
  EXPECT_EQ(n.GetPosition()[1], 0.5f);
  EXPECT_EQ(n.arrivals, 1);
}

TEST(Navigator, WithAZeroDirectionNeitherVelocityNorPositionChange) {
  TestNavigator n(2.0f, 0.5f, 4.0f);
  n.SetVelocity({0.3f, 0.0f, 0.0f});
  // A zero direction is accepted, yet the update below leaves the velocity of 0.3 and the position
  // untouched.
  ASSERT_TRUE(n.Steer({0.0f, 0.0f, 0.0f}));
  n.UpdateNavigator();
  EXPECT_EQ(n.GetVelocity(), (Vec3{0.3f, 0.0f, 0.0f}));
  EXPECT_EQ(n.GetPosition(), (Vec3{0.0f, 0.0f, 0.0f}));
}

TEST(Navigator, SteeringAcceleratesUpToTheMaximumSpeedAndStaysInsideTheBounds) {
  platform::FakeClock clock;
  platform::ScopedClockSource scoped(&clock);
  // Maximum speed 1 and acceleration 2: the camera reaches full speed in about 0.5 s. Over the 4 s
  // of 200 steps it would travel far beyond y = 1, so the final position shows the clamp.
  TestNavigator n(1.0f, 2.0f, 2.0f);
  ASSERT_TRUE(n.Steer({0.0f, 1.0f, 0.0f}));
  for (int i = 0; i < 200; ++i) {
    clock.AdvanceMilliseconds(20);
    n.UpdateNavigator();
    const Vec3& v = n.GetVelocity();
    // The 1e-6 margin allows for rounding in the square root of the speed.
    ASSERT_LE(std::sqrt(v[0] * v[0] + v[1] * v[1]), 1.0f + 1e-6f);
  }
  EXPECT_EQ(n.GetPosition()[1], 1.0f) << "clamped to the upper bound";
}

TEST(Navigator, NonFiniteTargetsPositionsAndDirectionsAreRefused) {
  TestNavigator n(1.0f, 1.0f, 1.0f);
  const float nan = std::nanf("");
  EXPECT_FALSE(n.SeekTo({nan, 0.0f, 0.0f}));
  EXPECT_FALSE(n.SeekTo({0.0f, INFINITY, 0.0f}));
  EXPECT_FALSE(n.SetPosition({nan, nan, 0.0f}));
  EXPECT_FALSE(n.Steer({INFINITY, 0.0f, 0.0f}));
  EXPECT_FALSE(n.IsSeeking());
  EXPECT_FALSE(n.IsSteering());
  // After every refusal, an update still leaves all coordinates finite.
  n.UpdateNavigator();
  for (float c : n.GetPosition()) EXPECT_TRUE(std::isfinite(c));
  // A NaN maximum speed is stored as 0.
  n.SetMaxSpeed(nan);
  EXPECT_EQ(n.GetMaxSpeed(), 0.0f);
}

}  // namespace
