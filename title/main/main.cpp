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
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/VTask.h"
#include "platform/Clock.h"
#include "platform/CommandLineOptions.h"
#include "platform/File.h"
#include "platform/FileReplacement.h"
#include "platform/Process.h"
#include "platform/devices/WindowQueue.h"
#include "title/main/RunTimer.h"
#include "title/main/RunSound.h"
#include "title/modules/index/IndexScreen.h"
#include "title/modules/relations/RelationsScreen.h"
#include "title/modules/aspects/AspectScreen.h"
#include "title/modules/carousel/CarouselScreen.h"
#include "title/modules/panels/TitlePanelClasses.h"
#include "title/modules/photos/PhotoScreens.h"
#include "title/modules/storyline/EventRecord.h"
#include "title/modules/storyline/StorylineScreen.h"
#include "title/shell/HistoryLog.h"
#include "title/shell/MuseumApplication.h"
#include "title/shell/MuseumServices.h"
#include "title/shell/TitleFiles.h"
#include "title/shell/TitleRunLog.h"

namespace {

constexpr const char* kUsage =
    "usage: ostrevan-haus [--log FILE] [--quit-after MS]\n"
    "                     [--record-demo FILE | --play-demo FILE | --demo-keys] [--help]\n"
    "\n"
    "Starts \"Das Ostrevan Haus\". The current folder holds Media/QV_GUI.msf and\n"
    "the visit history history.log; the CD-ROM's Media folder holds QV_extra.msf,\n"
    "QV_DE.msf and QV_DE_VI.msf.\n"
    "\n"
    "Options:\n"
    "  --log FILE       append the start-up measurements to FILE (start,\n"
    "                   first-frame-ms, resident-kb, exit) and the run's events\n"
    "                   (never a file the run reads or writes)\n"
    "  --quit-after MS  end the program MS milliseconds after its first frame\n"
    "  --record-demo FILE  record the mouse input into the demo tour FILE (made\n"
    "                   when missing) from the first frame to the program's end\n"
    "  --play-demo FILE play the demo tour FILE from the first frame on (the\n"
    "                   input of the mouse is ignored while it plays; a damaged\n"
    "                   or cut tour, or one the run ends before its end, is said\n"
    "                   and the run ends with status 1)\n"
    "  --demo-keys      F12 then R records, F12 then P plays a demo tour chosen in\n"
    "                   a file dialog; F12 stops (also with the two options above,\n"
    "                   whose FILE then stands for the dialog)\n"
    "  --fixed-step-clock MS  for test runs: the title's clock moves on by MS\n"
    "                   (1-1000) at each pass of its loop instead of by the wall\n"
    "                   clock; under SDL's disk or dummy sound driver the sound is\n"
    "                   mixed for each step (the disk driver's file is written\n"
    "                   whole at the end)\n"
    "  --shot-at MS:FILE  write the screen as a PPM picture to FILE when the\n"
    "                   title's clock is MS past the first frame (repeatable)\n"
    "  --key-at MS:KEY  type KEY (\"F1\", \"space\", \"alt+F4\") when the title's\n"
    "                   clock is MS past the first frame (repeatable)\n"
    "  --help           show this text\n"
    "\n"
    "FILE names are taken as written (letters' case, \\ and : are the name's).\n"
    "\n"
    "Environment:\n"
    "  OSTREVAN_CD          folders that stand for CD-ROM drives, separated by ':',\n"
    "                       searched before the iso9660/udf mounts\n"
    "  OSTREVAN_WINDOWED=1  show the 640 x 480 screen in a window instead of full screen\n"
    "  OSTREVAN_NO_DIRECTX=1  act as if DirectX were missing (shows that message)\n"
    "  OSTREVAN_DRIVE_X     the folder drive letter X: stands for in paths\n"
    "  SDL_VIDEODRIVER, SDL_AUDIODRIVER  SDL's display and sound drivers\n"
    "  SDL_RENDER_DRIVER    SDL's renderer for the screen (opengl, software ...);\n"
    "                       unset, SDL's software renderer is taken where OpenGL\n"
    "                       would itself be drawn in software (e.g. under Xvfb)\n";

// The --log file: lines are appended to what it holds, never a whole-file
// write, so it needs no replacement; what its name reaches is decided as for
// every other output (platform::OpenForAppending). A line that cannot be
// written whole (a full disc) ends the logging: the run then fails, said on
// standard error at its end.
int gLog = -1;
std::string gLogPath;
int gLogError = 0;  // errno of the first line that was not written whole
uint64_t gStartMicroseconds = 0;
int gQuitAfterMs = -1;

// --fixed-step-clock's step (0: the system clock), the --shot-at shots and
// the --key-at keys.
uint32_t gStepMs = 0;
TimedSteps gTimed;

// The demo-tour options.
struct DemoOptions {
  std::optional<MuseumApplication::DemoTourStart> start;
  std::string path;
};

// What of the files the run reads or writes `path` reaches: the demo tour
// it plays or records, the title's own files. nullptr for none.
const char* RunFileReachedBy(const std::string& path, const DemoOptions& demo) {
  if (demo.start == MuseumApplication::DemoTourStart::kPlay && platform::IsSameWrittenFile(path, demo.path)) {
    return "the demo tour this run plays";
  }
  if (demo.start == MuseumApplication::DemoTourStart::kRecord && platform::IsSameWrittenFile(path, demo.path)) {
    return "the demo tour this run records";
  }
  return TitleFileReachedBy(path);
}

void Log(const std::string& line) {
  if (gLog < 0 || gLogError != 0) return;
  const std::string text = line + '\n';
  // A pipe whose reader takes nothing holds the line no longer than a
  // request to end the program.
  if (!platform::WriteAll(gLog, text.data(), text.size(), platform::TerminationAsked)) {
    gLogError = errno != 0 ? errno : EIO;
  }
}

// Ends the program a while after the first frame.
class QuitTimer : public VTask {
 public:
  explicit QuitTimer(uint32_t delayMs) : VTask(0, true, true, true, ::GetTaskManager()), delay_(delayMs) {}
  bool Step(uint32_t /*pass*/) override {
    const uint32_t now = GetTaskTickCount();
    if (!started_) {
      started_ = true;
      due_ = now + delay_;
    }
    if (static_cast<int32_t>(now - due_) < 0) {
      SetNextStepTime(due_);
      return true;
    }
    if (VApplication* app = GetApplication()) app->Quit();
    return false;
  }

 private:
  uint32_t delay_;
  uint32_t due_ = 0;
  bool started_ = false;
};

void OnFirstFrame() {
  const uint64_t elapsed = platform::Microseconds() - gStartMicroseconds;
  char text[64];
  std::snprintf(text, sizeof text, "first-frame-ms %.1f", static_cast<double>(elapsed) / 1000.0);
  Log(text);
  Log("resident-kb " + std::to_string(platform::ResidentMemoryKilobytes()));
  if (gQuitAfterMs >= 0) new QuitTimer(static_cast<uint32_t>(gQuitAfterMs));
  if (!gTimed.steps.empty()) new RunTimer(&gTimed);
}

// Reads the options. -1 to go on, else the exit code (0 after --help, 2 for
// a command line not understood: an option given twice, repeatable --shot-at
// and --key-at aside, is one, and so are two shots that write one file).
int ParseOptions(int argc, char** argv, std::string& logPath, DemoOptions& demo) {
  const auto refuse = [](const std::string& message) {
    std::fprintf(stderr, "ostrevan-haus: %s\n%s", message.c_str(), kUsage);
    return 2;
  };
  using platform::Flag;
  using platform::Repeatable;
  using platform::Valued;
  const platform::CommandLine line =
      platform::ReadCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                {Flag("--help"), Flag("-h"), Valued("--log"), Valued("--quit-after"),
                                 Valued("--record-demo"), Valued("--play-demo"), Flag("--demo-keys"),
                                 Valued("--fixed-step-clock"), Repeatable("--shot-at"), Repeatable("--key-at")});
  // Help asked for before anything not understood is given.
  if (line.Has("--help") || line.Has("-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!line.Understood()) return refuse(line.problem);
  if (!line.positional.empty()) return refuse("unexpected argument '" + line.positional[0] + "'");
  for (const platform::GivenOption& given : line.options) {
    const std::string& option = given.name;
    const std::string& value = given.value;
    const bool demoOption = option == "--record-demo" || option == "--play-demo" || option == "--demo-keys";
    if (demoOption && demo.start) return refuse("only one of --record-demo, --play-demo and --demo-keys");
    if (option == "--demo-keys") {
      demo.start = MuseumApplication::DemoTourStart::kKeys;
      continue;
    }
    if ((option == "--log" || demoOption) && value.empty()) return refuse("option '" + option + "' needs a file");
    if (option == "--log") {
      logPath = value;
      continue;
    }
    if (demoOption) {
      demo.start = option == "--record-demo" ? MuseumApplication::DemoTourStart::kRecord
                                              : MuseumApplication::DemoTourStart::kPlay;
      demo.path = value;
      continue;
    }
    // A time in milliseconds: MS of --quit-after and --fixed-step-clock, the
    // MS before the ':' of --shot-at and --key-at.
    const bool timedStep = option == "--shot-at" || option == "--key-at";
    const size_t colon = timedStep ? value.find(':') : std::string::npos;
    const std::string time = value.substr(0, colon);
    const long most = option == "--fixed-step-clock" ? 1000 : INT_MAX;
    const long least = option == "--fixed-step-clock" ? 1 : 0;
    char* end = nullptr;
    errno = 0;
    const long ms = std::strtol(time.c_str(), &end, 10);
    if (time.empty() || *end != '\0' || errno == ERANGE || ms < least || ms > most ||
        (timedStep && colon == std::string::npos)) {
      if (option == "--shot-at") return refuse("bad shot '" + value + "' for --shot-at (MS:FILE)");
      if (option == "--key-at") return refuse("bad key '" + value + "' for --key-at (MS:KEY)");
      return refuse("bad duration '" + value + "' for " + option + " (milliseconds" +
                    (option == "--fixed-step-clock" ? ", 1 to 1000)" : ")"));
    }
    if (option == "--shot-at") {
      if (colon + 1 >= value.size()) return refuse("option '--shot-at' needs a file after its time");
      const std::string file = value.substr(colon + 1);
      // Where a write reaches decides, not the spelling: another name of
      // the file, a link to it.
      for (const TimedStep& earlier : gTimed.steps) {
        if (earlier.IsShot() && platform::IsSameWrittenFile(earlier.what, file)) {
          return refuse("the shots '" + earlier.what + "' and '" + file + "' write one file");
        }
      }
      gTimed.steps.push_back({static_cast<uint32_t>(ms), file, {}});
    } else if (option == "--key-at") {
      TimedStep key{static_cast<uint32_t>(ms), value.substr(colon + 1), {}};
      if (!platform::ParseTypedKey(key.what, key.key)) {
        return refuse("unknown key '" + key.what + "' for --key-at (e.g. F1, space, alt+F4)");
      }
      gTimed.steps.push_back(std::move(key));
    } else if (option == "--fixed-step-clock") {
      gStepMs = static_cast<uint32_t>(ms);
    } else {
      gQuitAfterMs = static_cast<int>(ms);
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  gStartMicroseconds = platform::Microseconds();
  // SIGTERM, SIGINT and SIGHUP are noted from here on: every wait of the
  // run asks for them and ends (what was not done is said, the status is 1),
  // before the window opens too; with the window open they close it. The
  // outputs' temporaries go with their writers as the run unwinds.
  platform::NoteTerminationSignalsFromStart();
  // Every file the run reads or writes is noted from here on: no output of
  // the run (the log, a shot, a recording, the sound, the history) lands on
  // another.
  const platform::RunFiles runFiles;
  std::string logPath;
  DemoOptions demo;
  const int parsed = ParseOptions(argc, argv, logPath, demo);
  if (parsed >= 0) return parsed;
  // One title runs at a time: a second start brings the running one to the
  // front and ends. The single-instance lock is taken here, before anything
  // is made, and held for the run (the application takes it as its own). A
  // start asked for an output or a tour makes none of it, which is said
  // and fails the start.
  const std::string appName = VApplication::DefaultAppName();
  if (VInstanceChecker::IsAnotherInstanceRunning(appName)) {
    VInstanceChecker::ActivatePreviousInstance(appName);
    const bool asked = !logPath.empty() || demo.start == MuseumApplication::DemoTourStart::kRecord ||
                       demo.start == MuseumApplication::DemoTourStart::kPlay || !gTimed.steps.empty() ||
                       !RunSound::DiskFile().empty();
    if (asked) {
      std::fputs("ostrevan-haus: another Das Ostrevan Haus runs (brought to the front); nothing this start was "
                 "asked for was done\n", stderr);
      return 1;
    }
    std::fputs("ostrevan-haus: another Das Ostrevan Haus runs: brought to the front\n", stderr);
    return 0;
  }
  // The stepped clock is the run's from here on: the program's start is
  // read again on it.
  std::optional<platform::SteppedClock> steppedClock;
  std::optional<platform::ScopedClockSource> steppedScope;
  RunSound runSound;
  if (gStepMs > 0) {
    steppedClock.emplace(gStepMs);
    steppedScope.emplace(&*steppedClock);
    gStartMicroseconds = platform::Microseconds();
  }
  // The names on the command line (--log, --record-demo, --play-demo) are
  // Linux names, taken as written: no name's case is looked up, and "\" and
  // "X:" are characters of the name. (The title's own names, those of its
  // archives and history.log, are found as the title finds them.)
  // A demo tour to play must be there: playing never makes the file.
  if (demo.start == MuseumApplication::DemoTourStart::kPlay) {
    const int fd = platform::OpenHostFile(demo.path, platform::kFileRead | platform::kFileRegularOnly);
    if (fd < 0) {
      std::fprintf(stderr, "ostrevan-haus: cannot read the demo tour '%s'\n", demo.path.c_str());
      return 1;
    }
    platform::CloseFile(fd);
  }
  // A recording never replaces a file the run reads or writes: the
  // title's own files, wherever its lookup could find them (checked again
  // when the recording starts), and the log.
  if (demo.start == MuseumApplication::DemoTourStart::kRecord) {
    if (const char* what = TitleFileReachedBy(demo.path)) {
      std::fprintf(stderr, "ostrevan-haus: '%s' is %s; a demo tour is never recorded over it\n", demo.path.c_str(),
                   what);
      return 1;
    }
    // The recording is begun at the first frame (a pipe opened then); what
    // would refuse it then is refused now, before the window opens: a
    // folder on the way missing, a folder or a name ending in '/', a
    // descriptor the program was not started with, a file it may not write.
    if (!platform::FileReplacement::CanBegin(demo.path)) {
      std::fprintf(stderr, "ostrevan-haus: the demo tour '%s' was not recorded: the file cannot be made: %s\n",
                   demo.path.c_str(), platform::DescribeWriteError(errno).c_str());
      return 1;
    }
  }
  // What of the run's files, the log included, `path` reaches; nullptr for
  // none.
  const auto reachedBy = [&](const std::string& path) -> const char* {
    if (const char* what = RunFileReachedBy(path, demo)) return what;
    if (!logPath.empty() && platform::IsSameWrittenFile(path, logPath)) return "the log";
    return nullptr;
  };
  // A screenshot is never written over a file the run reads or writes: the
  // demo tour, the title's own files, the log.
  for (const TimedStep& shot : gTimed.steps) {
    if (!shot.IsShot()) continue;
    if (const char* what = reachedBy(shot.what)) {
      std::fprintf(stderr, "ostrevan-haus: the screenshot '%s' is %s; a screenshot is never written over a file the "
                   "run reads or writes\n", shot.what.c_str(), what);
      return 1;
    }
    // What would refuse the shot when it is taken is refused now, as for a
    // recording.
    if (!platform::FileReplacement::CanBegin(shot.what)) {
      std::fprintf(stderr, "ostrevan-haus: cannot write the screenshot '%s': %s\n", shot.what.c_str(),
                   platform::DescribeWriteError(errno).c_str());
      return 1;
    }
  }
  // The file of SDL's disk sound driver, whichever spelling or list of
  // drivers chose it, is never one the run reads or writes either, nor a
  // screenshot; it is made now, before the window, on either clock.
  {
    const std::string& sound = RunSound::DiskFile();
    const char* what = sound.empty() ? nullptr : reachedBy(sound);
    for (const TimedStep& shot : gTimed.steps) {
      if (what == nullptr && shot.IsShot() && platform::IsSameWrittenFile(sound, shot.what)) what = "a screenshot";
    }
    if (what != nullptr) {
      std::fprintf(stderr, "ostrevan-haus: the sound '%s' is %s; the sound is never written over a file the run "
                   "reads or writes\n", sound.c_str(), what);
      return 1;
    }
  }
  if (!runSound.Begin(gStepMs > 0)) return 1;
  // The log is never written into a file the run reads or writes: the demo
  // tour, the title's own files.
  if (!logPath.empty()) {
    const char* what = RunFileReachedBy(logPath, demo);
    if (what != nullptr) {
      std::fprintf(stderr, "ostrevan-haus: the log '%s' is %s; the log is never written into a file the run reads or "
                   "writes\n", logPath.c_str(), what);
      return 1;
    }
    // Decided by what the name reaches, as every output: a descriptor the
    // program was started with in any spelling, a device or a pipe written
    // directly, a file added to; a folder, a name ending in '/' and a
    // descriptor not passed are refused.
    gLog = platform::OpenForAppending(logPath, 0666, platform::TerminationAsked);
    if (gLog < 0) {
      std::fprintf(stderr, "ostrevan-haus: cannot write the log '%s': %s\n", logPath.c_str(),
                   platform::DescribeWriteError(errno).c_str());
      return 1;
    }
    gLogPath = logPath;
  }
  Log("start");
  // A log that takes no line (a full disc, /dev/full) is said at once, as
  // one that cannot be opened: a run whose log is lost is no run to measure.
  if (gLogError != 0) {
    std::fprintf(stderr, "ostrevan-haus: cannot write the log '%s': %s\n", logPath.c_str(),
                 platform::DescribeWriteError(gLogError).c_str());
    return 1;
  }
  if (gLog >= 0) {
    title_run_log::SetProgramStart(gStartMicroseconds);
    // The sink also takes the interface sounds played, once the sound
    // manager is made after the audio set-up (MuseumApplication).
    title_run_log::SetSink(Log);
  }
  int code = 1;
  InstallMuseumServices(MakeEventRecord);
  // Installed after the services, whose audio device factory it replaces.
  if (runSound.Capturing()) {
    RunSound::InstallDevice();
    steppedClock->SetListener([&runSound](uint64_t from, uint64_t to) { runSound.Pull(from, to); });
  }
  RegisterTitlePanelClasses();
  RegisterPhotoScreens();
  RegisterIndexScreen();
  RegisterRelationsScreen();
  RegisterAspectScreen();
  RegisterStorylineScreen();
  RegisterCarouselScreen();
  {
    MuseumApplication app;
    app.SetFirstFrameListener(OnFirstFrame);
    if (demo.start) app.EnableDemoTours(*demo.start, demo.path);
    // A recording chosen through the keys never goes into the log either.
    if (gLog >= 0) app.KeepFromDemoRecordings(gLog);
    // The command line carries only this program's options.
    code = VApplication::Main(1, argv);
    // A recording asked for that did not record, and a tour played that was
    // damaged or that the run ended before its end, make a failed run.
    if (code == 0 && (app.DemoRecordingFailed() || app.DemoPlaybackDamaged() || app.DemoPlaybackUnfinished())) {
      code = 1;
    }
    // So does a history.log refused as another file of the run (said then).
    if (code == 0 && GetMuseumHistoryLog().RefusedAFileOfTheRun()) code = 1;
  }
  // A shot or the sound not written makes a failed run.
  if (steppedClock) steppedClock->SetListener(nullptr);
  if (!runSound.End() && code == 0) code = 1;
  if (gTimed.shotFailed && code == 0) code = 1;
  // So does a shot or a key the run ended before.
  if (SayStepsNotTaken(gTimed, GetTaskTickCount()) && code == 0) code = 1;
  Log("exit " + std::to_string(code));
  if (gLog >= 0) {
    const bool closed = platform::CloseFile(gLog);
    if (!closed && gLogError == 0) gLogError = errno != 0 ? errno : EIO;
    gLog = -1;
  }
  // A log cut short is a failed run, said in one line.
  if (gLogError != 0) {
    std::fprintf(stderr, "ostrevan-haus: the log '%s' could not be written whole: %s\n", gLogPath.c_str(),
                 platform::DescribeWriteError(gLogError).c_str());
    if (code == 0) code = 1;
  }
  return code;
}
