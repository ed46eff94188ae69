// ostrevan-haus: the title's program. It runs "Das Ostrevan Haus" from the
// current folder (Media/QV_GUI.msf, history.log) and the CD-ROM (the folders
// of OSTREVAN_CD first, then the optical mounts).
//
//   ostrevan-haus [--log FILE] [--quit-after MS] [--record-demo FILE | --play-demo FILE | --demo-keys]
//                 [--fixed-step-clock MS] [--shot-at MS:FILE]... [--key-at MS:KEY]... [--help]
//
// --log appends the start-up's measurements to FILE: "start", then
// "first-frame-ms MS" (from the program's entry to the first frame on the
// screen), "resident-kb KB" (the memory held then) and at the end
// "exit CODE", and in between what the title reports of its run (the panel
// on show, "opening-movie-first-frame-ms MS" from the program's entry to the
// opening movie's first picture on the screen, each hand-over script with
// its frame times, each of its waits "script-wait SCRIPT STEP ms N
// late-total-ms L" (L the summed lateness of the frames drawn during the
// step: how much of the wait a busy machine took), every two seconds "alive frames N", the count of
// frames shown so far, "sound-triggered INDEX MS" for each interface
// sound played, MS the task tick count, and the detail photo's transitions,
// "popup-shown CODE ms N frames F late-total-ms L" and "popup-hidden ...",
// N their length, F the frames drawn on the way, L those frames' lateness),
// "shot MS FILE" for each --shot-at written, "key MS KEY" for each --key-at
// typed. --quit-after ends
// the program MS milliseconds after its first frame (for measurements and
// tests). --record-demo records the mouse input into a demo-tour file from
// the first frame to the program's end, --play-demo plays one from the first
// frame on; with either, and with --demo-keys, F12 then R or P records or
// plays through the file dialogs (the option's file stands for them).
//
// --fixed-step-clock, --shot-at and --key-at are for test runs whose outcome must be a
// function of the demo tour they play, not of the machine's load. With
// --fixed-step-clock the title's clock (the tick count, the performance
// counter, the frame and task times, the demo player's record times) is a
// platform::SteppedClock: each pass of the loop moves it on by MS instead of
// sleeping, so every record of a tour meets the frame it meets on any
// machine, only sooner or later by the wall clock. Under SDL's disk or dummy
// sound driver the mixer is pulled on the same thread for each step's time
// (rate x step frames) and written to the disk driver's file (the dummy
// driver's sound is dropped), so a movie's picture, which follows its
// sound, follows the steps too; with another driver SDL plays the sound as
// always. In every run the disk driver's file (SDL_DISKAUDIOFILE, else
// sdlaudio.raw) is the title's own output, made before the window opens
// and put in place whole at the end: without the stepped clock the device
// plays on SDL's dummy driver and the periods it plays are written to it.
// --shot-at writes the screen (the last frame shown) as a binary PPM
// to FILE once the title's clock is MS milliseconds past the first frame
// (where a tour played with --play-demo begins); repeatable. A shot that cannot
// be written is said and the run ends with status 1. --key-at types KEY
// (SDL's name of a key, after modifiers such as "alt+": "F1", "space",
// "alt+F4") at the same kind of time, as the keyboard would: a demo tour
// holds the mouse's input only, so a test run that needs keys gives them
// here; repeatable. Two shots into one file (one name, or two that reach
// one file) and any other option given twice are refused as a command line
// not understood. A run that ends before a shot or a key it was asked for
// says which and ends with status 1, and so does one that ends before the
// demo tour it plays has come to its end.
//
// A second start while the title runs brings the running one to the front
// and ends with 0; one asked for an output (--log, --shot-at, a recording,
// the disk sound driver's file) or a tour (--play-demo, --key-at) says that
// another title runs and ends with 1. A shot, the log, a recording or the
// sound written into a pipe whose reader takes nothing, or into a named
// pipe no one reads yet, waits no longer than a request to end the program
// (SIGTERM, SIGINT, SIGHUP), before the window opens as well: what was not
// written is said and the status is 1.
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
