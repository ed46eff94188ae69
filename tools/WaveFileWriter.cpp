#include "tools/WaveFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileReplacement.h"

namespace {

// Samples gathered before a write.
constexpr size_t kWriteBytes = size_t{1} << 18;
constexpr size_t kHeaderBytes = 44;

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
  // Room for the header, written last.
  buffer_.reserve(seekable_ ? kWriteBytes + kHeaderBytes : kWriteBytes);
  buffer_.assign(kHeaderBytes, 0);
  return true;
}

bool WaveFileWriter::WriteAll(const uint8_t* bytes, size_t count) {
  if (platform::WriteAll(fd_, bytes, count)) return true;
  error_ = std::strerror(errno);
  return false;
}

bool WaveFileWriter::Flush() {
  if (!WriteAll(buffer_.data(), buffer_.size())) return false;
  buffer_.clear();
  return true;
}

bool WaveFileWriter::Append(const uint8_t* samples, size_t bytes) {
  if (!error_.empty()) return false;
  if (!started_ && !Create()) return false;
  dataBytes_ += bytes;
  buffer_.insert(buffer_.end(), samples, samples + bytes);
  return !seekable_ || buffer_.size() < kWriteBytes || Flush();
}

std::string WaveFileWriter::Close(const VAudioEncodingFormat& format) {
  if (error_.empty() && !started_) Create();
  if (!error_.empty()) return error_;
  const std::vector<uint8_t> header = MakePCMWaveHeader(format, static_cast<uint32_t>(dataBytes_));
  if (dataBytes_ & 1) buffer_.push_back(0);
  bool written = false;
  if (!seekable_) {
    // Everything is still here, the header's room first.
    std::memcpy(buffer_.data(), header.data(), kHeaderBytes);
    written = Flush();
  } else if (Flush()) {
    written = ::pwrite(fd_, header.data(), kHeaderBytes, 0) == static_cast<ssize_t>(kHeaderBytes);
    if (!written) error_ = std::strerror(errno);
  }
  if (!written && error_.empty()) error_ = "nothing could be written";
  return error_;
}
