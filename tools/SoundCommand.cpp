#include "tools/SoundCommand.h"

#include <memory>

#include "engine/mpeg/LayerIIFile.h"
#include "engine/mpeg/VBitstream.h"
#include "engine/sound/SoundDecoding.h"
#include "tools/InputBound.h"
#include "tools/OutputFile.h"
#include "tools/WaveFileWriter.h"

namespace {

// The input as a bit stream that refills on demand.
class InputBitstream : public VBitstream {
 public:
  InputBitstream(BoundedInput& input, uint32_t bufferSize) : VBitstream(nullptr, bufferSize, true), input_(input) {}

 protected:
  int32_t ReadSource(uint8_t* destination, int32_t count) override {
    return count > 0 ? static_cast<int32_t>(input_.Read(destination, static_cast<size_t>(count))) : 0;
  }

 private:
  BoundedInput& input_;
};

// Whether the bytes begin like an MPEG audio stream (or with the ID3 tag
// some such files carry, which the frame search passes over).
bool IsMPEGAudio(const std::string& bytes) {
  if (bytes.size() < 4) return false;
  const auto* head = reinterpret_cast<const uint8_t*>(bytes.data());
  return LooksLikeLayerII(head, 4) || bytes.compare(0, 3, "ID3") == 0;
}

}  // namespace

int RunSoundCommand(const std::vector<std::string>& args, std::ostream& /*out*/, std::ostream& err) {
  if (args.size() != 3 || args[0] != "decode") return 2;
  return DecodeSoundWithin(args[1], args[2], input_bound::kSound.bound, err);
}

int DecodeSoundWithin(const std::string& path, const std::string& outPath, int64_t limit, std::ostream& err) {
  BoundedInput input(path, InputKind{input_bound::kSound.name, limit});
  DecodedSound sound;
  std::string error;
  OutputFile output;
  if (!output.Begin(outPath, {path}, err)) return 1;
  WaveFileWriter wave(output.Descriptor());
  // Enough of the first bytes to tell the kind (a pipe may give less at a time).
  bool readable = input.Open() && !input.Head(4).empty();
  bool decoded = readable;
  bool written = true;
  bool tooLong = false;
  uint64_t samplesWritten = 0;
  if (!readable && input.Why().empty()) error = "the file is empty";
  if (decoded) {
    const std::string& head = input.Head(4);
    // A WAVE file holds at most 4 GB of samples: a longer sound is refused
    // rather than written with a length that does not fit.
    constexpr uint64_t kMostWaveSamples = 0xFFFFFFFFu - 36 - 1;
    if (IsMPEGAudio(head)) {
      // The input is read as it is decoded and the samples go to the output
      // as they come, a pipe or a device included: the memory used does not
      // grow with the sound's length.
      InputBitstream bits(input, 65536);
      decoded = DecodeLayerIIStream(
          bits,
          [&](const VAudioEncodingFormat& format, const uint8_t* samples, size_t count) {
            samplesWritten += count;
            if (samplesWritten > kMostWaveSamples) {
              tooLong = true;
              return false;
            }
            return written = wave.Append(format, samples, count);
          },
          sound.format, error);
      readable = !input.TooLarge() && !input.Failed();
      if (!readable) {
        decoded = false;
      } else if (tooLong) {
        error = "the sound is longer than a WAVE file holds (4 GB of samples); it was not written";
        decoded = false;
      }
    } else if (head.compare(0, 4, "RIFF") == 0 || head.compare(0, 4, "RSX ") == 0) {
      // Read once, whole, through the bound, and decoded from what was read.
      auto bytes = std::make_shared<std::string>();
      readable = decoded = input.ReadAll(*bytes);
      if (decoded) {
        decoded = DecodeSoundBytes(path, std::move(bytes), sound, error);
        if (decoded) {
          wave.SetLength(sound.samples.size());
          written = wave.Append(sound.format, sound.samples.data(), sound.samples.size());
          decoded = written;
        }
      }
    } else {
      error = "not a WAVE, raw (RSX) or MPEG Layer II sound file";
      decoded = false;
    }
  }
  const std::string problem = !written ? wave.Error() : decoded ? wave.Close(sound.format) : std::string();
  if (!problem.empty()) {
    err << "ostrevan-tool: cannot write '" << outPath << "': " << problem << "\n";
    return 1;
  }
  if (!readable && !input.Why().empty()) {
    input.SayWhy(err);
    return 1;
  }
  if (!decoded) {
    err << "ostrevan-tool: " << path << ": " << error << "\n";
    return 1;
  }
  return output.Commit(err) ? 0 : 1;
}
