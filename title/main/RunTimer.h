// The timed steps of a test run (--shot-at, --key-at): at each step's time of
// the title's clock past the first frame (where a tour played with
// --play-demo begins) the screen's last frame is written as a binary PPM, or
// a key is typed.
#pragma once

#include <cstddef>
#include <cstdint>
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

class RunTimer : public VTask {
 public:
  // Made at the first frame; its first step is the steps' time 0. Steps of
  // one time come in the order given. A shot is named in the run log
  // ("shot MS FILE"), and so is a key ("key MS NAME"); a shot that cannot be
  // written is said on standard error and noted in `failed`, which must
  // outlive the task.
  RunTimer(std::vector<TimedStep> steps, bool* failed);
  bool Step(uint32_t pass) override;

 private:
  void Take(const TimedStep& shot);

  std::vector<TimedStep> steps_;
  bool* failed_;
  size_t next_ = 0;
  uint32_t start_ = 0;
  bool started_ = false;
};
