// A 16-bit PCM WAVE file written as its samples come, through a descriptor
// the writer does not own (an OutputFile's): they go out in large writes, so
// the memory used does not grow with the sound's length. In a regular file
// the writer began at its start, the header is written last, with the
// lengths. Where the output cannot be written at its start again (a pipe, a
// device, a file opened for appending), the header goes out in front of the
// first write of samples; when more samples come than one write holds and
// SetLength did not tell their length, the header says that the lengths are
// not known, as common tools write one to a pipe (both sizes 0xFFFFFFFF:
// readers take the samples to the end of the stream).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sound/SoundDecoding.h"

class WaveFileWriter {
 public:
  explicit WaveFileWriter(int fd);
  ~WaveFileWriter() = default;
  WaveFileWriter(const WaveFileWriter&) = delete;
  WaveFileWriter& operator=(const WaveFileWriter&) = delete;

  // The next samples, in `format` (the header of an output that cannot be
  // written at its start again takes the format of the first samples);
  // false once the file cannot be made or written.
  bool Append(const VAudioEncodingFormat& format, const uint8_t* samples, size_t bytes);
  // The bytes of samples that will come in all, when that is known before
  // they come (a sound decoded whole): a header written before them says
  // it.
  void SetLength(uint64_t dataBytes) { knownBytes_ = dataBytes; }
  // Writes what is left and the header for samples in `format`: the bytes
  // MakePCMWave gives for them where the header is written last or all the
  // samples fitted in one write (the descriptor stays open, its owner closes
  // it). "" on success, else why not.
  std::string Close(const VAudioEncodingFormat& format);
  // Why the last write failed ("" while none has).
  const std::string& Error() const { return error_; }

 private:
  bool Create();
  bool WriteAll(const uint8_t* bytes, size_t count);
  bool Flush();

  int fd_ = -1;
  bool started_ = false;
  bool seekable_ = false;
  bool headerWritten_ = false;  // the header went out before the samples
  VAudioEncodingFormat firstFormat_;
  std::vector<uint8_t> buffer_;
  uint64_t dataBytes_ = 0;
  static constexpr uint64_t kUnknown = ~uint64_t{0};
  uint64_t knownBytes_ = kUnknown;
  std::string error_;
};

// The rate and channel count of samples, which one WAVE header describes
// for all of its samples, as messages name them: "22050 Hz mono" or
// "44100 Hz stereo".
std::string DescribeLayout(const VAudioEncodingFormat& format);

// "the sound changes from 44100 Hz mono to 32000 Hz mono after N samples,
// which one WAVE file cannot hold": what a sound whose layout changes midway
// is refused for.
std::string DescribeLayoutChange(const VAudioEncodingFormat& from, const VAudioEncodingFormat& to,
                                 uint64_t samplesBefore);
