// POSIX implementation of the platform file layer.
#include "platform/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/FileReplacement.h"

namespace platform {

namespace {

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The name in folder `dir` that equals `name` without regard to case, or an
// empty string when there is none.
std::string FindNoCase(const std::string& dir, const std::string& name) {
  const std::vector<std::string> matches = NamesAlike(dir, name);
  return matches.empty() ? std::string() : matches.front();
}

// `path` with runs of "/" after the first `keep` characters collapsed to one,
// and a trailing "/" only when `trailing` (the output rules of ResolvePath).
std::string CollapseSeparators(const std::string& path, size_t keep, bool trailing) {
  std::string result = path.substr(0, keep);
  for (size_t i = keep; i < path.size(); ++i) {
    if (path[i] == '/' && !result.empty() && result.back() == '/') continue;
    result += path[i];
  }
  if (result.size() > keep && result.back() == '/') result.pop_back();
  if (trailing && !result.empty() && result.back() != '/') result += '/';
  return result;
}

int OpenFlags(int access) {
  switch (access & kFileReadWrite) {
    case kFileRead: return O_RDONLY;
    case kFileWrite: return O_WRONLY;
    case kFileReadWrite: return O_RDWR;
    default: return -1;
  }
}

}  // namespace

std::vector<std::string> NamesAlike(const std::string& folder, const std::string& name) {
  std::vector<std::string> matches;
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (d == nullptr) return matches;
  while (struct dirent* e = ::readdir(d)) {
    if (SameNoCase(name, e->d_name)) matches.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(matches.begin(), matches.end());
  return matches;
}

std::string ResolvePath(const std::string& input) {
  std::string path = input;
  std::replace(path.begin(), path.end(), '\\', '/');

  std::string root;  // "" for a relative path, else the folder it starts from
  size_t pos = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    char letter = static_cast<char>(path[0] & ~0x20);
    std::string var = std::string("OSTREVAN_DRIVE_") + letter;
    const char* mapped = std::getenv(var.c_str());
    if (mapped != nullptr && mapped[0] != 0) {
      root.append(mapped);
    } else {
      root.push_back('/');
    }
    pos = 2;
  } else if (!path.empty() && path[0] == '/') {
    root.push_back('/');
    pos = 1;
  }
  bool trailing = !path.empty() && path.back() == '/' && path.size() > pos;

  // The common case: the path exists as written. One stat answers it, and no
  // folder is read.
  {
    std::string whole = root;
    if (!whole.empty() && whole.back() != '/' && pos < path.size() && path[pos] != '/') whole += '/';
    whole += path.substr(pos);
    if (!whole.empty() && PathExists(whole)) return CollapseSeparators(whole, root.size(), trailing);
  }

  std::string result = root;
  bool resolving = true;  // false once a component is missing: nothing below it exists
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string component = path.substr(pos, next - pos);
    pos = next + 1;
    if (component.empty()) continue;
    if (!result.empty() && result.back() != '/') result += '/';
    if (resolving && component != "." && component != "..") {
      std::string candidate = result + component;
      if (!PathExists(candidate)) {
        std::string found = FindNoCase(result.empty() ? std::string(".") : result, component);
        if (found.empty()) {
          resolving = false;
        } else {
          component = found;
        }
      }
    }
    result += component;
  }
  if (trailing && !result.empty() && result.back() != '/') result += '/';
  return result;
}

namespace {

// Opens a resolved path; a folder is refused, and with `regularOnly` all but
// a regular file. Such an open never waits: it is made without blocking
// (which a named pipe would otherwise do until a writer came), and the
// descriptor blocks again once it is known to be a regular file. A file
// opened to read is noted as one the run reads (by `store` when not null).
int OpenResolved(const std::string& host, int flags, bool regularOnly, const char* store) {
  int fd;
  do {
    fd = ::open(host.c_str(), flags | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0));
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    struct stat st;
    const bool statted = ::fstat(fd, &st) == 0;
    int error = statted ? 0 : errno;
    if (statted && S_ISDIR(st.st_mode)) {
      error = EISDIR;  // a folder is no file: the caller may say why
    } else if (statted && regularOnly && !S_ISREG(st.st_mode)) {
      error = EINVAL;
    } else if (statted && regularOnly && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      error = errno;
    }
    if (error != 0) {
      ::close(fd);
      errno = error;
      return -1;
    }
    if ((flags & O_ACCMODE) != O_WRONLY) NoteFileRead(st, store);
  }
  return fd;
}

}  // namespace

int OpenFile(const std::string& path, int access, const char* store) {
  if (path.empty()) return -1;
  return OpenHostFile(ResolvePath(path), access, store);
}

int OpenHostFile(const std::string& host, int access, const char* store) {
  int flags = OpenFlags(access);
  if (flags < 0 || host.empty()) return -1;
  return OpenResolved(host, flags, (access & kFileRegularOnly) != 0, store);
}

bool CreateEmptyFile(const std::string& path) {
  if (path.empty()) return false;
  return ReplaceFileContents(ResolvePath(path), std::string(), FileReplacement::Sync::kNone);
}

void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  const size_t slash = path.find_last_of('/');
  *folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool DeleteFile(const std::string& path) {
  if (path.empty()) return false;
  return ::unlink(ResolvePath(path).c_str()) == 0;
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  return ::stat(ResolvePath(path).c_str(), &st) == 0;
}

bool DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  return ::stat(ResolvePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  return CreateHostDirectories(ResolvePath(path));
}

bool CreateHostDirectories(const std::string& host) {
  if (host.empty()) return false;
  for (size_t i = 1; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '/') {
      std::string part = host.substr(0, i);
      ::mkdir(part.c_str(), 0755);
    }
  }
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WrittenFileKey(const std::string& path) {
  std::string folder, name;
  SplitPath(WrittenFile(path), &folder, &name);
  struct stat info {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return std::string();
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + "/" + name;
}

bool IsSameWrittenFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  const bool hasA = ::stat(a.c_str(), &sa) == 0, hasB = ::stat(b.c_str(), &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (hasA != hasB) return false;
  const std::string key = WrittenFileKey(a);
  return !key.empty() && key == WrittenFileKey(b);
}

int64_t ReadAt(int fd, void* buffer, int64_t count, int64_t offset) {
  if (fd < 0 || buffer == nullptr || count < 0 || offset < 0) return -1;
  auto* out = static_cast<unsigned char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd, out + done, static_cast<size_t>(count - done), offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (n == 0) break;  // end of file
    done += n;
  }
  return done;
}

int64_t WriteAt(int fd, const void* buffer, int64_t count, int64_t offset) {
  if (fd < 0 || buffer == nullptr || count < 0 || offset < 0) return -1;
  const auto* in = static_cast<const unsigned char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd, in + done, static_cast<size_t>(count - done), offset + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t GetFileSize(int fd) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t FilePosition(int fd) { return fd < 0 ? (errno = EBADF, -1) : static_cast<int64_t>(::lseek(fd, 0, SEEK_CUR)); }

bool SetFilePosition(int fd, int64_t offset) {
  return fd >= 0 && offset >= 0 && ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

int DuplicateFile(int fd) { return fd < 0 ? (errno = EBADF, -1) : ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

bool CloseFile(int fd) {
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

namespace {

// Reads fd through the bound, appending the bytes to out (a string or a
// vector of bytes).
template <class Bytes>
BoundedRead ReadThrough(int fd, int64_t limit, Bytes& out) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return BoundedRead::kUnreadable;
    }
    if (n == 0) return BoundedRead::kRead;
    if (static_cast<int64_t>(out.size()) + n > limit) return BoundedRead::kTooLarge;
    out.insert(out.end(), buffer, buffer + n);
  }
}

template <class Bytes>
BoundedRead ReadOpenedWithin(int fd, int64_t limit, Bytes& out) {
  out.clear();
  if (fd < 0) return BoundedRead::kUnreadable;
  struct stat st;
  BoundedRead result = BoundedRead::kUnreadable;
  if (::fstat(fd, &st) == 0) {
    if (S_ISREG(st.st_mode) && st.st_size > limit) {
      result = BoundedRead::kTooLarge;
    } else {
      if (S_ISREG(st.st_mode)) out.reserve(static_cast<size_t>(st.st_size));
      result = ReadThrough(fd, limit, out);
    }
  }
  const int saved = errno;
  ::close(fd);
  errno = saved;
  if (result != BoundedRead::kRead) out.clear();
  return result;
}

}  // namespace

BoundedRead ReadRegularFileWithin(const std::string& path, int64_t limit, std::string& out, const char* store) {
  return ReadOpenedWithin(OpenFile(path, kFileRead | kFileRegularOnly, store), limit, out);
}

namespace {

template <class Bytes>
BoundedRead ReadOpenFileFromStart(int fd, int64_t limit, Bytes& out) {
  out.clear();
  // A duplicate shares the position, which is set to the start; the bounded
  // read then closes the duplicate, never `fd`.
  const int copy = DuplicateFile(fd);
  if (copy >= 0 && !SetFilePosition(copy, 0)) {
    const int saved = errno;
    CloseFile(copy);
    errno = saved;
    return BoundedRead::kUnreadable;
  }
  return ReadOpenedWithin(copy, limit, out);
}

}  // namespace

BoundedRead ReadOpenFileWithin(int fd, int64_t limit, std::string& out) {
  return ReadOpenFileFromStart(fd, limit, out);
}

BoundedRead ReadOpenFileWithin(int fd, int64_t limit, std::vector<uint8_t>& out) {
  return ReadOpenFileFromStart(fd, limit, out);
}

}  // namespace platform
