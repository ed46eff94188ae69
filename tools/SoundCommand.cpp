#include "tools/SoundCommand.h"

#include <memory>

#include "engine/core/ByteFields.h"
#include "engine/core/VFile.h"
#include "engine/mpeg/LayerIIFile.h"
#include "engine/mpeg/VMPAHeader.h"
#include "engine/mpeg/VBitstream.h"
#include "engine/sound/SoundDecoding.h"
#include "tools/InputBound.h"
#include "tools/LayerIIWave.h"
#include "tools/OutputFile.h"
#include "tools/ToolCommands.h"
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

enum class SoundKind { kNone, kStored, kLayerII };

// How far into the input the first frame of a Layer II stream is looked
// for, and the longest frame (384 kbit/s at 32 kHz, padded), which the
// header after a frame found there must lie within.
constexpr size_t kLayerIISearch = 4096;
constexpr size_t kLongestLayerIIFrame = 1729;
constexpr size_t kKindHeadBytes = kLayerIISearch + kLongestLayerIIFrame + 4;

// The kind of sound the first bytes (`whole`: the whole input) begin: a
// stored sound (WAVE or RSX) by its magic; a Layer II stream by a frame
// header at its start (or the ID3 tag some such files carry, which the
// frame search passes over), or by one after stray bytes within the search
// that the next frame's header follows (or the input's end), as a chance
// sync word in other bytes seldom is. The decode then passes over the
// stray bytes and says so.
SoundKind SoundKindOf(const std::string& head, bool whole) {
  if (StoredSoundTypeOf(head.data(), head.size()) != 0) return SoundKind::kStored;
  if (head.compare(0, 3, "ID3") == 0) return SoundKind::kLayerII;
  const auto* bytes = reinterpret_cast<const uint8_t*>(head.data());
  for (size_t at = 0; at < kLayerIISearch && at + 4 <= head.size(); ++at) {
    if (!LooksLikeLayerII(bytes + at, head.size() - at)) continue;
    if (at == 0) return SoundKind::kLayerII;
    VMPAHeader header;
    if (header.Parse(bytefields::LoadBE32(bytes + at)) != 0 || header.frameBytes <= 0) continue;
    const size_t next = at + static_cast<size_t>(header.frameBytes);
    if ((whole && next == head.size()) ||
        (next + 4 <= head.size() && LooksLikeLayerII(bytes + next, head.size() - next)))
      return SoundKind::kLayerII;
  }
  return SoundKind::kNone;
}

// What a Layer II stream lost, as the decode reports it: bytes passed over
// to find the next frame, frames that could not be decoded, an end inside a
// frame; "" when it lost nothing.
std::string DescribeDamage(const LayerIIDecodeReport& report, const std::string& outPath) {
  const std::string holds = "; '" + outPath + "' holds the ";
  const std::string lost = DescribeLayerIILoss(report, "it", "frame");
  if (lost.empty()) {
    return report.truncated ? "the stream is cut: it ends inside a frame" + holds +
                                  CountOf(report.frames, "whole frame", "whole frames") + " before it"
                            : "";
  }
  return "the stream is damaged: " + lost + (report.truncated ? ", it ends inside a frame" : "") + holds +
         CountOf(report.frames, "frame", "frames") + " decoded";
}

// The sound commands and the names each takes.
const std::vector<Subcommand> kSoundCommands{{"decode", {{"FILE", "OUT.wav"}}}};

}  // namespace

int RunSoundCommand(const std::vector<std::string>& args, std::ostream& /*out*/, std::ostream& err) {
  const Subcommand* decode = ChooseSubcommand(args, "sound", kSoundCommands, err);
  if (decode == nullptr) return 2;
  // Sound decode takes no options.
  platform::CommandLine line;
  if (!ReadCommandArguments({args.begin() + 1, args.end()}, {}, decode->names, "sound decode", line, err)) return 2;
  return DecodeSoundWithin(line.positional[0], line.positional[1], input_bound::kSound.bound, err);
}

int DecodeSoundWithin(const std::string& path, const std::string& outPath, int64_t limit, std::ostream& err) {
  BoundedInput input(path, InputKind{input_bound::kSound.name, limit});
  // The input is opened first: the output may not be it.
  const bool opened = input.Open();
  OutputFile output;
  if (opened && !output.Begin(outPath, err)) return 1;
  // Enough of the first bytes to tell the kind (a pipe may give less at a time).
  if (!opened || input.Head(4).empty()) {
    if (!input.Why().empty()) {
      input.SayWhy(err);
    } else {
      err << "ostrevan-tool: " << path << ": the file is empty\n";
    }
    return 1;
  }
  const std::string& head = input.Head(kKindHeadBytes);
  const SoundKind kind = SoundKindOf(head, head.size() < kKindHeadBytes);
  // Said after the output is in place: the input was cut or damaged, and
  // what of it the output holds.
  std::string cut;
  if (kind == SoundKind::kLayerII) {
    // The input is read as it is decoded and the samples go to the output
    // as they come, a pipe or a device included: the memory used does not
    // grow with the sound's length.
    InputBitstream bits(input, 65536);
    const LayerIIWave sound = WriteLayerIIWave(
        bits, output, path, [&input] { return input.TooLarge() || input.Failed(); }, err);
    if (sound.outcome == LayerIIWave::Outcome::kInputLost) {
      input.SayWhy(err);
      return 1;
    }
    if (sound.outcome != LayerIIWave::Outcome::kWritten) return 1;
    cut = DescribeDamage(sound.report, outPath);
  } else if (kind == SoundKind::kStored) {
    // Decoded a block at a time and written as it comes, so that the memory
    // used does not grow with the sound's length: a regular file is read at
    // offsets as the reader needs it; a pipe or a device, which the reader
    // cannot read at offsets, is read once, whole, through the bound.
    VFile file;
    if (!input.OpenAtOffsets(file)) {
      HeldInput held;
      auto bytes = std::make_shared<std::string>();
      if (!input.ReadAll(*bytes)) {
        input.SayWhy(err);
        return 1;
      }
      held.bytes = std::move(bytes);
      OpenHeldInput(file, path, held);
    }
    WaveFileWriter wave(output.Descriptor());
    DecodedSound sound;  // the format and what is missing; the samples go to the writer
    std::string error;
    uint64_t sampleBytes = 0, countedBytes = 0;
    // A device or a stream gets the header before the samples, and the
    // header says their length: a first decode counts them (and refuses a
    // sound it cannot decode before anything is written).
    if (output.IsDirect()) {
      const bool counted = DecodeSoundBlocks(
          file, sound,
          [&countedBytes](const uint8_t*, size_t bytes) {
            countedBytes += bytes;
            return true;
          },
          error);
      if (!counted) {
        err << "ostrevan-tool: " << path << ": " << error << "\n";
        return 1;
      }
      wave.SetLength(countedBytes);
    }
    const bool decoded = DecodeSoundBlocks(
        file, sound,
        [&](const uint8_t* samples, size_t bytes) {
          sampleBytes += bytes;
          return wave.Append(sound.format, samples, bytes);
        },
        error);
    if (!decoded && wave.Error().empty()) {
      err << "ostrevan-tool: " << path << ": " << error << "\n";
      return 1;
    }
    // The header in front says what the first decode counted: a file that
    // changed between the two gives other samples than it says.
    if (decoded && output.IsDirect() && sampleBytes != countedBytes) {
      err << "ostrevan-tool: " << path << ": the file changed while it was read\n";
      return 1;
    }
    if (const std::string problem = decoded ? wave.Close(sound.format) : wave.Error(); !problem.empty()) {
      err << "ostrevan-tool: cannot write '" << outPath << "': " << problem << "\n";
      return 1;
    }
    if (sound.missingBytes > 0) {
      cut = DescribeMissingSoundData(sound.missingBytes) + "; '" + outPath + "' holds the " + std::to_string(sampleBytes / static_cast<uint64_t>(sound.format.FrameBytes())) +
            " samples before the cut";
    }
  } else {
    err << "ostrevan-tool: " << path << ": not a WAVE, raw (RSX) or MPEG Layer II sound file\n";
    return 1;
  }
  if (!output.Commit(err)) return 1;
  if (cut.empty()) return 0;
  err << "ostrevan-tool: " << path << ": " << cut << "\n";
  return kExitDamagedInput;
}
