/*
 * Captures the run's sound on the stepped clock when SDL's audio starts with the disk or dummy
 * driver. Begin decides whether to capture and, for the disk driver, opens the replacement file;
 * InstallDevice makes the mixer's output a capture device. Each Pull then draws one step's frames,
 * writes them to the file or drops them, and empties the capture. End commits the file and reports
 * the first write error.
 */
#include "title/main/SteppedSound.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/sound/AudioDevice.h"
#include "engine/sound_output/SDLAudioDevices.h"
#include "platform/AsciiCase.h"
#include "platform/File.h"
#include "platform/devices/Audio.h"
#include "platform/devices/WindowQueue.h"

namespace {

// SDL's disk or dummy driver when SDL's audio starts with it, else "". SDL
// takes either only when SDL_AUDIODRIVER names it, so a list that names
// neither (in any case) is answered without starting SDL's audio.
std::string StandInDriver() {
  const char* list = std::getenv("SDL_AUDIODRIVER");
  bool named = false;
  // Each pass reads one comma-separated item, and strchr moves to the next comma. For example,
  // "pulse,Disk" gives "pulse" and then "Disk", and "Disk" matches.
  for (const char* at = list; at != nullptr && !named; at = std::strchr(at, ',')) {
    if (*at == ',') ++at;
    const std::string_view item(at, std::strcspn(at, ","));
    named = platform::SameNoCase(item, "disk") || platform::SameNoCase(item, "dummy");
  }
  // Answers "" without starting SDL's audio when no item names either driver.
  if (!named) return std::string();
  const std::string driver = platform::StartedAudioDriver();
  return driver == "disk" || driver == "dummy" ? driver : std::string();
}

std::string DiskFileOf(const std::string& driver) {
  if (driver != "disk") return std::string();
  const char* file = std::getenv("SDL_DISKAUDIOFILE");
  // An empty SDL_DISKAUDIOFILE is treated as unset.
  return file != nullptr && *file != '\0' ? file : "sdlaudio.raw";
}

}  // namespace

std::string SteppedSound::DiskFile() { return DiskFileOf(StandInDriver()); }

bool SteppedSound::Begin() {
  const std::string driver = StandInDriver();
  if (driver.empty()) return true;
  capturing_ = true;
  if (driver == "disk") {
    path_ = DiskFileOf(driver);
    // A pipe's wait for its reader, or for room, ends with a request to end
    // the program.
    if (!file_.Begin(path_, platform::FileReplacement::Name::kChosen, 0666, platform::TerminationAsked)) {
      std::fprintf(stderr, "ostrevan-haus: cannot write the sound '%s': %s\n", path_.c_str(),
                   platform::DescribeWriteError(errno).c_str());
      return false;
    }
    writing_ = true;
  }
  return true;
}

void SteppedSound::InstallDevice() {
  SetAudioDeviceFactory([](const VAudioFormat& format, bool) { return new VCaptureAudioDevice(format); });
}

void SteppedSound::Pull(uint64_t from, uint64_t to) {
  // Nothing is pulled when the current device is not a capture device or there is none.
  auto* device = dynamic_cast<VCaptureAudioDevice*>(GetCurrentAudioDevice());
  if (device == nullptr) return;
  device->PullTime(from, to);
  const std::vector<uint8_t>& pulled = device->Captured();
  // After the first failed write, later frames are not written, and error_ keeps that first errno.
  if (writing_ && !failed_ && !file_.Write(pulled.data(), pulled.size())) {
    failed_ = true;
    error_ = errno;
  }
  // Cleared on every step, even when the frames are dropped, so the next Pull holds only its own
  // step's frames.
  device->ClearCaptured();
}

bool SteppedSound::End() {
  if (!writing_) return true;
  writing_ = false;
  // A file whose writes failed is not committed.
  if (!failed_ && !file_.Commit(platform::FileReplacement::Sync::kNone)) {
    failed_ = true;
    error_ = errno;
  }
  if (failed_) {
    std::fprintf(stderr, "ostrevan-haus: the sound '%s' could not be written whole: %s\n", path_.c_str(),
                 platform::DescribeWriteError(error_).c_str());
  }
  return !failed_;
}
