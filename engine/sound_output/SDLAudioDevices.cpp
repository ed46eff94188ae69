/*
 * Drives sound output through three devices that share one base class, a lock, and the mixing of
 * the next block. The ring device streams a looping buffer of blocks and refills a block once the
 * play cursor has left it. The queue device feeds a system queue and keeps it several blocks ahead
 * of what has been played. Both open by trying the asked format and stepping it down while the
 * platform refuses the format. Both are serviced from outside the owner thread and run a silent
 * clock while output is closed or inactive. The capture device mixes on demand into memory instead
 * of playing.
 */
#include "engine/sound_output/SDLAudioDevices.h"

#include <algorithm>
#include <cstring>

namespace {

// Encoding 1 byte order means little-endian, and every encoding other than unsigned is passed as
// signed.
platform::AudioOutputFormat OutputFormat(const VAudioEncodingFormat& f) {
  platform::AudioOutputFormat out;
  out.rate = f.rate;
  out.bits = f.bits;
  out.channels = f.Channels();
  out.isSigned = f.encoding != kAudioEncodingUnsigned;
  out.bigEndian = f.byteOrder != 1;
  return out;
}

void EncodingFollowsWidth(VAudioEncodingFormat& f) {
  if (f.bits == 8) f.encoding = kAudioEncodingUnsigned;
  if (f.bits == 16) f.encoding = kAudioEncodingSigned;
}

// Moves the format one step down; false when nothing is left.
bool Degrade(VAudioEncodingFormat& f) {
  VAudioFormat plain = f;
  if (!DegradeAudioFormat(plain)) return false;
  f.stereo = plain.stereo;
  f.bits = plain.bits;
  f.rate = plain.rate;
  EncodingFollowsWidth(f);
  return true;
}

}  // namespace

bool ProbeRingAudioDevice() { return platform::ProbeAudioOutput(); }

VAudioDevice* CreateSdlAudioDevice(const VAudioFormat& format, bool priorityLevel) {
  // The ring device is used when the probe finds ring output; otherwise the queue device is used.
  if (ProbeRingAudioDevice()) return new VRingAudioDevice(format, priorityLevel);
  return new VQueueAudioDevice(format);
}

// --- Ring device ------------------------------------------------------------------

VRingAudioDevice::VRingAudioDevice(const VAudioFormat& format, bool priorityLevel)
    : VAudioDevice(format), priorityLevel_(priorityLevel) {}

VRingAudioDevice::~VRingAudioDevice() { Close(); }

bool VRingAudioDevice::IsOpen() const { return ring_.IsOpen(); }

bool VRingAudioDevice::Open() {
  VMutexLock hold(lock_);
  lastOpenTry_ = AudioDeviceNowMs();
  // The encoding is made to match the width before any open, so an 8-bit format is always opened
  // as unsigned.
  EncodingFollowsWidth(format_);
  if (ring_.IsOpen()) return true;
  if (format_.encoding != kAudioEncodingSigned && format_.encoding != kAudioEncodingUnsigned) return false;
  VAudioEncodingFormat tried = format_;
  for (;;) {
    // The ring holds blockCount_ blocks of the tried format's block size.
    const platform::AudioOpenResult result = ring_.Open(OutputFormat(tried), blockCount_ * AudioBlockBytes(tried));
    if (result == platform::AudioOpenResult::kOk) break;
    // Only a format refusal leads to the next lesser format; any other failure, or nothing left to
    // degrade to, ends the open.
    if (result == platform::AudioOpenResult::kBadFormat && Degrade(tried)) continue;
    playState_ = 0;
    primeNeeded_ = false;
    return false;
  }
  // Blocks are sized for the format granted: a lesser one kept at the size
  // asked for would hold more time per block than the clocks count.
  UseGrantedFormat(tried);
  // Without a block buffer nothing can be mixed, so the ring just opened is closed again.
  if (!block_.Ensure(blockBytes_)) {
    ring_.Close();
    return false;
  }
  FillSilence(block_.GetData(), format_, static_cast<int32_t>(format_.FramesInBytes(blockBytes_)));
  nextBlock_ = 0;
  playState_ = 1;
  // Playing starts on the next Service, which primes the ring first.
  primeNeeded_ = true;
  return true;
}

void VRingAudioDevice::Close() {
  VMutexLock hold(lock_);
  primeNeeded_ = false;
  ring_.Stop();
  ring_.Close();
  nextDue_ = -1;
  ResetSilentClock();
}

void VRingAudioDevice::Start(int32_t id) {
  VMutexLock hold(lock_);
  // Only the current callback id restarts the device, and only when it is neither stopped (0) nor
  // already started (1).
  if (id == callbackId_ && ring_.IsOpen() && callback_ && playState_ != 0 && playState_ != 1) {
    playState_ = 1;
    primeNeeded_ = true;
  }
}

bool VRingAudioDevice::WriteBlock(int64_t now) {
  if (!ring_.IsOpen() || !callback_ || !block_.GetData()) return false;
  nextDue_ = now + blockMs_;
  ResetSilentClock();
  // The block mixed on the previous call goes to its slot in the ring.
  ring_.Write(nextBlock_ * blockBytes_, block_.GetData(), blockBytes_);
  const int32_t frames = static_cast<int32_t>(format_.FramesInBytes(blockBytes_));
  // The slot index wraps to 0 after the last block.
  nextBlock_ = (nextBlock_ + 1) % blockCount_;
  // The next block is mixed now, so it is ready when its slot frees.
  return MixNextBlock(frames);
}

void VRingAudioDevice::Service() {
  if (OnOwnerThread()) return;
  VMutexLock hold(lock_);
  const int64_t now = AudioDeviceNowMs();
  RetryOpen(now);
  if (!callback_) return;
  if (!ring_.IsOpen() || !IsAudioOutputActive()) {
    RunSilentClock();
    return;
  }
  // Two blocks are written before playback starts, so the ring is full when the cursor begins to
  // move.
  if (primeNeeded_) {
    WriteBlock(now);
    WriteBlock(now);
    ring_.Play();
    primeNeeded_ = false;
  }
  // The cursor's block index shows which slot is playing. A block is written only when the slot to
  // be filled is not the one being played.
  const int32_t playing = blockBytes_ > 0 ? ring_.PlayCursor() / blockBytes_ : 0;
  if ((nextBlock_ == 0 && playing == 1) || (nextBlock_ == 1 && playing == 0)) WriteBlock(now);
}

int32_t VRingAudioDevice::GetLatency() {
  VMutexLock hold(lock_);
  if (!ring_.IsOpen() || format_.FrameBytes() <= 0 || format_.rate <= 0) return 0;
  // The ring ahead of the play cursor, the block mixed and waiting for its
  // place in the ring, and the system's buffer, which holds what the cursor
  // passed last: the newest mixed sound is heard after all of them.
  const int64_t ahead = int64_t{nextBlock_ + blockCount_} * blockBytes_ - ring_.PlayCursor() + blockBytes_ +
                        ring_.DeviceBufferBytes();
  // Bytes become frames and then milliseconds: 17640 bytes of 16-bit stereo at 44100 Hz is 4410
  // frames, which is 100 ms.
  return static_cast<int32_t>(ahead / format_.FrameBytes() * 1000 / format_.rate);
}

// --- Queue device -----------------------------------------------------------------

VQueueAudioDevice::VQueueAudioDevice(const VAudioFormat& format) : VAudioDevice(format) {}

VQueueAudioDevice::~VQueueAudioDevice() { Close(); }

bool VQueueAudioDevice::IsOpen() const { return queue_.IsOpen(); }

bool VQueueAudioDevice::Open() {
  VMutexLock hold(lock_);
  lastOpenTry_ = AudioDeviceNowMs();
  if (queue_.IsOpen()) return true;
  VAudioEncodingFormat tried = format_;
  for (;;) {
    EncodingFollowsWidth(tried);
    // Some rates are mapped to lesser ones before each try: 48000 to 44100, 32000 and 24000 to
    // 22050, and 16000 to 11025.
    if (tried.rate == 48000) tried.rate = 44100;
    if (tried.rate == 32000 || tried.rate == 24000) tried.rate = 22050;
    if (tried.rate == 16000) tried.rate = 11025;
    const platform::AudioOpenResult result = queue_.Open(OutputFormat(tried));
    if (result == platform::AudioOpenResult::kOk) break;
    if (result == platform::AudioOpenResult::kBadFormat && Degrade(tried)) continue;
    return false;
  }
  UseGrantedFormat(tried);
  if (!block_.Ensure(blockBytes_)) {
    queue_.Close();
    return false;
  }
  FillSilence(block_.GetData(), format_, static_cast<int32_t>(format_.FramesInBytes(blockBytes_)));
  // bytesWritten_ counts from zero against the queue's played bytes.
  bytesWritten_ = 0;
  // The queue is filled on the next Service, not here.
  startNeeded_ = true;
  return true;
}

void VQueueAudioDevice::Close() {
  VMutexLock hold(lock_);
  startNeeded_ = false;
  if (queue_.IsOpen()) {
    queue_.Reset();
    queue_.Close();
  }
  nextDue_ = -1;
  ResetSilentClock();
}

void VQueueAudioDevice::Start(int32_t id) {
  VMutexLock hold(lock_);
  // The next block falls due one block's time from now.
  nextDue_ = AudioDeviceNowMs() + blockMs_;
  if (queue_.IsOpen() && id == callbackId_) playState_ = callback_ ? 1 : 0;
}

bool VQueueAudioDevice::WriteBlock(int64_t now) {
  if (!callback_ || blockBytes_ <= 0 || !block_.GetData()) return false;
  nextDue_ = now + blockMs_;
  ResetSilentClock();
  if (!queue_.Write(block_.GetData(), blockBytes_)) return false;
  bytesWritten_ += blockBytes_;
  return MixNextBlock(static_cast<int32_t>(format_.FramesInBytes(blockBytes_)));
}

void VQueueAudioDevice::Service() {
  if (OnOwnerThread()) return;
  VMutexLock hold(lock_);
  const int64_t now = AudioDeviceNowMs();
  RetryOpen(now);
  if (!callback_) return;
  if (!queue_.IsOpen() || !IsAudioOutputActive()) {
    RunSilentClock();
    return;
  }
  if (startNeeded_) {
    // The queue is paused while it is filled with blockCount_ blocks, so playback begins with all
    // of them in place.
    queue_.Pause(true);
    for (int32_t i = 0; i < blockCount_; ++i) WriteBlock(now);
    queue_.Pause(false);
    startNeeded_ = false;
  }
  // Keeps three blocks ahead of the played position (bounded per call).
  for (int i = 0; i < 8 && queue_.PlayedBytes() + 3 * int64_t{blockBytes_} > bytesWritten_; ++i) {
    // A failed write ends the refill for this call.
    if (!WriteBlock(now)) break;
  }
}

int32_t VQueueAudioDevice::GetLatency() {
  VMutexLock hold(lock_);
  if (!queue_.IsOpen() || format_.FrameBytes() <= 0 || format_.rate <= 0) return 0;
  // What the system still queues, the block mixed and waiting to be
  // written, and the system's buffer, which holds what it took from the
  // queue last: the newest mixed sound is heard after all of them.
  const int64_t ahead = queue_.QueuedBytes() + blockBytes_ + queue_.DeviceBufferBytes();
  return static_cast<int32_t>(ahead / format_.FrameBytes() * 1000 / format_.rate);
}

// --- Capture device ---------------------------------------------------------------

VCaptureAudioDevice::VCaptureAudioDevice(const VAudioFormat& format) : VAudioDevice(format) {}

VCaptureAudioDevice::~VCaptureAudioDevice() = default;

bool VCaptureAudioDevice::Open() {
  VMutexLock hold(lock_);
  // The capture device never opens hardware; it only fixes the encoding and marks itself open and
  // playing.
  EncodingFollowsWidth(format_);
  open_ = true;
  playState_ = 1;
  return true;
}

void VCaptureAudioDevice::PullFrames(int32_t frames) {
  VMutexLock hold(lock_);
  if (frames <= 0) return;
  const int64_t bytes = format_.BytesForFrames(frames);
  // Requests whose bytes exceed the 32-bit range, or whose buffer cannot be obtained, are dropped
  // without mixing.
  if (bytes > INT32_MAX || !block_.Ensure(static_cast<int32_t>(bytes))) return;
  MixNextBlock(frames);
  // Each mixed block is appended to captured_, which grows with every pull.
  captured_.insert(captured_.end(), block_.GetData(), block_.GetData() + bytes);
}

void VCaptureAudioDevice::PullTime(uint64_t fromNanoseconds, uint64_t toNanoseconds) {
  const auto rate = static_cast<uint64_t>(std::max(GetEncodingFormat().rate, 0));
  const auto frames = [rate](uint64_t ns) {
    // The 128-bit product keeps nanoseconds times rate from overflowing 64 bits.
    return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * rate / 1000000000u);
  };
  if (toNanoseconds <= fromNanoseconds) return;
  // Taking the difference of two floored frame counts keeps back-to-back spans from losing frames.
  // For example, at 44100 Hz, 0 to 1 ms and 1 to 2 ms give 44 and 44 frames, for the same 88 as 0
  // to 2 ms.
  const uint64_t count = frames(toNanoseconds) - frames(fromNanoseconds);
  if (count > 0) PullFrames(static_cast<int32_t>(std::min<uint64_t>(count, INT32_MAX)));
}

void VCaptureAudioDevice::PullBlocks(int32_t blocks) {
  // Each pull is one block's worth of frames at the current block size.
  const int32_t frames = static_cast<int32_t>(format_.FramesInBytes(blockBytes_));
  for (int32_t i = 0; i < blocks; ++i) PullFrames(frames);
}
