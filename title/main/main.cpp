// ostrevan-haus: the title's program. Its options and environment are told
// by its --help text, kUsage in title/main/TitleRun.cpp (README.md's title
// section tells them for the user).
#include <cstdint>

#include "platform/Clock.h"
#include "platform/RunFiles.h"
#include "platform/devices/WindowQueue.h"
#include "title/main/TitleRun.h"

// The run's steps (TitleRun).
int main(int argc, char** argv) {
  const uint64_t start = platform::Microseconds();
  // SIGTERM, SIGINT and SIGHUP are noted from here on: every wait of the
  // run asks for them and ends (what was not done is said, the status is 1),
  // before the window opens too; with the window open they close it. The
  // outputs' temporaries go with their writers as the run unwinds.
  platform::NoteTerminationSignalsFromStart();
  // Every file the run reads or writes is noted from here on: no output of
  // the run (the log, a shot, a recording, the sound, the history) lands on
  // another.
  const platform::RunFiles runFiles;
  TitleRun run(start);
  if (const int code = run.ReadOptions(argc, argv); code >= 0) return code;
  if (const int code = run.GiveWayToARunningTitle(); code >= 0) return code;
  run.TakeTheClock();
  if (!run.BeginOutputs()) return 1;
  return run.End(run.Play(argv));
}
