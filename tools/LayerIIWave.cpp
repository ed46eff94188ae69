#include "tools/LayerIIWave.h"

#include "engine/mpeg/VBitstream.h"
#include "tools/OutputFile.h"
#include "tools/WaveFileWriter.h"

LayerIIWave WriteLayerIIWave(VBitstream& bits, OutputFile& output, const std::string& input,
                             const std::function<bool()>& inputLost, std::ostream& err) {
  LayerIIWave result;
  LayerIIDecodeReport& report = result.report;
  WaveFileWriter wave(output.Descriptor());
  VAudioEncodingFormat format;
  std::string error;
  bool written = true;
  bool tooLong = false;
  // Samples of a layout other than the first, which one WAVE header cannot
  // describe: the layout the sound had, the one it changed to, and the
  // samples (of one channel) before the change.
  bool layoutChanged = false;
  VAudioEncodingFormat firstFormat, changedFormat;
  int64_t samplesBeforeChange = 0;
  // Bytes of samples written.
  uint64_t samplesWritten = 0;
  // A WAVE file holds at most 4 GB of samples: a longer sound is refused
  // rather than written with a length that does not fit.
  constexpr uint64_t kMostWaveSamples = 0xFFFFFFFFu - 36 - 1;
  // The sound changes to `next` after the samples written.
  auto changeAfterWritten = [&](const VAudioEncodingFormat& next) {
    layoutChanged = true;
    changedFormat = next;
    samplesBeforeChange = static_cast<int64_t>(samplesWritten) / firstFormat.FrameBytes();
  };
  // Frames the decoder passed over whole as a kind it does not take (MPEG-2
  // half rate, never at a rate of the others) are a change of layout as
  // well, before the samples handed out after them.
  bool decoded = DecodeLayerIIStream(
      bits,
      [&](const VAudioEncodingFormat& blockFormat, const uint8_t* samples, size_t count) {
        if (report.refusedFrames > 0 && samplesWritten == 0) {
          layoutChanged = true;
          firstFormat = report.refusedFormat;
          changedFormat = blockFormat;
          samplesBeforeChange = report.refusedSamples;
          return false;
        }
        if (samplesWritten == 0) {
          firstFormat = blockFormat;
        } else if (report.refusedFrames > 0) {
          changeAfterWritten(report.refusedFormat);
          return false;
        } else if (blockFormat.rate != firstFormat.rate || blockFormat.Channels() != firstFormat.Channels()) {
          changeAfterWritten(blockFormat);
          return false;
        }
        samplesWritten += count;
        if (samplesWritten > kMostWaveSamples) {
          tooLong = true;
          return false;
        }
        return written = wave.Append(blockFormat, samples, count);
      },
      format, error, &report);
  // Half-rate frames after the last samples.
  if (decoded && report.refusedFrames > 0) {
    changeAfterWritten(report.refusedFormat);
    decoded = false;
  }
  if (written && inputLost()) {
    output.Discard();
    result.outcome = LayerIIWave::Outcome::kInputLost;
    return result;
  }
  const auto cannotWrite = [&](const std::string& problem) {
    err << "ostrevan-tool: cannot write '" << output.Path() << "': " << problem << "\n";
    output.Discard();
    return result;
  };
  if (layoutChanged) {
    // Never a file with one layout's header over another's samples. A file
    // is not put in place; a stream that cannot be taken back gets the
    // samples before the change (a header saying their layout first).
    const bool direct = output.IsDirect() && samplesWritten > 0;
    if (direct) {
      const std::string problem = wave.Close(firstFormat);
      if (!problem.empty()) return cannotWrite(problem);
    }
    err << "ostrevan-tool: " << input << ": "
        << DescribeLayoutChange(firstFormat, changedFormat, static_cast<uint64_t>(samplesBeforeChange)) << "; "
        << (direct ? "only the samples before the change were written" : "nothing was written") << "\n";
    output.Discard();
    return result;
  }
  if (!written) return cannotWrite(wave.Error());
  if (tooLong) {
    error = "the sound is longer than a WAVE file holds (4 GB of samples); it was not written";
  } else if (decoded) {
    const std::string problem = wave.Close(format);
    if (!problem.empty()) return cannotWrite(problem);
    result.outcome = LayerIIWave::Outcome::kWritten;
    result.samples = samplesWritten / static_cast<uint64_t>(format.FrameBytes());
    return result;
  }
  err << "ostrevan-tool: " << input << ": " << error << "\n";
  output.Discard();
  return result;
}

std::string CountOf(int64_t n, const std::string& one, const std::string& more) {
  return std::to_string(n) + " " + (n == 1 ? one : more);
}

std::string DescribeLayerIILoss(const LayerIIDecodeReport& report, const std::string& subject,
                                const std::string& frame) {
  std::string what;
  if (report.skippedBytes > 0) {
    what = subject + " lost sync: " + CountOf(report.skippedBytes, "byte was", "bytes were") + " passed over";
  }
  if (report.skippedFrames > 0) {
    what += (what.empty() ? "" : ", ") + CountOf(report.skippedFrames, frame, frame + "s") + " could not be decoded";
  }
  return what;
}
