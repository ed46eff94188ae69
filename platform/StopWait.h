// Waits that a request to end the program cuts short. Whatever would block
// the program for as long as another party likes (a lock another process
// holds, a named pipe no one opens, a stream no one reads, a pause between
// messages) waits here: a slice of a few milliseconds at a time, asking the
// stop test after each slice, so that a program asked to end (SIGTERM,
// SIGINT, SIGHUP) stops waiting at once. A signal cuts the slice short.
//
// The run's stop test is installed once by a program that notes those
// signals (the launchers install the window layer's TerminationAsked);
// without one, a wait lasts until it is done or a signal's own action ends
// the process.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

using StopTest = std::function<bool()>;

// How long one slice of a wait lasts before its stop test is asked again.
inline constexpr int kStopTestIntervalMs = 10;

// Installs the run's stop test (null: none) and returns the previous one.
using StopTestFunction = bool (*)();
StopTestFunction SetRunStopTest(StopTestFunction test);
// Whether the run's stop test says the program was asked to end.
bool RunStopAsked();
// The run's stop test as a StopTest (empty when none is installed).
StopTest RunStopTest();

// Tries `attempt` until it answers true (done: it succeeded, or failed in a
// way waiting does not mend; the caller keeps what it found). Between tries
// it waits one slice: for `fd` to be ready for `events` (poll) when `fd` is
// not negative, else a plain pause. False with errno EINTR when `stop`
// answered true first; an empty `stop` never ends the wait.
bool WaitUntilDone(const std::function<bool()>& attempt, const StopTest& stop, int fd = -1, short events = 0);

// Pauses `milliseconds` without handling anything, or less when `stop`
// answers true first: false then (errno EINTR).
bool PauseUnlessStopped(uint32_t milliseconds, const StopTest& stop);

}  // namespace platform
