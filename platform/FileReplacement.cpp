#include "platform/FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/File.h"

namespace platform {

namespace {

// The temporaries of this process not yet committed or discarded, kept where
// a signal handler may read them: fixed storage, a slot published by its
// flag only once its path is written.
constexpr int kSlots = 64;
struct PendingSlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 holds a temporary
  char path[PATH_MAX];
};
PendingSlot gPending[kSlots];

int Publish(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (gPending[i].state.compare_exchange_strong(expected, 1)) {
      std::memcpy(gPending[i].path, path.c_str(), path.size() + 1);
      gPending[i].state.store(2);
      return i;
    }
  }
  return -1;  // more pending at once than the list holds: only the signal case loses
}

void Withdraw(int slot) {
  if (slot >= 0) gPending[slot].state.store(0);
}

void RemovePendingAndEnd(int signal) {
  for (PendingSlot& slot : gPending) {
    if (slot.state.load() == 2) ::unlink(slot.path);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// The folder part ("" for the current folder, else ending in '/') and the
// name of a path.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  const size_t slash = path.find_last_of('/');
  *folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// The decimal number at the start of `text` up to `end` ('\0' for the end
// of the text); -1 when there is none or something else follows.
long LeadingNumber(const char* text, char end, const char** after) {
  long value = 0;
  const char* p = text;
  while (*p >= '0' && *p <= '9') {
    if (value > 1000000000L) return -1;
    value = value * 10 + (*p - '0');
    ++p;
  }
  if (p == text || *p != end) return -1;
  *after = p;
  return value;
}

bool ProcessRuns(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

}  // namespace

FileReplacement::~FileReplacement() { Discard(); }

bool FileReplacement::Begin(const std::string& path) {
  Discard();
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  std::string folder, name;
  SplitPath(path, &folder, &name);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = folder + "." + name + ".part-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(counter.fetch_add(1));
    // Published before it exists, so that no moment has a file the signal
    // handler does not know.
    const int slot = Publish(candidate);
    int fd;
    do {
      fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      path_ = path;
      temporary_ = candidate;
      fd_ = fd;
      slot_ = slot;
      return true;
    }
    const int error = errno;
    Withdraw(slot);
    errno = error;
    if (error != EEXIST) return false;
  }
  return false;
}

bool FileReplacement::Commit(Sync sync) {
  if (temporary_.empty()) {
    errno = EBADF;
    return false;
  }
  bool ok = sync == Sync::kNone || ::fsync(fd_) == 0;
  int error = ok ? 0 : errno;
  if (::close(fd_) != 0 && ok) {
    ok = false;
    error = errno;
  }
  fd_ = -1;
  if (ok && ::rename(temporary_.c_str(), path_.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    Discard();
    errno = error;
    return false;
  }
  Release();
  return true;
}

void FileReplacement::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  Release();
}

void FileReplacement::Release() {
  Withdraw(slot_);
  slot_ = -1;
  temporary_.clear();
  path_.clear();
}

std::string ReplacedFile(const std::string& path) {
  struct stat link {};
  char resolved[PATH_MAX];
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && ::realpath(path.c_str(), resolved) != nullptr) {
    return resolved;
  }
  return path;
}

bool IsSpecialFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

bool IsSameExistingFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(ResolvePath(a).c_str(), &sa) == 0 && ::stat(ResolvePath(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes, FileReplacement::Sync sync) {
  FileReplacement file;
  if (!file.Begin(path)) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(file.Descriptor(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      file.Discard();
      errno = error;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return file.Commit(sync);
}

void RemoveStaleTemporaries(const std::string& path) {
  std::string folder, name;
  SplitPath(path, &folder, &name);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  const std::string current = "." + name + ".part-";
  const std::string older = name + ".writing-";
  while (const dirent* entry = ::readdir(dir)) {
    const char* entryName = entry->d_name;
    const char* after = nullptr;
    long pid = -1;
    if (std::strncmp(entryName, current.c_str(), current.size()) == 0) {
      pid = LeadingNumber(entryName + current.size(), '-', &after);
      const char* unused = nullptr;
      if (pid >= 0 && LeadingNumber(after + 1, '\0', &unused) < 0) pid = -1;
    } else if (std::strncmp(entryName, older.c_str(), older.size()) == 0) {
      pid = LeadingNumber(entryName + older.size(), '\0', &after);
    }
    if (pid < 0 || pid == ::getpid() || ProcessRuns(pid)) continue;
    const std::string stale = folder + entryName;
    struct stat info {};
    if (::lstat(stale.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(stale.c_str());
  }
  ::closedir(dir);
}

void RemoveTemporariesOnTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = RemovePendingAndEnd;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    // A signal the starter set to be ignored stays ignored.
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace platform
