// The --shot-at shots of a test run: the screen's last frame written as a
// binary PPM once the title's clock has gone each shot's time past the first
// frame (where a tour played with --play-demo begins).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/VTask.h"

struct ShotAt {
  uint32_t ms;
  std::string path;
};

class ShotTimer : public VTask {
 public:
  // Made at the first frame; its first step is the shots' time 0. A shot is
  // named in the run log ("shot MS FILE"); one that cannot be written is said
  // on standard error and noted in `failed`, which must outlive the task.
  ShotTimer(std::vector<ShotAt> shots, bool* failed);
  bool Step(uint32_t pass) override;

 private:
  void Take(const ShotAt& shot);

  std::vector<ShotAt> shots_;
  bool* failed_;
  size_t next_ = 0;
  uint32_t start_ = 0;
  bool started_ = false;
};
