/*
 * Runs the dialog kit's own queue of posted messages and its timers beside the window layer's
 * queue. Each Step first runs all kit work, then takes at most one window-layer message, and
 * sleeps only when nothing ran, up to the next timer due or a cap. loop::Post also posts a wake
 * message to the window layer, so a sleeping Step returns to run the new work. RunLoopUntil,
 * PumpFor and PumpPending are built on Step and post the quit message again when they stop on it,
 * so enclosing loops stop too. The queue and timer list are file-level globals shared by every
 * loop, nested ones included.
 */
#include "launchers/common/KitLoop.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/Clock.h"
#include "platform/devices/WindowQueue.h"

namespace kit {
namespace {

// A message from loop::Post, handed to the window's WindowProc on a later Step if its handle still
// finds a window.
struct Posted {
  Handle window;
  uint32_t code;
  uintptr_t wParam;
  intptr_t lParam;
};

// due is a tick value that may wrap; interval is at least 10 ms.
struct Timer {
  Handle window;
  int32_t id;
  uint32_t interval;
  uint32_t due;
};

std::deque<Posted> gPosted;
std::vector<Timer> gTimers;

// The kit's own wake-up: a thread message nobody handles.
constexpr uint32_t kWakeMessage = 0x7FFE0001u;

// Wrap-aware: with due 0xFFFFFFF0 and now 0x10, now - due is 0x20, positive, so the timer is due.
bool Due(uint32_t due, uint32_t now) { return static_cast<int32_t>(now - due) >= 0; }

// Runs the posted messages and the due timers; true when any ran.
bool RunKitWork() {
  bool ran = false;
  while (!gPosted.empty()) {
    // Copied before the pop; messages a handler posts are appended and run in this same pass.
    const Posted p = gPosted.front();
    gPosted.pop_front();
    // A handle that finds no window is dropped, yet still counts as work done.
    if (CWindow* w = CWindow::FromHandle(p.window)) w->WindowProc(p.code, p.wParam, p.lParam);
    ran = true;
  }
  const uint32_t now = platform::TickCount();
  // Timers fire in list order; a handler may change the list.
  std::vector<Timer> due;
  for (Timer& t : gTimers) {
    if (Due(t.due, now)) {
      due.push_back(t);
      // Rescheduled from now, not from the old due time, so a timer that is late fires once
      // instead of once per missed interval.
      t.due = now + t.interval;
    }
  }
  for (const Timer& t : due) {
    // A handler run earlier in this pass may have stopped this timer, so it fires only if it is
    // still in the list.
    const bool live = std::any_of(gTimers.begin(), gTimers.end(),
                                  [&](const Timer& x) { return x.window == t.window && x.id == t.id; });
    if (!live) continue;
    if (CWindow* w = CWindow::FromHandle(t.window)) w->WindowProc(kMsgTimer, static_cast<uintptr_t>(t.id), 0);
    ran = true;
  }
  return ran;
}

// Microseconds until the next timer is due (capped).
uint64_t WaitBudget(uint64_t cap) {
  const uint32_t now = platform::TickCount();
  uint64_t wait = cap;
  for (const Timer& t : gTimers) {
    const int32_t left = static_cast<int32_t>(t.due - now);
    // An overdue timer gives no wait; one due in 7 ms gives 7000 microseconds.
    wait = std::min<uint64_t>(wait, left <= 0 ? 0 : static_cast<uint64_t>(left) * 1000u);
  }
  if (!gPosted.empty()) wait = 0;
  return wait;
}

// One step: kit work, then one message of the window layer. False on quit,
// and once the program was asked to end (a signal the window layer noted):
// the messages still waiting (a stream of reports) do not hold up the end.
bool Step(bool wait, uint64_t capMicroseconds, int32_t* quitCode, bool* didSomething) {
  if (platform::TerminationAsked()) {
    if (quitCode != nullptr) *quitCode = 0;
    return false;
  }
  bool any = RunKitWork();
  platform::Message m;
  if (platform::PeekMessage(m, true)) {
    any = true;
    if (m.message == platform::kMsgQuit) {
      if (quitCode != nullptr) *quitCode = static_cast<int32_t>(static_cast<uint32_t>(m.wParam));
      return false;
    }
    // The wake message only ends a wait and is not dispatched.
    if (m.message != kWakeMessage) platform::DispatchMessage(m);
  } else if (wait && !any) {
    const uint64_t budget = WaitBudget(capMicroseconds);
    // A budget of 0 skips the wait, so this step returns at once.
    if (budget > 0) platform::WaitForMessageMicroseconds(budget);
  }
  if (didSomething != nullptr) *didSomething = any;
  return true;
}

}  // namespace

namespace loop {

void Post(Handle window, uint32_t code, uintptr_t wParam, intptr_t lParam) {
  gPosted.push_back(Posted{window, code, wParam, lParam});
  platform::PostMessage(0, kWakeMessage, 0, 0);
}

void StartTimer(Handle window, int32_t id, uint32_t milliseconds) {
  // A request of 0 ms gives a 10 ms timer.
  milliseconds = std::max<uint32_t>(milliseconds, 10);
  const uint32_t due = platform::TickCount() + milliseconds;
  // Starting a timer already running for this window and id resets its interval and due time
  // instead of adding a second one.
  for (Timer& t : gTimers) {
    if (t.window == window && t.id == id) {
      t.interval = milliseconds;
      t.due = due;
      return;
    }
  }
  gTimers.push_back(Timer{window, id, milliseconds, due});
}

void StopTimer(Handle window, int32_t id) {
  gTimers.erase(std::remove_if(gTimers.begin(), gTimers.end(),
                                [&](const Timer& t) { return t.window == window && t.id == id; }),
                 gTimers.end());
}

void ForgetWindow(Handle window) {
  gTimers.erase(
      std::remove_if(gTimers.begin(), gTimers.end(), [&](const Timer& t) { return t.window == window; }),
      gTimers.end());
  gPosted.erase(
      std::remove_if(gPosted.begin(), gPosted.end(), [&](const Posted& p) { return p.window == window; }),
      gPosted.end());
}

}  // namespace loop

bool RunLoopUntil(const std::function<bool()>& done, int32_t* quitCode) {
  while (!done()) {
    int32_t code = 0;
    // Each step sleeps at most 50 ms, so done() is asked again at least that often.
    if (!Step(true, 50000, &code, nullptr)) {
      if (quitCode != nullptr) *quitCode = code;
      // Posted again so every enclosing loop also stops on it.
      platform::PostQuitMessage(code);
      return false;
    }
  }
  return true;
}

void PumpFor(uint32_t milliseconds) {
  const uint32_t end = platform::TickCount() + milliseconds;
  while (!Due(end, platform::TickCount())) {
    int32_t code = 0;
    const uint32_t left = end - platform::TickCount();
    // Each wait is capped at 20 ms or at the time left: with 5 ms left it waits at most 5000
    // microseconds.
    if (!Step(true, std::min<uint64_t>(static_cast<uint64_t>(left) * 1000u, 20000), &code, nullptr)) {
      platform::PostQuitMessage(code);
      return;
    }
  }
}

void PumpPending() {
  // At most 10000 steps, so work that keeps making more cannot hold the caller here.
  for (int i = 0; i < 10000; ++i) {
    int32_t code = 0;
    bool any = false;
    if (!Step(false, 0, &code, &any)) {
      platform::PostQuitMessage(code);
      return;
    }
    if (!any) return;
  }
}

bool TakeQuitMessage(int32_t* exitCode) {
  platform::Message m;
  std::vector<platform::Message> kept;
  bool found = false;
  while (platform::PeekMessage(m, true)) {
    // Paint messages are dispatched as they are found, so windows are still drawn.
    if (m.message == platform::kMsgPaint) {
      platform::DispatchMessage(m);
      continue;
    }
    // Only the first quit message is taken; any later ones are kept and posted again.
    if (m.message == platform::kMsgQuit && !found) {
      found = true;
      if (exitCode != nullptr) *exitCode = static_cast<int32_t>(static_cast<uint32_t>(m.wParam));
      continue;
    }
    kept.push_back(m);
  }
  // Kept messages are posted again only after the queue is empty; posting them inside the loop
  // would let PeekMessage take them again and never finish.
  for (const platform::Message& k : kept) platform::PostMessage(k.window, k.message, k.wParam, k.lParam);
  return found;
}

}  // namespace kit
