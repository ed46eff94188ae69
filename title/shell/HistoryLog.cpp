#include "title/shell/HistoryLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/script/ItemRef.h"
#include "platform/File.h"
#include "platform/FileReplacement.h"
#include "platform/devices/WindowQueue.h"

namespace {

constexpr int64_t kHeaderLength = 3;  // the code and a blank

// The header of a category's line: its code and a blank.
std::string LineHeader(int32_t category) { return std::string(GetCategoryCode(category)) + " "; }

}  // namespace

HistoryLog::HistoryLog(std::string fileName) : fileName_(std::move(fileName)) {}

int64_t HistoryLog::FlagOffset(int32_t category, int32_t number) {
  return kLineLength * (category - 1) + kHeaderLength + number;
}

std::string HistoryLog::FreshContents() {
  std::string contents;
  contents.reserve(static_cast<size_t>(kFileLength));
  for (int32_t category = ItemRef::kFirstCategory; category <= ItemRef::kLastCategory; ++category) {
    contents += LineHeader(category);
    contents.append(static_cast<size_t>(kFlagsPerLine), '0');
    contents += "\r\n";
  }
  return contents;
}

bool HistoryLog::IsWellFormed(const std::string& contents) {
  if (static_cast<int64_t>(contents.size()) != kFileLength) return false;
  for (int32_t category = ItemRef::kFirstCategory; category <= ItemRef::kLastCategory; ++category) {
    const size_t start = static_cast<size_t>(kLineLength * (category - 1));
    if (contents.compare(start, static_cast<size_t>(kHeaderLength), LineHeader(category)) != 0) return false;
    if (contents.compare(start + static_cast<size_t>(kLineLength) - 2, 2, "\r\n") != 0) return false;
    for (size_t i = 0; i < static_cast<size_t>(kFlagsPerLine); ++i) {
      const char flag = contents[start + static_cast<size_t>(kHeaderLength) + i];
      if (flag != '0' && flag != '1') return false;
    }
  }
  return true;
}

std::string HistoryLog::Repaired(const std::string& contents) {
  std::string repaired = FreshContents();
  for (int32_t category = ItemRef::kFirstCategory; category <= ItemRef::kLastCategory; ++category) {
    const size_t start = static_cast<size_t>(kLineLength * (category - 1));
    // A line whose header is not there (cut off, or another file's text)
    // keeps nothing: its bytes are not this history's flags.
    if (contents.size() < start + static_cast<size_t>(kHeaderLength) ||
        contents.compare(start, static_cast<size_t>(kHeaderLength), LineHeader(category)) != 0) {
      continue;
    }
    for (int32_t number = 0; number < kFlagsPerLine; ++number) {
      const size_t at = static_cast<size_t>(FlagOffset(category, number));
      if (at < contents.size() && contents[at] == '1') repaired[at] = '1';
    }
  }
  return repaired;
}

void HistoryLog::ReportOnce(const char* what) {
  if (reported_) return;
  reported_ = true;
  if (refusedAsFileOfTheRun_) what = "is a file this run reads or writes otherwise, never written over";
  std::fprintf(stderr, "history.log: %s; visited places are not remembered in this run\n", what);
}

bool HistoryLog::ReadFile(std::string& contents, bool& readable, int64_t& size) const {
  readable = false;
  if (!platform::FileExists(fileName_)) return false;
  const int fd = platform::OpenFile(fileName_, platform::kFileRead | platform::kFileRegularOnly, StoreKey().c_str());
  if (fd < 0) return true;  // there, but a folder or not readable
  size = platform::GetFileSize(fd);
  contents.assign(static_cast<size_t>(kFileLength) + 1, '\0');
  const int64_t got = platform::ReadAt(fd, contents.data(), kFileLength + 1, 0);
  platform::CloseFile(fd);
  if (got < 0) return true;
  contents.resize(static_cast<size_t>(got));
  readable = true;
  return true;
}

std::string HistoryLog::StoreKey() const { return "history " + fileName_; }

bool HistoryLog::Replace(const std::string& contents) {
  // The history reads its file in order to replace it; any other file of
  // the run in its place is refused (said by the caller).
  if (platform::ReplaceFileContents(platform::ResolvePath(fileName_), contents, platform::FileReplacement::Sync::kData,
                                    0666, {}, StoreKey().c_str())) {
    return true;
  }
  if (errno == platform::kFileOfTheRun) refusedAsFileOfTheRun_ = true;
  return false;
}

std::string HistoryLog::WhyNotWellFormed(const std::string& contents, int64_t size) {
  if (size != kFileLength) {
    return std::to_string(size) + " bytes where a history has " + std::to_string(kFileLength);
  }
  for (int32_t category = ItemRef::kFirstCategory; category <= ItemRef::kLastCategory; ++category) {
    const size_t start = static_cast<size_t>(kLineLength * (category - 1));
    const std::string line = contents.substr(start, static_cast<size_t>(kLineLength));
    if (!IsWellFormed(FreshContents().replace(start, line.size(), line))) {
      return "its line " + std::to_string(category) + " is not the history's";
    }
  }
  return "it is not the history's";
}

bool HistoryLog::EnsureHistoryLog() {
  if (checked_) {
    // Found well formed before: its length says it is still the same file.
    const int fd = platform::OpenFile(fileName_, platform::kFileRead | platform::kFileRegularOnly, StoreKey().c_str());
    const int64_t size = fd >= 0 ? platform::GetFileSize(fd) : -1;
    platform::CloseFile(fd);
    if (size == kFileLength) return true;
    checked_ = false;
  }
  std::string contents;
  bool readable = false;
  int64_t size = 0;
  if (!ReadFile(contents, readable, size)) {
    checked_ = false;
    if (Replace(FreshContents())) return true;
    ReportOnce("cannot be created in the current folder");
    return false;
  }
  if (!readable) {
    ReportOnce("cannot be read");
    return false;
  }
  if (IsWellFormed(contents)) {
    checked_ = true;
    return true;
  }
  // What the repair cannot keep would be lost with the old file: a file
  // with bytes in it is kept beside the history, whole (a rename, however
  // large it is), and where it went is said. An empty file holds nothing.
  if (size != 0) {
    // A file of the run the name reaches (an archive, a tour) is neither
    // kept aside nor repaired: it is no history.
    if (!platform::FileReplacement::CanBegin(platform::ResolvePath(fileName_), platform::FileReplacement::Name::kChosen,
                                             StoreKey().c_str()) &&
        errno == platform::kFileOfTheRun) {
      refusedAsFileOfTheRun_ = true;
      ReportOnce("has the wrong form and cannot be repaired");
      return false;
    }
    const std::string kept = platform::KeepAside(platform::ResolvePath(fileName_), ".damaged");
    if (kept.empty()) {
      ReportOnce(("has the wrong form and cannot be kept aside (" + std::string(std::strerror(errno)) +
                  "); it is left as it is")
                     .c_str());
      return false;
    }
    std::fprintf(stderr, "%s: not a visit history (%s): kept as '%s'; a repaired history replaces it\n",
                 fileName_.c_str(), WhyNotWellFormed(contents, size).c_str(), kept.c_str());
  }
  if (!Replace(Repaired(contents))) {
    ReportOnce("has the wrong form and cannot be repaired");
    return false;
  }
  checked_ = true;
  return true;
}

bool HistoryLog::GetFlag(ItemRef item) {
  if (!item.IsItemRefValid() || !EnsureHistoryLog()) return false;
  const int fd = platform::OpenFile(fileName_, platform::kFileRead | platform::kFileRegularOnly, StoreKey().c_str());
  if (fd < 0) return false;
  char flag = 0;
  const int64_t got = platform::ReadAt(fd, &flag, 1, FlagOffset(item.GetCategory(), item.GetNumber()));
  platform::CloseFile(fd);
  return got == 1 && flag == '1';
}

bool HistoryLog::SetFlag(ItemRef item) {
  if (!item.IsItemRefValid() || !EnsureHistoryLog()) return false;
  // The one write in place by name: a visit sets one flag byte of a file
  // whose length and every other byte stay as they are (the file is made and
  // mended whole through the write helper, Replace). One byte lands whole or
  // not at all, so the file is never mixed, and a crash costs that one visit.
  const int fd = platform::OpenFile(fileName_, platform::kFileWrite | platform::kFileRegularOnly);
  if (fd < 0) {
    ReportOnce("cannot be written");
    return false;
  }
  const char flag = '1';
  const bool written = platform::WriteAt(fd, &flag, 1, FlagOffset(item.GetCategory(), item.GetNumber())) == 1;
  return platform::CloseFile(fd) && written;
}
