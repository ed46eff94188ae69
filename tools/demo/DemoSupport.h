// What the demo programs share besides their start-up (engine/windowed): their
// event log (one record a line, written at once, for the tests that drive
// them), the end of their run, and the dump of the presented frame.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>

#include "engine/windows/VDisplay.h"
#include "engine/graphics/PixelMap.h"
#include "platform/FileReplacement.h"
#include "platform/devices/WindowQueue.h"
#include "tools/PixelMapPpm.h"

namespace demo {

// The log: lines added at the end of what the file holds, never a
// whole-file write. It is opened by platform::OpenForAppending, which decides
// by what the name reaches (a descriptor the program was started with in any
// spelling, a device or a pipe written directly, a file added to) and
// refuses a file of the run ("it is a file this run reads or writes"): a
// demo opens its run and its inputs before its log, so a log named as an
// input is refused before anything is written.
inline int& LogDescriptor() {
  static int fd = -1;
  return fd;
}

// The program's name for its messages, the log's name, and whether a line of
// it was lost.
inline const char*& LogProgram() {
  static const char* program = "";
  return program;
}
inline std::string& LogPath() {
  static std::string path;
  return path;
}
inline bool& LogLost() {
  static bool lost = false;
  return lost;
}
// Whether a frame asked for (a key's dump) was not written.
inline bool& DumpFailed() {
  static bool failed = false;
  return failed;
}

// Opens `path` for the log lines of `program`; false when it cannot be
// written there, said on stderr ("PROGRAM: cannot write the log 'NAME':
// WHY"). A named pipe no one reads yet, like a stream that takes nothing,
// holds the program no longer than a request to end it.
inline bool OpenLog(const char* program, const std::string& path) {
  LogProgram() = program;
  LogPath() = path;
  LogDescriptor() = platform::OpenForAppending(path, 0666, platform::TerminationAsked);
  if (LogDescriptor() < 0) {
    std::fprintf(stderr, "%s: cannot write the log '%s': %s\n", program, path.c_str(),
                 platform::DescribeWriteError(errno).c_str());
    return false;
  }
  return true;
}

// Each line is written whole. A line that does not land (a full disc,
// /dev/full) is said once, at the first such line; the program then ends
// with a failure (LogLost).
inline void Log(const std::string& line) {
  if (LogDescriptor() < 0 || LogLost()) return;
  const std::string text = line + '\n';
  if (!platform::WriteAll(LogDescriptor(), text.data(), text.size(), platform::TerminationAsked)) {
    LogLost() = true;
    std::fprintf(stderr, "%s: cannot write the log '%s': %s\n", LogProgram(), LogPath().c_str(),
                 platform::DescribeWriteError(errno).c_str());
  }
}

// The end of a demo's run: its status from the application's `code`, a
// request to end it (SIGTERM, SIGINT, SIGHUP) ending it as the signal's own
// action would be told (128 + the signal), and a lost log line or a frame
// not dumped failing a run that went well.
inline int EndRun(int code) {
  Log("exit " + std::to_string(code));
  if (const int signal = platform::TerminationSignal(); signal != 0 && code == 0) return 128 + signal;
  return code == 0 && (LogLost() || DumpFailed()) ? 1 : code;
}

// Writes the frame last presented to `path` as PPM and logs "dumped WxH", or
// logs "dump-failed", says what went wrong on stderr and fails the run.
inline void DumpPresentedFrame(const std::string& path) {
  PixelMap* flip = VDisplay::Get().GetFlipPixelMap();
  std::string problem;
  if (path.empty())
    problem = "no --dump file given";
  else if (flip == nullptr)
    problem = "no presented frame to dump";
  else if (const std::string written = WritePixelMapPPM(path, *flip); !written.empty())
    problem = "cannot write '" + path + "': " + written;
  if (!problem.empty()) {
    Log("dump-failed");
    std::fprintf(stderr, "%s: %s\n", LogProgram(), problem.c_str());
    DumpFailed() = true;
    return;
  }
  Log("dumped " + std::to_string(flip->GetWidth()) + "x" + std::to_string(flip->GetHeight()));
}

}  // namespace demo
