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

RunTimer::RunTimer(std::vector<TimedStep> steps, bool* failed)
    : VTask(0, true, true, true, ::GetTaskManager()), steps_(std::move(steps)), failed_(failed) {
  std::stable_sort(steps_.begin(), steps_.end(), [](const TimedStep& a, const TimedStep& b) { return a.ms < b.ms; });
}

bool RunTimer::Step(uint32_t /*pass*/) {
  const uint32_t now = GetTaskTickCount();
  if (!started_) {
    started_ = true;
    start_ = now;
  }
  while (next_ < steps_.size() && now - start_ >= steps_[next_].ms) {
    const TimedStep& step = steps_[next_++];
    if (step.IsShot()) {
      Take(step);
    } else {
      platform::TypeKey(step.key);
      title_run_log::Write("key " + std::to_string(step.ms) + " " + step.what);
    }
  }
  if (next_ >= steps_.size()) return false;
  SetNextStepTime(start_ + steps_[next_].ms);
  return true;
}

// The frame shown as RGB: the display's back buffer keeps it.
void RunTimer::Take(const TimedStep& shot) {
  const std::string& path = shot.what;
  const platform::PixelBuffer screen = platform::Display::Get().GetBackBuffer();
  std::string bytes;
  if (screen.IsValid()) {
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
  errno = 0;
  // A named pipe nobody reads is waited for until a request to end the
  // program comes.
  if (bytes.empty() || !platform::ReplaceFileContents(path, bytes, platform::FileReplacement::Sync::kNone, 0666,
                                                      [] { return platform::TerminationSignal() != 0; })) {
    const char* why = bytes.empty()     ? "no frame was shown"
                      : errno == EINTR ? "the program was ended while it waited for a reader"
                                       : std::strerror(errno);
    std::fprintf(stderr, "ostrevan-haus: cannot write the screenshot '%s': %s\n", path.c_str(), why);
    *failed_ = true;
    return;
  }
  title_run_log::Write("shot " + std::to_string(shot.ms) + " " + path);
}
