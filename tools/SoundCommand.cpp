#include "tools/SoundCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "engine/mpeg/LayerIIFile.h"
#include "engine/mpeg/VBitstream.h"
#include "engine/sound/SoundDecoding.h"
#include "tools/InputBound.h"
#include "tools/OutputFile.h"
#include "tools/WaveFileWriter.h"

namespace {

// What a refused input of more than the bound says.
std::string TooLargeReason(int64_t limit) {
  return "holds more than " + std::to_string(limit >> 20) +
         " MB, more than any sound this tool reads; it was not read";
}

// The input, opened once (a pipe or FIFO can be read only once) and read
// as it is needed: its first bytes to tell the kind of sound, then on. Never
// more than the bound of sounds is read, from a file, a device or a pipe.
class Input {
 public:
  ~Input() {
    if (fd_ >= 0) ::close(fd_);
  }
  explicit Input(int64_t limit) : limit_(limit) {}
  // Opens the file and reads its first bytes; false with one reason.
  bool Open(const std::string& path, std::string& error) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      error = errno == ENOENT ? std::string("no such file") : std::string("cannot open: ") + std::strerror(errno);
      return false;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
      error = std::string("cannot open: ") + std::strerror(errno);
      return false;
    }
    if (S_ISDIR(info.st_mode)) {
      error = "is a folder, not a sound file";
      return false;
    }
    if (S_ISREG(info.st_mode) && info.st_size > limit_) {
      error = TooLargeReason(limit_);
      return false;
    }
    // Enough to tell the kind (a pipe may give less at a time).
    head_.resize(size_t{1} << 16);
    size_t used = 0;
    while (used < 4) {
      const size_t n = ReadFile(head_.data() + used, head_.size() - used);
      if (n == 0) break;
      used += n;
    }
    head_.resize(used);
    if (tooLarge_) {
      error = TooLargeReason(limit_);
      return false;
    }
    if (failed_) {
      error = "cannot read the file";
      return false;
    }
    if (head_.empty()) {
      error = "the file is empty";
      return false;
    }
    return true;
  }
  const std::string& Head() const { return head_; }
  bool Failed() const { return failed_; }
  // Whether more than the bound of sounds came (what came is not read on).
  bool TooLarge() const { return tooLarge_; }
  // The next bytes: what is left of the first ones, then the file's; 0 at its end.
  size_t Read(uint8_t* destination, size_t count) {
    if (headUsed_ < head_.size()) {
      const size_t n = std::min(count, head_.size() - headUsed_);
      std::memcpy(destination, head_.data() + headUsed_, n);
      headUsed_ += n;
      return n;
    }
    return ReadFile(destination, count);
  }
  // Everything from the start, for readers that need the whole file; false
  // when it cannot be read or holds more than the bound.
  bool ReadRest(std::string& bytes) {
    bytes = head_.substr(headUsed_);
    headUsed_ = head_.size();
    uint8_t block[65536];
    while (const size_t n = ReadFile(block, sizeof(block))) bytes.append(reinterpret_cast<const char*>(block), n);
    if (tooLarge_) bytes.clear();
    return !failed_ && !tooLarge_;
  }

 private:
  // The next bytes of the file; 0 at its end, on an error (failed_) and once
  // more than the bound came (tooLarge_).
  size_t ReadFile(void* destination, size_t count) {
    if (tooLarge_) return 0;
    for (;;) {
      const ssize_t n = ::read(fd_, destination, count);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) failed_ = true;
      if (n <= 0) return 0;
      total_ += n;
      if (total_ > limit_) {
        tooLarge_ = true;
        return 0;
      }
      return static_cast<size_t>(n);
    }
  }

  int64_t limit_;
  int fd_ = -1;
  bool failed_ = false;
  bool tooLarge_ = false;
  int64_t total_ = 0;
  std::string head_;
  size_t headUsed_ = 0;
};

// The input as a bit stream that refills on demand.
class InputBitstream : public VBitstream {
 public:
  InputBitstream(Input& input, uint32_t bufferSize) : VBitstream(nullptr, bufferSize, true), input_(input) {}

 protected:
  int32_t ReadSource(uint8_t* destination, int32_t count) override {
    return count > 0 ? static_cast<int32_t>(input_.Read(destination, static_cast<size_t>(count))) : 0;
  }

 private:
  Input& input_;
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
  return DecodeSoundWithin(args[1], args[2], input_bound::kSound, err);
}

int DecodeSoundWithin(const std::string& path, const std::string& outPath, int64_t limit, std::ostream& err) {
  Input input(limit);
  DecodedSound sound;
  std::string error;
  OutputFile output;
  if (!output.Begin(outPath, {path}, err)) return 1;
  WaveFileWriter wave(output.Descriptor());
  bool decoded = input.Open(path, error);
  bool written = true;
  bool tooLong = false;
  uint64_t samplesWritten = 0;
  if (decoded) {
    const std::string& head = input.Head();
    // A WAVE file holds at most 4 GB of samples: a longer sound is refused
    // rather than written with a length that does not fit.
    constexpr uint64_t kMostWaveSamples = 0xFFFFFFFFu - 36 - 1;
    if (IsMPEGAudio(head)) {
      // The input is read as it is decoded and the samples go to the file
      // as they come: the memory used does not grow with the sound's length.
      InputBitstream bits(input, 65536);
      decoded = DecodeLayerIIStream(
          bits,
          [&](const VAudioEncodingFormat&, const uint8_t* samples, size_t count) {
            samplesWritten += count;
            if (samplesWritten > kMostWaveSamples) {
              tooLong = true;
              return false;
            }
            return written = wave.Append(samples, count);
          },
          sound.format, error);
      if (input.TooLarge()) {
        error = TooLargeReason(limit);
        decoded = false;
      } else if (input.Failed()) {
        error = "cannot read the file";
        decoded = false;
      } else if (tooLong) {
        error = "the sound is longer than a WAVE file holds (4 GB of samples); it was not written";
        decoded = false;
      }
    } else if (head.compare(0, 4, "RIFF") == 0 || head.compare(0, 4, "RSX ") == 0) {
      // Read once, whole, through the bound, and decoded from what was read.
      auto bytes = std::make_shared<std::string>();
      if (!input.ReadRest(*bytes)) {
        error = input.TooLarge() ? TooLargeReason(limit) : "cannot read the file";
        decoded = false;
      } else {
        decoded = DecodeSoundBytes(path, std::move(bytes), sound, error) &&
                  (written = wave.Append(sound.samples.data(), sound.samples.size()));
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
  if (!decoded) {
    err << "ostrevan-tool: " << path << ": " << error << "\n";
    return 1;
  }
  return output.Commit(err) ? 0 : 1;
}
