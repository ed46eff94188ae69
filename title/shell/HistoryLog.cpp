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

HistoryLog::~HistoryLog() { platform::CloseFile(held_); }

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

HistoryLog::Found HistoryLog::ReadFile(std::string& contents, int64_t& size) {
  if (held_ < 0) {
    if (!platform::FileExists(fileName_)) return Found::kNothing;
    const std::string key = StoreKey();
    const int fd = platform::OpenFile(fileName_, platform::kFileRead | platform::kFileRegularOnly, key.c_str());
    if (fd < 0) return Found::kUnreadable;  // there, but a folder or not readable
    Hold(fd);
  }
  size = platform::GetFileSize(held_);
  contents.assign(static_cast<size_t>(kFileLength) + 1, '\0');
  const int64_t got = platform::ReadAt(held_, contents.data(), kFileLength + 1, 0);
  if (got < 0) return Found::kUnreadable;
  contents.resize(static_cast<size_t>(got));
  return Found::kRead;
}

void HistoryLog::Hold(int fd) {
  platform::CloseFile(held_);
  held_ = fd;
  if (fd < 0) return;
  // Opened again through the descriptor, so it is the very same file: for
  // writing as well where the file lets this process write it (the flags
  // are written through it), else for reading alone. Where that cannot be
  // done (no /proc) the descriptor given is kept as it is.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const std::string key = StoreKey();
  int reopened = platform::OpenHostFile(self, platform::kFileReadWrite | platform::kFileRegularOnly, key.c_str());
  if (reopened < 0) reopened = platform::OpenHostFile(self, platform::kFileRead | platform::kFileRegularOnly, key.c_str());
  if (reopened >= 0) {
    platform::CloseFile(fd);
    held_ = reopened;
  }
}

bool HistoryLog::NameReachesHeldFile() {
  if (held_ < 0 || platform::IsSameFileAsDescriptor(platform::ResolvePath(fileName_), held_)) return true;
  if (!platform::FileExists(fileName_)) {
    // Removed: a new file is made as at the first access.
    Hold(-1);
    checked_ = false;
    return true;
  }
  if (!replacementSaid_) {
    replacementSaid_ = true;
    std::fprintf(stderr,
                 "%s: replaced by another file during the run; that file is left as it is, and the places "
                 "visited from now on are not remembered\n",
                 fileName_.c_str());
  }
  return false;
}

std::string HistoryLog::StoreKey() const { return "history " + fileName_; }

bool HistoryLog::Replace(const std::string& contents) {
  // The history reads its file in order to replace it; any other file of
  // the run in its place is refused (said by the caller). The new file is
  // held as the history's own from then on.
  platform::FileReplacement file;
  file.SetStore(StoreKey());
  int made = -1;
  bool written = file.Begin(platform::ResolvePath(fileName_), platform::FileReplacement::Name::kChosen, 0666) &&
                 file.Write(contents.data(), contents.size());
  if (written) {
    if (!file.IsDirect()) made = platform::DuplicateFile(file.Descriptor());
    written = file.Commit(platform::FileReplacement::Sync::kData);
  }
  if (written) {
    Hold(made);
    return true;
  }
  const int error = errno;
  platform::CloseFile(made);
  file.Discard();
  if (error == platform::kFileOfTheRun) refusedAsFileOfTheRun_ = true;
  errno = error;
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
  if (!NameReachesHeldFile()) return false;
  // Found well formed before: the same file at its length is still the
  // history.
  if (checked_ && held_ >= 0 && platform::GetFileSize(held_) == kFileLength) return true;
  checked_ = false;
  std::string contents;
  int64_t size = 0;
  switch (ReadFile(contents, size)) {
    case Found::kNothing:
      if (Replace(FreshContents())) return true;
      ReportOnce("cannot be created in the current folder");
      return false;
    case Found::kUnreadable:
      ReportOnce("cannot be read");
      return false;
    case Found::kRead:
      break;
  }
  if (IsWellFormed(contents)) {
    checked_ = true;
    return true;
  }
  // What the repair cannot keep would be lost with the old file: a file
  // with bytes in it is kept beside the history, whole (a second name,
  // however large it is), and where it went is said. An empty file holds
  // nothing.
  std::string kept;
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
    // Kept once: a file met again (a repair that keeps failing) keeps the
    // name it was given.
    kept = platform::KeepAside(platform::ResolvePath(fileName_), ".damaged");
    if (kept.empty()) {
      const std::string why = errno == EEXIST ? "every name it could be kept under is taken" : std::strerror(errno);
      ReportOnce(("has the wrong form and cannot be kept aside (" + why + "); it is left as it is").c_str());
      return false;
    }
  }
  if (!Replace(Repaired(contents))) {
    const std::string why = platform::DescribeWriteError(errno);
    if (kept.empty() || refusedAsFileOfTheRun_) {
      ReportOnce(("has the wrong form and cannot be repaired (" + why + ")").c_str());
    } else if (!reported_) {
      // Said once: every later access meets the same file under the same
      // kept name and tries the repair again.
      reported_ = true;
      std::fprintf(stderr,
                   "%s: not a visit history (%s): kept as '%s'; a repaired history cannot be written (%s), so "
                   "the damaged one stays in place; visited places are not remembered in this run\n",
                   fileName_.c_str(), WhyNotWellFormed(contents, size).c_str(), kept.c_str(), why.c_str());
    }
    return false;
  }
  if (!kept.empty()) {
    std::fprintf(stderr, "%s: not a visit history (%s): kept as '%s'; a repaired history replaces it\n",
                 fileName_.c_str(), WhyNotWellFormed(contents, size).c_str(), kept.c_str());
  }
  checked_ = true;
  return true;
}

bool HistoryLog::GetFlag(ItemRef item) {
  if (!item.IsItemRefValid() || !EnsureHistoryLog()) return false;
  char flag = 0;
  const int64_t got = platform::ReadAt(held_, &flag, 1, FlagOffset(item.GetCategory(), item.GetNumber()));
  return got == 1 && flag == '1';
}

bool HistoryLog::SetFlag(ItemRef item) {
  if (!item.IsItemRefValid() || !EnsureHistoryLog()) return false;
  // The one write in place: a visit sets one flag byte of a file whose
  // length and every other byte stay as they are (the file is made and
  // mended whole through the write helper, Replace). One byte lands whole or
  // not at all, so the file is never mixed, and a crash costs that one visit.
  // It goes through the descriptor of the file the history read or made, and
  // only while the name still reaches that file: another file put in its
  // place is never written into.
  const char flag = '1';
  if (platform::WriteAt(held_, &flag, 1, FlagOffset(item.GetCategory(), item.GetNumber())) == 1) return true;
  ReportOnce("cannot be written");
  return false;
}
