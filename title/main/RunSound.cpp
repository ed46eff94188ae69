#include "title/main/RunSound.h"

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
// neither (in any case) is answered without starting SDL's audio. Asked
// once: the answer holds for the run (a capture writer makes SDL's audio
// start with the dummy driver from then on).
const std::string& StandInDriver() {
  static const std::string driver = [] {
    const char* list = std::getenv("SDL_AUDIODRIVER");
    bool named = false;
    for (const char* at = list; at != nullptr && !named; at = std::strchr(at, ',')) {
      if (*at == ',') ++at;
      const std::string_view item(at, std::strcspn(at, ","));
      named = platform::SameNoCase(item, "disk") || platform::SameNoCase(item, "dummy");
    }
    if (!named) return std::string();
    const std::string started = platform::StartedAudioDriver();
    return started == "disk" || started == "dummy" ? started : std::string();
  }();
  return driver;
}

}  // namespace

RunSound::~RunSound() {
  if (tapped_) platform::SetAudioCaptureWriter({});
}

const std::string& RunSound::DiskFile() {
  static const std::string file = [] {
    if (StandInDriver() != "disk") return std::string();
    const char* name = std::getenv("SDL_DISKAUDIOFILE");
    return std::string(name != nullptr && *name != '\0' ? name : "sdlaudio.raw");
  }();
  return file;
}

bool RunSound::Begin(bool stepped) {
  capturing_ = stepped && !StandInDriver().empty();
  path_ = DiskFile();
  if (path_.empty()) return true;
  // A pipe's wait for its reader, or for room, ends with a request to end
  // the program.
  if (!file_.Begin(path_, platform::FileReplacement::Name::kChosen, 0666, platform::TerminationAsked)) {
    std::fprintf(stderr, "ostrevan-haus: cannot write the sound '%s': %s\n", path_.c_str(),
                 platform::DescribeWriteError(errno).c_str());
    return false;
  }
  writing_ = true;
  if (!stepped) {
    platform::SetAudioCaptureWriter([this](const uint8_t* bytes, size_t count) { Write(bytes, count); });
    tapped_ = true;
  }
  return true;
}

void RunSound::InstallDevice() {
  SetAudioDeviceFactory([](const VAudioFormat& format, bool) { return new VCaptureAudioDevice(format); });
}

void RunSound::Write(const uint8_t* bytes, size_t count) {
  if (!writing_ || failed_ || file_.Write(bytes, count)) return;
  failed_ = true;
  error_ = errno;
}

void RunSound::Pull(uint64_t from, uint64_t to) {
  auto* device = dynamic_cast<VCaptureAudioDevice*>(GetCurrentAudioDevice());
  if (device == nullptr) return;
  device->PullTime(from, to);
  const std::vector<uint8_t>& pulled = device->Captured();
  Write(pulled.data(), pulled.size());
  device->ClearCaptured();
}

bool RunSound::End() {
  // Returns once a period being written is written (or its wait ended).
  if (tapped_) platform::SetAudioCaptureWriter({});
  tapped_ = false;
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
