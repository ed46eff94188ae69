// The demo-tour recorder and player: records the main window's mouse input
// with its timing into a demo-tour file and plays such files back into the
// window, one after another (DemoTour1.mse over and over, DemoTour2.mse and
// then DemoTour3.mse).
//
// A demo-tour file is a sequence of 20-byte records, little-endian, ended by
// the 32-bit value 0xFFFFFFFF in place of a record's time:
//
//   offset 0   u32  tick count (milliseconds) when the event came
//          4   u16  event kind: the window message (0x200 move, 0x201/0x202
//                   left down/up, 0x204/0x205 right down/up)
//          6   i32  x, then i32 y, in the window
//         14   u16  1 when the last buttons were the middle button, else 0
//         16   u16  button code: 0 none, 4 right, 1 any other
//         18        CR LF
//
// Keys: F12 arms (and stops a recording or a playback, and disarms); armed,
// R records into a file chosen in the save dialog and P plays one chosen in
// the open dialog. A path given with SetChosenPath stands for the dialogs.
//
// Playback opens the file for reading only: a missing file is reported and
// never created. A demo-tour file is outside input: the records before the
// end marker play (what follows the marker is not read), and a tour that is
// damaged ends its playback where the damage begins and is told (the run
// log's "demo-damaged FILE RECORDS", RECORDS the records played, and a line
// on standard error): a record of another event kind, capture flag or
// button code, or without its CR LF, and a cut tour (one that ends within a
// record or within the marker, or without the marker: an empty file too).
// The points replayed are held to the title's 640 x 480 screen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/VEvent.h"
#include "engine/core/VTask.h"
#include "platform/FileReplacement.h"

class MainWindow;
class VFile;

class DemoTourPlayer : public VTask {
 public:
  // A record as played back.
  struct Record {
    uint32_t time = 0;
    uint16_t kind = 0;
    VPoint point;
    int32_t capture = 0;
    uint16_t buttons = 0;
  };
  enum State : uint16_t {
    kIdle = 0,
    kArmed = 1,
    // The next input event plays "./DemoTour1.mse".
    kFirstTourNext = 2,
    kRecording = 3,
    kPlaying = 4,
    // The next input event plays the file named by GetNextFileName.
    kNamedTourNext = 5,
  };
  static constexpr int32_t kTaskKind = 6;
  static constexpr int32_t kRecordSize = 20;
  static constexpr uint32_t kEndMarker = 0xFFFFFFFFu;
  // Virtual key codes of the keys.
  static constexpr uint32_t kKeyArm = 0x7B;     // F12
  static constexpr uint32_t kKeyPlay = 0x50;    // P
  static constexpr uint32_t kKeyRecord = 0x52;  // R
  // The second code of each (F1, F3): they start playback and recording too.
  static constexpr uint32_t kKeyPlayAlso = 0x70;
  static constexpr uint32_t kKeyRecordAlso = 0x72;
  // The screen the replayed points are held to (window coordinates).
  static constexpr int32_t kScreenWidth = 640;
  static constexpr int32_t kScreenHeight = 480;

  // Reads a record of kRecordSize bytes: false when it is not one the
  // recorder writes (see above). The point comes back held to the screen.
  static bool DecodeRecord(const uint8_t* bytes, Record& out);

  // Replayed events go to the owner's ReplayEvent (none without an owner).
  // The task joins the current task manager, inactive, idle.
  explicit DemoTourPlayer(MainWindow* owner);
  // Ends a recording with its end marker, so that no recording is left
  // without one; closes the file.
  ~DemoTourPlayer() override;

  // A key press; true when taken (see the table of keys above).
  bool KeyDown(const VKeyEvent& event);
  // A mouse event of the window with its kind; true swallows it (while
  // playing). Records it while recording; starts the next playback of the
  // chain in states 2 and 5.
  bool OnInputEvent(const VMouseEvent& event, uint16_t kind);
  // Plays the due record, at most one a step.
  bool Step(uint32_t pass) override;

  // Recording into the file: written beside its name and put in place by
  // StopRecording (an older file of that name stays whole until then, and
  // is replaced whole); never over one of the kept files. With a
  // pointer the first record is a move to where the pointer stands now, so
  // that a playback keeps the time from the recording's start to the first
  // input. `path` is the user's name (the command line, the save dialog), a
  // Linux name taken as written. Records are written in sequence as they
  // come: a device or a stream written directly (a pipe, a file others
  // write into as well) takes them where it stands (what was written to it
  // before, or meanwhile, stays) and is left standing behind the recording.
  // A named pipe is opened once a reader has it; the wait for one ends when
  // the program is asked to end (SIGTERM, SIGINT, SIGHUP: RecordingError
  // EINTR). False, idle, when the file cannot be written (RecordingError
  // says why).
  bool StartRecording(const std::string& path, std::optional<VPoint> pointer = std::nullopt);
  // Writes the end marker and closes the file; idle.
  void StopRecording();
  // Plays the file from its first record, which plays at once. False, idle,
  // when the file does not open for reading. `path` (as StartRecording's)
  // is the user's name of the file, taken as written; the files the chain
  // plays next (DemoTour1.mse ...) are the title's, found as it finds them.
  bool StartPlayback(const std::string& path);

  // The title's name of the tour played after `played` (a name as played:
  // the user's, or one of the chain's), chosen by the played name without
  // regard to case: "DemoTour1.mse" after a name that holds demotour1.mse
  // (played as "./DemoTour1.mse"), "DemoTour3.mse" after one that holds
  // demotour2.mse; "" where the chain ends. The title finds the tour by
  // that name in the current folder as it finds its own files
  // (platform::ResolvePath).
  static std::string ChainedTour(const std::string& played);

  // The path the dialogs stand for; empty: the dialogs are shown.
  void SetChosenPath(std::string path) { chosenPath_ = std::move(path); }
  // Files a recording never replaces (the title's own files, the run's
  // log): `reaches` tells whether a recording's name (the user's, taken as
  // written) reaches one of them. Asked when a recording starts, however it
  // is started.
  using KeptFiles = std::function<bool(const std::string& path)>;
  void SetKeptFiles(KeptFiles reaches) { keptFiles_ = std::move(reaches); }
  State GetState() const { return state_; }
  const std::string& GetNextFileName() const { return nextFileName_; }
  // Records written by the recording, played by the playback.
  uint32_t GetRecordCount() const { return records_; }
  // Whether a recording that had begun lost what it wrote (a record or its
  // end could not be written, or it could not be put in place): the older
  // file of its name stays as it was (a stream keeps the records written).
  bool RecordingFailed() const { return recordingFailed_; }
  // Why the last recording could not begin or lost what it wrote (errno),
  // 0 when neither happened or it was refused for naming a kept file.
  int RecordingError() const { return recordError_; }
  // Whether a tour played was damaged (told when its playback ended).
  bool PlaybackDamaged() const { return playbackDamaged_; }
  // The playbacks that came to their end (the tour's end marker, its damage
  // or F12), logged as "demo-play-end".
  uint32_t PlaybacksEnded() const { return playbacksEnded_; }
  // The file dialog of the keys whose wait a request to end the program
  // ended (the dialog ended with it), if any: the recording (save) or the
  // playback (open) the key asked for was not begun.
  enum class EndedDialog : uint8_t { kNone, kSave, kOpen };
  EndedDialog DialogEnded() const { return dialogEnded_; }

 protected:
  // The hand-over of a replayed event (the owner's ReplayEvent).
  virtual void Replay(const VMouseEvent& event, uint16_t kind);
  // The file dialogs (the chosen path when one is set): true with the path.
  virtual bool ChooseFileToSave(std::string& path);
  virtual bool ChooseFileToOpen(std::string& path);

 private:
  // Plays the next file of the chain as the state says (2, 5), or the one
  // chosen in the open dialog (4).
  void StartNextPlayback();
  // Plays `path`, opened by its host path `host`.
  bool Play(const std::string& path, const std::string& host);
  // Reads the next record's time without moving on: the end marker also
  // where the tour is damaged (a record cut or not well formed, no marker),
  // which is told.
  uint32_t ReadNextTime();
  // Tells that the tour played is damaged after the records played: `what`
  // says how.
  void TellDamaged(const char* what);
  void PlayRecord();
  // Ends the playback and chooses what comes next by the played file's name.
  void NextDemoFile();
  void CloseFile();

  MainWindow* owner_;
  std::unique_ptr<VFile> file_;
  platform::FileReplacement replacement_;  // the recording being written, until it ends
  KeptFiles keptFiles_;
  std::string path_;
  std::string nextFileName_;
  std::string chosenPath_;
  State state_ = kIdle;
  uint32_t timeOffset_ = 0;
  uint32_t nextTime_ = 0;
  bool nextTimeRead_ = false;
  uint32_t records_ = 0;
  bool recordingFailed_ = false;
  int recordError_ = 0;
  bool playbackDamaged_ = false;
  uint32_t playbacksEnded_ = 0;
  EndedDialog dialogEnded_ = EndedDialog::kNone;
};
