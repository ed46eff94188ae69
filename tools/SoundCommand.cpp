#include "tools/SoundCommand.h"

#include <memory>

#include "engine/mpeg/LayerIIFile.h"
#include "engine/mpeg/VBitstream.h"
#include "engine/sound/SoundDecoding.h"
#include "tools/InputBound.h"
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

// Whether the bytes begin like an MPEG audio stream (or with the ID3 tag
// some such files carry, which the frame search passes over).
bool IsMPEGAudio(const std::string& bytes) {
  if (bytes.size() < 4) return false;
  const auto* head = reinterpret_cast<const uint8_t*>(bytes.data());
  return LooksLikeLayerII(head, 4) || bytes.compare(0, 3, "ID3") == 0;
}

// A count and the words that follow it: "1 byte was", "2 bytes were".
std::string Count(int64_t n, const std::string& one, const std::string& more) {
  return std::to_string(n) + " " + (n == 1 ? one : more);
}

// What a Layer II stream lost, as the decode reports it: bytes passed over
// to find the next frame, frames that could not be decoded, an end inside a
// frame; "" when it lost nothing.
std::string DescribeDamage(const LayerIIDecodeReport& report, const std::string& outPath) {
  const std::string holds = "; '" + outPath + "' holds the ";
  if (report.skippedBytes == 0 && report.skippedFrames == 0) {
    return report.truncated ? "the stream is cut: it ends inside a frame" + holds +
                                  Count(report.frames, "whole frame", "whole frames") + " before it"
                            : "";
  }
  std::string what;
  if (report.skippedBytes > 0) {
    what = "it lost sync: " + Count(report.skippedBytes, "byte was", "bytes were") + " passed over";
  }
  if (report.skippedFrames > 0) {
    what += (what.empty() ? "" : ", ") + Count(report.skippedFrames, "frame", "frames") + " could not be decoded";
  }
  if (report.truncated) what += ", it ends inside a frame";
  return "the stream is damaged: " + what + holds + Count(report.frames, "frame", "frames") + " decoded";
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
  // Said after the output is in place: the input was cut, and what of it the output holds.
  std::string cut;
  // Samples of a layout other than the first, which one WAVE header cannot
  // describe: the layout the sound had, the one it changed to, and the
  // samples (of one channel) before the change.
  bool layoutChanged = false;
  VAudioEncodingFormat firstFormat, changedFormat;
  int64_t samplesBeforeChange = 0;
  // Bytes of samples written.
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
      LayerIIDecodeReport report;
      // The sound changes to `next` after the samples written.
      auto changeAfterWritten = [&](const VAudioEncodingFormat& next) {
        layoutChanged = true;
        changedFormat = next;
        samplesBeforeChange = static_cast<int64_t>(samplesWritten) / firstFormat.FrameBytes();
      };
      // Frames the decoder passed over whole as a kind it does not take
      // (MPEG-2 half rate, never at a rate of the others) are a change of
      // layout as well, before the samples handed out after them.
      decoded = DecodeLayerIIStream(
          bits,
          [&](const VAudioEncodingFormat& format, const uint8_t* samples, size_t count) {
            if (report.refusedFrames > 0 && samplesWritten == 0) {
              layoutChanged = true;
              firstFormat = report.refusedFormat;
              changedFormat = format;
              samplesBeforeChange = report.refusedSamples;
              return false;
            }
            if (samplesWritten == 0) {
              firstFormat = format;
            } else if (report.refusedFrames > 0) {
              changeAfterWritten(report.refusedFormat);
              return false;
            } else if (format.rate != firstFormat.rate || format.Channels() != firstFormat.Channels()) {
              changeAfterWritten(format);
              return false;
            }
            samplesWritten += count;
            if (samplesWritten > kMostWaveSamples) {
              tooLong = true;
              return false;
            }
            return written = wave.Append(format, samples, count);
          },
          sound.format, error, &report);
      readable = !input.TooLarge() && !input.Failed();
      if (!readable) {
        decoded = false;
      } else if (tooLong) {
        error = "the sound is longer than a WAVE file holds (4 GB of samples); it was not written";
        decoded = false;
      } else if (layoutChanged) {
        decoded = false;
      } else if (decoded && report.refusedFrames > 0) {
        // Half-rate frames after the last samples.
        changeAfterWritten(report.refusedFormat);
        decoded = false;
      } else if (decoded) {
        cut = DescribeDamage(report, outPath);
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
          if (sound.missingBytes > 0) {
            cut = "the file is cut: " + std::to_string(sound.missingBytes) +
                  " bytes of its sound data are missing; '" + outPath + "' holds the " +
                  std::to_string(sound.samples.size() / static_cast<size_t>(sound.format.FrameBytes())) +
                  " samples before the cut";
          }
        }
      }
    } else {
      error = "not a WAVE, raw (RSX) or MPEG Layer II sound file";
      decoded = false;
    }
  }
  if (layoutChanged) {
    // Never a file with one layout's header over another's samples. A file
    // is not put in place; a stream that cannot be taken back gets the
    // samples before the change (a header saying their layout first).
    const bool direct = output.IsDirect() && samplesWritten > 0;
    if (direct && written) {
      const std::string problem = wave.Close(firstFormat);
      if (!problem.empty()) {
        err << "ostrevan-tool: cannot write '" << outPath << "': " << problem << "\n";
        return 1;
      }
    }
    err << "ostrevan-tool: " << path << ": "
        << DescribeLayoutChange(firstFormat, changedFormat, static_cast<uint64_t>(samplesBeforeChange)) << "; "
        << (direct ? "only the samples before the change were written" : "nothing was written") << "\n";
    return 1;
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
  if (!output.Commit(err)) return 1;
  if (cut.empty()) return 0;
  err << "ostrevan-tool: " << path << ": " << cut << "\n";
  return kExitDamagedInput;
}
