// The name list and its record file.
#include "launchers/common/FileNameList.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/File.h"
#include "platform/FileReplacement.h"

// A block is zero-filled first and at most 127 bytes are copied, so its last byte always stays
// zero: a 200-character name keeps its first 127 characters.
FileNameBlock MakeFileNameBlock(const std::string& name) {
  FileNameBlock block{};
  std::memcpy(block.data(), name.data(), std::min(name.size(), block.size() - 1));
  return block;
}

std::string FileNameText(const FileNameBlock& block) {
  // strnlen is bounded by the block's 128 bytes, so a block read from a file with no zero in it
  // still gives at most 128 characters.
  return std::string(block.data(), strnlen(block.data(), block.size()));
}

bool CFileNameList::Add(const FileNameBlock& name) {
  names_.push_back(name);
  return true;
}

bool CFileNameList::Get(size_t index, FileNameBlock* name) const {
  if (index >= names_.size()) return false;
  *name = names_[index];
  return true;
}

bool CFileNameList::RemoveAt(size_t index) {
  if (index >= names_.size()) return false;
  names_.erase(names_.begin() + static_cast<long>(index));
  return true;
}

bool CFileNameList::SetAt(size_t index, const FileNameBlock& name) {
  if (index >= names_.size()) return false;
  names_[index] = name;
  return true;
}

bool CFileNameList::InsertAt(size_t index, const FileNameBlock& name) {
  // An index at or past the end appends, so InsertAt never fails.
  if (index >= names_.size()) return Add(name);
  names_.insert(names_.begin() + static_cast<long>(index), name);
  return true;
}

bool CFileNameList::Swap(size_t i, size_t j) {
  // Swapping an index with itself gives false, as an index out of range does.
  if (i == j || i >= names_.size() || j >= names_.size()) return false;
  std::swap(names_[i], names_[j]);
  return true;
}

bool CFileNameList::CopyTo(CFileNameList& other) const {
  // Copying a list into itself changes nothing and reports success.
  if (&other == this) return true;
  other.names_ = names_;
  return true;
}

bool CFileNameList::Save(const std::string& path) const {
  std::string bytes;
  // The records are joined with their zero padding and no header: three names make a 384-byte
  // file.
  for (const FileNameBlock& name : names_) bytes.append(name.data(), name.size());
  return platform::ReplaceFileContents(platform::ResolvePath(path), bytes, platform::FileReplacement::Sync::kNone);
}

bool CFileNameList::Load(const std::string& path) {
  // The list is emptied first, so every failure below leaves it empty.
  Clear();
  // Read from a regular file only: a named pipe in its place is never
  // waited for.
  const int fd = platform::OpenFile(path, platform::kFileRead | platform::kFileRegularOnly);
  if (fd < 0) return false;
  FileNameBlock block{};
  const auto size = static_cast<int64_t>(block.size());
  int64_t offset = 0;
  int64_t n;
  // No list of a launcher's files comes near kMaxNames; a file that holds
  // more is not read to its end.
  bool tooLong = false;
  // Whole 128-byte records are read at growing offsets until a read comes back short: 0 at the
  // file's end, fewer bytes for a trailing part-record, or below zero on an error.
  while ((n = platform::ReadAt(fd, block.data(), size, offset)) == size) {
    // The cap is tested only when one more record was read: a file of exactly 65536 records ends
    // with a read of 0 and loads, while 65537 sets tooLong.
    if (names_.size() >= kMaxNames) {
      tooLong = true;
      break;
    }
    names_.push_back(block);
    offset += n;
  }
  // A 256-byte file loads two names and ends with n == 0; a 300-byte file ends with n == 44 and is
  // refused.
  const bool whole = !tooLong && n == 0;
  platform::CloseFile(fd);
  if (!whole) Clear();
  return whole;
}
