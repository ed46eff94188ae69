#include "title/shell/DemoTourPlayer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "engine/app/FileDialogs.h"
#include "engine/windows/MainWindow.h"
#include "engine/core/ByteFields.h"
#include "engine/core/MediaTypes.h"
#include "engine/core/VFile.h"
#include "engine/core/VFileObject.h"
#include "engine/core/VFileSpec.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/devices/WindowQueue.h"
#include "platform/WindowMessage.h"
#include "title/shell/TitleRunLog.h"

namespace {

using bytefields::LoadLE16;
using bytefields::LoadLE32;
using bytefields::StoreLE16;
using bytefields::StoreLE32;

// The chain's tours, as the title names them in the current folder: the
// first starts over after itself and is played as "./DemoTour1.mse".
constexpr const char* kFirstTourName = "DemoTour1.mse";
constexpr const char* kFirstTour = "./DemoTour1.mse";
constexpr const char* kThirdTourName = "DemoTour3.mse";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The button code of a record: 0 without buttons, 4 with the right one, else 1.
uint16_t ButtonCode(uint16_t buttons) {
  if ((buttons & 7) == 0) return 0;
  return (buttons & kButtonRight) != 0 ? kButtonRight : kButtonLeft;
}

bool IsKey(const VKeyEvent& event, uint32_t virtualKey) {
  // A key-down carries the virtual key; a character message the letter.
  if (event.virtualKey != 0) return event.virtualKey == virtualKey;
  return std::toupper(event.character) == static_cast<int>(virtualKey);
}

}  // namespace

DemoTourPlayer::DemoTourPlayer(MainWindow* owner)
    : VTask(kTaskKind, false, false, false, ::GetTaskManager()), owner_(owner) {
  SetNoStepWanted();
}

DemoTourPlayer::~DemoTourPlayer() {
  if (state_ == kRecording) StopRecording();
  if (state_ == kPlaying && owner_ != nullptr) owner_->EndReplay();
  CloseFile();
}

bool DemoTourPlayer::KeyDown(const VKeyEvent& event) {
  if (event.virtualKey == kKeyArm) {
    switch (state_) {
      case kIdle:
        state_ = kArmed;
        break;
      case kArmed:
      case kNamedTourNext:
        state_ = kIdle;
        break;
      case kRecording:
        StopRecording();
        break;
      case kPlaying:
        NextDemoFile();
        state_ = kIdle;
        break;
      case kFirstTourNext:
        break;
    }
    return true;
  }
  const bool play = IsKey(event, kKeyPlay) || IsKey(event, kKeyPlayAlso);
  const bool record = IsKey(event, kKeyRecord) || IsKey(event, kKeyRecordAlso);
  if ((!play && !record) || state_ != kArmed) return false;
  std::string path;
  if (play) {
    if (ChooseFileToOpen(path)) {
      StartPlayback(path);
    } else {
      state_ = kIdle;
    }
  } else if (ChooseFileToSave(path)) {
    StartRecording(path);
  } else {
    // A cancelled dialog returns to idle.
    state_ = kIdle;
  }
  return true;
}

bool DemoTourPlayer::OnInputEvent(const VMouseEvent& event, uint16_t kind) {
  switch (state_) {
    case kIdle:
    case kArmed:
      return false;
    case kFirstTourNext:
    case kNamedTourNext:
      StartNextPlayback();
      return false;
    case kRecording: {
      uint8_t record[kRecordSize];
      StoreLE32(record, platform::TickCount());
      StoreLE16(record + 4, kind);
      StoreLE32(record + 6, static_cast<uint32_t>(event.x));
      StoreLE32(record + 10, static_cast<uint32_t>(event.y));
      StoreLE16(record + 14, GetLastMouseButtons() == 2 ? 1 : 0);
      StoreLE16(record + 16, ButtonCode(event.buttons));
      record[18] = '\r';
      record[19] = '\n';
      if (replacement_.Descriptor() < 0) return false;
      // A pipe whose reader takes nothing is waited for until a request to
      // end the program, as its reader was when the recording began.
      if (!replacement_.Write(record, kRecordSize)) {
        recordError_ = errno;
        title_run_log::Write("demo-record-failed " + path_);
        recordingFailed_ = true;
        CloseFile();
        state_ = kIdle;
        return false;
      }
      ++records_;
      return false;
    }
    case kPlaying:
      return true;
  }
  return true;
}

bool DemoTourPlayer::StartRecording(const std::string& path, std::optional<VPoint> pointer) {
  CloseFile();
  state_ = kIdle;
  path_ = path;
  records_ = 0;
  recordError_ = 0;
  if (keptFiles_ && keptFiles_(path)) {
    title_run_log::Write("demo-cannot-record " + path + " (one of the title's own files)");
    return false;
  }
  // The recording is written beside its name and put in place when it ends,
  // so that an older file of that name stays whole until then and none of
  // its bytes outlive the new recording (a device or a pipe is written as it
  // is; the replacement decides).
  // The name is the user's (the command line, the save dialog): a Linux
  // name, taken as written. A named pipe is waited for until its reader
  // comes, but not past a request to end the program (SIGTERM, SIGINT,
  // SIGHUP), which the window cannot take while the wait holds it.
  if (!replacement_.Begin(path, platform::FileReplacement::Name::kChosen, 0666,
                          platform::TerminationAsked)) {
    recordError_ = errno;
    title_run_log::Write("demo-cannot-record " + path);
    return false;
  }
  // Each record is written as it comes, in sequence through the
  // replacement's descriptor: a new file from its start, a stream written
  // directly (a pipe, '> file' after other bytes, a file the shell writes
  // into as well) where it stands, never over what it holds or what others
  // write into it meanwhile, and left standing behind the recording.
  state_ = kRecording;
  title_run_log::Write("demo-record " + path);
  if (pointer) OnInputEvent(VMouseEvent(*pointer, 0, 0, 0), platform::kMsgMouseMove);
  return state_ == kRecording;
}

void DemoTourPlayer::StopRecording() {
  if (state_ == kRecording && replacement_.Descriptor() >= 0) {
    uint8_t marker[4];
    StoreLE32(marker, kEndMarker);
    const bool written = replacement_.Write(marker, 4);
    if (!written) recordError_ = errno;
    bool closed = false;
    if (written) {
      closed = replacement_.Commit(platform::FileReplacement::Sync::kData);
    } else {
      replacement_.Discard();
    }
    title_run_log::Write((written && closed ? "demo-record-end " : "demo-record-failed ") + path_ + " " +
                         std::to_string(records_));
    if (!written || !closed) recordingFailed_ = true;
  }
  CloseFile();
  state_ = kIdle;
}

bool DemoTourPlayer::StartPlayback(const std::string& path) {
  // The name is the user's (the command line, the open dialog): a Linux
  // name, taken as written.
  return Play(path, path);
}

bool DemoTourPlayer::Play(const std::string& path, const std::string& host) {
  CloseFile();
  path_ = path;
  records_ = 0;
  nextTimeRead_ = false;
  VFileSpec spec(path.c_str());
  file_ = std::make_unique<VFile>(spec, kUnknownFileType, kUnknownFileType);
  // Reading only: a missing file is not created, an existing one not
  // touched; a pipe or a device is refused, never waited for.
  const int fd = platform::OpenHostFile(host, platform::kFileRead | platform::kFileRegularOnly);
  if (fd >= 0) {
    auto* object = new VFileObject(spec, fd);
    file_->SetFileObject(object);
    object->Release();  // the file's reference holds it
    platform::CloseFile(fd);  // the object reads through its own duplicate
  }
  if (fd < 0 || !file_->Open(VFileObject::kRead)) {
    title_run_log::Write("demo-cannot-play " + path);
    CloseFile();
    state_ = kIdle;
    return false;
  }
  state_ = kPlaying;
  title_run_log::Write("demo-play " + path);
  SetStepOnEveryPass();
  SetActive(true);
  return true;
}

void DemoTourPlayer::StartNextPlayback() {
  // The chain's names are the title's own, found as the title finds its files.
  if (state_ == kFirstTourNext) {
    Play(kFirstTour, platform::ResolvePath(kFirstTour));
  } else if (state_ == kNamedTourNext) {
    Play(nextFileName_, platform::ResolvePath(nextFileName_));
  }
}

bool DemoTourPlayer::Step(uint32_t /*pass*/) {
  if (state_ != kPlaying || !file_) {
    Stop();
    SetNoStepWanted();
    return true;
  }
  const uint32_t now = platform::TickCount();
  if (!nextTimeRead_) {
    // The first record is due at once, whatever its time.
    nextTime_ = ReadNextTime();
    if (nextTime_ == kEndMarker) {
      NextDemoFile();
      return true;
    }
    timeOffset_ = now - nextTime_;
    nextTimeRead_ = true;
  }
  const uint32_t due = nextTime_ + timeOffset_;
  if (static_cast<int32_t>(now - due) >= 0) {
    PlayRecord();
    nextTime_ = ReadNextTime();
    if (nextTime_ == kEndMarker) {
      NextDemoFile();
      return true;
    }
  }
  SetNextStepTime(nextTime_ + timeOffset_);
  return true;
}

bool DemoTourPlayer::DecodeRecord(const uint8_t* bytes, Record& out) {
  using namespace platform;
  const uint16_t kind = LoadLE16(bytes + 4);
  if (kind != kMsgMouseMove && kind != kMsgLButtonDown && kind != kMsgLButtonUp && kind != kMsgRButtonDown &&
      kind != kMsgRButtonUp) {
    return false;
  }
  const uint16_t capture = LoadLE16(bytes + 14);
  const uint16_t buttons = LoadLE16(bytes + 16);
  if (capture > 1 || (buttons != 0 && buttons != kButtonLeft && buttons != kButtonRight)) return false;
  if (bytes[18] != '\r' || bytes[19] != '\n') return false;
  out.time = LoadLE32(bytes);
  out.kind = kind;
  // Held to the screen: the controls take differences of window points.
  out.point = VPoint(std::clamp(static_cast<int32_t>(LoadLE32(bytes + 6)), 0, kScreenWidth - 1),
                     std::clamp(static_cast<int32_t>(LoadLE32(bytes + 10)), 0, kScreenHeight - 1));
  out.capture = capture;
  out.buttons = buttons;
  return true;
}

uint32_t DemoTourPlayer::ReadNextTime() {
  uint8_t bytes[kRecordSize];
  const int64_t at = file_->GetPosition();
  const int32_t got = file_->Read(bytes, kRecordSize);
  file_->Seek(at, true);
  // The marker ends a whole tour; what may follow it is not the tour's.
  if (got >= 4 && LoadLE32(bytes) == kEndMarker) return kEndMarker;
  // A tour that ends before its marker, or within a record, is cut.
  if (got <= 0) {
    TellDamaged(got == 0 ? "it ends without its end marker" : "reading it failed");
    return kEndMarker;
  }
  if (got < kRecordSize) {
    TellDamaged("it ends within a record or within its end marker");
    return kEndMarker;
  }
  Record record;
  if (!DecodeRecord(bytes, record)) {
    TellDamaged("a record is not one a recording holds");
    return kEndMarker;
  }
  return record.time;
}

void DemoTourPlayer::TellDamaged(const char* what) {
  playbackDamaged_ = true;
  title_run_log::Write("demo-damaged " + path_ + " " + std::to_string(records_));
  std::fprintf(stderr, "ostrevan-haus: the demo tour '%s' is damaged: %s (%u records played)\n", path_.c_str(), what,
               static_cast<unsigned>(records_));
}

void DemoTourPlayer::PlayRecord() {
  uint8_t bytes[kRecordSize];
  if (file_->Read(bytes, kRecordSize) != kRecordSize) return;
  Record record;
  if (!DecodeRecord(bytes, record)) return;
  ++records_;
  Replay(VMouseEvent(record.point, record.capture, record.buttons, 0), record.kind);
}

void DemoTourPlayer::NextDemoFile() {
  Stop();
  SetNoStepWanted();
  if (owner_ != nullptr) owner_->EndReplay();
  ++playbacksEnded_;
  title_run_log::Write("demo-play-end " + path_ + " " + std::to_string(records_));
  nextFileName_ = ChainedTour(path_);
  if (nextFileName_.empty()) {
    state_ = kIdle;
  } else {
    state_ = nextFileName_ == kFirstTourName ? kFirstTourNext : kNamedTourNext;
  }
  CloseFile();
}

std::string DemoTourPlayer::ChainedTour(const std::string& played) {
  std::string name = played;
  std::replace(name.begin(), name.end(), '\\', '/');
  name = Lower(name);
  if (name.find("demotour1.mse") != std::string::npos) return kFirstTourName;
  if (name.find("demotour2.mse") != std::string::npos) return kThirdTourName;
  return {};
}

void DemoTourPlayer::CloseFile() {
  if (file_) file_->Close();
  file_.reset();
  // A recording not ended by StopRecording leaves the older file as it was.
  replacement_.Discard();
}

void DemoTourPlayer::Replay(const VMouseEvent& event, uint16_t kind) {
  if (owner_ != nullptr) owner_->ReplayEvent(event, kind);
}

bool DemoTourPlayer::ChooseFileToSave(std::string& path) {
  if (!chosenPath_.empty()) {
    path = chosenPath_;
    return true;
  }
  VFileSpec spec;
  bool waitEnded = false;
  if (!ShowSaveFileDialog(spec, &waitEnded)) {
    if (waitEnded) {
      dialogEnded_ = EndedDialog::kSave;
      title_run_log::Write("demo-dialog-ended save");
    }
    return false;
  }
  path = spec.GetPath().GetChars() != nullptr ? spec.GetPath().GetChars() : "";
  return !path.empty();
}

bool DemoTourPlayer::ChooseFileToOpen(std::string& path) {
  if (!chosenPath_.empty()) {
    path = chosenPath_;
    return true;
  }
  VFileSpec spec;
  bool waitEnded = false;
  if (!ShowOpenFileDialog(spec, nullptr, 0, &waitEnded)) {
    if (waitEnded) {
      dialogEnded_ = EndedDialog::kOpen;
      title_run_log::Write("demo-dialog-ended open");
    }
    return false;
  }
  path = spec.GetPath().GetChars() != nullptr ? spec.GetPath().GetChars() : "";
  return !path.empty();
}
