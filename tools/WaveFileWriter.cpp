#include "tools/WaveFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/FileReplacement.h"

namespace {

// Samples gathered before a write.
constexpr size_t kWriteBytes = size_t{1} << 18;
constexpr size_t kHeaderBytes = 44;
// The RIFF and data sizes of a header written before the length is known.
constexpr uint8_t kUnknownSize[4] = {0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace

WaveFileWriter::WaveFileWriter(int fd) : fd_(fd) {}

bool WaveFileWriter::Create() {
  started_ = true;
  if (fd_ < 0) {
    error_ = std::strerror(EBADF);
    return false;
  }
  struct stat info {};
  // The header is written at the start at the end: only in a regular file
  // this write began (a standard stream appending to a file is not one).
  seekable_ = ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && ::lseek(fd_, 0, SEEK_CUR) == 0 &&
              (::fcntl(fd_, F_GETFL) & O_APPEND) == 0;
  // Room for the header, written last or before the first samples.
  buffer_.reserve(kWriteBytes + kHeaderBytes);
  buffer_.assign(kHeaderBytes, 0);
  return true;
}

bool WaveFileWriter::WriteAll(const uint8_t* bytes, size_t count) {
  if (platform::WriteAll(fd_, bytes, count)) return true;
  error_ = std::strerror(errno);
  return false;
}

bool WaveFileWriter::Flush() {
  if (!seekable_ && !headerWritten_) {
    // The first write to a stream: the header in its room, with the
    // lengths when they were told, else saying they are not known.
    std::vector<uint8_t> header = MakePCMWaveHeader(firstFormat_, static_cast<uint32_t>(knownBytes_));
    if (knownBytes_ == kUnknown) {
      std::memcpy(header.data() + 4, kUnknownSize, 4);
      std::memcpy(header.data() + 40, kUnknownSize, 4);
    }
    std::memcpy(buffer_.data(), header.data(), kHeaderBytes);
    headerWritten_ = true;
  }
  if (!WriteAll(buffer_.data(), buffer_.size())) return false;
  buffer_.clear();
  return true;
}

bool WaveFileWriter::Append(const VAudioEncodingFormat& format, const uint8_t* samples, size_t bytes) {
  if (!error_.empty()) return false;
  if (!started_ && !Create()) return false;
  if (dataBytes_ == 0) firstFormat_ = format;
  dataBytes_ += bytes;
  // Taken a write's worth at a time, so a large block (a whole sound) is
  // never held twice.
  while (bytes > 0) {
    const size_t take = std::min(bytes, kWriteBytes - buffer_.size());
    buffer_.insert(buffer_.end(), samples, samples + take);
    samples += take;
    bytes -= take;
    if (buffer_.size() >= kWriteBytes && !Flush()) return false;
  }
  return true;
}

std::string WaveFileWriter::Close(const VAudioEncodingFormat& format) {
  if (error_.empty() && !started_) Create();
  if (!error_.empty()) return error_;
  if (dataBytes_ & 1) buffer_.push_back(0);
  bool written = false;
  if (!seekable_) {
    if (!headerWritten_) {
      // Every sample is still here, behind the header's room: the header
      // says the lengths.
      const std::vector<uint8_t> header = MakePCMWaveHeader(format, static_cast<uint32_t>(dataBytes_));
      std::memcpy(buffer_.data(), header.data(), kHeaderBytes);
      headerWritten_ = true;
    }
    written = Flush();
  } else if (Flush()) {
    const std::vector<uint8_t> header = MakePCMWaveHeader(format, static_cast<uint32_t>(dataBytes_));
    written = ::pwrite(fd_, header.data(), kHeaderBytes, 0) == static_cast<ssize_t>(kHeaderBytes);
    if (!written) error_ = std::strerror(errno);
  }
  if (!written && error_.empty()) error_ = "nothing could be written";
  return error_;
}

std::string DescribeLayout(const VAudioEncodingFormat& format) {
  return std::to_string(format.rate) + " Hz " + (format.Channels() == 2 ? "stereo" : "mono");
}

std::string DescribeLayoutChange(const VAudioEncodingFormat& from, const VAudioEncodingFormat& to,
                                 uint64_t samplesBefore) {
  return "the sound changes from " + DescribeLayout(from) + " to " + DescribeLayout(to) + " after " +
         std::to_string(samplesBefore) + " samples, which one WAVE file cannot hold";
}
