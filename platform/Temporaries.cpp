#include "platform/Temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/File.h"

namespace platform {

namespace {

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

void RemovePendingAndEnd(int signal) {
  for (PendingSlot& slot : gPending) {
    if (slot.state.load() == 2) ::unlinkat(slot.folder, slot.name, 0);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// ---- Signals a write raises -------------------------------------------------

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

// Runs before the program's own constructors (those without a priority) in
// every program that links this file, which every program that writes a
// file does.
__attribute__((constructor(101))) void MakeWriteSignalsFailTheWrite() {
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

// ---- Names and locks --------------------------------------------------------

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

// Whether the descriptor and the entry `name` of the folder are one file.
bool IsStillNamed(int fd, int folder, const char* name) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// ---- The sweep of stale temporaries -----------------------------------------

// Removes the temporary `name` in the folder when no one holds it.
void RemoveIfStale(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;  // gone, or a file this process may not open: left alone
  struct stat held {};
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      IsStillNamed(fd, folder, name)) {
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

}  // namespace

bool MakeTemporary(int folder, mode_t mode, Temporary* made) {
  RemoveStaleTemporaries(folder);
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
      WithdrawTemporary(slot);
      errno = error;
      if (error == EEXIST) continue;
      return false;
    }
    // Held from here on. Another writer sweeping the folder may have taken
    // it for stale before the lock: then it holds the lock, or removed the
    // name, and a new name is taken.
    const int lock = DuplicateFile(fd);
    const bool held = lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0 && IsStillNamed(fd, folder, candidate.c_str());
    if (!held) {
      const int error = errno;
      if (lock >= 0) ::close(lock);
      ::close(fd);
      WithdrawTemporary(slot);
      if (lock < 0) {
        errno = error;
        return false;
      }
      continue;
    }
    made->name = candidate;
    made->fd = fd;
    made->lock = lock;
    made->slot = slot;
    return true;
  }
  errno = EEXIST;
  return false;
}

void WithdrawTemporary(int slot) {
  if (slot >= 0) gPending[slot].state.store(0);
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
