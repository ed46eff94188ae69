// Starting programs, documents and addresses the way the launchers ask the
// Windows shell to: an executable file is started directly (posix_spawn) with
// its parameter string split by the Windows C runtime's rules, in the given
// working folder, and receives the string itself as its raw command line; a
// document or an address goes to the opener (xdg-open, or the program named
// by OSTREVAN_SHELL_OPENER). A file named as a program (".exe", ".com") is
// started as one whatever its bits: one that may not be executed is refused
// (kShellAccessDenied), never handed to the opener.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

inline constexpr const char* kShellOpenerVariable = "OSTREVAN_SHELL_OPENER";

// Results as the Windows shell gives them: above 32 is success.
inline constexpr int kShellSuccess = 42;
inline constexpr int kShellFileNotFound = 2;
inline constexpr int kShellPathNotFound = 3;
inline constexpr int kShellAccessDenied = 5;
inline constexpr int kShellOutOfMemory = 8;
inline constexpr int kShellNoAssociation = 31;

// verb: empty or "open". file: a Windows-form or host path (relative paths
// are looked for in directory first), or an address ("http://...",
// "mailto:..."). directory: the working folder, empty for the current one.
// The started process's id goes to *child when given; the caller then reaps
// it, and the process leads a process group of its own (EndChild ends it
// with what it started). Processes not handed out stay in this process's
// group and are reaped by later calls.
int ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                 const std::string& directory, pid_t* child = nullptr);

// ShellExecute for a start whose outcome the caller tells: a document, a
// folder or an address handed to the opener is followed until the opener
// ends (the run's stop test, platform/StopWait.h, ends the wait), and an
// opener that fails (a status other than 0, or ended by a signal) makes the
// start a failure, kShellNoAssociation. A program started is not waited for.
int ShellExecuteConfirmed(const std::string& verb, const std::string& file, const std::string& parameters,
                          const std::string& directory);

// Whether a process handed out by ShellExecute has ended (it is reaped then);
// a process that is not this one's child counts as ended. Does not wait.
bool HasChildEnded(pid_t child);

// Ends a process handed out by ShellExecute that is not yet reaped, with
// the processes of its group (what it started): SIGTERM to the group, then,
// once the process has ended or `graceMs` has passed, SIGKILL to what is
// left of the group; the process is reaped either way. Nothing for a
// process that HasChildEnded has reaped.
void EndChild(pid_t child, int graceMs = 2000);

}  // namespace platform
