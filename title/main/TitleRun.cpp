#include "title/main/TitleRun.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/VTask.h"
#include "platform/CommandLineOptions.h"
#include "platform/File.h"
#include "platform/FileReplacement.h"
#include "platform/Process.h"
#include "platform/devices/WindowQueue.h"
#include "title/modules/aspects/AspectScreen.h"
#include "title/modules/carousel/CarouselScreen.h"
#include "title/modules/index/IndexScreen.h"
#include "title/modules/panels/TitlePanelClasses.h"
#include "title/modules/photos/PhotoScreens.h"
#include "title/modules/relations/RelationsScreen.h"
#include "title/modules/storyline/EventRecord.h"
#include "title/modules/storyline/StorylineScreen.h"
#include "title/shell/HistoryLog.h"
#include "title/shell/MuseumServices.h"
#include "title/shell/TitleFiles.h"
#include "title/shell/TitleRunLog.h"

namespace {

constexpr const char* kUsage =
    "usage: ostrevan-haus [--log FILE] [--quit-after MS]\n"
    "                     [--record-demo FILE | --play-demo FILE | --demo-keys]\n"
    "                     [--fixed-step-clock MS [--paced]]\n"
    "                     [--shot-at MS:FILE]... [--key-at MS:KEY]... [--help]\n"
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
    "  --paced          with --fixed-step-clock: no step runs ahead of the wall\n"
    "                   clock, so the run shows what the stepped clock shows at the\n"
    "                   pace of real time (slower where the machine cannot keep up):\n"
    "                   a demo tour played so goes where it was recorded, at a\n"
    "                   pace to watch\n"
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

// The options that take a value or choose a demo tour, as declared to the
// command-line reader and asked of what it read.
constexpr const char* kLogOption = "--log";
constexpr const char* kQuitAfterOption = "--quit-after";
constexpr const char* kStepOption = "--fixed-step-clock";
constexpr const char* kPacedOption = "--paced";
constexpr const char* kShotOption = "--shot-at";
constexpr const char* kKeyOption = "--key-at";
struct DemoOption {
  const char* name;
  MuseumApplication::DemoTourStart start;
  bool takesFile;
};
constexpr DemoOption kDemoOptions[] = {
    {"--record-demo", MuseumApplication::DemoTourStart::kRecord, true},
    {"--play-demo", MuseumApplication::DemoTourStart::kPlay, true},
    {"--demo-keys", MuseumApplication::DemoTourStart::kKeys, false},
};

// A count of milliseconds written in decimal, from `least` to `most`; none
// for any other text.
std::optional<uint32_t> ReadMilliseconds(const std::string& text, long least, long most) {
  char* end = nullptr;
  errno = 0;
  const long ms = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || ms < least || ms > most) return std::nullopt;
  return static_cast<uint32_t>(ms);
}

// Adds the step of a --shot-at (`shot`) or --key-at `value` ("MS:FILE",
// "MS:KEY") to `timed`; else what is wrong with it, said as the refusal of
// the command line.
std::string AddTimedStep(bool shot, const std::string& value, TimedSteps& timed) {
  const size_t colon = value.find(':');
  const std::optional<uint32_t> ms =
      colon == std::string::npos ? std::nullopt : ReadMilliseconds(value.substr(0, colon), 0, INT_MAX);
  if (!ms) {
    return shot ? "bad shot '" + value + "' for --shot-at (MS:FILE)" : "bad key '" + value + "' for --key-at (MS:KEY)";
  }
  TimedStep step{*ms, value.substr(colon + 1), {}};
  if (!shot) {
    if (!platform::ParseTypedKey(step.what, step.key)) {
      return "unknown key '" + step.what + "' for --key-at (e.g. F1, space, alt+F4)";
    }
  } else if (step.what.empty()) {
    return "option '--shot-at' needs a file after its time";
  } else {
    // Where a write reaches decides, not the spelling: another name of the
    // file, a link to it.
    for (const TimedStep& earlier : timed.steps) {
      if (earlier.IsShot() && platform::IsSameWrittenFile(earlier.what, step.what)) {
        return "the shots '" + earlier.what + "' and '" + step.what + "' write one file";
      }
    }
  }
  timed.steps.push_back(std::move(step));
  return {};
}

// What each kind of output is called: by the message of another output
// whose name reaches it, and in its own message when its name reaches a
// file of the run (the name before the quoted file, the rule after it).
struct OutputKindTexts {
  const char* called;
  const char* named;
  const char* rule;
};

// In the order of TitleRun::OutputKind.
constexpr OutputKindTexts kOutputKindTexts[] = {
    {"the demo tour this run records", "", "a demo tour is never recorded over it"},
    {"the log", "the log ", "the log is never written into a file the run reads or writes"},
    {"a screenshot", "the screenshot ", "a screenshot is never written over a file the run reads or writes"},
    {"the sound", "the sound ", "the sound is never written over a file the run reads or writes"},
};

const OutputKindTexts& TextsOf(TitleRun::OutputKind kind) { return kOutputKindTexts[static_cast<size_t>(kind)]; }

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

}  // namespace

TitleRun::TitleRun(uint64_t startMicroseconds) : startMicroseconds_(startMicroseconds) {}

int TitleRun::ReadOptions(int argc, char** argv) {
  const auto refuse = [](const std::string& message) {
    return platform::RefuseCommandLine("ostrevan-haus", message, kUsage);
  };
  using platform::Flag;
  using platform::Repeatable;
  using platform::Valued;
  std::vector<platform::OptionDeclaration> declared = {Flag("--help"),          Flag("-h"),
                                                       Valued(kLogOption),      Valued(kQuitAfterOption),
                                                       Valued(kStepOption),     Repeatable(kShotOption),
                                                       Repeatable(kKeyOption),  Flag(kPacedOption)};
  for (const DemoOption& demo : kDemoOptions) declared.push_back(demo.takesFile ? Valued(demo.name) : Flag(demo.name));
  platform::CommandLine line;
  const int status = platform::ReadProgramOptions("ostrevan-haus", kUsage, argc, argv, declared, line);
  if (status >= 0) return status;
  for (const DemoOption& demo : kDemoOptions) {
    if (!line.Has(demo.name)) continue;
    if (options_.demo) return refuse("only one of --record-demo, --play-demo and --demo-keys");
    options_.demo = demo.start;
    options_.demoPath = line.Value(demo.name);
    if (demo.takesFile && options_.demoPath.empty()) {
      return refuse("option '" + std::string(demo.name) + "' needs a file");
    }
  }
  if (line.Has(kLogOption)) {
    options_.logPath = line.Value(kLogOption);
    if (options_.logPath.empty()) return refuse("option '--log' needs a file");
  }
  if (line.Has(kQuitAfterOption)) {
    const std::string value = line.Value(kQuitAfterOption);
    const std::optional<uint32_t> ms = ReadMilliseconds(value, 0, INT_MAX);
    if (!ms) return refuse("bad duration '" + value + "' for --quit-after (milliseconds)");
    options_.quitAfterMs = static_cast<int>(*ms);
  }
  if (line.Has(kStepOption)) {
    const std::string value = line.Value(kStepOption);
    const std::optional<uint32_t> ms = ReadMilliseconds(value, 1, 1000);
    if (!ms) return refuse("bad duration '" + value + "' for --fixed-step-clock (milliseconds, 1 to 1000)");
    options_.stepMs = *ms;
  }
  if (line.Has(kPacedOption)) {
    if (options_.stepMs == 0) return refuse("option '--paced' paces the stepped clock: it needs --fixed-step-clock");
    options_.paced = true;
  }
  // The shots and the keys, in the order given: steps of one time are taken
  // in it.
  for (const platform::GivenOption& given : line.options) {
    const bool shot = given.name == kShotOption;
    if (!shot && given.name != kKeyOption) continue;
    if (const std::string problem = AddTimedStep(shot, given.value, options_.timed); !problem.empty()) {
      return refuse(problem);
    }
  }
  return -1;
}

const std::vector<TitleRun::Output>& TitleRun::Outputs() const {
  if (outputs_) return *outputs_;
  // Each output's name is checked against those listed before it (a shot's
  // against the log's, the log's against the recording's): of two outputs
  // that reach one file, the message names the one listed later.
  std::vector<Output> outputs;
  if (options_.demo == MuseumApplication::DemoTourStart::kRecord) {
    outputs.push_back({OutputKind::kRecording, options_.demoPath});
  }
  if (!options_.logPath.empty()) outputs.push_back({OutputKind::kLog, options_.logPath});
  for (const TimedStep& step : options_.timed.steps) {
    if (step.IsShot()) outputs.push_back({OutputKind::kShot, step.what});
  }
  // The file of SDL's disk sound driver, whichever spelling or list of
  // drivers chose it.
  if (!RunSound::DiskFile().empty()) outputs.push_back({OutputKind::kSound, RunSound::DiskFile()});
  outputs_ = std::move(outputs);
  return *outputs_;
}

bool TitleRun::AskedForAnOutputOrATour() const {
  if (options_.demo == MuseumApplication::DemoTourStart::kPlay) return true;
  for (const TimedStep& step : options_.timed.steps) {
    if (!step.IsShot()) return true;
  }
  return !Outputs().empty();
}

int TitleRun::GiveWayToARunningTitle() const {
  const std::string appName = VApplication::DefaultAppName();
  if (!VInstanceChecker::IsAnotherInstanceRunning(appName)) return -1;
  // A title whose window could not be brought to the front (it has shown
  // none yet, or its request channel is gone) did not do what the start
  // was for.
  if (!VInstanceChecker::ActivatePreviousInstance(appName)) {
    std::fputs("ostrevan-haus: another Das Ostrevan Haus runs, but it could not be brought to the front; nothing "
               "this start was asked for was done\n", stderr);
    return 1;
  }
  if (AskedForAnOutputOrATour()) {
    std::fputs("ostrevan-haus: another Das Ostrevan Haus runs (brought to the front); nothing this start was "
               "asked for was done\n", stderr);
    return 1;
  }
  std::fputs("ostrevan-haus: another Das Ostrevan Haus runs: brought to the front\n", stderr);
  return 0;
}

void TitleRun::TakeTheClock() {
  if (options_.stepMs == 0) return;
  steppedClock_.emplace(options_.stepMs, options_.paced);
  steppedScope_.emplace(&*steppedClock_);
  startMicroseconds_ = platform::Microseconds();
}

const char* TitleRun::ReachedBy(const std::string& path, size_t before) const {
  if (options_.demo == MuseumApplication::DemoTourStart::kPlay) {
    if (platform::IsSameWrittenFile(path, options_.demoPath)) return "the demo tour this run plays";
    // The tours it chains to are played after it: a file of the run from
    // its start, there or not, as the title finds them.
    for (const TitleFile& tour : ChainedDemoTours(options_.demoPath)) {
      if (ReachesTitleFile(path, tour)) return tour.what;
    }
  }
  // The title's own files, wherever its lookup could find them.
  if (const char* what = TitleFileReachedBy(path)) return what;
  const std::vector<Output>& outputs = Outputs();
  for (size_t i = 0; i < before && i < outputs.size(); ++i) {
    if (platform::IsSameWrittenFile(path, outputs[i].path)) return TextsOf(outputs[i].kind).called;
  }
  return nullptr;
}

bool TitleRun::BeginOutputs() {
  // The names on the command line (--log, --record-demo, --play-demo) are
  // Linux names, taken as written: no name's case is looked up, and "\" and
  // "X:" are characters of the name. (The title's own names, those of its
  // archives and history.log, are found as the title finds them.)
  // A demo tour to play must be there: playing never makes the file.
  if (options_.demo == MuseumApplication::DemoTourStart::kPlay) {
    const int fd = platform::OpenHostFile(options_.demoPath, platform::kFileRead | platform::kFileRegularOnly);
    if (fd < 0) {
      std::fprintf(stderr, "ostrevan-haus: cannot read the demo tour '%s'\n", options_.demoPath.c_str());
      return false;
    }
    platform::CloseFile(fd);
  }
  // The log is appended to, which cannot be taken back: it is opened once
  // every other output is begun. The disk driver's file is made on either
  // clock, before the window.
  const std::vector<Output>& outputs = Outputs();
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].kind != OutputKind::kLog && !BeginOutput(i)) return false;
  }
  if (!sound_.Begin(options_.stepMs > 0)) return false;
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].kind == OutputKind::kLog && !BeginOutput(i)) return false;
  }
  Log("start");
  // A log that takes no line (a full disc, /dev/full) is said at once, as
  // one that cannot be opened: a run whose log is lost is no run to measure.
  if (logError_ != 0) {
    std::fprintf(stderr, "ostrevan-haus: cannot write the log '%s': %s\n", options_.logPath.c_str(),
                 platform::DescribeWriteError(logError_).c_str());
    return false;
  }
  if (log_ >= 0) {
    title_run_log::SetProgramStart(startMicroseconds_);
    // The sink also takes the interface sounds played, once the sound
    // manager is made after the audio set-up (MuseumApplication).
    title_run_log::SetSink([this](const std::string& line) { Log(line); });
  }
  return true;
}

bool TitleRun::BeginOutput(size_t index) {
  const Output& output = Outputs()[index];
  const OutputKindTexts& texts = TextsOf(output.kind);
  if (const char* what = ReachedBy(output.path, index)) {
    std::fprintf(stderr, "ostrevan-haus: %s'%s' is %s; %s\n", texts.named, output.path.c_str(), what, texts.rule);
    return false;
  }
  switch (output.kind) {
    // The recording is begun at the first frame (a pipe opened then), and a
    // shot is written when it is taken; what would refuse either then is
    // refused now, before the window opens: a folder on the way missing, a
    // folder or a name ending in '/', a descriptor the program was not
    // started with, a file it may not write. (A recording is checked again
    // against the title's files when it starts.)
    case OutputKind::kRecording:
      if (!platform::FileReplacement::CanBegin(output.path)) {
        std::fprintf(stderr, "ostrevan-haus: the demo tour '%s' was not recorded: the file cannot be made: %s\n",
                     output.path.c_str(), platform::DescribeWriteError(errno).c_str());
        return false;
      }
      return true;
    case OutputKind::kShot:
      if (!platform::FileReplacement::CanBegin(output.path)) {
        std::fprintf(stderr, "ostrevan-haus: cannot write the screenshot '%s': %s\n", output.path.c_str(),
                     platform::DescribeWriteError(errno).c_str());
        return false;
      }
      return true;
    case OutputKind::kLog:
      return OpenLog(output.path);
    case OutputKind::kSound:
      // Made by the run's sound when it begins.
      return true;
  }
  return true;
}

bool TitleRun::OpenLog(const std::string& path) {
  // Decided by what the name reaches, as every output: a descriptor the
  // program was started with in any spelling, a device or a pipe written
  // directly, a file added to; a folder, a name ending in '/' and a
  // descriptor not passed are refused.
  log_ = platform::OpenForAppending(path, 0666, platform::TerminationAsked);
  if (log_ < 0) {
    std::fprintf(stderr, "ostrevan-haus: cannot write the log '%s': %s\n", path.c_str(),
                 platform::DescribeWriteError(errno).c_str());
    return false;
  }
  return true;
}

void TitleRun::Log(const std::string& line) {
  if (log_ < 0 || logError_ != 0) return;
  const std::string text = line + '\n';
  // A pipe whose reader takes nothing holds the line no longer than a
  // request to end the program.
  if (!platform::WriteAll(log_, text.data(), text.size(), platform::TerminationAsked)) {
    logError_ = errno != 0 ? errno : EIO;
  }
}

void TitleRun::OnFirstFrame() {
  const uint64_t elapsed = platform::Microseconds() - startMicroseconds_;
  char text[64];
  std::snprintf(text, sizeof text, "first-frame-ms %.1f", static_cast<double>(elapsed) / 1000.0);
  Log(text);
  Log("resident-kb " + std::to_string(platform::ResidentMemoryKilobytes()));
  if (options_.quitAfterMs >= 0) new QuitTimer(static_cast<uint32_t>(options_.quitAfterMs));
  if (!options_.timed.steps.empty()) new RunTimer(&options_.timed);
}

int TitleRun::Play(char** argv) {
  int code = 1;
  InstallMuseumServices(MakeEventRecord);
  // Installed after the services, whose audio device factory it replaces.
  if (sound_.Capturing()) {
    RunSound::InstallDevice();
    steppedClock_->SetListener([this](uint64_t from, uint64_t to) { sound_.Pull(from, to); });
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
    app.SetFirstFrameListener([this] { OnFirstFrame(); });
    if (options_.demo) app.EnableDemoTours(*options_.demo, options_.demoPath);
    // A recording chosen through the keys never goes into the log either.
    if (log_ >= 0) app.KeepFromDemoRecordings(log_);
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
  if (steppedClock_) steppedClock_->SetListener(nullptr);
  return code;
}

int TitleRun::End(int code) {
  // The sound not written, or a shot, makes a failed run.
  if (!sound_.End() && code == 0) code = 1;
  if (options_.timed.shotFailed && code == 0) code = 1;
  // So does a shot or a key the run ended before.
  if (SayStepsNotTaken(options_.timed, GetTaskTickCount()) && code == 0) code = 1;
  Log("exit " + std::to_string(code));
  if (log_ >= 0) {
    // The sink writes through this record: it goes with the log.
    title_run_log::SetSink({});
    const bool closed = platform::CloseFile(log_);
    if (!closed && logError_ == 0) logError_ = errno != 0 ? errno : EIO;
    log_ = -1;
  }
  // A log cut short is a failed run, said in one line.
  if (logError_ != 0) {
    std::fprintf(stderr, "ostrevan-haus: the log '%s' could not be written whole: %s\n", options_.logPath.c_str(),
                 platform::DescribeWriteError(logError_).c_str());
    if (code == 0) code = 1;
  }
  return code;
}
