// The timed steps of a test run (--shot-at, --key-at): at each step's time of
// the title's clock past the first frame (where a tour played with
// --play-demo begins) the screen's last frame is written as a binary PPM, or
// a key is typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/VTask.h"
#include "platform/devices/TypedKeys.h"

struct TimedStep {
  uint32_t ms;
  // A screenshot's file, or the key's name as given (for the run log).
  std::string what;
  // The key typed; none for a screenshot.
  platform::TypedKey key;
  bool IsShot() const { return key.scancodes.empty(); }
};

// A run's timed steps and what became of them, kept by the program past
// the task that takes them.
struct TimedSteps {
  // In the order of their times once the task is made (steps of one time
  // in the order given).
  std::vector<TimedStep> steps;
  // The steps taken (typed, or a shot written or failed), from the first.
  size_t taken = 0;
  // The task tick count of the steps' time 0, once the task first ran.
  std::optional<uint32_t> start;
  // Whether a shot could not be written (said on standard error).
  bool shotFailed = false;
};

// Says on standard error each step the run ended before, with the run's
// end (`endTick`, a task tick count) on the steps' time; true when there
// was one. A run that had one asked for did not make what it was asked for.
bool SayStepsNotTaken(const TimedSteps& timed, uint32_t endTick);

class RunTimer : public VTask {
 public:
  // Made at the first frame; its first step is the steps' time 0. A shot
  // is named in the run log ("shot MS FILE"), and so is a key ("key MS
  // NAME"); a shot that cannot be written is said on standard error. What
  // it does is noted in `timed`, which must outlive the task.
  explicit RunTimer(TimedSteps* timed);
  bool Step(uint32_t pass) override;

 private:
  void Take(const TimedStep& shot);

  TimedSteps* timed_;
};
