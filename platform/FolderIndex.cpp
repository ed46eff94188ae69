// FolderIndex: one read of a folder, then lookups by folded name.
#include "platform/FolderIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/File.h"

namespace platform {

namespace {

// Adds 32 only to the bytes 'A' to 'Z'; every other byte, UTF-8 sequences included, is kept as is,
// so "ÄB" folds to "Äb".
std::string FoldCase(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return folded;
}

}  // namespace

FolderIndex::FolderIndex(const std::string& folderPath) {
  // Trailing slashes are cut, but a lone "/" is kept so that HostPath can join the root without
  // doubling it; "a//" becomes "a".
  folder_ = folderPath.empty() ? std::string(".") : ResolvePath(folderPath);
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  DIR* d = ::opendir(folder_.c_str());
  // An unopenable folder leaves both sets empty, so Resolve hands every name back unchanged.
  if (d == nullptr) return;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") Add(name);
  }
  ::closedir(d);
}

void FolderIndex::Add(const std::string& name) {
  // A name already known is ignored. Among names that fold alike, the byte-wise smallest is kept
  // whatever order readdir gives: "README" beats "Readme".
  if (!names_.insert(name).second) return;
  auto [it, added] = folded_.emplace(FoldCase(name), name);
  if (!added && name < it->second) it->second = name;
}

std::string FolderIndex::Resolve(const std::string& name) const {
  // An exact spelling wins over any folded match.
  if (names_.count(name) != 0) return name;
  auto it = folded_.find(FoldCase(name));
  return it != folded_.end() ? it->second : name;
}

std::string FolderIndex::HostPath(const std::string& name) const {
  const std::string onDisk = Resolve(name);
  return folder_ == "/" ? "/" + onDisk : folder_ + "/" + onDisk;
}

}  // namespace platform
