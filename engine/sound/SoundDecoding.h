// Decodes a whole sound file through the registered readers and decoders
// into plain samples (the tool's "sound decode" and the oracle tests use it),
// and writes plain samples as a PCM WAVE file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sound/AudioFormat.h"

class VFile;

struct DecodedSound {
  VAudioEncodingFormat format;  // 8-bit unsigned or 16-bit signed little-endian
  std::vector<uint8_t> samples;
  // Bytes of stored sample data the file's header declares that the file
  // does not hold (it was cut short): the samples are those it holds.
  int64_t missingBytes = 0;
};

// The type of stored sound ("WAVE" or "RSX ") its first `size` bytes begin,
// or 0: how every decode of a stored sound judges its kind.
uint32_t StoredSoundTypeOf(const void* head, size_t size);

// What a sound cut inside its sample data lacks, as every command says it:
// "the file is cut: N bytes of its sound data are missing".
std::string DescribeMissingSoundData(int64_t missingBytes);

// Reads the file (type from its first bytes: "RIFF" WAVE or "RSX ") and
// decodes every whole block of it. False with a reason in `error` on refusal.
// A file cut inside its sample data gives the samples it holds, with
// `missingBytes` saying how much is missing.
bool DecodeSoundFile(const std::string& path, DecodedSound& out, std::string& error);
// The same for a file already read into memory (`name` is the file's, for
// what the reader needs of it).
bool DecodeSoundBytes(const std::string& name, std::shared_ptr<const std::string> bytes, DecodedSound& out,
                      std::string& error);

// Takes the next block of decoded samples; false when it cannot (the decode
// then stops).
using SoundSamplesSink = std::function<bool(const uint8_t* samples, size_t bytes)>;
// Decodes the sound of an open file (type from its first bytes) a block at a
// time, each block handed to `sink` as it is decoded, so that no more of the
// sound than a block is held: `out` gets the format and the missing bytes,
// never the samples. False with a reason in `error` on refusal, and with
// `error` empty when the sink stopped the decode.
bool DecodeSoundBlocks(const VFile& file, DecodedSound& out, const SoundSamplesSink& sink, std::string& error);

// The bytes of a canonical PCM WAVE file holding the samples.
std::vector<uint8_t> MakePCMWave(const DecodedSound& sound);
// The 44 bytes before the samples in such a file holding `dataBytes` bytes of
// samples in the format (a pad byte follows an odd count).
std::vector<uint8_t> MakePCMWaveHeader(const VAudioEncodingFormat& format, uint32_t dataBytes);
