// Monotonic time for the engine: a wrapping millisecond tick count, a
// nanosecond performance counter, a cycle counter and sleeping. Tests replace
// the system clock with a FakeClock so time-based logic runs deterministically;
// the title's test runs replace it with a SteppedClock, whose time is the
// title's own: a step per pass of its loop, whatever the machine's speed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace platform {

// Where time comes from. The system source reads CLOCK_MONOTONIC.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual uint64_t MonotonicNanoseconds() = 0;
  virtual uint64_t Cycles() = 0;
  virtual void SleepMilliseconds(uint32_t ms) = 0;
  // A wait for time to pass (the message loop's wait for its next pass, a
  // busy wait for the tick count to move): a clock that runs by steps takes
  // it as one step of its time and answers true (the loop then only looks
  // for messages, it does not sleep); a clock of real time answers false and
  // changes nothing.
  virtual bool TakeWaitAsStep() { return false; }
};

// Installs a clock source (not owned; it must outlive its installation).
// Null restores the system clock. Returns the previously installed source,
// null for the system clock.
ClockSource* SetClockSource(ClockSource* source);

// Milliseconds since an arbitrary start, wrapping at 2^32 like a tick count.
uint32_t TickCount();
// The performance counter: nanoseconds, and its frequency (counts per second).
uint64_t PerformanceCounter();
uint64_t PerformanceFrequency();
// Microseconds of the performance counter (no overflow for any counter value).
uint64_t Microseconds();
// The processor's cycle counter where there is one, else the performance counter.
uint64_t CycleCounter();
void SleepMilliseconds(uint32_t ms);
// A wait for time to pass as a step of the installed clock (see
// ClockSource::TakeWaitAsStep): true when the clock took it.
bool TakeWaitAsClockStep();
// The processor time the calling thread has used, in microseconds (0 where
// the system cannot tell). Always the system's, never a clock source's: it
// tells work done from time spent waiting or held up by other work.
uint64_t ThreadProcessorMicroseconds();

// A clock that moves only when told to. Sleeping advances it by the time slept,
// and every reading may advance it by a fixed step so busy loops terminate.
class FakeClock : public ClockSource {
 public:
  explicit FakeClock(uint64_t startNanoseconds = 0, uint64_t cyclesPerSecond = 1000000000ull)
      : now_(startNanoseconds), cyclesPerSecond_(cyclesPerSecond) {}

  uint64_t MonotonicNanoseconds() override {
    uint64_t t = now_;
    now_ += stepPerRead_;
    return t;
  }
  uint64_t Cycles() override {
    return static_cast<uint64_t>(static_cast<unsigned __int128>(now_) * cyclesPerSecond_ / 1000000000ull);
  }
  void SleepMilliseconds(uint32_t ms) override {
    now_ += static_cast<uint64_t>(ms) * 1000000ull;
    sleptMs_ += ms;
  }

  void AdvanceMilliseconds(uint64_t ms) { now_ += ms * 1000000ull; }
  void AdvanceNanoseconds(uint64_t ns) { now_ += ns; }
  void SetNanoseconds(uint64_t ns) { now_ = ns; }
  // Sets the clock so that TickCount() reads the given value next.
  void SetTickCount(uint32_t ticks) { now_ = static_cast<uint64_t>(ticks) * 1000000ull; }
  // Every reading advances the clock by this much (0: time stands still).
  void SetStepPerRead(uint64_t ns) { stepPerRead_ = ns; }
  uint64_t SleptMilliseconds() const { return sleptMs_; }

 private:
  uint64_t now_;
  uint64_t cyclesPerSecond_;
  uint64_t stepPerRead_ = 0;
  uint64_t sleptMs_ = 0;
};

// A clock whose time is a count of steps: the message loop's every wait for
// its next pass moves it on by one fixed step instead of sleeping, and a
// sleep moves it on by the time slept, at once. A run on it does the same
// work at the same times on a fast machine and on a busy one, only sooner or
// later by the wall clock. It starts at an hour (a tick count far from 0 and
// from its wrap). Read from any thread; moved on only by the thread that
// runs the message loop, on which the listener is told of each move (the
// time before and after it, in nanoseconds) before the time reads as moved.
//
// Paced, a step never runs ahead of the wall clock: after each move the
// clock waits until as much real time has passed since it was made as its
// own time has moved on (or a request to end the program comes). A run then
// does the same work at the same times as unpaced, at the pace of real time
// where the machine keeps up and slower where it does not; time lost to a
// busy machine is not made up in a burst afterwards.
class SteppedClock : public ClockSource {
 public:
  static constexpr uint64_t kStartNanoseconds = 3600ull * 1000000000ull;
  using Listener = std::function<void(uint64_t fromNanoseconds, uint64_t toNanoseconds)>;

  explicit SteppedClock(uint32_t stepMilliseconds, bool paced = false);

  uint64_t MonotonicNanoseconds() override { return now_.load(std::memory_order_acquire); }
  uint64_t Cycles() override { return MonotonicNanoseconds(); }
  void SleepMilliseconds(uint32_t ms) override {
    Advance(uint64_t{ms} * 1000000ull);
    Pace();
  }
  bool TakeWaitAsStep() override {
    Advance(stepNs_);
    Pace();
    return true;
  }

  // Set on the thread that moves the clock (null: none).
  void SetListener(Listener listener) { listener_ = std::move(listener); }
  uint64_t StepNanoseconds() const { return stepNs_; }

 private:
  void Advance(uint64_t ns) {
    const uint64_t from = now_.load(std::memory_order_relaxed);
    if (listener_) listener_(from, from + ns);
    now_.store(from + ns, std::memory_order_release);
  }

  // Paced: waits while the clock is ahead of the wall clock.
  void Pace();

  const uint64_t stepNs_;
  const bool paced_;
  // The wall clock's reading that the clock's start stands for, moved on
  // when the clock falls behind.
  uint64_t wallOrigin_;
  std::atomic<uint64_t> now_{kStartNanoseconds};
  Listener listener_;
};

// Installs a clock source for the lifetime of the guard.
class ScopedClockSource {
 public:
  explicit ScopedClockSource(ClockSource* source) : previous_(SetClockSource(source)) {}
  ~ScopedClockSource() { SetClockSource(previous_); }
  ScopedClockSource(const ScopedClockSource&) = delete;
  ScopedClockSource& operator=(const ScopedClockSource&) = delete;

 private:
  ClockSource* previous_;
};

}  // namespace platform
