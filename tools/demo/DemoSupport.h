// What the demo programs share besides their start-up (engine/windowed): their
// event log (one record a line, flushed at once, for the tests that drive
// them) and the dump of the presented frame.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/windows/VDisplay.h"
#include "engine/graphics/PixelMap.h"
#include "tools/PixelMapPpm.h"

namespace demo {

// The log: lines are appended to what the file holds (std::ios::app), never
// a whole-file write, so it needs no replacement.
inline std::ofstream& LogFile() {
  static std::ofstream file;
  return file;
}

// The log's name, and whether a line of it was lost.
inline std::string& LogPath() {
  static std::string path;
  return path;
}
inline bool& LogLost() {
  static bool lost = false;
  return lost;
}

// Appends to `path`; false when it cannot be written.
inline bool OpenLog(const std::string& path) {
  LogPath() = path;
  LogFile().open(path, std::ios::app);
  return LogFile().is_open();
}

// A line that does not land (a full disc, /dev/full) is said once, at the
// first such line; the program then ends with a failure (LogLost).
inline void Log(const std::string& line) {
  if (!LogFile().is_open() || LogLost()) return;
  LogFile() << line << "\n";
  LogFile().flush();
  if (!LogFile().good()) {
    LogLost() = true;
    std::fprintf(stderr, "cannot write the log '%s'\n", LogPath().c_str());
  }
}

// Writes the frame last presented to `path` as PPM and logs "dumped WxH", or
// logs "dump-failed" and returns what went wrong.
inline std::string DumpPresentedFrame(const std::string& path) {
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
    return problem;
  }
  Log("dumped " + std::to_string(flip->GetWidth()) + "x" + std::to_string(flip->GetHeight()));
  return "";
}

}  // namespace demo
