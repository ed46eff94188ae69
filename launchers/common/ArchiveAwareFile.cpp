// Plain file first, then the archives of the parent folders, nearest first.
#include "launchers/common/ArchiveAwareFile.h"

#include "launchers/common/LauncherFiles.h"
#include "launchers/rar/RarReader.h"
#include "launchers/common/StringTokenizer.h"
#include "platform/File.h"

CArchiveAwareFile::~CArchiveAwareFile() {
  Close();
  for (size_t i = 0; i < tempFiles_.GetCount(); ++i) platform::DeleteFile(FileNameText(*tempFiles_.GetNode(i)));
  tempFiles_.Clear();
}

bool CArchiveAwareFile::Open(const std::string& path) {
  Close();
  path_ = path;
  // Only a regular file: a folder has no size to read, and a named pipe or a
  // device would be waited for or read without end.
  file_ = platform::OpenFile(path, platform::kFileRead | platform::kFileRegularOnly);
  if (file_ >= 0) return true;

  CStringTokenizer parts(path, "\\");
  const int n = parts.CountTokens();
  for (int i = n - 1; i > 1; --i) {
    std::string prefix;
    for (int k = 1; k < i; ++k) prefix += parts.GetToken(k) + "\\";
    std::string member;
    for (int k = i + 1; k < n; ++k) member += parts.GetToken(k) + "\\";
    member += parts.GetToken(n);
    const std::string candidate = prefix + parts.GetToken(i) + ".kvt";
    if (FileExists(candidate)) {
      archive_ = candidate;
      member_ = member;
      return true;
    }
  }
  path_.clear();
  return false;
}

bool CArchiveAwareFile::ReadAll(std::vector<uint8_t>& out) {
  out.clear();
  if (file_ >= 0) {
    // Read once, straight into the caller's buffer: the file is held once.
    if (platform::ReadOpenFileWithin(file_, kMaxFileBytes, out) != platform::BoundedRead::kRead || out.empty()) {
      out.clear();
      return false;
    }
    return true;
  }
  if (archive_.empty() || member_.empty()) return false;
  return ExtractToMemory(out, member_, platform::ResolvePath(archive_), "", static_cast<uint64_t>(kMaxFileBytes));
}

void CArchiveAwareFile::Close() {
  platform::CloseFile(file_);
  file_ = -1;
  path_.clear();
  archive_.clear();
  member_.clear();
}
