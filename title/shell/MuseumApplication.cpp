#include "title/shell/MuseumApplication.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/app/AudioSetup.h"
#include "engine/app/DisplaySetup.h"
#include "engine/windows/MainWindow.h"
#include "engine/windows/VDisplay.h"
#include "engine/windows/VExceptionFilter.h"
#include "engine/controls/VFactory.h"
#include "engine/core/VString.h"
#include "engine/core/VTask.h"
#include "engine/graphics/DisplaySurfaceOption.h"
#include "engine/sound/AudioDecoder.h"
#include "engine/sound/SoundManager.h"
#include "platform/Clock.h"
#include "platform/DirectX.h"
#include "platform/FileReplacement.h"
#include "title/controls/TitleSoundTable.h"
#include "engine/controls/PointerState.h"
#include "title/shell/AppPanel.h"
#include "title/shell/DemoTourPlayer.h"
#include "title/shell/MuseumArchives.h"
#include "title/shell/MuseumServices.h"
#include "title/shell/PictureFontTable.h"
#include "title/shell/StartMessages.h"
#include "title/shell/TitleFiles.h"
#include "title/shell/TitleRunLog.h"

namespace {

void FinishNothing(VPropertyHolder* /*object*/, int32_t /*argument*/) {}

// The main panel's class. The program registers the other three panels'
// classes (opening, language, closing), which are built on this library.
VFactoryRegistration gMainPanelClass(MuseumApplication::kMainPanelType, sizeof(AppPanel), nullptr, nullptr,
                                     FactoryCreateDefault<AppPanel>, FactoryDestroyDefault<AppPanel>, FinishNothing);

constexpr int32_t kNoFlag = 0;

// Why a recording that had begun was lost: its write's error (errno) when
// one is known.
std::string WritingFailed(int error) {
  return error != 0 ? "writing it failed: " + platform::DescribeWriteError(error) : std::string("writing it failed");
}

}  // namespace

MuseumApplication::MuseumApplication() : filter_(std::make_unique<VExceptionFilter>()) {}

MuseumApplication::~MuseumApplication() {
  // Normally ExitInstance has shut down already; then this does nothing.
  Shutdown();
  filter_.reset();
  DeleteMuseumArchives();
  RemoveMuseumServices();
}

void MuseumApplication::Quit() { VApplication::Quit(); }

void MuseumApplication::ActivateApp(bool active) {
  VApplication::ActivateApp(active);
  // Whether the title has the input (1) or another program (0).
  if (title_run_log::HasSink()) title_run_log::Write(active ? "active 1" : "active 0");
}

bool MuseumApplication::StartApplication() {
  if (!platform::IsDirectXInstalled()) {
    ShowStartMessage(StartMessage::kDirectX, kLanguageIndex);
    return false;
  }
  // The title's services were installed before the application was made
  // (InstallMuseumServices, from the program's start).
  if (!VApplication::StartApplication()) return false;
  // Shows its own message and asks to quit.
  if (!OpenMediaArchives()) return false;
  // The picture fonts draw every text of the interface: a program archive
  // without them is no whole one.
  std::string missingFonts;
  if (!LoadPictureFonts(&missingFonts)) {
    ShowStartMessage(StartMessage::kFilesDamaged, MainWindow::GetLanguageCode(),
                     GetMuseumArchives().GetPath(ArchiveSlot::kGui) + ": " + missingFonts);
    Quit();
    return false;
  }
  SetupLookupTables();
  SetDisplaySurfaceOption(1);

  DisplaySetup display;
  display.staticColors = false;
  display.changeSystemColors = false;
  display.colorTableId = kColorTableId;
  display.offscreenCount = 1;
  display.offscreenDepth = 0;
  display.withBackWindow = false;
  display.width = kScreenWidth;
  display.height = kScreenHeight;
  display.bitsPerPixel = 16;
  display.fullScreen = true;
  if (!SetupDisplay(display)) {
    std::fputs("Das Ostrevan Haus: the display cannot be set up\n", stderr);
    return false;
  }

  AudioSetup audio;
  audio.format = VAudioFormat(22050, 16, false);
  audio.priorityLevel = true;
  audio.levelCount = 16;
  // Without a sound device the title runs silent.
  SetupAudio(audio);
  // The plain and ADPCM decoders, the raw and WAVE readers, in this order
  // (those the audio set-up has not registered already).
  EnsureStandardSoundCodecs();
  // Makes the sound manager, now that the mixer exists, with the title's table.
  SoundManager& sounds = InstallTitleSoundTable();
  if (title_run_log::HasSink()) {
    // How often each interface sound is played (a sound retriggered faster
    // than it ends piles up in the mixer).
    sounds.SetTriggerListener([](int32_t index) {
      title_run_log::Write("sound-triggered " + std::to_string(index) + " " + std::to_string(GetTaskTickCount()));
    });
  }
  StartUpDone(kNoFlag);
  return true;
}

void MuseumApplication::Shutdown() {
  // Before the main window goes: the player replays into it.
  EndDemoTours();
  if (!IsRunning()) return;
  FreePictureFonts();
  VApplication::Shutdown();
  DestroySoundManager();
}

VRect MuseumApplication::CenteredWindowRect(const VRect& screen) {
  VRect rect(0, 0, kScreenWidth, kScreenHeight);
  // Halves rounded down, also for negative differences.
  const auto half = [](int64_t value) { return static_cast<int32_t>(value >= 0 ? value / 2 : (value - 1) / 2); };
  const int32_t dx = half(int64_t{screen.left} + screen.right - (int64_t{rect.left} + rect.right));
  const int32_t dy = half(int64_t{screen.top} + screen.bottom - (int64_t{rect.top} + rect.bottom));
  rect.Offset(dx, dy);
  return rect;
}

void MuseumApplication::CreateMainWindow(const VRect& screen) {
  auto* window = new MainWindow(kMainWindowId, kMainWindowId, CenteredWindowRect(screen), true, true);
  VString title("Das Ostrevan Haus");
  window->SetTitle(title);
  if (!demoStart_) return;
  demoPlayer_ = std::make_unique<DemoTourPlayer>(window);
  demoPlayer_->SetChosenPath(demoPath_);
  demoPlayer_->SetKeptFiles([this](const std::string& path) { return KeptFromDemoRecordings(path); });
  DemoTourPlayer* player = demoPlayer_.get();
  window->SetInputFilters([player](const VMouseEvent& event, uint16_t kind) { return player->OnInputEvent(event, kind); },
                          [player](const VKeyEvent& event) { return player->KeyDown(event); });
}

void MuseumApplication::EnableDemoTours(DemoTourStart start, std::string path) {
  demoStart_ = start;
  demoPath_ = std::move(path);
}

bool MuseumApplication::KeptFromDemoRecordings(const std::string& path) const {
  return TitleFileReachedBy(path) != nullptr ||
         (demoKeptDescriptor_ >= 0 && platform::IsSameFileAsDescriptor(path, demoKeptDescriptor_));
}

void MuseumApplication::NoteDemoRecordingFailed(const std::string& why) {
  if (demoRecordingFailed_) return;
  demoRecordingFailed_ = true;
  std::fprintf(stderr, "ostrevan-haus: the demo tour '%s' was not recorded: %s\n", demoPath_.c_str(), why.c_str());
}

void MuseumApplication::EndDemoTours() {
  if (!demoPlayer_) return;
  if (auto* window = dynamic_cast<MainWindow*>(GetMainWindow())) window->SetInputFilters({}, {});
  if (demoPlayer_->GetState() == DemoTourPlayer::kRecording) demoPlayer_->StopRecording();
  if (demoStart_ == DemoTourStart::kRecord && demoPlayer_->RecordingFailed()) {
    NoteDemoRecordingFailed(WritingFailed(demoPlayer_->RecordingError()));
  }
  // A dialog of the keys that a request to end the program ended: what the
  // key asked for was not done, as after any other wait that was ended.
  if (const DemoTourPlayer::EndedDialog ended = demoPlayer_->DialogEnded();
      ended != DemoTourPlayer::EndedDialog::kNone) {
    const bool save = ended == DemoTourPlayer::EndedDialog::kSave;
    std::fprintf(stderr, "ostrevan-haus: no demo tour was %s: the program was ended while it waited for the %s dialog\n",
                 save ? "recorded" : "played", save ? "save" : "open");
    (save ? demoRecordingFailed_ : demoPlaybackUnfinished_) = true;
  }
  demoPlaybackDamaged_ = demoPlaybackDamaged_ || demoPlayer_->PlaybackDamaged();
  if (demoStart_ == DemoTourStart::kPlay && demoPlayer_->PlaybacksEnded() == 0) {
    demoPlaybackUnfinished_ = true;
    std::fprintf(stderr, "ostrevan-haus: the demo tour '%s' was not played to its end: the run ended first (%u records "
                 "played)\n", demoPath_.c_str(), static_cast<unsigned>(demoPlayer_->GetRecordCount()));
  }
  demoPlayer_.reset();
}

void MuseumApplication::IdleStep() {
  uint32_t due = 0;
  const bool hasDue = TakePassDue(due);
  VApplication::IdleStep();
  if (title_run_log::HasSink()) {
    const uint32_t presents = VDisplay::Get().GetPresentCount();
    if (presents != presentsSeen_) {
      presentsSeen_ = presents;
      // When the frame reached the screen (the pass's tasks ran before it),
      // and how long after the loop meant to run the pass that drew it.
      const uint32_t now = platform::TickCount();
      const auto late = static_cast<int32_t>(now - due);
      title_run_log::NoteFrame(now, hasDue && late > 0 ? static_cast<uint32_t>(late) : 0u);
    }
    // Every two seconds the count of frames so far: a watcher outside sees
    // that the idle loop runs and whether frames keep reaching the screen.
    const uint32_t now = platform::TickCount();
    if (static_cast<int32_t>(now - nextAliveLine_) >= 0) {
      nextAliveLine_ = now + kAliveLineIntervalMs;
      title_run_log::Write("alive frames " + std::to_string(presents));
    }
    const VWindow* window = GetMainWindow();
    const VGraphicObject* panel = window != nullptr ? window->GetCurrentPanel() : nullptr;
    const int32_t panelId = panel != nullptr ? panel->GetId() : 0;
    if (panelId != panelSeen_) {
      panelSeen_ = panelId;
      title_run_log::Write("panel " + std::to_string(panelId));
    }
  }
  if (firstFrameReported_ || VDisplay::Get().GetPresentCount() == 0) return;
  firstFrameReported_ = true;
  if (demoPlayer_ && demoStart_ == DemoTourStart::kRecord) {
    VPoint pointer;
    VWindow* window = GetMainWindow();
    const bool started = window != nullptr && GetPointerInWindow(*window, pointer)
                             ? demoPlayer_->StartRecording(demoPath_, pointer)
                             : demoPlayer_->StartRecording(demoPath_);
    if (!started) {
      // The player refuses a kept file before it makes one.
      const int error = demoPlayer_->RecordingError();
      NoteDemoRecordingFailed(demoPlayer_->RecordingFailed() ? WritingFailed(error)
                              : KeptFromDemoRecordings(demoPath_)
                                  ? std::string("it names one of the title's own files")
                              : error == EINTR ? platform::DescribeWriteError(error)
                              : error != 0 ? std::string("the file cannot be made: ") + std::strerror(error)
                                           : std::string("the file cannot be made"));
    }
  } else if (demoPlayer_ && demoStart_ == DemoTourStart::kPlay) {
    demoPlayer_->StartPlayback(demoPath_);
  }
  if (firstFrameListener_) firstFrameListener_();
}
