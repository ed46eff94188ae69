#pragma once

#include <cstdint>
#include <string>

#include "platform/FileReplacement.h"

// The run's sound under SDL's disk or dummy driver, which stand for no real
// output. The disk driver's file is the title's own output in every run,
// made before the window opens and written through one writer whose waits
// a request to end the program ends (a pipe's wait for its reader or for
// room), put in place at the end; a write that fails is said and fails the
// run. SDL's disk driver itself never writes it.
// - On the stepped clock the output device is a capture device that nothing
//   drains, and each step of the clock pulls the frames of its time from the
//   mixer (the rate's frames from the clock's start to the step's end, less
//   those pulled before, so the steps add up exactly). The disk driver's
//   file takes them as they come; the dummy driver's are dropped. A device
//   made inactive (SetAudioOutputActive) mixes on: the capture keeps the
//   run's time.
// - On the wall clock SDL plays the device on its dummy driver, at a
//   device's pace, and every period it plays is written to the file: the
//   device's samples in the format it was opened with, silence while it is
//   stopped, nothing while it is closed.
class RunSound {
 public:
  RunSound() = default;
  ~RunSound();
  RunSound(const RunSound&) = delete;
  RunSound& operator=(const RunSound&) = delete;

  // The disk driver's file (SDL_DISKAUDIOFILE, else sdlaudio.raw) when SDL's
  // audio starts with the disk driver, "" under another. The driver is the
  // one SDL's audio starts with (SDL_AUDIODRIVER's names in any case, a list
  // tried in order: platform::StartedAudioDriver), decided once for the run.
  static const std::string& DiskFile();
  // Makes the disk driver's file and, on the stepped clock (`stepped`), has
  // the sound captured (Capturing) under the disk or dummy driver. False
  // (said) when the file cannot be made.
  bool Begin(bool stepped);
  bool Capturing() const { return capturing_; }
  // On the stepped clock the audio set-up makes the capture device (after
  // the services, whose factory this replaces).
  static void InstallDevice();
  // The step from `from` to `to` (the clock's nanoseconds).
  void Pull(uint64_t from, uint64_t to);
  // Puts the file in place; false (said) when it was not written whole.
  bool End();

 private:
  // Writes into the file; the first failure ends the writing.
  void Write(const uint8_t* bytes, size_t count);

  platform::FileReplacement file_;
  std::string path_;
  bool capturing_ = false;
  bool writing_ = false;
  bool tapped_ = false;  // the wall clock's periods are handed to Write
  bool failed_ = false;
  int error_ = 0;
};
