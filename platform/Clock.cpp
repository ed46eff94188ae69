/*
 * Routes every time reading, sleep and wait for a step through the installed ClockSource, held in
 * an atomic pointer, and falls back to a built-in system clock when none is installed. The system
 * clock reads CLOCK_MONOTONIC in nanoseconds and, on x86, the processor's timestamp counter for
 * cycles. SteppedClock paces itself against that same monotonic reading.
 */
#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <thread>
#include <chrono>

#include "platform/StopWait.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace platform {
namespace {

uint64_t WallNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

class SystemClock final : public ClockSource {
 public:
  uint64_t MonotonicNanoseconds() override { return WallNanoseconds(); }
  uint64_t Cycles() override {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return MonotonicNanoseconds();
#endif
  }
  void SleepMilliseconds(uint32_t ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
};

SystemClock gSystemClock;
std::atomic<ClockSource*> gSource{nullptr};

// The acquire load pairs with the exchange in SetClockSource, so a source installed on another
// thread is seen fully made.
ClockSource& Source() {
  ClockSource* s = gSource.load(std::memory_order_acquire);
  return s ? *s : gSystemClock;
}

}  // namespace

ClockSource* SetClockSource(ClockSource* source) {
  return gSource.exchange(source, std::memory_order_acq_rel);
}

uint32_t TickCount() {
  // Truncating to 32 bits wraps every 2^32 ms; a SteppedClock at its 3600 s start reads 3,600,000.
  return static_cast<uint32_t>(Source().MonotonicNanoseconds() / 1000000ull);
}

uint64_t PerformanceCounter() { return Source().MonotonicNanoseconds(); }

uint64_t PerformanceFrequency() { return 1000000000ull; }

uint64_t Microseconds() { return Source().MonotonicNanoseconds() / 1000ull; }

uint64_t CycleCounter() { return Source().Cycles(); }

void SleepMilliseconds(uint32_t ms) { Source().SleepMilliseconds(ms); }

bool TakeWaitAsClockStep() { return Source().TakeWaitAsStep(); }

SteppedClock::SteppedClock(uint32_t stepMilliseconds, bool paced)
    : stepNs_(uint64_t{stepMilliseconds} * 1000000ull), paced_(paced), wallOrigin_(WallNanoseconds()) {}

void SteppedClock::Pace() {
  if (!paced_) return;
  // Both spans count from a start (the clock's own start and wallOrigin_), so they compare like
  // for like.
  const uint64_t ran = now_.load(std::memory_order_relaxed) - kStartNanoseconds;
  const uint64_t wall = WallNanoseconds() - wallOrigin_;
  if (wall >= ran) {
    // Behind: from here on the clock keeps pace with the wall clock again.
    wallOrigin_ += wall - ran;
    return;
  }
  // Rounds up to whole milliseconds and caps each wait at one second: 1.2 ms ahead waits 2 ms.
  const uint64_t aheadMs = (ran - wall + 999999ull) / 1000000ull;
  PauseUnlessStopped(static_cast<uint32_t>(std::min<uint64_t>(aheadMs, 1000)), RunStopTest());
}

uint64_t ThreadProcessorMicroseconds() {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace platform
