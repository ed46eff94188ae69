#include "platform/FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <stdio.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/File.h"
#include "platform/StopWait.h"

namespace platform {

namespace {

// ---- The descriptors the program was started with -------------------------

struct StartingDescriptor {
  int fd;
  dev_t device;
  ino_t inode;
};

// Written once, before main and before any other constructor of the
// program (the priority below), and only read afterwards; never destroyed.
std::vector<StartingDescriptor>* gStarting = nullptr;

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) >= 0 || errno != EBADF; }

void Note(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) == 0) gStarting->push_back({fd, info.st_dev, info.st_ino});
}

// Notes the descriptors open now, and gives a standard stream closed now
// /dev/null opened the other way round: its number is never taken by a
// file the program opens later (which a write meant for the stream, a
// report line, would then land in), and reading and writing it still fail
// (EBADF) as on the closed descriptor.
void NoteStartingDescriptors() {
  if (gStarting != nullptr) return;
  gStarting = new std::vector<StartingDescriptor>;
  bool closed[3] = {false, false, false};
  for (int fd = 0; fd < 3; ++fd) {
    closed[fd] = !IsOpen(fd);
    if (!closed[fd]) continue;
    const int placeholder = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (placeholder >= 0 && placeholder != fd) ::close(placeholder);
  }
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir != nullptr) {
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || fd < 0 || fd > INT_MAX || fd == own) continue;
      if (fd < 3 && closed[fd]) continue;
      Note(static_cast<int>(fd));
    }
    ::closedir(dir);
    return;
  }
  // No /proc: the low numbers a starter passes.
  for (int fd = 0; fd < 1024; ++fd) {
    if ((fd >= 3 || !closed[fd]) && IsOpen(fd)) Note(fd);
  }
}

// A write into a pipe or a socket whose reader has gone raises SIGPIPE, and
// a write past the process's file size limit (ulimit -f) SIGXFSZ; the
// default action of either ends the program on the spot, its temporaries
// left in the user's folder and nothing said. With a handler that does
// nothing, the write fails instead (EPIPE, EFBIG) and goes the way of every
// failed write: said, the temporary removed, the run failed. A handler and
// not SIG_IGN, because an ignored signal stays ignored across exec and a
// handled one does not: the programs this one starts (an installer, the
// title, a shell's pipeline) get the default action. A signal the starter
// set to be ignored stays ignored.
void FailTheWrite(int) {}

void MakeWriteSignalsFailTheWrite() {
  struct sigaction action {};
  action.sa_handler = FailTheWrite;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGPIPE, SIGXFSZ}) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && (previous.sa_flags & SA_SIGINFO) == 0 &&
        previous.sa_handler == SIG_DFL) {
      ::sigaction(signal, &action, nullptr);
    }
  }
}

// Runs before the program's own constructors (those without a priority)
// in every program that links this file, which every program that writes a
// file does.
__attribute__((constructor(101))) void NoteStartingDescriptorsAtStart() {
  NoteStartingDescriptors();
  MakeWriteSignalsFailTheWrite();
}

// ---- The temporaries of this process, for a termination signal -------------

// The temporaries of this process not yet committed or discarded, kept where
// a signal handler may read them: fixed storage, a slot published by its
// flag only once its folder and name are written.
constexpr size_t kTemporaryLength = 31;  // ".ostrevan.part-" and 16 hexadecimal digits
constexpr char kTemporaryPrefix[] = ".ostrevan.part-";
constexpr int kSlots = 64;
struct PendingSlot {
  std::atomic<int> state{0};  // 0 free, 1 being filled or emptied, 2 holds a temporary
  int folder = -1;
  char name[kTemporaryLength + 1];
};
PendingSlot gPending[kSlots];

int Publish(int folder, const std::string& name) {
  if (name.size() > kTemporaryLength) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (gPending[i].state.compare_exchange_strong(expected, 1)) {
      gPending[i].folder = folder;
      std::memcpy(gPending[i].name, name.c_str(), name.size() + 1);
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
    if (slot.state.load() == 2) ::unlinkat(slot.folder, slot.name, 0);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// ---- The files of a run -----------------------------------------------------

// How the run used one file: read or written as any input or output, and
// the stores that read or wrote it under their keys.
struct FileUse {
  bool run = false;
  std::vector<std::string> stores;
};

struct RunFileTable {
  std::mutex mutex;
  int scopes = 0;
  std::map<std::pair<dev_t, ino_t>, FileUse> files;
};

// Never destroyed: a file may be read or written during the program's exit
// (the mixer thread, a replacement begun late).
RunFileTable& RunTable() {
  static RunFileTable* table = new RunFileTable;
  return *table;
}

// Whether a scope is open, read without the lock so that a read outside any
// run costs nothing more.
std::atomic<int> gRunScopes{0};

void NoteUse(const struct stat& info, const std::string& store) {
  if (gRunScopes.load(std::memory_order_acquire) == 0 || !S_ISREG(info.st_mode)) return;
  RunFileTable& table = RunTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (table.scopes == 0) return;
  FileUse& use = table.files[{info.st_dev, info.st_ino}];
  if (store.empty()) {
    use.run = true;
  } else if (std::find(use.stores.begin(), use.stores.end(), store) == use.stores.end()) {
    use.stores.push_back(store);
  }
}

// Whether writing the file would destroy or mix with something else the run
// reads or writes: any use of it but the store's own.
bool IsUsedOtherwise(const struct stat& info, const std::string& store) {
  if (gRunScopes.load(std::memory_order_acquire) == 0 || !S_ISREG(info.st_mode)) return false;
  RunFileTable& table = RunTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto found = table.files.find({info.st_dev, info.st_ino});
  if (found == table.files.end()) return false;
  const FileUse& use = found->second;
  if (use.run) return true;
  // A store's file is its store's alone: any other key, and an output of no
  // store (whose key is "", which no store has), is another use.
  return std::any_of(use.stores.begin(), use.stores.end(), [&](const std::string& s) { return s != store; });
}

// ---- Walking a name ---------------------------------------------------------

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool SameAt(int dir, const char* a, const char* b) {
  struct stat sa {}, sb {};
  return ::fstatat(dir, a, &sa, 0) == 0 && ::fstatat(dir, b, &sb, 0) == 0 && SameFile(sa, sb);
}

// Whether the folder is this process's table of descriptors in a proc file
// system, however it was reached: <proc>/<own pid>/fd, or
// <proc>/<own pid>/task/<any of its threads>/fd (the same table).
bool IsOwnDescriptorFolder(int dir) {
  struct statfs fs {};
  if (::fstatfs(dir, &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC) return false;
  if (!SameAt(dir, ".", "../fd")) return false;
  if (SameAt(dir, "..", "../../self")) return true;
  return SameAt(dir, "../..", "../../../task") && SameAt(dir, "../../..", "../../../../self");
}

// Splits a path into its parts, in order; empty parts and "." dropped,
// except that a path ending in "/" or "/." ends in a part "." after its last
// name: that name must then be a folder, as the system takes it ("notes/"
// is no file named notes, and nothing is made for "new/").
std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  bool endsInFolder = false;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    endsInFolder = part.empty() || part == ".";
    if (!endsInFolder) parts.push_back(std::move(part));
    start = end + 1;
  }
  if (endsInFolder && !parts.empty() && parts.back() != "..") parts.emplace_back(".");
  return parts;
}

// What a name reaches: descriptor `stream` of the process, or the entry
// `name` in the folder `folder` (held open, O_PATH), spelled `folderName`.
struct Reached {
  int stream = -1;
  int folder = -1;
  std::string folderName;
  std::string name;
  bool exists = false;
  struct stat info {};  // of the entry, not followed

  Reached() = default;
  Reached(const Reached&) = delete;
  Reached& operator=(const Reached&) = delete;
  ~Reached() {
    if (folder >= 0) ::close(folder);
  }
  int TakeFolder() { return std::exchange(folder, -1); }
};

int OpenFolder(int at, const char* name) {
  int fd;
  do {
    fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Walks `path` part by part as the system would, following links in every
// part, and in the last part too when `followLast`. False with errno set
// when a folder on the way is missing or no folder, or links go on without
// end.
bool Reach(const std::string& path, bool followLast, Reached* out) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  std::vector<std::string> pending = Parts(path);
  std::reverse(pending.begin(), pending.end());  // the next part last
  const bool absolute = path[0] == '/';
  out->folder = OpenFolder(AT_FDCWD, absolute ? "/" : ".");
  if (out->folder < 0) return false;
  out->folderName = absolute ? "/" : "";
  int links = 0;
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    if (part == ".") continue;  // the folder reached so far (a name before it had to be one)
    if (part != ".." && IsOwnDescriptorFolder(out->folder)) {
      char* end = nullptr;
      errno = 0;
      const long fd = std::strtol(part.c_str(), &end, 10);
      if (part.empty() || *end != '\0' || errno != 0 || fd < 0 || fd > INT_MAX || part[0] == '+' ||
          part[0] == '-' || part[0] == ' ') {
        errno = ENOENT;
        return false;
      }
      if (!last) {
        // A folder the program holds open, named by its descriptor (the
        // tool names a folder so when its name would be read as a path of
        // the title's): the system opens the folder itself, whatever its
        // name is now. Anything but a folder fails with ENOTDIR.
        const int next = OpenFolder(out->folder, part.c_str());
        if (next < 0) return false;
        ::close(out->folder);
        out->folder = next;
        out->folderName += part + "/";
        continue;
      }
      out->stream = static_cast<int>(fd);
      return true;
    }
    struct stat info {};
    if (part != ".." && ::fstatat(out->folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && last) {
        out->name = part;
        out->exists = false;
        return true;
      }
      return false;
    }
    if (part != ".." && S_ISLNK(info.st_mode) && (!last || followLast)) {
      if (++links > 40) {
        errno = ELOOP;
        return false;
      }
      std::string target(PATH_MAX, '\0');
      const ssize_t n = ::readlinkat(out->folder, part.c_str(), target.data(), target.size());
      if (n <= 0 || static_cast<size_t>(n) >= target.size()) {
        if (n >= 0) errno = ENAMETOOLONG;
        return false;
      }
      target.resize(static_cast<size_t>(n));
      const std::vector<std::string> more = Parts(target);
      for (auto it = more.rbegin(); it != more.rend(); ++it) pending.push_back(*it);
      if (target[0] == '/') {
        const int root = OpenFolder(AT_FDCWD, "/");
        if (root < 0) return false;
        ::close(out->folder);
        out->folder = root;
        out->folderName = "/";
      }
      continue;
    }
    if (last && part != "..") {
      out->name = part;
      out->exists = true;
      out->info = info;
      return true;
    }
    if (part != ".." && !S_ISDIR(info.st_mode)) {
      errno = ENOTDIR;
      return false;
    }
    const int next = OpenFolder(out->folder, part.c_str());
    if (next < 0) return false;
    ::close(out->folder);
    out->folder = next;
    out->folderName += part + "/";
  }
  // The name ends in a folder ("/", "x/", "..").
  out->name = ".";
  out->exists = ::fstat(out->folder, &out->info) == 0;
  return true;
}

bool IsStarting(int fd, const struct stat& now) {
  if (gStarting == nullptr) return false;
  for (const StartingDescriptor& start : *gStarting) {
    if (start.fd == fd) return start.device == now.st_dev && start.inode == now.st_ino;
  }
  return false;
}

// ---- Temporaries ------------------------------------------------------------

bool IsTemporaryName(const char* name) {
  const size_t prefix = sizeof kTemporaryPrefix - 1;
  if (std::strncmp(name, kTemporaryPrefix, prefix) != 0 || std::strlen(name) != kTemporaryLength) return false;
  for (size_t i = prefix; i < kTemporaryLength; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string NewTemporaryName() {
  static std::atomic<uint64_t> state{0};
  uint64_t seed = state.load();
  if (seed == 0) {
    uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
      random = static_cast<uint64_t>(::getpid()) << 32 ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&seed));
    }
    uint64_t expected = 0;
    state.compare_exchange_strong(expected, random | 1);
  }
  // splitmix64 of a counter started at random: distinct within the process,
  // and unlikely to meet another process's (O_EXCL settles it when it does).
  uint64_t z = state.fetch_add(0x9e3779b97f4a7c15ULL) + 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  static const char kHex[] = "0123456789abcdef";
  std::string name = kTemporaryPrefix;
  for (int shift = 60; shift >= 0; shift -= 4) name.push_back(kHex[(z >> shift) & 0xf]);
  return name;
}

// Removes the temporary `name` in the folder when no one holds it.
void RemoveIfStale(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;  // gone, or a file this process may not open: left alone
  struct stat held {}, now {};
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, now)) {
    ::unlinkat(folder, name, 0);
  }
  ::close(fd);
}

// Reads the folder, removing the stale temporaries in it; the number of
// its entries.
size_t Sweep(int folder) {
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return 0;
  }
  size_t entries = 0;
  while (const dirent* entry = ::readdir(dir)) {
    ++entries;
    if (IsTemporaryName(entry->d_name)) RemoveIfStale(folder, entry->d_name);
  }
  ::closedir(dir);
  return entries;
}

// When this process last read each folder it writes into, so that writing
// many files into one folder (extracted media, a movie's frames) reads a
// bounded number of entries per file: a folder of a few dozen entries is
// read at each file, a larger one again once this process has begun a
// quarter as many files there as it held. Other writers' changes do not
// make it read again, so writing stays linear beside them.
struct FolderSweep {
  size_t entries = 0;
  size_t begun = 0;
};

struct KnownFolders {
  std::mutex mutex;
  std::map<std::pair<dev_t, ino_t>, FolderSweep> folders;
};

// Never destroyed: a replacement begun during the program's exit may still
// use it.
KnownFolders& Known() {
  static KnownFolders* known = new KnownFolders;
  return *known;
}

void RemoveStaleTemporaries(int folder) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return;
  KnownFolders& known = Known();
  std::lock_guard<std::mutex> lock(known.mutex);
  const auto [found, inserted] = known.folders.try_emplace({info.st_dev, info.st_ino});
  FolderSweep& sweep = found->second;
  if (!inserted && ++sweep.begun * 4 + 64 < sweep.entries) return;
  sweep.begun = 0;
  sweep.entries = Sweep(folder);
}

// Syncs the folder, so that a rename in it outlasts a power cut. Best
// effort: some file systems refuse to sync a folder, and the new file is in
// place by then either way.
void SyncFolder(int folder) {
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// What Begin refuses of what a name reached before anything is opened or
// made: 0, or the errno. `info` is what stands at the name now; `store` the
// store written ("" for none).
int Refusal(const Reached& reached, const struct stat& info, const std::string& store) {
  if (reached.stream >= 0) {
    struct stat now {};
    if (::fstat(reached.stream, &now) != 0 || !IsStarting(reached.stream, now)) return EBADF;
    return IsUsedOtherwise(now, store) ? kFileOfTheRun : 0;
  }
  if (!reached.exists) return 0;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  // A file the run reads or wrote; and a link in the place of a name taken
  // from an input that leads to one: the link would be replaced, never
  // followed, but it is a name of that file, which the run keeps.
  if (IsUsedOtherwise(info, store)) return kFileOfTheRun;
  struct stat linked {};
  if (S_ISLNK(info.st_mode) && ::fstatat(reached.folder, reached.name.c_str(), &linked, 0) == 0 &&
      IsUsedOtherwise(linked, store)) {
    return kFileOfTheRun;
  }
  // An existing file is refused as a shell's '>' refuses it: EACCES, EROFS,
  // EPERM.
  if (S_ISREG(info.st_mode) &&
      ::faccessat(reached.folder, reached.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    return errno;
  }
  return 0;
}

// Waits until the descriptor takes a write (or tells an error the write
// will report). False with errno EINTR when `stop` answered true first.
bool WaitUntilWritable(int fd, const std::function<bool()>& stop) {
  return WaitUntilDone(
      [fd] {
        struct pollfd entry = {fd, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, 0);
        return ready > 0 || (ready < 0 && errno != EINTR);
      },
      stop, fd, POLLOUT);
}

// Opens the entry `name` of `folder` for writing as it stands (a device, a
// pipe, a socket, a terminal). A named pipe no one reads yet is tried again
// every few milliseconds until a reader has it open, as the system's open
// would wait, or until `stop` answers true: -1 with EINTR then. The
// descriptor blocks as one opened so would.
int OpenAsItStands(int folder, const std::string& name, const std::function<bool()>& stop) {
  constexpr int kFlags = O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
  int fd = -1;
  int error = 0;
  const bool done = WaitUntilDone(
      [&] {
        fd = ::openat(folder, name.c_str(), kFlags | O_NONBLOCK);
        error = fd >= 0 ? 0 : errno;
        if (fd >= 0) return true;
        if (error == EINTR) return false;
        // ENXIO without O_NONBLOCK as well for anything but a pipe: a
        // socket, a device whose driver is missing.
        struct stat info {};
        return error != ENXIO || ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
               !S_ISFIFO(info.st_mode);
      },
      stop);
  if (!done) return -1;
  if (fd < 0) {
    errno = error;
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0) return fd;
  error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

}  // namespace

// ---- FileReplacement --------------------------------------------------------

FileReplacement::~FileReplacement() { Discard(); }

bool FileReplacement::Begin(const std::string& path, Name name, mode_t mode, const std::function<bool()>& stop) {
  Discard();
  stop_ = stop ? stop : RunStopTest();
  Reached reached;
  if (!Reach(path, name == Name::kChosen, &reached)) return false;
  struct stat old = reached.info;
  // One of the process's own descriptors is written through only when the
  // program was started with it, never into what the program opened there;
  // a folder and a file the process may not write are refused.
  if (const int error = Refusal(reached, old, store_); error != 0) {
    errno = error;
    return false;
  }
  if (reached.stream >= 0) {
    fd_ = DuplicateFile(reached.stream);
    direct_ = fd_ >= 0;
    // What goes through a stream into a file (a '>' of the shell) is an
    // output of the run there.
    struct stat written {};
    if (direct_ && ::fstat(fd_, &written) == 0) NoteUse(written, store_);
    return direct_;
  }
  const int folder = reached.folder;
  bool exists = reached.exists;
  if (exists && name == Name::kChosen && !S_ISREG(old.st_mode)) {
    // What the name opens decides: a device, a pipe, a socket or a terminal
    // cannot be replaced, and what goes through it is never half a file on
    // disc.
    const int fd = OpenAsItStands(folder, reached.name, stop_);
    if (fd < 0) return false;
    if (::fstat(fd, &old) != 0 || !S_ISREG(old.st_mode)) {
      fd_ = fd;
      direct_ = true;
      return true;
    }
    ::close(fd);  // a regular file put there meanwhile: replaced as any other
    if (const int error = Refusal(reached, old, store_); error != 0) {
      errno = error;
      return false;
    }
  }
  exists = exists && S_ISREG(old.st_mode);
  RemoveStaleTemporaries(folder);
  // Readable and writable by its owner while it is written, so that any
  // writer of the same user can tell whether it is held.
  const mode_t creation = (mode & 07777) | S_IRUSR | S_IWUSR;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = NewTemporaryName();
    // Published before it exists, so that no moment has a file the signal
    // handler does not know.
    const int slot = Publish(folder, candidate);
    int fd;
    do {
      fd = ::openat(folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, creation);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      const int error = errno;
      Withdraw(slot);
      errno = error;
      if (error == EEXIST) continue;
      return false;
    }
    // Held from here on. Another writer sweeping the folder may have taken
    // it for stale before the lock: then it holds the lock, or removed the
    // name, and a new name is taken.
    struct stat made {}, named {};
    const int lock = DuplicateFile(fd);
    const bool held = lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &made) == 0 &&
                      ::fstatat(folder, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                      SameFile(made, named);
    if (!held) {
      const int error = errno;
      if (lock >= 0) ::close(lock);
      ::close(fd);
      Withdraw(slot);
      if (lock < 0) {
        errno = error;
        return false;
      }
      continue;
    }
    folder_ = reached.TakeFolder();
    folderName_ = reached.folderName;
    name_ = reached.name;
    temporary_ = candidate;
    fd_ = fd;
    lock_ = lock;
    slot_ = slot;
    oldExisted_ = exists;
    oldOwner_ = old.st_uid;
    oldGroup_ = old.st_gid;
    oldMode_ = old.st_mode & 07777;
    mode_ = mode & 07777;
    return true;
  }
  errno = EEXIST;
  return false;
}

bool FileReplacement::CanBegin(const std::string& path, Name name, const char* store) {
  Reached reached;
  if (!Reach(path, name == Name::kChosen, &reached)) return false;
  if (const int error = Refusal(reached, reached.info, store != nullptr ? store : ""); error != 0) {
    errno = error;
    return false;
  }
  return true;
}

bool FileReplacement::Write(const void* bytes, size_t count) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  return WriteAll(fd_, bytes, count, direct_ ? stop_ : std::function<bool()>());
}

std::string FileReplacement::TemporaryPath() const {
  return temporary_.empty() ? std::string() : folderName_ + temporary_;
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
  bool ok = true;
  int error = 0;
  const auto fail = [&] {
    if (ok) error = errno;
    ok = false;
  };
  struct stat made {};
  if (::fstat(fd_, &made) != 0) fail();
  if (ok && oldExisted_) {
    // The old file's owner and group where this process may give them (a
    // change of owner clears set-id bits, so the mode comes after). What is
    // not kept takes its bits along.
    if (::fchown(fd_, oldOwner_, oldGroup_) != 0) (void)!::fchown(fd_, static_cast<uid_t>(-1), oldGroup_);
    mode_t wanted = oldMode_;
    if (::fstat(fd_, &made) != 0) fail();
    if (made.st_uid != oldOwner_) wanted &= ~S_ISUID;
    if (made.st_gid != oldGroup_) wanted &= ~(S_ISGID | S_IRWXG);
    if (ok && ::fchmod(fd_, wanted) != 0) fail();
  } else if (ok && (mode_ & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR)) {
    // Made readable and writable by its owner while written: now as asked.
    const mode_t added = (S_IRUSR | S_IWUSR) & ~mode_;
    if (::fchmod(fd_, made.st_mode & 07777 & ~added) != 0) fail();
  }
  if (ok && sync == Sync::kData && ::fsync(fd_) != 0) fail();
  if (::close(fd_) != 0) fail();
  fd_ = -1;
  // The file in the name's place may have been read since Begin (an input
  // the run opened only later): it is never replaced then.
  struct stat replaced {};
  if (ok && ::fstatat(folder_, name_.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
      IsUsedOtherwise(replaced, store_)) {
    errno = kFileOfTheRun;
    fail();
  }
  if (ok && ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) fail();
  if (!ok) {
    Discard();
    errno = error;
    return false;
  }
  Withdraw(slot_);
  slot_ = -1;
  temporary_.clear();
  NoteUse(made, store_);
  if (sync == Sync::kData) SyncFolder(folder_);
  Release();
  return true;
}

void FileReplacement::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  direct_ = false;
  if (!temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
  Release();
}

void FileReplacement::Release() {
  Withdraw(slot_);
  slot_ = -1;
  if (lock_ >= 0) ::close(lock_);  // the temporary is gone or renamed: nothing to hold
  lock_ = -1;
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
  temporary_.clear();
  name_.clear();
  folderName_.clear();
  oldExisted_ = false;
}

// ---- Names ------------------------------------------------------------------

std::string WrittenFile(const std::string& path) {
  Reached reached;
  if (!Reach(path, true, &reached)) return path;
  if (reached.stream >= 0) return "/proc/self/fd/" + std::to_string(reached.stream);
  if (reached.name == ".") return reached.folderName.empty() ? "." : reached.folderName;
  return reached.folderName + reached.name;
}

bool IsSameExistingHostFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && SameFile(sa, sb);
}

bool IsSameFileAsDescriptor(const std::string& host, int fd) {
  struct stat named {}, held {};
  return fd >= 0 && ::stat(host.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 && SameFile(named, held);
}

bool IsSameExistingFile(const std::string& a, const std::string& b) {
  return IsSameExistingHostFile(ResolvePath(a), ResolvePath(b));
}

std::string NameBesideRegularFile(const std::string& path, const std::string& suffix) {
  Reached reached;
  if (!Reach(path, true, &reached)) return std::string();
  if (reached.stream >= 0 || (reached.exists && !S_ISREG(reached.info.st_mode) && !S_ISDIR(reached.info.st_mode))) {
    errno = EINVAL;
    return std::string();
  }
  if (reached.exists && S_ISDIR(reached.info.st_mode)) {
    errno = EISDIR;
    return std::string();
  }
  return path + suffix;
}

std::string KeepAside(const std::string& path, const std::string& suffix) {
  Reached reached;
  if (!Reach(path, true, &reached)) return std::string();
  if (reached.stream >= 0 || !reached.exists || !S_ISREG(reached.info.st_mode)) {
    errno = reached.exists || reached.stream >= 0 ? EINVAL : ENOENT;
    return std::string();
  }
  for (int n = 1; n <= 1000; ++n) {
    const std::string kept = reached.name + suffix + (n == 1 ? std::string() : "-" + std::to_string(n));
    // A second name of the file, never over an entry of that name (a file
    // kept earlier stays); the file itself stays where it is, so that what
    // replaces it takes its mode and owner. A file system without hard
    // links moves it there instead.
    int made = ::linkat(reached.folder, reached.name.c_str(), reached.folder, kept.c_str(), 0);
    if (made != 0 && errno != EEXIST) {
      made = ::renameat2(reached.folder, reached.name.c_str(), reached.folder, kept.c_str(), RENAME_NOREPLACE);
    }
    if (made == 0) return reached.folderName + kept;
    if (errno != EEXIST) return std::string();
  }
  errno = EEXIST;
  return std::string();
}

int OpenForAppending(const std::string& path, mode_t mode, const std::function<bool()>& stop) {
  Reached reached;
  if (!Reach(path, true, &reached)) return -1;
  if (reached.exists && S_ISDIR(reached.info.st_mode)) {
    errno = EISDIR;
    return -1;
  }
  if (const int error = Refusal(reached, reached.info, std::string()); error == kFileOfTheRun ||
                                                                       (reached.stream >= 0 && error != 0)) {
    errno = error;
    return -1;
  }
  // A named pipe no one reads yet is waited for as Begin waits for it.
  if (reached.exists && S_ISFIFO(reached.info.st_mode)) {
    return OpenAsItStands(reached.folder, reached.name, stop ? stop : RunStopTest());
  }
  int fd;
  if (reached.stream >= 0) {
    fd = DuplicateFile(reached.stream);
  } else {
    do {
      fd = ::openat(reached.folder, reached.name.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
  }
  struct stat appended {};
  if (fd >= 0 && ::fstat(fd, &appended) == 0) NoteUse(appended, std::string());
  return fd;
}

bool IsStartingDescriptor(int fd) {
  struct stat now {};
  return fd >= 0 && ::fstat(fd, &now) == 0 && IsStarting(fd, now);
}

bool WriteAll(int fd, const void* bytes, size_t count, const std::function<bool()>& givenStop) {
  const std::function<bool()> stop = givenStop ? givenStop : RunStopTest();
  const auto* p = static_cast<const char*>(bytes);
  // A stream (a pipe, a socket, a terminal) holds a write for as long as its
  // reader takes nothing. With a stop test it is written a part at a time,
  // each part once poll() tells that the stream takes it (a part no longer
  // than a pipe takes whole once it has room), so the wait for room is one
  // the stop test can end. A file on disc never holds a write so.
  bool watched = false;
  if (stop) {
    struct stat info {};
    watched = ::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode);
  }
  while (count > 0) {
    if (watched && !WaitUntilWritable(fd, stop)) return false;
    const ssize_t n = ::write(fd, p, watched ? std::min(count, size_t{PIPE_BUF}) : count);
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

bool ReplaceFileContents(const std::string& path, const std::string& bytes, FileReplacement::Sync sync, mode_t mode,
                         const std::function<bool()>& stop, const char* store) {
  FileReplacement file;
  if (store != nullptr) file.SetStore(store);
  if (!file.Begin(path, FileReplacement::Name::kChosen, mode, stop)) return false;
  if (!file.Write(bytes.data(), bytes.size())) {
    const int error = errno;
    file.Discard();
    errno = error;
    return false;
  }
  return file.Commit(sync);
}

std::string DescribeWriteError(int error) {
  if (error == EINTR) return "the program was ended while it waited for a reader";
  if (error == kFileOfTheRun) return "it is a file this run reads or writes";
  if (error == EPIPE) return std::string(std::strerror(error)) + " (nothing reads it any more)";
  if (error == EFBIG) return std::string(std::strerror(error)) + " (past the size limit a file may have here)";
  return std::strerror(error);
}

RunFiles::RunFiles() {
  RunFileTable& table = RunTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (table.scopes++ == 0) gRunScopes.store(1, std::memory_order_release);
}

RunFiles::~RunFiles() {
  RunFileTable& table = RunTable();
  std::lock_guard<std::mutex> lock(table.mutex);
  if (--table.scopes == 0) {
    table.files.clear();
    gRunScopes.store(0, std::memory_order_release);
  }
}

void NoteFileRead(const struct stat& info, const char* store) { NoteUse(info, store != nullptr ? store : ""); }

void NoteFileRead(int fd, const char* store) {
  struct stat info {};
  if (gRunScopes.load(std::memory_order_acquire) != 0 && fd >= 0 && ::fstat(fd, &info) == 0) {
    NoteFileRead(info, store);
  }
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
