// The message queue of the user-interface thread: posted messages (from any
// thread, or from another process through platform/devices/InstanceDirectory.h),
// SDL input turned into window messages, and paint messages made from the
// windows' update regions when nothing else waits. Retrieving, waiting and
// dispatching are for the user-interface thread; posting is for any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/WindowMessage.h"

namespace platform {

// Puts a message at the end of the queue. Any thread. False when the handle
// is neither 0 (a message to the thread) nor a live window.
bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Posts the quit message with the exit code (any thread).
void PostQuitMessage(int32_t exitCode);

// Looks at the first message: posted and input messages in arrival order,
// then a paint message for the first window with an update region. With
// remove the message leaves the queue and becomes the current message (its
// time is what GetMessageTime answers). False when nothing waits.
bool PeekMessage(Message& out, bool remove);
// Waits for a message and removes it; false when it is the quit message.
bool GetMessage(Message& out);
// Waits until a message waits or the time runs out; true when one waits.
// The thread sleeps meanwhile: in SDL's own wait where the video driver can
// block on its input (X11, Wayland, with a window shown through SDL), else on
// the posted-message signal (looking at SDL's queue every 100 ms for events
// other threads push). Under a clock that runs by steps
// (platform::SteppedClock) the wait is one step of that clock, not a sleep;
// a wait that finds only a paint waiting (the pass drew into a window) takes
// that step too, so a pass that draws each time it runs moves the time on.
bool WaitForMessage(uint32_t timeoutMilliseconds);
// The same to the microsecond; kWaitForever waits until a message comes.
inline constexpr uint64_t kWaitForever = UINT64_MAX;
bool WaitForMessageMicroseconds(uint64_t timeoutMicroseconds);

// Hands the message to its window's procedure (DefaultWindowProcedure when
// the window has none); nothing for thread messages or windows gone. A paint
// message leaves the window validated, whether or not the procedure did.
intptr_t DispatchMessage(const Message& message);
// What a window does with a message its procedure does not handle: Alt+F4
// and the system menu's close ask the window to close, a restore or minimise
// command does so; everything else answers 0.
intptr_t DefaultWindowProcedure(const Message& message);

// A request from outside to end the program (SIGTERM, SIGINT, which SDL
// turns into its quit event, and SIGHUP, handled as SIGTERM) reaches the
// program as a call of the termination handler, on the user-interface
// thread while it reads its messages. Without a handler of the program's own, the primary window is
// asked to close (the title then ends as when its window is closed); a
// program whose windows may refuse to close (the launchers' dialogs ignore
// WM_CLOSE) installs a handler that ends it all the same. Returns the
// previous handler.
using TerminationHandler = void (*)();
TerminationHandler SetTerminationHandler(TerminationHandler handler);
// What the termination request does: the handler, or the close of the
// primary window. For tests, and for the quit event.
void RequestTermination();
// The signal (SIGTERM, SIGINT, SIGHUP) that asked the program to end, or 0 when none
// came: a program ended that way reports 128 + the signal as its status, as
// the signal's own end would.
int TerminationSignal();
// Notes SIGTERM, SIGINT and SIGHUP (TerminationSignal) from here on, for a
// program that waits before its window opens (an output's named pipe): each
// such wait asks TerminationAsked and ends, and once the program's window
// is open the message loop asks for the end (RequestTermination), as SDL's
// own handler, which then stays out, would. A signal the starter set to be
// ignored stays ignored. Call at the program's start, before SDL starts.
void NoteTerminationSignalsFromStart();
// Whether such a signal came: the stop test of a wait for a stream
// (platform::FileReplacement::Begin, WriteAll), which the window cannot end
// while the wait holds it.
inline bool TerminationAsked() { return TerminationSignal() != 0; }

// Number of messages waiting (without paint messages); for tests.
size_t CountQueuedMessages();
// Drops every waiting message and clears the input state (buttons held,
// keys down); for tests.
void ResetMessageQueue();

}  // namespace platform
