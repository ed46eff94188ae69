#include "platform/FileReplacement.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "platform/File.h"
#include "platform/StopWait.h"

namespace platform {

namespace {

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
    if (!IsStartingDescriptor(reached.stream) || ::fstat(reached.stream, &now) != 0) return EBADF;
    return IsFileOfTheRun(now, store.c_str()) ? kFileOfTheRun : 0;
  }
  if (!reached.exists) return 0;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  // A file the run reads or wrote; and a link in the place of a name taken
  // from an input that leads to one: the link would be replaced, never
  // followed, but it is a name of that file, which the run keeps.
  if (IsFileOfTheRun(info, store.c_str())) return kFileOfTheRun;
  struct stat linked {};
  if (S_ISLNK(info.st_mode) && ::fstatat(reached.folder, reached.name.c_str(), &linked, 0) == 0 &&
      IsFileOfTheRun(linked, store.c_str())) {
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
    if (direct_ && ::fstat(fd_, &written) == 0) NoteFileWritten(written, store_.c_str());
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
  Temporary temporary;
  if (!MakeTemporary(folder, mode, &temporary)) return false;
  folder_ = reached.TakeFolder();
  folderName_ = reached.folderName;
  name_ = reached.name;
  temporary_ = temporary.name;
  fd_ = temporary.fd;
  lock_ = temporary.lock;
  slot_ = temporary.slot;
  oldExisted_ = exists;
  oldOwner_ = old.st_uid;
  oldGroup_ = old.st_gid;
  oldMode_ = old.st_mode & 07777;
  mode_ = mode & 07777;
  return true;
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
      IsFileOfTheRun(replaced, store_.c_str())) {
    errno = kFileOfTheRun;
    fail();
  }
  if (ok && ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) fail();
  if (!ok) {
    Discard();
    errno = error;
    return false;
  }
  WithdrawTemporary(slot_);
  slot_ = -1;
  temporary_.clear();
  NoteFileWritten(made, store_.c_str());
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
  WithdrawTemporary(slot_);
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
  // At most this many names are tried. A file kept aside is one a user is
  // meant to look at; past a hundred of them in one folder something keeps
  // damaging the file, and more names would only fill the folder.
  constexpr int kMostNames = 100;
  const auto nameOf = [&](int n) { return reached.name + suffix + (n == 1 ? std::string() : "-" + std::to_string(n)); };
  const auto isTheFile = [&](const std::string& kept) {
    struct stat info {};
    return ::fstatat(reached.folder, kept.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           info.st_dev == reached.info.st_dev && info.st_ino == reached.info.st_ino;
  };
  // A file already kept under one of the names is kept once: a store that
  // meets the same damaged file again (every access of a run that cannot
  // repair it) gets the name it has.
  int firstFree = 0;
  for (int n = 1; n <= kMostNames; ++n) {
    struct stat info {};
    if (::fstatat(reached.folder, nameOf(n).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (firstFree == 0) firstFree = n;  // nothing there (or nothing that can be looked at)
      continue;
    }
    if (info.st_dev == reached.info.st_dev && info.st_ino == reached.info.st_ino) {
      return reached.folderName + nameOf(n);
    }
  }
  for (int n = firstFree == 0 ? kMostNames + 1 : firstFree; n <= kMostNames; ++n) {
    const std::string kept = nameOf(n);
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
    // Taken since it was looked at: by this very file, kept by another run.
    if (isTheFile(kept)) return reached.folderName + kept;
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
  if (fd >= 0 && ::fstat(fd, &appended) == 0) NoteFileWritten(appended);
  return fd;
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
  return std::strerror(error);
}

}  // namespace platform
