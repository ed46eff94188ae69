#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/StopWait.h"
#include "platform/Rand.h"
#include "platform/Thread.h"

namespace {

TEST(Rand, MatchesTheRuntimeSequence) {
  // Seed 1 is the runtime's default; its first values are well known.
  platform::SeedRand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int e : expected) EXPECT_EQ(platform::Rand(), e);
  platform::SeedRand(1);
  EXPECT_EQ(platform::Rand(), 41);
}

TEST(Rand, IsPerThread) {
  platform::SeedRand(1);
  int other = -1;
  std::thread t([&] { other = platform::Rand(); });
  t.join();
  EXPECT_EQ(other, 41);
  EXPECT_EQ(platform::Rand(), 41);
}

TEST(Clock, SystemClockIsMonotonic) {
  uint64_t a = platform::PerformanceCounter();
  platform::SleepMilliseconds(2);
  uint64_t b = platform::PerformanceCounter();
  EXPECT_GE(b - a, 2000000u);
  EXPECT_EQ(platform::PerformanceFrequency(), 1000000000u);
}

TEST(Clock, FakeClockDrivesEveryReading) {
  platform::FakeClock fake;
  platform::ScopedClockSource scope(&fake);
  fake.SetTickCount(0xFFFFFFF0u);
  EXPECT_EQ(platform::TickCount(), 0xFFFFFFF0u);
  fake.AdvanceMilliseconds(0x20);
  EXPECT_EQ(platform::TickCount(), 0x10u);  // wraps like a 32-bit tick count
  platform::SleepMilliseconds(250);
  EXPECT_EQ(fake.SleptMilliseconds(), 250u);
  EXPECT_EQ(platform::Microseconds(), (0x100000010ull * 1000 + 250000));
}

// A stepped clock moves only when told: by one step for each wait taken
// (the message loop's), by the time slept, at once and without sleeping,
// each move told to its listener before it reads as made. The system clock
// takes no wait.
TEST(Clock, SteppedClockMovesByItsStepsAndSleepsOnly) {
  EXPECT_FALSE(platform::TakeWaitAsClockStep());
  platform::SteppedClock stepped(20);
  std::vector<std::pair<uint64_t, uint64_t>> moves;
  std::vector<uint32_t> ticksSeen;
  stepped.SetListener([&](uint64_t from, uint64_t to) {
    moves.emplace_back(from, to);
    ticksSeen.push_back(platform::TickCount());
  });
  platform::ScopedClockSource scope(&stepped);
  const uint32_t start = platform::TickCount();
  EXPECT_EQ(start, 3600000u);
  EXPECT_EQ(platform::TickCount(), start) << "readings do not move it";
  const auto wall = std::chrono::steady_clock::now();
  EXPECT_TRUE(platform::TakeWaitAsClockStep());
  EXPECT_EQ(platform::TickCount(), start + 20);
  platform::SleepMilliseconds(5000);
  EXPECT_EQ(platform::TickCount(), start + 5020);
  EXPECT_LT(std::chrono::steady_clock::now() - wall, std::chrono::seconds(4)) << "no sleep on the wall clock";
  EXPECT_TRUE(platform::TakeWaitAsClockStep());
  EXPECT_EQ(platform::Microseconds(), uint64_t{start + 5040} * 1000u);
  const uint64_t zero = platform::SteppedClock::kStartNanoseconds;
  const uint64_t ms = 1000000u;
  EXPECT_EQ(moves, (std::vector<std::pair<uint64_t, uint64_t>>{
                       {zero, zero + 20 * ms}, {zero + 20 * ms, zero + 5020 * ms}, {zero + 5020 * ms, zero + 5040 * ms}}));
  EXPECT_EQ(ticksSeen, (std::vector<uint32_t>{start, start + 20, start + 5020}));
}

// Paced, a stepped clock waits after each move until the wall clock has
// caught up with it: never ahead of real time. Held up (a busy machine),
// it does not make up the lost time in a burst: the steps after keep the
// pace again. A request to end the program cuts a pause short.
TEST(Clock, APacedSteppedClockKeepsThePaceOfTheWallClock) {
  using Wall = std::chrono::steady_clock;
  const auto ms = [](Wall::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  const auto start = Wall::now();
  platform::SteppedClock stepped(20, true);
  platform::ScopedClockSource scope(&stepped);
  for (int n = 0; n < 10; ++n) platform::TakeWaitAsClockStep();
  EXPECT_GE(ms(Wall::now() - start), 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto behind = Wall::now();
  for (int n = 0; n < 5; ++n) platform::TakeWaitAsClockStep();
  EXPECT_GE(ms(Wall::now() - behind), 70) << "the lost time was made up in a burst";
  static bool stop = false;
  const platform::StopTestFunction before = platform::SetRunStopTest([] { return stop; });
  stop = true;
  const auto asked = Wall::now();
  platform::SleepMilliseconds(5000);
  EXPECT_LT(ms(Wall::now() - asked), 2000);
  platform::SetRunStopTest(before);
  EXPECT_EQ(platform::TickCount(), 3600000u + 300u + 5000u);
}

// The thread's processor time counts its work, not its sleep, and no clock
// source replaces it.
TEST(Clock, ThreadProcessorTimeCountsWorkOnly) {
  platform::FakeClock fake;
  platform::ScopedClockSource scope(&fake);
  const uint64_t before = platform::ThreadProcessorMicroseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const uint64_t slept = platform::ThreadProcessorMicroseconds() - before;
  EXPECT_LT(slept, 100000u) << "200 ms asleep";
  // Busy for up to ten seconds of the wall clock: 20 ms of work come long
  // before, whatever else the machine runs.
  const uint64_t start = platform::ThreadProcessorMicroseconds();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  volatile uint64_t sink = 0;
  while (platform::ThreadProcessorMicroseconds() - start < 20000 && std::chrono::steady_clock::now() < until) {
    sink = sink + 1;
  }
  EXPECT_GE(platform::ThreadProcessorMicroseconds() - start, 20000u) << "ten seconds busy";
}

TEST(Thread, PriorityRequestsAreBestEffort) {
  std::thread t([] {
    platform::SetCurrentThreadPriority(platform::kPriorityTimeCritical);  // may be refused
    EXPECT_TRUE(platform::SetCurrentThreadPriority(platform::kPriorityIdle));
    EXPECT_NE(platform::CurrentThreadId(), 0u);
  });
  t.join();
}

}  // namespace
