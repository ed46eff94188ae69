/*
 * Runs a list of timed steps as a task on the task tick clock. Each step that is due either types
 * a key into the window queue or saves the shown frame as a binary PPM file, and is logged.
 * Progress lives in the shared TimedSteps: start tick, steps taken and shot failure. After the
 * run, SayStepsNotTaken uses it to report what was left.
 */
#include "title/main/RunTimer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/FileReplacement.h"
#include "platform/PixelBuffer.h"
#include "platform/devices/Display.h"
#include "platform/devices/WindowQueue.h"
#include "title/shell/TitleRunLog.h"

RunTimer::RunTimer(TimedSteps* timed) : VTask(0, true, true, true, ::GetTaskManager()), timed_(timed) {
  // A stable sort keeps steps with the same time in the order they were given.
  std::stable_sort(timed_->steps.begin(), timed_->steps.end(),
                   [](const TimedStep& a, const TimedStep& b) { return a.ms < b.ms; });
}

bool RunTimer::Step(uint32_t /*pass*/) {
  const uint32_t now = GetTaskTickCount();
  // Step times count from the task's first pass, not from its construction.
  if (!timed_->start) timed_->start = now;
  const uint32_t start = *timed_->start;
  const std::vector<TimedStep>& steps = timed_->steps;
  // Every step already due runs in this pass, so a late pass can take several.
  while (timed_->taken < steps.size() && now - start >= steps[timed_->taken].ms) {
    const TimedStep& step = steps[timed_->taken++];
    if (step.IsShot()) {
      Take(step);
    } else {
      platform::TypeKey(step.key);
      title_run_log::Write("key " + std::to_string(step.ms) + " " + step.what);
    }
  }
  if (timed_->taken >= steps.size()) return false;
  // The task is woken at the next step's time, and ends once all are taken.
  SetNextStepTime(start + steps[timed_->taken].ms);
  return true;
}

bool SayStepsNotTaken(const TimedSteps& timed, uint32_t endTick) {
  const std::string end = timed.start ? "the run ended at " + std::to_string(endTick - *timed.start) + " ms"
                                      : std::string("the run ended before its first frame");
  for (size_t i = timed.taken; i < timed.steps.size(); ++i) {
    const TimedStep& step = timed.steps[i];
    const std::string at = " at " + std::to_string(step.ms) + " ms";
    if (step.IsShot()) {
      std::fprintf(stderr, "ostrevan-haus: the shot '%s'%s was not taken: %s\n", step.what.c_str(), at.c_str(),
                   end.c_str());
    } else {
      std::fprintf(stderr, "ostrevan-haus: the key '%s'%s was not typed: %s\n", step.what.c_str(), at.c_str(),
                   end.c_str());
    }
  }
  // True when any step was left.
  return timed.taken < timed.steps.size();
}

// The frame shown as RGB: the display's back buffer keeps it.
void RunTimer::Take(const TimedStep& shot) {
  const std::string& path = shot.what;
  const platform::PixelBuffer screen = platform::Display::Get().GetBackBuffer();
  std::string bytes;
  if (screen.IsValid()) {
    // A 640 by 480 frame gives "P6\n640 480\n255\n" followed by 921600 bytes of red, green and
    // blue.
    bytes = "P6\n" + std::to_string(screen.width) + " " + std::to_string(screen.height) + "\n255\n";
    bytes.reserve(bytes.size() + static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height) * 3);
    for (int32_t y = 0; y < screen.height; ++y) {
      for (int32_t x = 0; x < screen.width; ++x) {
        const platform::Color c = platform::UnpackPixel(
            platform::LoadPixel(screen.PixelAddress(x, y), screen.layout, screen.bigEndianWords), screen.layout,
            nullptr);
        bytes += static_cast<char>(c.red);
        bytes += static_cast<char>(c.green);
        bytes += static_cast<char>(c.blue);
      }
    }
  }
  // Cleared so that the error described is the write's own.
  errno = 0;
  // A named pipe nobody reads, or a stream whose reader takes nothing, is
  // waited for until a request to end the program comes.
  if (bytes.empty() || !platform::ReplaceFileContents(path, bytes, platform::FileReplacement::Sync::kNone, 0666,
                                                      platform::TerminationAsked)) {
    const std::string why = bytes.empty() ? std::string("no frame was shown") : platform::DescribeWriteError(errno);
    std::fprintf(stderr, "ostrevan-haus: cannot write the screenshot '%s': %s\n", path.c_str(), why.c_str());
    // A failed shot is marked, and the remaining steps still run.
    timed_->shotFailed = true;
    return;
  }
  title_run_log::Write("shot " + std::to_string(shot.ms) + " " + path);
}
