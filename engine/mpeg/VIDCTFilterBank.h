// The polyphase synthesis filter bank of MPEG audio: each time slot's 32
// subband samples go through a 32-point DCT into the synthesis vector, and
// 32 output samples are windowed sums over the last 16 vectors. The work is
// done in a plain form and in SSE2 and AVX2 forms chosen at run time, which
// give the same samples.
#pragma once

#include <cstdint>

class VMPAFrame;

// Instruction sets of the synthesis, best last (numbered as the platform's
// levels of vector support).
enum LayerIISimdLevel : int32_t {
  kLayerIISimdPlain = 0,
  kLayerIISimdSse2 = 1,
  kLayerIISimdAvx2 = 2,
};
// The level in use: the best the processor has unless lowered.
int32_t GetLayerIISimdLevel();
// Uses at most `level` (capped to what the processor has); returns the level
// in use before. For tests and measurements; not meant to change while a
// decoder runs on another thread.
int32_t SetLayerIISimdLevel(int32_t level);

class VIDCTFilterBank {
 public:
  // A bank for one or two channels; every channel starts from silence.
  explicit VIDCTFilterBank(int channels = 2);
  VIDCTFilterBank(const VIDCTFilterBank&) = delete;
  VIDCTFilterBank& operator=(const VIDCTFilterBank&) = delete;

  // Writes 1152 frames of the frame's channels, interleaved, to `output`
  // (the frame's channel count, at most the bank's).
  void Synthesize(const VMPAFrame& frame, int channels, int16_t* output);
  // Forgets the history of every channel (silence before the next frame).
  void Reset();
  // Forgets the history of one channel; the other carries on.
  void ResetChannel(int channel);

  // One time slot of one channel: 32 subband samples (8192 = 1.0) to 32
  // output samples written `stride` apart.
  void SynthesizeSlot(int channel, const int16_t* subbands, int16_t* output, int stride);

  // The synthesis window in 13 fraction bits at an output position (0..31)
  // and tap (0..15, newest vector first): D[64 (tap / 2) + 32 (tap % 2) + position].
  static int16_t WindowTap(int position, int tap);
  // The fast 32-point DCT-II of the synthesis, unnormalised: output[m] is
  // sum of input[n] cos((2n+1) m pi / 64) as its integer butterflies give it.
  static void DCT32(const int16_t* input, int64_t* output);

 private:
  // One time slot of one channel, its transform `c` given, into 32
  // contiguous output samples.
  void SlotToBlock(int channel, const int32_t* c, int16_t* out, int32_t level);

  int channels_;
  // The transforms of a frame's slots, per channel, [slot][32].
  alignas(32) int32_t transformed_[2][36 * 32];
  // Per channel: a ring of the rows of the 16 most recent slots, the newest
  // at the current position; a slot's row interleaves the first half of its
  // vector (V[j]) with the second half of the vector before (V[32+j]), the
  // two values that window taps 2i and 2i+1 take from the same slot pair.
  alignas(32) int16_t pairs_[2][16][64];
  // The second half of each channel's newest vector, for the next row.
  alignas(32) int16_t previousHigh_[2][32];
  int position_[2] = {15, 15};
};
