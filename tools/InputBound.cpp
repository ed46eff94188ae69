/*
 * Reads an input file within the size bound of its kind and holds or streams its bytes for the
 * engine. BoundedInput refuses an oversized regular file in Open, reads ahead into a head buffer
 * through Head, and serves that buffer before the descriptor through Read and ReadAll. Every byte
 * goes through ReadFile, which counts the total and stops for good at the first error or once the
 * bound is passed; Why turns that state into the error line's text. ReadInput keeps a whole file's
 * bytes shared, OpenHeldInput gives them to an engine file, and EngineNamed opens a file or folder
 * under a name the engine can use.
 */
#include "tools/InputBound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/core/VFile.h"
#include "engine/core/VFileObject.h"
#include "engine/core/VFileSpec.h"
#include "platform/File.h"

namespace {

void SayCannotRead(std::ostream& err, const std::string& path, const std::string& why) {
  err << "ostrevan-tool: cannot read '" << path << "': " << why << "\n";
}

}  // namespace

BoundedInput::BoundedInput(std::string path, InputKind kind) : path_(std::move(path)), kind_(kind) {}

BoundedInput::~BoundedInput() { platform::CloseFile(fd_); }

bool BoundedInput::Open() {
  errno = 0;
  fd_ = platform::OpenHostFile(path_, platform::kFileRead);
  if (fd_ < 0) {
    // An open that fails without setting errno is told as "no such file".
    error_ = errno != 0 ? errno : ENOENT;
    return false;
  }
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    error_ = errno;
    return false;
  }
  // A file's size tells at once; a device or a pipe is read up to the bound.
  tooLarge_ = S_ISREG(info.st_mode) && info.st_size > kind_.bound;
  return !tooLarge_;
}

const std::string& BoundedInput::Head(size_t count) {
  const size_t start = head_.size();
  // The buffer only grows: Head(16) after Head(32) reads nothing and returns the 32 bytes already
  // held.
  head_.resize(std::max(count, start));
  size_t used = start;
  while (used < count) {
    // Short reads are repeated until `count` bytes are held; 0 means end of data, an error or the
    // bound passed.
    const size_t n = ReadFile(head_.data() + used, count - used);
    if (n == 0) break;
    used += n;
  }
  head_.resize(used);
  return head_;
}

size_t BoundedInput::Read(void* destination, size_t count) {
  if (headUsed_ < head_.size()) {
    const size_t n = std::min(count, head_.size() - headUsed_);
    std::memcpy(destination, head_.data() + headUsed_, n);
    headUsed_ += n;
    return n;
  }
  return ReadFile(destination, count);
}

bool BoundedInput::ReadAll(std::string& bytes) {
  // Begins with the read-ahead bytes that Read has not yet served.
  bytes = head_.substr(headUsed_);
  headUsed_ = head_.size();
  struct stat info {};
  if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > total_) {
    bytes.reserve(bytes.size() + static_cast<size_t>(info.st_size - total_));
  }
  char block[65536];
  while (const size_t n = ReadFile(block, sizeof block)) bytes.append(block, n);
  // A bound passed partway or a read error discards everything read, so a caller never gets part
  // of a file.
  if (Failed() || tooLarge_) {
    bytes.clear();
    bytes.shrink_to_fit();
    return false;
  }
  return true;
}

bool BoundedInput::OpenAtOffsets(VFile& file) const {
  struct stat info {};
  // The engine reads the descriptor at offsets, so only an open regular file within its bound
  // qualifies.
  if (fd_ < 0 || error_ != 0 || tooLarge_ || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  auto* object = new VFileObject(VFileSpec(path_.c_str()), fd_);
  file.SetFileObject(object);
  object->Release();  // the file's reference holds it
  return file.Open(VFileObject::kRead);
}

size_t BoundedInput::ReadFile(void* destination, size_t count) {
  // After a failure or a passed bound every call returns 0, which ends the callers' loops.
  if (fd_ < 0 || error_ != 0 || tooLarge_) return 0;
  for (;;) {
    const ssize_t n = ::read(fd_, destination, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno != 0 ? errno : EIO;
    if (n <= 0) return 0;
    total_ += n;
    // The bound is checked after counting: with a bound of 10, a read that brings the total to 11
    // sets tooLarge_ and returns 0.
    if (total_ > kind_.bound) {
      tooLarge_ = true;
      return 0;
    }
    return static_cast<size_t>(n);
  }
}

std::string BoundedInput::Why() const {
  if (tooLarge_) {
    // The shift gives whole megabytes, rounded down.
    return "it holds more than " + std::to_string(kind_.bound >> 20) + " MB, more than any " + kind_.name +
           " this tool reads";
  }
  switch (error_) {
    case 0:
      return std::string();
    case ENOENT:
    case ENOTDIR:
      return "no such file";
    case EISDIR:
      return "it is a folder";
    default:
      return std::strerror(error_);
  }
}

void BoundedInput::SayWhy(std::ostream& err) const { SayCannotRead(err, path_, Why()); }

HeldInput ReadInput(const std::string& path, InputKind kind) {
  HeldInput held;
  BoundedInput input(path, kind);
  auto bytes = std::make_shared<std::string>();
  if (input.Open() && input.ReadAll(*bytes)) {
    held.bytes = std::move(bytes);
  } else {
    // On failure the bytes stay unset and the reason and size flag are kept for the caller.
    held.why = input.Why();
    held.tooLarge = input.TooLarge();
  }
  return held;
}

HeldInput ReadInputWithin(const std::string& path, InputKind kind, std::ostream& err) {
  HeldInput held = ReadInput(path, kind);
  if (!held) SayCannotRead(err, path, held.why);
  return held;
}

void OpenHeldInput(VFile& file, const std::string& path, const HeldInput& input) {
  auto* object = new VFileObject(VFileSpec(path.c_str()), input.bytes);
  file.SetFileObject(object);
  object->Release();  // the file's reference holds it
  file.Open(VFileObject::kRead);
}

EngineNamed::~EngineNamed() { platform::CloseFile(fd_); }

bool EngineNamed::Open(Kind kind) {
  // Closes any earlier descriptor and forgets its name first, so a failed reopen leaves neither.
  platform::CloseFile(fd_);
  engineName_.clear();
  if (path_.empty()) {
    errno = ENOENT;
    return false;
  }
  if (kind == Kind::kFile) {
    fd_ = platform::OpenHostFile(path_, platform::kFileRead | platform::kFileRegularOnly);
  } else {
    do {
      fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
  }
  if (fd_ < 0) return false;
  // A path holding a backslash or colon is named through the open descriptor's /proc/self/fd
  // entry, valid only while fd_ stays open.
  engineName_ = path_.find_first_of("\\:") == std::string::npos ? path_ : "/proc/self/fd/" + std::to_string(fd_);
  return true;
}
