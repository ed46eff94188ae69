// A 16-bit PCM WAVE file written as its samples come, through a descriptor
// the writer does not own (an OutputFile's): they go out in large writes
// behind a header that is filled in at the end. Where the output cannot be
// written at its start again (a pipe), the samples are kept and the whole
// file goes out at the end.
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

  // The next samples; false once the file cannot be made or written.
  bool Append(const uint8_t* samples, size_t bytes);
  // Writes what is left and the header for samples in `format`: the bytes
  // MakePCMWave gives for them (the descriptor stays open, its owner closes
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
  std::vector<uint8_t> buffer_;
  uint64_t dataBytes_ = 0;
  std::string error_;
};
