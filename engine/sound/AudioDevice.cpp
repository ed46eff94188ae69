/*
 * Holds the shared audio device state: the current device, the installed factory, and a silent
 * clock. Each device becomes current under a process-wide recursive mutex and clears itself on
 * destruction if it is still current. A device accepts one callback, identified by an id from a
 * global counter, and Start, Pause and UnregisterCallback act only for that id. MixNextBlock pulls
 * one block from the callback into block_. RunSilentClock drives the callback at real-time pace
 * and discards its output.
 */
#include "engine/sound/AudioDevice.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "engine/sound/AudioFormat.h"
#include "platform/Clock.h"

namespace {

std::recursive_mutex& DeviceMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// The most recently constructed device is current; a new one replaces it.
VAudioDevice*& CurrentDevice() {
  static VAudioDevice* device = nullptr;
  return device;
}

std::atomic<bool> gAudioActive{false};
constexpr bool kAudioFollowsActivation = true;
constexpr bool kReopenAllowed = true;
constexpr int64_t kReopenIntervalMs = 2000;

// Ids start at 1, and UnregisterCallback resets the id to 0.
std::atomic<int32_t> gNextCallbackId{1};

AudioDeviceFactory& Factory() {
  static AudioDeviceFactory factory;
  return factory;
}

}  // namespace

VAudioDevice::VAudioDevice(const VAudioFormat& format)
    : format_(format), ownerThread_(std::this_thread::get_id()) {
  blockBytes_ = AudioBlockBytes(format_);
  blockMs_ = AudioBlockMilliseconds(blockBytes_, format_);
  std::lock_guard<std::recursive_mutex> hold(DeviceMutex());
  CurrentDevice() = this;
}

VAudioDevice::~VAudioDevice() {
  std::lock_guard<std::recursive_mutex> hold(DeviceMutex());
  if (CurrentDevice() == this) CurrentDevice() = nullptr;
}

// Only rate, bits and stereo are replaced; the other encoding fields of the current format are
// kept.
bool VAudioDevice::SetFormat(const VAudioFormat& format) {
  VAudioEncodingFormat next = format_;
  next.rate = format.rate;
  next.bits = format.bits;
  next.stereo = format.stereo;
  return SetEncodingFormat(next);
}

// An open device is closed and reopened so the new format takes effect; a closed one just records
// it and returns true.
bool VAudioDevice::SetEncodingFormat(const VAudioEncodingFormat& format) {
  VMutexLock hold(lock_);
  const bool wasOpen = IsOpen();
  if (wasOpen) Close();
  UseGrantedFormat(format);
  ResetSilentClock();
  return wasOpen ? Open() : true;
}

int32_t VAudioDevice::RegisterCallback(VAudioCallback* callback) {
  VMutexLock hold(lock_);
  // A second registration is refused with -1 until the first one is unregistered.
  if (callback_) return -1;
  callback_ = callback;
  callbackId_ = gNextCallbackId++;
  return callbackId_;
}

void VAudioDevice::UnregisterCallback(int32_t id) {
  VMutexLock hold(lock_);
  if (callback_ && id == callbackId_) {
    callback_ = nullptr;
    callbackId_ = 0;
  }
}

void VAudioDevice::Start(int32_t id) {
  VMutexLock hold(lock_);
  if (id == callbackId_ && callback_) playState_ = 1;
}

void VAudioDevice::Pause(int32_t id) {
  VMutexLock hold(lock_);
  if (id == callbackId_ && playState_ != 0) playState_ = 2;
}

bool VAudioDevice::MixNextBlock(int32_t frames) {
  // The callback may return its own buffer, which is then copied into block_. A null result or a
  // missing callback gives silence and false.
  uint8_t* mixed = callback_ ? callback_->FillBuffer(block_.GetData(), format_, frames, false) : nullptr;
  if (!mixed) {
    FillSilence(block_.GetData(), format_, frames);
    return false;
  }
  if (mixed != block_.GetData()) {
    std::memcpy(block_.GetData(), mixed, static_cast<size_t>(format_.BytesForFrames(frames)));
  }
  return true;
}

void VAudioDevice::RunSilentClock() {
  const int32_t frames = static_cast<int32_t>(format_.FramesInBytes(blockBytes_));
  if (!callback_ || frames <= 0 || format_.rate <= 0) return;
  const int64_t now = AudioDeviceNowUs();
  if (silentStartUs_ < 0) {
    // A start that set the next block time ahead (the queue device) is kept.
    silentStartUs_ = nextDue_ >= 0 && nextDue_ * 1000 > now ? nextDue_ * 1000 : now;
    silentFrames_ = 0;
  }
  if (now < silentStartUs_) return;
  // Frames of time since the start; a block is due once its first frame is.
  const int64_t elapsedFrames = (now - silentStartUs_) * format_.rate / 1000000;
  // Elapsed time equal to silentFrames_ is due at once: with elapsed 0 and silentFrames_ 0, due is
  // 1. With elapsed 1500, silentFrames_ 1024 and 1024-frame blocks, (1500-1024)/1024+1 = 1.
  const int64_t due = elapsedFrames < silentFrames_ ? 0 : (elapsedFrames - silentFrames_) / frames + 1;
  // After a stall (the process stopped, a suspended machine) the backlog
  // beyond a few blocks is dropped: nobody heard that time pass, and pulling
  // thousands of blocks at once would hold the device and the mixer for a
  // long while. The few kept absorb the ordinary lateness of the thread.
  if (due > kSilentClockCatchUpBlocks) silentFrames_ += (due - kSilentClockCatchUpBlocks) * frames;
  for (int64_t i = 0; i < std::min<int64_t>(due, kSilentClockCatchUpBlocks); ++i) {
    // The block is rendered with no destination; only the time it advances matters.
    callback_->FillBuffer(nullptr, format_, frames, false);
    silentFrames_ += frames;
  }
  // Whole seconds move into the start, so the products above stay small.
  const int64_t seconds = silentFrames_ / format_.rate;
  silentStartUs_ += seconds * 1000000;
  silentFrames_ -= seconds * format_.rate;
  // The time in milliseconds when the next block's first frame falls due.
  nextDue_ = (silentStartUs_ + silentFrames_ * 1000000 / format_.rate) / 1000;
}

void VAudioDevice::UseGrantedFormat(const VAudioEncodingFormat& granted) {
  format_ = granted;
  blockBytes_ = AudioBlockBytes(format_);
  blockMs_ = AudioBlockMilliseconds(blockBytes_, format_);
}

void VAudioDevice::RetryOpen(int64_t now) {
  if (!IsAudioOutputActive() || !kReopenAllowed || IsOpen()) return;
  // At most one open attempt per 2000 ms; a negative lastOpenTry_ means no attempt has been made
  // yet.
  if (lastOpenTry_ >= 0 && now - lastOpenTry_ <= kReopenIntervalMs) return;
  lastOpenTry_ = now;
  Open();
}

int32_t AudioBlockBytes(const VAudioFormat& format) {
  // 512 frames per started multiple of 11025 Hz. At 22050 Hz, 16-bit stereo: 4*2*512 = 4096 bytes,
  // which AudioBlockMilliseconds makes 46 ms. At 48000 Hz the multiplier is 5. A zero or
  // overflowing result gives 0.
  const int64_t bytes = int64_t{format.FrameBytes()} * ((int64_t{format.rate} + 11024) / 11025) * 512;
  return bytes > 0 && bytes <= INT32_MAX ? static_cast<int32_t>(bytes) : 0;
}

int32_t AudioBlockMilliseconds(int32_t blockBytes, const VAudioFormat& format) {
  if (format.FrameBytes() <= 0 || format.rate <= 0) return 0;
  return static_cast<int32_t>(static_cast<double>(blockBytes) / format.FrameBytes() * 1000.0 / format.rate);
}

// Each call takes one step: stereo to mono, then 16 to 8 bits, then the next lower listed rate. It
// returns false at 8000 Hz or for an unlisted rate.
bool DegradeAudioFormat(VAudioFormat& format) {
  if (format.stereo) {
    format.stereo = 0;
    return true;
  }
  if (format.bits == 16) {
    format.bits = 8;
    return true;
  }
  static constexpr int32_t kRates[] = {48000, 44100, 32000, 24000, 22050, 16000, 11025, 8000};
  for (size_t i = 0; i + 1 < sizeof(kRates) / sizeof(kRates[0]); ++i) {
    if (format.rate == kRates[i]) {
      format.rate = kRates[i + 1];
      return true;
    }
  }
  return false;
}

AudioDeviceFactory SetAudioDeviceFactory(AudioDeviceFactory factory) {
  std::lock_guard<std::recursive_mutex> hold(DeviceMutex());
  AudioDeviceFactory previous = std::move(Factory());
  Factory() = std::move(factory);
  return previous;
}

VAudioDevice* CreateAudioDevice(const VAudioFormat& format, bool priorityLevel) {
  // The factory is copied under the lock and called after the lock is released, so a concurrent
  // SetAudioDeviceFactory does not change this call.
  AudioDeviceFactory factory;
  {
    std::lock_guard<std::recursive_mutex> hold(DeviceMutex());
    factory = Factory();
  }
  if (factory) return factory(format, priorityLevel);
  return nullptr;
}

VAudioDevice* GetCurrentAudioDevice() {
  std::lock_guard<std::recursive_mutex> hold(DeviceMutex());
  return CurrentDevice();
}

void SetAudioOutputActive(bool active) {
  VAudioDevice* device = GetCurrentAudioDevice();
  if (!device) return;
  // The flag is cleared before Close, so a later RetryOpen does nothing. Without a current device,
  // the flag is left as it is.
  if (!active) {
    gAudioActive = false;
    device->Close();
  } else {
    if (kReopenAllowed) device->Open();
    gAudioActive = true;
  }
}

bool IsAudioOutputActive() { return gAudioActive; }
bool GetAudioOutputFollowsActivation() { return kAudioFollowsActivation; }

// The counter is read in nanoseconds: dividing by 10^6 gives milliseconds and by 10^3
// microseconds.
int64_t AudioDeviceNowMs() { return static_cast<int64_t>(platform::PerformanceCounter() / 1000000u); }
int64_t AudioDeviceNowUs() { return static_cast<int64_t>(platform::PerformanceCounter() / 1000u); }
