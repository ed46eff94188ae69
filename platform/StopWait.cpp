#include "platform/StopWait.h"

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>

namespace platform {

namespace {

std::atomic<StopTestFunction> gRunStopTest{nullptr};

// One slice: until `fd` is ready or the time has passed; a signal ends it
// early (poll answers EINTR), so its request is seen at once.
void WaitOneSlice(int fd, short events, int milliseconds) {
  struct pollfd entry = {fd, events, 0};
  ::poll(fd >= 0 ? &entry : nullptr, fd >= 0 ? 1 : 0, milliseconds);
}

}  // namespace

StopTestFunction SetRunStopTest(StopTestFunction test) { return gRunStopTest.exchange(test); }

bool RunStopAsked() {
  const StopTestFunction test = gRunStopTest.load();
  return test != nullptr && test();
}

StopTest RunStopTest() {
  if (gRunStopTest.load() == nullptr) return {};
  return [] { return RunStopAsked(); };
}

bool WaitUntilDone(const std::function<bool()>& attempt, const StopTest& stop, int fd, short events) {
  for (;;) {
    if (attempt()) return true;
    if (stop && stop()) {
      errno = EINTR;
      return false;
    }
    WaitOneSlice(fd, events, kStopTestIntervalMs);
  }
}

bool PauseUnlessStopped(uint32_t milliseconds, const StopTest& stop) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (stop && stop()) {
      errno = EINTR;
      return false;
    }
    // Whole milliseconds, rounded up: a pause never ends before its time.
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count();
    if (left <= 0) return true;
    const auto slice = (left + 999) / 1000;
    WaitOneSlice(-1, 0, static_cast<int>(slice < kStopTestIntervalMs ? slice : kStopTestIntervalMs));
  }
}

}  // namespace platform
