// Test support: the processor time the calling thread has used. A bound on
// the work a step does holds in it whatever else the machine runs at the
// same time (other tests beside it, a build at idle priority), where a bound
// on the time that passed would not.
#pragma once

#include <time.h>

namespace testsupport {

inline double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace testsupport
