// Shared, locked operating-system files.
#include "engine/core/VFileObject.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/MediaTypes.h"
#include "platform/File.h"

VFileObject::VFileObject(const VFileSpec& spec, uint32_t type, uint32_t creator)
    : spec_(spec), type_(type), creator_(creator) {}

VFileObject::VFileObject(const VFileSpec& spec, std::shared_ptr<const std::string> contents)
    : contents_(std::move(contents)), spec_(spec), type_(kUnknownFileType), creator_(kUnknownFileType) {
  if (contents_ == nullptr) contents_ = std::make_shared<const std::string>();
}

VFileObject::VFileObject(const VFileSpec& spec, int descriptor)
    : spec_(spec), type_(kUnknownFileType), creator_(kUnknownFileType), adopted_(true) {
  handle_ = descriptor >= 0 ? platform::DuplicateFile(descriptor) : -1;
  open_ = handle_ >= 0;
  access_ = open_ ? kReadWrite : 0;
}

VFileObject::~VFileObject() {
  if (handle_ >= 0) platform::CloseFile(handle_);
}

bool VFileObject::Open(int32_t access) {
  VMutexLock lock(mutex_);
  access &= kReadWrite;
  if (open_ && (access_ & access) == access) return true;
  if (adopted_) return false;
  // A name is opened for reading only: a file is written only through a
  // descriptor the write helper opened (the constructor that takes one), so
  // no write ever lands in a file by its name, in place. A refused write
  // leaves an open object as it was.
  if ((access & kWrite) != 0) return false;
  CloseHandle();
  if (!open_) position_ = 0;
  int32_t previousAccess = access_;
  access_ |= access;
  if (access_ == 0) return false;
  if (contents_ != nullptr) {
    // Held in memory: read access only.
    access_ = kRead;
    open_ = true;
    position_ = 0;
    return true;
  }

  const VString& path = spec_.GetPath();
  int fd = -1;
  // Reads are made at offsets, which only a regular file has: a named pipe or
  // a device in its place is refused (errno EINVAL), and never waited for.
  if (path.GetChars() != nullptr && !path.IsEmpty()) {
    fd = platform::OpenFile(path.GetChars(), access_ | platform::kFileRegularOnly);
  }
  if (fd < 0) {
    if (open_) {
      // Several users share the old handle: keep it and its access.
      access_ = previousAccess;
    }
    return false;
  }
  if (handle_ >= 0 && !platform::CloseFile(handle_) && (previousAccess & kWrite) != 0) {
    writeError_ = true;  // the replaced handle of a shared object
  }
  handle_ = fd;
  open_ = true;
  position_ = 0;
  spec_.SetExists(true);
  return true;
}

bool VFileObject::CloseHandle() {
  if (GetReferenceCount() > 1 && open_) return false;
  if (handle_ >= 0 && !platform::CloseFile(handle_) && (access_ & kWrite) != 0) {
    // A failed close of a written file can mean the last writes never landed.
    writeError_ = true;
  }
  handle_ = -1;
  open_ = false;
  return true;
}

bool VFileObject::Close() {
  VMutexLock lock(mutex_);
  if (!CloseHandle()) return false;
  const bool lost = writeError_;
  writeError_ = false;
  return !lost;
}

bool VFileObject::HasWriteError() {
  VMutexLock lock(mutex_);
  return writeError_;
}

void VFileObject::SetWriteError() {
  VMutexLock lock(mutex_);
  writeError_ = true;
}

void VFileObject::GetFileSpec(VFileSpec& out) const { out.Assign(spec_); }

int64_t VFileObject::GetSize() {
  VMutexLock lock(mutex_);
  if (!open_) return 0;
  if (contents_ != nullptr) return static_cast<int64_t>(contents_->size());
  int64_t size = platform::GetFileSize(handle_);
  return size < 0 ? 0 : size;
}

int64_t VFileObject::Tell() {
  VMutexLock lock(mutex_);
  return open_ ? position_ : 0;
}

bool VFileObject::Seek(int64_t offset, bool absolute) {
  VMutexLock lock(mutex_);
  if (!open_) return false;
  int64_t target = absolute ? offset : position_ + offset;
  if (target < 0) return false;
  position_ = target;
  return true;
}

int32_t VFileObject::Read(void* buffer, int64_t offset, int32_t count) {
  if (buffer == nullptr || count < 1 || offset < 0) return 0;
  VMutexLock lock(mutex_);
  if (!open_ && !Open(kRead)) return 0;
  if ((access_ & kRead) == 0) return 0;
  if (contents_ != nullptr) {
    const int64_t size = static_cast<int64_t>(contents_->size());
    const int64_t n = offset >= size ? 0 : std::min<int64_t>(count, size - offset);
    if (n > 0) std::memcpy(buffer, contents_->data() + offset, static_cast<size_t>(n));
    position_ = offset + n;
    return static_cast<int32_t>(n);
  }
  int64_t n = platform::ReadAt(handle_, buffer, count, offset);
  if (n < 0) return 0;
  position_ = offset + n;
  return static_cast<int32_t>(n);
}

int32_t VFileObject::Write(const void* buffer, int64_t offset, int32_t count) {
  if (buffer == nullptr || count < 1 || offset < 0) return 0;
  VMutexLock lock(mutex_);
  if (!open_ || (access_ & kWrite) == 0) Open(kReadWrite);
  if (!open_ || (access_ & kWrite) == 0) {
    writeError_ = true;
    return 0;
  }
  int64_t n = platform::WriteAt(handle_, buffer, count, offset);
  if (n < count) writeError_ = true;
  if (n < 0) return 0;
  position_ = offset + n;
  return static_cast<int32_t>(n);
}

int32_t VFileObject::BeginRead(void* buffer, int64_t offset, int32_t count, VReadRequest& request) {
  if (buffer == nullptr || count < 1) return -1;
  int32_t n = Read(buffer, offset, count);
  request.bytesRead += n;
  return n == count ? 0 : -1;
}
