#include "platform/devices/Audio.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/File.h"

namespace platform {

namespace {

std::mutex& FormatsMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<AudioOutputFormat>& Refused() {
  static std::vector<AudioOutputFormat> formats;
  return formats;
}
std::vector<AudioOutputFormat>& Attempts() {
  static std::vector<AudioOutputFormat> formats;
  return formats;
}

// Records the attempt; true when the format is on the refused list.
bool IsRefused(const AudioOutputFormat& format) {
  std::lock_guard<std::mutex> hold(FormatsMutex());
  Attempts().push_back(format);
  for (const AudioOutputFormat& r : Refused()) {
    if (r.rate == format.rate && r.bits == format.bits && r.channels == format.channels) return true;
  }
  return false;
}

SDL_AudioFormat SdlFormat(const AudioOutputFormat& f) {
  if (f.bits == 8) return f.isSigned ? AUDIO_S8 : AUDIO_U8;
  if (f.isSigned) return f.bigEndian ? AUDIO_S16MSB : AUDIO_S16LSB;
  return f.bigEndian ? AUDIO_U16MSB : AUDIO_U16LSB;
}

// Every open starts SDL's audio and every close stops it again. After an
// open that failed (no sound device) it stays started until the next try or
// the end of the ring or queue: stopping it waits for SDL's device-watch
// thread, which ALSA's driver wakes only every 100 ms, so each failed try
// would hold up its caller that long (the program's start among them).
bool StartAudio() { return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0; }
void StopAudio() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

// The capture writer (SetAudioCaptureWriter), called under its mutex so that
// a writer set to empty is called no more once the setter returns.
std::mutex& CaptureMutex() {
  static std::mutex mutex;
  return mutex;
}
AudioCaptureWriter& Capture() {
  static AudioCaptureWriter writer;
  return writer;
}

void HandToCapture(const uint8_t* bytes, size_t count) {
  std::lock_guard<std::mutex> hold(CaptureMutex());
  if (Capture()) Capture()(bytes, count);
}

// Whether the last open failed and that was said: the tries after it are
// made in silence until one opens, which says so.
std::atomic<bool> gSaidMissing{false};

// Standard error goes to /dev/null for the object's life when `quiet`. The
// sound library writes lines of its own there on every open that finds no
// device (alsa-lib's "ALSA lib ... cannot find card '0'", about eight of
// them); the first failed open shows them, the retries that follow every
// few seconds would repeat them for as long as the program runs. A line
// another thread writes during such an open is lost too; the open is short.
// Standard error is one per process: the quiet opens take turns
// (gQuietOpens), so that two of them never save and restore each other's
// /dev/null.
class QuietStandardError {
 public:
  explicit QuietStandardError(bool quiet) {
    if (!quiet) return;
    const int null = OpenHostFile("/dev/null", kFileWrite);
    if (null < 0) return;
    std::fflush(stderr);
    saved_ = DuplicateFile(STDERR_FILENO);
    if (saved_ >= 0 && ::dup2(null, STDERR_FILENO) < 0) {
      CloseFile(saved_);
      saved_ = -1;
    }
    CloseFile(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    CloseFile(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

// Says once that no sound device opens, and once that one opened after
// that; the program plays on in silence meanwhile (its devices retry).
void SayOpened(bool opened) {
  if (opened == !gSaidMissing.load()) return;
  if (opened) {
    std::fprintf(stderr, "sound: a sound device opened (%s); the sound plays\n", SDL_GetCurrentAudioDriver());
  } else {
    std::fprintf(stderr, "sound: no sound device (%s); the program goes on in silence and tries again\n",
                 SDL_GetError());
  }
  gSaidMissing = !opened;
}

// Opens the default output; `bufferBytes` becomes the size of the device's
// buffer in the format asked for.
SDL_AudioDeviceID OpenDevice(const AudioOutputFormat& format, SDL_AudioCallback callback, void* user,
                             int32_t& bufferBytes) {
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = format.rate;
  want.format = SdlFormat(format);
  want.channels = static_cast<Uint8>(format.channels);
  want.samples = 512;
  want.callback = callback;
  want.userdata = user;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  bufferBytes = device != 0 ? static_cast<int32_t>(have.size) : 0;
  return device;
}

// Starts SDL's audio unless `started` (kept from a failed open), then opens
// the default output, quietly while a failure is said. 0 when either
// fails; `started` then tells whether the audio is started.
SDL_AudioDeviceID StartAndOpen(bool& started, const AudioOutputFormat& format, SDL_AudioCallback callback,
                               void* user, int32_t& bufferBytes) {
  SDL_AudioDeviceID device = 0;
  {
    static std::mutex gQuietOpens;
    const std::lock_guard<std::mutex> turn(gQuietOpens);
    const QuietStandardError quiet(gSaidMissing.load());
    if (!started) started = StartAudio();
    if (started) device = OpenDevice(format, callback, user, bufferBytes);
  }
  SayOpened(device != 0);
  return device;
}

}  // namespace

void SetRefusedAudioFormats(const std::vector<AudioOutputFormat>& formats) {
  std::lock_guard<std::mutex> hold(FormatsMutex());
  Refused() = formats;
  Attempts().clear();
}

std::vector<AudioOutputFormat> GetAudioOpenAttempts() {
  std::lock_guard<std::mutex> hold(FormatsMutex());
  return Attempts();
}

std::string StartedAudioDriver() {
  if (!StartAudio()) return std::string();
  const char* name = SDL_GetCurrentAudioDriver();
  std::string driver = name != nullptr ? name : "";
  StopAudio();
  return driver;
}

bool ProbeAudioOutput() {
  if (!StartAudio()) return false;
  const bool ok = SDL_GetCurrentAudioDriver() != nullptr;
  StopAudio();
  return ok;
}

void EndAudioThread() { SDL_TLSCleanup(); }

void SetAudioCaptureWriter(AudioCaptureWriter writer) {
  const bool set = static_cast<bool>(writer);
  {
    std::lock_guard<std::mutex> hold(CaptureMutex());
    Capture() = std::move(writer);
  }
  // Above the environment's SDL_AUDIODRIVER; read at each start of the audio.
  if (set) {
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  } else {
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  }
}

// --- Ring -------------------------------------------------------------------

struct AudioRing::Impl {
  // Read by IsOpen from any thread while the owner opens or closes.
  std::atomic<SDL_AudioDeviceID> device{0};
  std::mutex mutex;
  std::vector<uint8_t> ring;
  size_t cursor = 0;
  // Play and Stop: SDL's device runs from the open on and is given silence
  // while the ring is stopped, as SDL gives a paused device, so that a
  // capture writer gets every period the device plays.
  bool playing = false;
  uint8_t silence = 0;
  // Bytes written and not yet played (at most the ring), and the callbacks
  // that found fewer than they had to play.
  size_t fresh = 0;
  int64_t underruns = 0;
  int64_t played = 0;
  std::atomic<int32_t> bufferBytes{0};
  // SDL's audio, started for an open that failed, kept for the next try.
  bool keptStarted = false;

  static void Drain(void* user, Uint8* stream, int length) {
    auto* self = static_cast<Impl*>(user);
    if (length <= 0) return;
    self->Take(stream, static_cast<size_t>(length));
    // Outside the ring's lock: a writer that waits holds up no one but
    // this thread.
    HandToCapture(stream, static_cast<size_t>(length));
  }

  void Take(Uint8* stream, size_t length) {
    std::lock_guard<std::mutex> hold(mutex);
    const size_t size = ring.size();
    if (!playing || size == 0) {
      std::memset(stream, silence, length);
      return;
    }
    if (fresh < length) {
      ++underruns;
      fresh = 0;
    } else {
      fresh -= length;
    }
    played += static_cast<int64_t>(length);
    for (size_t done = 0; done < length;) {
      const size_t piece = std::min(length - done, size - cursor);
      std::memcpy(stream + done, ring.data() + cursor, piece);
      done += piece;
      cursor = (cursor + piece) % size;
    }
  }
};

AudioRing::AudioRing() : impl_(std::make_unique<Impl>()) {}
AudioRing::~AudioRing() {
  Close();
  if (impl_->keptStarted) StopAudio();
}

AudioOpenResult AudioRing::Open(const AudioOutputFormat& format, int32_t bytes) {
  Close();
  if (bytes <= 0) return AudioOpenResult::kFailed;
  if (IsRefused(format)) return AudioOpenResult::kBadFormat;
  {
    std::lock_guard<std::mutex> hold(impl_->mutex);
    impl_->ring.assign(static_cast<size_t>(bytes), 0);
    impl_->cursor = 0;
    impl_->fresh = 0;
    impl_->underruns = 0;
    impl_->played = 0;
    impl_->playing = false;
    impl_->silence = format.bits == 8 && !format.isSigned ? 0x80 : 0;
  }
  int32_t bufferBytes = 0;
  bool started = impl_->keptStarted;
  impl_->device = StartAndOpen(started, format, &Impl::Drain, impl_.get(), bufferBytes);
  impl_->bufferBytes = bufferBytes;
  // Audio started for an open that failed stays started: see StartAudio.
  impl_->keptStarted = started && impl_->device == 0;
  if (impl_->device == 0) return AudioOpenResult::kFailed;
  SDL_PauseAudioDevice(impl_->device, 0);
  return AudioOpenResult::kOk;
}

void AudioRing::Close() {
  if (impl_->device == 0) return;
  SDL_CloseAudioDevice(impl_->device);
  impl_->device = 0;
  Stop();
  StopAudio();
}

bool AudioRing::IsOpen() const { return impl_->device != 0; }

void AudioRing::Play() {
  if (impl_->device == 0) return;
  std::lock_guard<std::mutex> hold(impl_->mutex);
  impl_->playing = true;
}

void AudioRing::Stop() {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  impl_->playing = false;
}

int32_t AudioRing::PlayCursor() const {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  return static_cast<int32_t>(impl_->cursor);
}

void AudioRing::Write(int32_t offset, const void* data, int32_t bytes) {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  if (offset < 0 || bytes <= 0 || static_cast<size_t>(offset) >= impl_->ring.size()) return;
  const size_t n = std::min(static_cast<size_t>(bytes), impl_->ring.size() - static_cast<size_t>(offset));
  std::memcpy(impl_->ring.data() + offset, data, n);
  impl_->fresh = std::min(impl_->fresh + n, impl_->ring.size());
}

int64_t AudioRing::PlayedBytes() const {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  return impl_->played;
}

int32_t AudioRing::DeviceBufferBytes() const { return impl_->device != 0 ? impl_->bufferBytes.load() : 0; }

int64_t AudioRing::Underruns() const {
  std::lock_guard<std::mutex> hold(impl_->mutex);
  return impl_->underruns;
}

// --- Queue ------------------------------------------------------------------

struct AudioQueue::Impl {
  std::atomic<SDL_AudioDeviceID> device{0};
  int64_t written = 0;
  int32_t bufferBytes = 0;
  bool keptStarted = false;  // as AudioRing's
};

AudioQueue::AudioQueue() : impl_(std::make_unique<Impl>()) {}
AudioQueue::~AudioQueue() {
  Close();
  if (impl_->keptStarted) StopAudio();
}

AudioOpenResult AudioQueue::Open(const AudioOutputFormat& format) {
  Close();
  if (IsRefused(format)) return AudioOpenResult::kBadFormat;
  bool started = impl_->keptStarted;
  impl_->device = StartAndOpen(started, format, nullptr, nullptr, impl_->bufferBytes);
  impl_->keptStarted = started && impl_->device == 0;  // as AudioRing's
  if (impl_->device == 0) return AudioOpenResult::kFailed;
  impl_->written = 0;
  SDL_PauseAudioDevice(impl_->device, 0);
  return AudioOpenResult::kOk;
}

void AudioQueue::Close() {
  if (impl_->device == 0) return;
  SDL_CloseAudioDevice(impl_->device);
  impl_->device = 0;
  StopAudio();
}

bool AudioQueue::IsOpen() const { return impl_->device != 0; }

bool AudioQueue::Write(const void* data, int32_t bytes) {
  if (impl_->device == 0 || bytes <= 0) return false;
  if (SDL_QueueAudio(impl_->device, data, static_cast<Uint32>(bytes)) != 0) return false;
  impl_->written += bytes;
  return true;
}

void AudioQueue::Pause(bool paused) {
  if (impl_->device != 0) SDL_PauseAudioDevice(impl_->device, paused ? 1 : 0);
}

void AudioQueue::Reset() {
  if (impl_->device == 0) return;
  impl_->written -= SDL_GetQueuedAudioSize(impl_->device);
  SDL_ClearQueuedAudio(impl_->device);
}

int64_t AudioQueue::PlayedBytes() const {
  if (impl_->device == 0) return 0;
  return impl_->written - SDL_GetQueuedAudioSize(impl_->device);
}

int64_t AudioQueue::QueuedBytes() const {
  return impl_->device != 0 ? int64_t{SDL_GetQueuedAudioSize(impl_->device)} : 0;
}

int32_t AudioQueue::DeviceBufferBytes() const { return impl_->device != 0 ? impl_->bufferBytes : 0; }

}  // namespace platform
