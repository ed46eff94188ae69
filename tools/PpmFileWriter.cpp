/*
 * Gathers the P6 header and whole rows in one buffer and writes it to the descriptor only when the
 * next rows would not fit, and once more at Close. Open resets the state and must come before
 * NextRows. A failed write is kept in error_, after which NextRows returns null and Close returns
 * it.
 */
#include "tools/PpmFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/FileReplacement.h"

std::string PpmFileWriter::Open(int fd, int32_t width, int32_t height, int32_t bufferRows) {
  fd_ = -1;
  error_.clear();
  used_ = 0;
  if (width < 1 || height < 1 || bufferRows < 1) return "the picture is empty";
  if (fd < 0) return std::strerror(EBADF);
  fd_ = fd;
  char header[48];
  const int length = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", width, height);
  rowBytes_ = static_cast<size_t>(width) * 3;
  // The header shares the buffer, so bufferRows rows fit beside it. For example, width 2 gives
  // rowBytes_ 6.
  const size_t size = static_cast<size_t>(length) + rowBytes_ * static_cast<size_t>(bufferRows);
  try {
    buffer_.resize(size);
  } catch (const std::bad_alloc&) {
    fd_ = -1;
    return "out of memory";
  }
  std::memcpy(buffer_.data(), header, static_cast<size_t>(length));
  used_ = static_cast<size_t>(length);
  return std::string();
}

bool PpmFileWriter::Flush() {
  if (!platform::WriteAll(fd_, buffer_.data(), used_)) {
    error_ = std::strerror(errno);
    return false;
  }
  used_ = 0;
  return true;
}

uint8_t* PpmFileWriter::NextRows(int32_t count) {
  if (fd_ < 0 || !error_.empty() || count < 1) return nullptr;
  const size_t bytes = rowBytes_ * static_cast<size_t>(count);
  // A request larger than the whole buffer can never fit, even after flushing.
  if (bytes > buffer_.size()) return nullptr;
  if (used_ + bytes > buffer_.size() && !Flush()) return nullptr;
  uint8_t* room = buffer_.data() + used_;
  used_ += bytes;
  return room;
}

std::string PpmFileWriter::Close() {
  if (fd_ < 0) return error_.empty() ? std::string("the file is not open") : error_;
  // A failed Flush has already set error_, which is returned below.
  if (error_.empty()) Flush();
  fd_ = -1;
  used_ = 0;
  return error_;
}
