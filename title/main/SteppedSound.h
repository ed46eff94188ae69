#pragma once

#include <cstdint>
#include <string>

#include "platform/FileReplacement.h"

// The sound of a run on the stepped clock under SDL's disk or dummy driver:
// the output device is a capture device that nothing drains, and each step
// of the clock pulls the frames of its time from the mixer (the rate's frames
// from the clock's start to the step's end, less those pulled before, so the
// steps add up exactly). The disk driver's file takes them as they come and
// is put in place at the end; the dummy driver's are dropped. A device made
// inactive (SetAudioOutputActive) mixes on: the capture keeps the run's time.
class SteppedSound {
 public:
  // Under SDL's disk or dummy driver, which stand for no real output, the
  // sound is captured (Capturing); the disk driver's file is made now.
  // False (said) when it cannot be. The driver is the one SDL's audio
  // starts with (SDL_AUDIODRIVER's names in any case, a list tried in
  // order: platform::StartedAudioDriver).
  bool Begin();
  // The disk driver's file (SDL_DISKAUDIOFILE, else sdlaudio.raw) when SDL's
  // audio starts with the disk driver, "" under another. Without the
  // stepped clock SDL's driver writes it itself from the sound's open on.
  static std::string DiskFile();
  bool Capturing() const { return capturing_; }
  // The audio set-up makes the capture device (after the services, whose
  // factory this replaces).
  static void InstallDevice();
  // The step from `from` to `to` (the clock's nanoseconds).
  void Pull(uint64_t from, uint64_t to);
  // Puts the file in place; false (said) when it was not written whole.
  bool End();

 private:
  platform::FileReplacement file_;
  std::string path_;
  bool capturing_ = false;
  bool writing_ = false;
  bool failed_ = false;
  int error_ = 0;
};
