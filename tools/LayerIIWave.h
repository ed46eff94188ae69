// A Layer II stream decoded into a 16-bit PCM WAVE file, the one way both
// `sound decode` and `movie frames --audio` write a sound: one WAVE header
// describes all of its samples, so a sound whose layout changes midway, or
// that is longer than a WAVE file holds, is refused; what the decode lost
// (bytes passed over, frames not decoded, an end inside a frame) comes back
// in its report, for the command's line about the damage.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "engine/mpeg/LayerIIFile.h"

class OutputFile;
class VBitstream;

struct LayerIIWave {
  enum class Outcome {
    // The WAVE is finished in the output, which the command puts in place.
    kWritten,
    // Refused, with one line on `err`: the output is discarded (a device or
    // a stream has received the WAVE of the samples before a change of
    // layout).
    kRefused,
    // The input could not be read to its end: the output is discarded and
    // nothing is said; the command tells why.
    kInputLost,
  };
  Outcome outcome = Outcome::kRefused;
  LayerIIDecodeReport report;
  uint64_t samples = 0;  // samples (of one channel) in the WAVE
};

// Decodes the stream from `bits` into `output` (begun by the command), the
// samples going out as they are decoded. `input` names the stream in the
// lines on `err`; `inputLost` tells, once the decode has ended, that the
// input could not be read to its end.
LayerIIWave WriteLayerIIWave(VBitstream& bits, OutputFile& output, const std::string& input,
                             const std::function<bool()>& inputLost, std::ostream& err);

// What the stream lost besides its end, as the damage lines say it:
// "<subject> lost sync: 864 bytes were passed over, 1 <frame> could not be
// decoded" (either part alone when the other is nothing); "" when it lost
// nothing of the kind.
std::string DescribeLayerIILoss(const LayerIIDecodeReport& report, const std::string& subject,
                                const std::string& frame);

// A count and the words that follow it: "1 byte was", "2 bytes were".
std::string CountOf(int64_t n, const std::string& one, const std::string& more);
