#include "title/main/SteppedSound.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/sound/AudioDevice.h"
#include "engine/sound_output/SDLAudioDevices.h"
#include "platform/File.h"
#include "platform/devices/WindowQueue.h"

namespace {

std::string AudioDriver() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return driver != nullptr ? driver : "";
}

}  // namespace

std::string SteppedSound::DiskFile() {
  if (AudioDriver() != "disk") return std::string();
  const char* file = std::getenv("SDL_DISKAUDIOFILE");
  return file != nullptr && *file != '\0' ? file : "sdlaudio.raw";
}

bool SteppedSound::Begin() {
  const std::string name = AudioDriver();
  if (name != "disk" && name != "dummy") return true;
  capturing_ = true;
  if (name == "disk") {
    path_ = DiskFile();
    // A pipe's wait for its reader, or for room, ends with a request to end
    // the program.
    if (!file_.Begin(path_, platform::FileReplacement::Name::kChosen, 0666, platform::TerminationAsked)) {
      std::fprintf(stderr, "ostrevan-haus: cannot write the sound '%s': %s\n", path_.c_str(), std::strerror(errno));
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
  auto* device = dynamic_cast<VCaptureAudioDevice*>(GetCurrentAudioDevice());
  if (device == nullptr) return;
  device->PullTime(from, to);
  const std::vector<uint8_t>& pulled = device->Captured();
  if (writing_ && !failed_ && !file_.Write(pulled.data(), pulled.size())) {
    failed_ = true;
    error_ = errno;
  }
  device->ClearCaptured();
}

bool SteppedSound::End() {
  if (!writing_) return true;
  writing_ = false;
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
