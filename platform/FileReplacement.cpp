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
#include <map>
#include <mutex>
#include <vector>

#include "platform/File.h"
#include "platform/Process.h"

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

// The descriptor a path names when it is one of the process's own open
// files (/dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N);
// -1 for any other path. Opening such a path by name would start a new
// open of the file it leads to (at offset 0, without O_APPEND) or, when
// resolved, replace that file under the shell's descriptor.
int StreamDescriptor(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const size_t length = std::strlen(prefix);
    const char* after = nullptr;
    if (path.compare(0, length, prefix) == 0) {
      const long fd = LeadingNumber(path.c_str() + length, '\0', &after);
      if (fd >= 0 && fd <= INT_MAX) return static_cast<int>(fd);
    }
  }
  return -1;
}

// The final name a temporary's entry stands for ("" when the entry is no
// temporary), with the writer's process id: ".<name>.part-<pid>-<n>", or
// the older form "<name>.writing-<pid>".
std::string TemporaryFor(const std::string& entry, long* pid) {
  const char* after = nullptr;
  const char* unused = nullptr;
  const size_t part = entry.rfind(".part-");
  if (entry.size() > 1 && entry[0] == '.' && part != std::string::npos && part > 1) {
    *pid = LeadingNumber(entry.c_str() + part + 6, '-', &after);
    if (*pid >= 0 && LeadingNumber(after + 1, '\0', &unused) >= 0) return entry.substr(1, part - 1);
  }
  const size_t writing = entry.rfind(".writing-");
  if (writing != std::string::npos && writing > 0) {
    *pid = LeadingNumber(entry.c_str() + writing + 9, '\0', &after);
    if (*pid >= 0) return entry.substr(0, writing);
  }
  return std::string();
}

// What this process knows of the other processes' temporaries in a folder,
// so that writing many files into one folder (extracted media, a movie's
// frames) does not read the whole folder for each: the temporaries found
// when the folder was last read, by final name, and the folder's
// modification time as this process last left it. The folder is read again
// once something else changed it (a temporary made or removed by another
// process); this process's own changes keep what is known.
struct FolderTemporaries {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  std::map<std::string, std::vector<std::string>> byName;
};

struct KnownFolders {
  std::mutex mutex;
  std::map<std::string, FolderTemporaries> folders;  // by the folder part of the path
};

// Never destroyed: a replacement discarded during the program's exit may
// still use it.
KnownFolders& Known() {
  static KnownFolders* known = new KnownFolders;
  return *known;
}

bool StatFolder(const std::string& folder, struct stat* info) {
  return ::stat(folder.empty() ? "." : folder.c_str(), info) == 0;
}

bool Matches(const FolderTemporaries& known, const struct stat& info) {
  return known.device == info.st_dev && known.inode == info.st_ino &&
         known.modified.tv_sec == info.st_mtim.tv_sec && known.modified.tv_nsec == info.st_mtim.tv_nsec;
}

void Remember(FolderTemporaries& known, const struct stat& info) {
  known.device = info.st_dev;
  known.inode = info.st_ino;
  known.modified = info.st_mtim;
}

// Reads the folder's temporaries of other processes into `known`.
void ReadFolder(const std::string& folder, const struct stat& info, FolderTemporaries& known) {
  known.byName.clear();
  Remember(known, info);
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    long pid = -1;
    const std::string name = TemporaryFor(entry->d_name, &pid);
    if (!name.empty() && pid != ::getpid()) known.byName[name].push_back(entry->d_name);
  }
  ::closedir(dir);
}

// Makes a change of this process's own in the folder (`change` makes,
// renames or removes a temporary) and keeps what is known of the folder
// when nothing else changed it before.
template <typename Change>
auto ChangeFolder(const std::string& folder, Change change) {
  KnownFolders& known = Known();
  std::lock_guard<std::mutex> lock(known.mutex);
  struct stat before {};
  const auto found = known.folders.find(folder);
  const bool current = found != known.folders.end() && StatFolder(folder, &before) && Matches(found->second, before);
  auto result = change();
  struct stat after {};
  if (current && StatFolder(folder, &after)) Remember(found->second, after);
  return result;
}

std::string FolderOf(const std::string& path) {
  std::string folder, name;
  SplitPath(path, &folder, &name);
  return folder;
}

// Syncs the folder holding `path`, so that a rename in it outlasts a power
// cut. Best effort: some file systems refuse to sync a folder, and the new
// file is in place by then either way.
void SyncFolder(const std::string& path) {
  std::string folder, name;
  SplitPath(path, &folder, &name);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

FileReplacement::~FileReplacement() { Discard(); }

bool FileReplacement::Begin(const std::string& path, Name name, mode_t mode) {
  Discard();
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  const std::string target = name == Name::kChosen ? WrittenFile(path) : path;
  struct stat old {};
  const bool exists = ::lstat(target.c_str(), &old) == 0;
  if (name == Name::kChosen) {
    const int stream = StreamDescriptor(target);
    if (stream >= 0) {
      fd_ = DuplicateFile(stream);
      direct_ = fd_ >= 0;
      return direct_;
    }
    if (exists && S_ISLNK(old.st_mode)) {
      errno = ELOOP;  // links without end
      return false;
    }
    if (exists && !S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode)) {
      // A device, a pipe, a socket or a terminal: it cannot be replaced, and
      // what goes through it is never half a file on disc.
      do {
        fd_ = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      } while (fd_ < 0 && errno == EINTR);
      direct_ = fd_ >= 0;
      return direct_;
    }
  }
  if (exists && S_ISDIR(old.st_mode)) {
    errno = EISDIR;
    return false;
  }
  RemoveStaleTemporaries(target);
  std::string folder, last;
  SplitPath(target, &folder, &last);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = folder + "." + last + ".part-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(counter.fetch_add(1));
    // Published before it exists, so that no moment has a file the signal
    // handler does not know.
    const int slot = Publish(candidate);
    const int fd = ChangeFolder(folder, [&] {
      int made;
      do {
        made = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      } while (made < 0 && errno == EINTR);
      return made;
    });
    if (fd >= 0) {
      target_ = target;
      temporary_ = candidate;
      fd_ = fd;
      slot_ = slot;
      if (exists && S_ISREG(old.st_mode)) {
        // The old file's owner and group where this process may give them
        // (a change of owner clears set-id bits, so the mode comes after).
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        if (::fchmod(fd, old.st_mode & 07777) != 0) {
          const int error = errno;
          Discard();
          errno = error;
          return false;
        }
      }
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
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  if (direct_) {
    const int fd = fd_;
    fd_ = -1;
    direct_ = false;
    return ::close(fd) == 0 || errno == EINTR;
  }
  bool ok = sync == Sync::kNone || ::fsync(fd_) == 0;
  int error = ok ? 0 : errno;
  if (::close(fd_) != 0 && ok) {
    ok = false;
    error = errno;
  }
  fd_ = -1;
  if (ok && ChangeFolder(FolderOf(target_), [&] { return ::rename(temporary_.c_str(), target_.c_str()); }) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    Discard();
    errno = error;
    return false;
  }
  if (sync == Sync::kData) SyncFolder(target_);
  Release();
  return true;
}

void FileReplacement::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  direct_ = false;
  if (!temporary_.empty()) ChangeFolder(FolderOf(temporary_), [&] { return ::unlink(temporary_.c_str()); });
  Release();
}

void FileReplacement::Release() {
  Withdraw(slot_);
  slot_ = -1;
  temporary_.clear();
  target_.clear();
}

std::string WrittenFile(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < 40; ++depth) {
    // A standard stream's name is written as that stream, never followed to
    // the file behind it.
    if (StreamDescriptor(current) >= 0) return current;
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(current.c_str(), target, sizeof target - 1);
    if (n <= 0) return current;
    target[n] = 0;
    std::string folder, name;
    SplitPath(current, &folder, &name);
    current = target[0] == '/' ? std::string(target) : folder + target;
  }
  return current;
}

bool IsSameExistingHostFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool IsSameExistingFile(const std::string& a, const std::string& b) {
  return IsSameExistingHostFile(ResolvePath(a), ResolvePath(b));
}

bool WriteAll(int fd, const void* bytes, size_t count) {
  const auto* p = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t n = ::write(fd, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes, FileReplacement::Sync sync, mode_t mode) {
  FileReplacement file;
  if (!file.Begin(path, FileReplacement::Name::kChosen, mode)) return false;
  if (!WriteAll(file.Descriptor(), bytes.data(), bytes.size())) {
    const int error = errno;
    file.Discard();
    errno = error;
    return false;
  }
  return file.Commit(sync);
}

void RemoveStaleTemporaries(const std::string& path) {
  std::string folder, name;
  SplitPath(path, &folder, &name);
  KnownFolders& known = Known();
  std::lock_guard<std::mutex> lock(known.mutex);
  struct stat info {};
  if (!StatFolder(folder, &info)) return;
  FolderTemporaries& folderKnown = known.folders[folder];
  if (!Matches(folderKnown, info)) ReadFolder(folder, info, folderKnown);
  const auto found = folderKnown.byName.find(name);
  if (found == folderKnown.byName.end()) return;
  std::vector<std::string> kept;
  bool removed = false;
  for (const std::string& entry : found->second) {
    long pid = -1;
    TemporaryFor(entry, &pid);
    const std::string stale = folder + entry;
    struct stat entryInfo {};
    if (ProcessRuns(pid)) {
      kept.push_back(entry);  // its writer may still commit it, or end and leave it stale
    } else if (::lstat(stale.c_str(), &entryInfo) == 0 && S_ISREG(entryInfo.st_mode)) {
      removed = ::unlink(stale.c_str()) == 0 || removed;
    }
  }
  if (kept.empty()) {
    folderKnown.byName.erase(found);
  } else {
    found->second = std::move(kept);
  }
  // The removals are this process's own change of the folder.
  if (removed && StatFolder(folder, &info)) Remember(folderKnown, info);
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
