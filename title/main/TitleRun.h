// The title's run as the program makes it, in one record: what its command
// line asked for (the options), the files it writes (its outputs), the
// steps from the start to the end, and its log. The checks of the outputs'
// names, a second start and the answers at the run's end all read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "title/main/RunSound.h"
#include "title/main/RunTimer.h"
#include "title/shell/MuseumApplication.h"

// What the command line asked for.
struct TitleRunOptions {
  // --log: the file the run's measurements and events are appended to.
  std::string logPath;
  // --record-demo, --play-demo or --demo-keys, and the tour's file.
  std::optional<MuseumApplication::DemoTourStart> demo;
  std::string demoPath;
  // --quit-after (-1: none).
  int quitAfterMs = -1;
  // --fixed-step-clock's step (0: the system clock).
  uint32_t stepMs = 0;
  // --paced: the stepped clock never runs ahead of the wall clock.
  bool paced = false;
  // The --shot-at shots and the --key-at keys, in the order given.
  TimedSteps timed;
};

class TitleRun {
 public:
  // A file the run writes.
  enum class OutputKind { kRecording, kLog, kShot, kSound };
  struct Output {
    OutputKind kind;
    std::string path;
  };

  // `startMicroseconds`: the program's entry (platform::Microseconds).
  explicit TitleRun(uint64_t startMicroseconds);
  TitleRun(const TitleRun&) = delete;
  TitleRun& operator=(const TitleRun&) = delete;

  // The run's steps, in their order.

  // Reads the command line (platform::ReadCommandLine). -1 to go on, else
  // the exit code (0 after --help, 2 for a command line not understood: an
  // option given twice, repeatable --shot-at and --key-at aside, is one, and
  // so are two shots that write one file).
  int ReadOptions(int argc, char** argv);
  // One title runs at a time: while another runs, it is brought to the
  // front and the start ends with the code returned (0, or 1 when the start
  // asked for an output or a tour, which it makes none of, or when the other
  // could not be brought to the front: said); -1 when none runs. The single-instance lock is taken by the application, for the run.
  int GiveWayToARunningTitle() const;
  // On --fixed-step-clock the stepped clock is the run's from here on: the
  // program's start is read again on it.
  void TakeTheClock();
  // A demo tour to play must be there, and every output is checked and
  // begun before the window opens: none is a file the run reads (the tours
  // the played one goes on to among them) or another output, and what would
  // refuse it later is refused now. False when one
  // is refused (said).
  bool BeginOutputs();
  // Makes the title and runs it to its end; the application's status, made
  // 1 by a recording that did not record, a tour played that was damaged or
  // ended early, or a history.log refused as another file of the run.
  int Play(char** argv);
  // The answers at the end: `code`, or 1 when an output was not written
  // whole or a step the run was asked for was not taken (each said).
  int End(int code);

  // The outputs in the order their names are checked: each is neither a
  // file the run reads nor one listed before it.
  const std::vector<Output>& Outputs() const;
  // Whether the start asked for an output or a tour (a demo tour to play,
  // keys to type).
  bool AskedForAnOutputOrATour() const;

 private:
  // What of the files the run reads, or of the outputs listed before the
  // `before`th, `path` reaches, as the messages call it; nullptr for none.
  const char* ReachedBy(const std::string& path, size_t before) const;
  // Checks the `index`th output and begins it; false when it is refused (said).
  bool BeginOutput(size_t index);
  bool OpenLog(const std::string& path);
  void Log(const std::string& line);
  void OnFirstFrame();

  TitleRunOptions options_;
  mutable std::optional<std::vector<Output>> outputs_;
  uint64_t startMicroseconds_;
  std::optional<platform::SteppedClock> steppedClock_;
  std::optional<platform::ScopedClockSource> steppedScope_;
  RunSound sound_;
  // The --log file: lines are appended to what it holds, never a whole-file
  // write, so it needs no replacement; what its name reaches is decided as
  // for every other output (platform::OpenForAppending). A line that cannot
  // be written whole (a full disc) ends the logging: the run then fails,
  // said on standard error at its end.
  int log_ = -1;
  int logError_ = 0;  // errno of the first line that was not written whole
};
