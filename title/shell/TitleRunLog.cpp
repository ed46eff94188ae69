/*
 * Keeps the sink, the frame tally and one frame watch in function-local statics, shared by every
 * caller in the namespace. NoteFrame is how frames come in: it adds to the tally, writes a line
 * WriteAtNextFrame left waiting, and, while BeginFrameWatch has a watch on, updates its gap,
 * latest frame and count until EndFrameWatch turns it off and returns the result. NoteWatchStep
 * records the tally's lateness so StepLateTotalMs can subtract it.
 */
#include "title/shell/TitleRunLog.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "engine/script/ItemRef.h"
#include "platform/Clock.h"

namespace title_run_log {
namespace {
std::function<void(const std::string&)>& Sink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}
struct Watch {
  bool on = false;
  uint32_t start = 0;
  uint32_t last = 0;
  const char* step = "start";
  uint64_t busyAtLast = 0;  // the thread's processor time at the last frame
  uint64_t lateAtStep = 0;  // the frames' summed lateness when the step began
  FrameWatch result;
};
Watch& CurrentWatch() {
  static Watch watch;
  return watch;
}
struct FrameMark {
  uint64_t programStart = 0;
  std::string pendingName;
  FrameTally tally;
};
FrameMark& Mark() {
  static FrameMark mark;
  return mark;
}
}  // namespace

void SetSink(std::function<void(const std::string&)> sink) { Sink() = std::move(sink); }
bool HasSink() { return static_cast<bool>(Sink()); }
void Write(const std::string& line) {
  if (Sink()) Sink()(line);
}
void WriteItem(const char* what, const ItemRef& item) {
  if (!HasSink()) return;
  char code[6] = {};
  if (item.FormatItemRef(code)) Write(std::string(what) + " " + code);
}

void SetProgramStart(uint64_t microseconds) { Mark().programStart = microseconds; }

void WriteAtNextFrame(const std::string& name) { Mark().pendingName = name; }

FrameTally FramesSoFar() { return Mark().tally; }

void NoteFrame(uint32_t nowMs, uint32_t lateMs) {
  FrameMark& mark = Mark();
  ++mark.tally.frames;
  mark.tally.lateMs += lateMs;
  if (!mark.pendingName.empty()) {
    // Elapsed microseconds since SetProgramStart, written as milliseconds with one decimal:
    // 1234567 gives " 1234.6".
    const uint64_t elapsed = platform::Microseconds() - mark.programStart;
    char text[32];
    std::snprintf(text, sizeof text, " %.1f", static_cast<double>(elapsed) / 1000.0);
    Write(mark.pendingName + text);
    // Cleared so the line is written once, on the first frame after the request.
    mark.pendingName.clear();
  }
  Watch& watch = CurrentWatch();
  if (!watch.on) return;
  // Unsigned subtraction, so a tick count that wraps between two frames still gives the true gap.
  const uint32_t gap = nowMs - watch.last;
  const uint64_t busy = platform::ThreadProcessorMicroseconds();
  // Strictly more than kLateFrameMs: a frame exactly 50 ms late gets no line. busy-ms is the
  // thread's processor time since the previous noted frame, in whole milliseconds.
  if (lateMs > kLateFrameMs) {
    Write("late-frame " + std::to_string(lateMs) + " " + watch.step + " busy-ms " +
          std::to_string((busy - watch.busyAtLast) / 1000));
  }
  watch.busyAtLast = busy;
  watch.result.longestGapMs = std::max(watch.result.longestGapMs, gap);
  watch.result.latestMs = std::max(watch.result.latestMs, lateMs);
  watch.last = nowMs;
  ++watch.result.frames;
}

void BeginFrameWatch(uint32_t nowMs) {
  Watch& watch = CurrentWatch();
  // A fresh watch each time: the last result is dropped and the step name goes back to "start".
  watch = Watch{};
  watch.on = true;
  watch.start = nowMs;
  watch.last = nowMs;
  watch.busyAtLast = platform::ThreadProcessorMicroseconds();
}

void NoteWatchStep(const char* name) {
  Watch& watch = CurrentWatch();
  if (!watch.on) return;
  if (name != nullptr) watch.step = name;
  // The tally's lateness now becomes the base StepLateTotalMs subtracts; a null name keeps the old
  // step name but still restarts the sum.
  watch.lateAtStep = Mark().tally.lateMs;
}

uint64_t StepLateTotalMs() {
  const Watch& watch = CurrentWatch();
  return watch.on ? Mark().tally.lateMs - watch.lateAtStep : 0;
}

FrameWatch EndFrameWatch(uint32_t nowMs) {
  Watch& watch = CurrentWatch();
  if (!watch.on) return {};
  watch.on = false;
  watch.result.durationMs = nowMs - watch.start;
  return watch.result;
}

}  // namespace title_run_log
