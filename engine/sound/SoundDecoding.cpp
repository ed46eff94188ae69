/*
 * Decodes stored WAVE or "RSX " sounds into plain 8-bit unsigned or 16-bit signed samples, and
 * builds canonical PCM WAVE files from such samples. DecodeSoundBlocks reads the first four bytes
 * to pick the type, then builds a media stream of that type. DecodeStream pulls fixed-size blocks
 * from the stream's decoder and passes each one to a sink. DecodeSoundFile and DecodeSoundBytes go
 * through DecodeWhole, whose sink appends every block to the result. MakePCMWave puts the 44-byte
 * header from MakePCMWaveHeader in front of the samples.
 */
#include "engine/sound/SoundDecoding.h"

#include <algorithm>
#include <memory>

#include "engine/core/ByteFields.h"
#include "engine/core/MediaTypes.h"
#include "engine/core/VFile.h"
#include "engine/core/VFileSpec.h"
#include "engine/core/VRef.h"
#include "engine/sound/AudioDecoder.h"
#include "engine/sound/MediaAudioStream.h"
#include "platform/File.h"

namespace {

void PutTag(std::vector<uint8_t>& v, const char* tag) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(tag[i]));
}

// Decodes every whole block of the stream's sound, handing each to `sink`.
bool DecodeStream(MediaAudioStream& stream, DecodedSound& out, const SoundSamplesSink& sink, std::string& error) {
  if (!stream.HasReader()) {
    error = "the sound's header is refused";
    return false;
  }
  std::unique_ptr<VAudioDecoder> decoder(stream.CreateDecoder());
  if (!decoder) {
    error = "no decoder for the sound's data";
    return false;
  }
  const VAudioEncodingFormat in = decoder->GetFormat();
  // Only 8- and 16-bit data is accepted; a zero frame size would make every block zero bytes long.
  if ((in.bits != 8 && in.bits != 16) || in.FrameBytes() <= 0) {
    error = "unsupported sample width";
    return false;
  }
  // The output keeps the input's rate, width and channels and only fixes the encoding by width.
  // For that reason, the input's frame size also measures the output blocks.
  out.format = VAudioEncodingFormat(in.rate, in.bits, in.stereo != 0,
                                    in.bits == 8 ? kAudioEncodingUnsigned : kAudioEncodingSigned);
  out.missingBytes = stream.GetMissingDataBytes();
  for (;;) {
    // Each pass asks for up to 4096 frames; the decoder lowers `frames` to what it delivered.
    int32_t frames = 4096;
    bool failed = false;
    uint8_t* data = decoder->Decode(nullptr, frames, out.format, failed);
    if (failed) {
      error = "the sound's data cannot be decoded";
      return false;
    }
    if (!data || frames <= 0) {
      // A cut file may end inside a frame: what came before it is the sound.
      if (decoder->IsAtEnd() || out.missingBytes > 0) return true;
      error = "the sound's data ended early";
      return false;
    }
    const size_t bytes = static_cast<size_t>(frames) * static_cast<size_t>(in.FrameBytes());
    if (!sink(data, bytes)) {
      // An empty error is how callers tell "the sink stopped" apart from a refusal.
      error.clear();
      return false;
    }
  }
}

// Collects the samples of the decode in `out`.
bool DecodeWhole(const VFile& file, DecodedSound& out, std::string& error) {
  // Samples and missing bytes are cleared first, so a failed decode never leaves the results of an
  // earlier one.
  out.samples.clear();
  out.missingBytes = 0;
  return DecodeSoundBlocks(
      file, out,
      [&out](const uint8_t* samples, size_t bytes) {
        out.samples.insert(out.samples.end(), samples, samples + bytes);
        return true;
      },
      error);
}

}  // namespace

uint32_t StoredSoundTypeOf(const void* head, size_t size) {
  if (size < 4) return 0;
  const std::string magic(static_cast<const char*>(head), 4);
  if (magic == "RIFF") return MakeTypeCode("WAVE");
  if (magic == "RSX ") return MakeTypeCode("RSX ");
  return 0;
}

std::string DescribeMissingSoundData(int64_t missingBytes) {
  return "the file is cut: " + std::to_string(missingBytes) + " bytes of its sound data are missing";
}

bool DecodeSoundBlocks(const VFile& file, DecodedSound& out, const SoundSamplesSink& sink, std::string& error) {
  out.missingBytes = 0;
  // The copy is opened and read, so the caller's file keeps its state.
  VFile reading(file);
  char magic[4] = {};
  int32_t got = 0;
  if (reading.Open(VFileObject::kRead)) {
    reading.Seek(0, true);
    got = reading.Read(magic, 4);
  }
  // A failed open or read gives size 0, and the type test then refuses the file.
  const uint32_t type = StoredSoundTypeOf(magic, got > 0 ? static_cast<size_t>(got) : 0);
  if (type == 0) {
    error = "not a WAVE or raw sound file";
    return false;
  }
  EnsureStandardSoundCodecs();
  // VRef holds the stream for the decode and lets it go on return.
  VRef<MediaAudioStream> stream(new MediaAudioStream(file, type));
  return DecodeStream(*stream, out, sink, error);
}

bool DecodeSoundFile(const std::string& path, DecodedSound& out, std::string& error) {
  out.samples.clear();
  out.missingBytes = 0;
  // Only asked, never opened here: the decode opens it once, as a regular
  // file only.
  if (!platform::FileExists(path)) {
    error = "cannot open " + path;
    return false;
  }
  return DecodeWhole(VFile(VFileSpec(path.c_str()), kUnknownFileType, kUnknownFileType), out, error);
}

bool DecodeSoundBytes(const std::string& name, std::shared_ptr<const std::string> bytes, DecodedSound& out,
                      std::string& error) {
  return DecodeWhole(VFile(VFileSpec(name.c_str()), std::move(bytes)), out, error);
}

std::vector<uint8_t> MakePCMWaveHeader(const VAudioEncodingFormat& format, uint32_t dataBytes) {
  std::vector<uint8_t> v;
  v.reserve(44);
  // RIFF chunks have even lengths, so an odd data count gets one pad byte. For example, 1001 data
  // bytes give a RIFF size of 36 + 1001 + 1 = 1038.
  const uint32_t pad = dataBytes & 1;
  PutTag(v, "RIFF");
  bytefields::AppendLE32(v, 36 + dataBytes + pad);
  PutTag(v, "WAVE");
  PutTag(v, "fmt ");
  // A 16-byte "fmt " body with format tag 1 is the plain PCM layout.
  bytefields::AppendLE32(v, 16);
  bytefields::AppendLE16(v, 1);
  bytefields::AppendLE16(v, static_cast<uint32_t>(format.Channels()));
  bytefields::AppendLE32(v, static_cast<uint32_t>(format.rate));
  // The byte rate and block alignment come from the format; for 16-bit stereo at 44100 they are
  // 176400 and 4.
  bytefields::AppendLE32(v, static_cast<uint32_t>(format.BytesPerSecond()));
  bytefields::AppendLE16(v, static_cast<uint32_t>(format.FrameBytes()));
  bytefields::AppendLE16(v, static_cast<uint32_t>(format.bits));
  PutTag(v, "data");
  // The data size excludes the pad byte, which only the RIFF size counts.
  bytefields::AppendLE32(v, dataBytes);
  return v;
}

std::vector<uint8_t> MakePCMWave(const DecodedSound& sound) {
  const auto dataBytes = static_cast<uint32_t>(sound.samples.size());
  std::vector<uint8_t> v = MakePCMWaveHeader(sound.format, dataBytes);
  // One extra byte is reserved for a possible pad byte.
  v.reserve(44 + sound.samples.size() + 1);
  v.insert(v.end(), sound.samples.begin(), sound.samples.end());
  if (dataBytes & 1) v.push_back(0);
  return v;
}
