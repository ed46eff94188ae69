/*
 * Lets processes of the same user find each other's windows and post messages to them through a
 * private per-user directory. Once opened, a process binds a datagram socket named by its pid
 * there and runs a receiver thread that turns well-formed datagrams into local PostMessage calls;
 * each published window gets a key=value record file with its class and title hex-encoded.
 * FindWindow scans the records, deletes those of dead processes and prefers a window of the caller
 * or its nearest ancestor, while InstanceDirectory::PostMessage sends one datagram to the target's
 * socket. InstanceLock holds an exclusive flock on a named lock file and publishes a pid and
 * handle file beside it. All open state lives in one mutex-guarded OpenState, closed at normal
 * exit by a static destructor.
 */
#include "platform/devices/InstanceDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/FileReplacement.h"
#include "platform/Process.h"
#include "platform/StopWait.h"
#include "platform/devices/Window.h"
#include "platform/devices/WindowQueue.h"
#include "platform/devices/WindowSystemInternal.h"

namespace platform {
namespace {

// Receive drops any datagram whose magic or version differs from these.
constexpr uint32_t kDatagramMagic = 0x5754534Fu;  // "OSTW"
constexpr uint32_t kDatagramVersion = 1;

// One posted message on the wire (native byte order: same machine).
struct Datagram {
  // A fixed-size message: the receiver accepts only exactly sizeof(Datagram) bytes. The parameters
  // are carried as 64-bit fields, so pointer-sized values fit.
  uint32_t magic;
  uint32_t version;
  uint32_t handle;
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
};

// An existing directory (EEXIST) is accepted but then checked like a new one.
bool MakePrivateDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return false;
  }
  struct stat st{};
  // lstat does not follow links, so a link in the directory's place is refused rather than used.
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    return false;  // a symbolic link or another user's folder: not ours to use
  }
  // Removes any group or other permission bits on an existing directory.
  if ((st.st_mode & 0077) != 0) {
    chmod(path.c_str(), 0700);
  }
  return true;
}

// Makes the name usable as one path component: control bytes, non-ASCII bytes, '/' and '\' become
// '_'. Empty, "." and ".." get a leading '_', so ".." becomes "_..".
std::string SafeName(const std::string& name) {
  std::string out;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back((u < 0x20 || u >= 0x7F || c == '/' || c == '\\') ? '_' : c);
  }
  if (out.empty() || out == "." || out == "..") {
    out = "_" + out;
  }
  return out;
}

// Two lowercase digits per byte, so "A/" becomes "412f"; a newline or '=' in a class or title
// cannot break the record's lines.
std::string ToHex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    out.push_back(digits[u >> 4]);
    out.push_back(digits[u & 15]);
  }
  return out;
}

// The inverse of ToHex: an odd length or any digit outside 0-9 and lowercase a-f fails, and an
// empty string decodes to an empty one.
bool FromHex(const std::string& s, std::string& out) {
  if (s.size() % 2 != 0) return false;
  out.clear();
  const auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); i += 2) {
    const int hi = value(s[i]);
    const int lo = value(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

// Writes a whole file through FileReplacement (a reader never sees half of
// it); a new file is private to the user.
bool WriteFileAtomically(const std::string& path, const std::string& content) {
  // A record is written again in the run: a store of its own.
  return ReplaceFileContents(path, content, FileReplacement::Sync::kNone, 0600, {}, ("instance " + path).c_str());
}

// Reads a record: a regular file only, opened without waiting (a named
// pipe in a record's place would hold the open until a writer came).
bool ReadSmallFile(const std::string& path, std::string& out) {
  // O_NOFOLLOW refuses a link as the last path component; fstat then checks the opened file
  // itself.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  out.clear();
  char buffer[1024];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    // EINTR is retried. Any other error or end of file stops the loop, and the function still
    // returns true with what it read.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
    // The check follows the append, so up to 64 KiB plus 1023 bytes can be kept.
    if (out.size() > 64 * 1024) break;  // records are small; anything larger is not one
  }
  close(fd);
  return true;
}

// The process's parent (from /proc/<pid>/stat: the field after the state,
// which follows the command name's closing parenthesis); 0 when unknown.
long ParentProcess(long pid) {
  std::string stat;
  if (!ReadSmallFile("/proc/" + std::to_string(pid) + "/stat", stat)) return 0;
  // The command name may hold spaces or ')', so the last ')' marks its end: "123 (a b) S 45 ..."
  // gives state S and parent 45.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  long parent = 0;
  if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2) return 0;
  return parent;
}

// This process and its ancestors, nearest first (up to init, which is left out).
std::vector<long> OwnLineage() {
  std::vector<long> lineage;
  // Stops at pid 1, at 0 (an unknown parent) or after 256 entries.
  for (long pid = getpid(); pid > 1 && lineage.size() < 256; pid = ParentProcess(pid)) lineage.push_back(pid);
  return lineage;
}

// key=value lines.
std::map<std::string, std::string> ParseLines(const std::string& text) {
  // Lines without '=' are skipped; the value is everything after the first '=', and a repeated key
  // keeps its last value.
  std::map<std::string, std::string> fields;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t eq = line.find('=');
    if (eq != std::string::npos) {
      fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    start = end + 1;
  }
  return fields;
}

bool ParseInt(const std::string& s, int64_t& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  // The whole string must be consumed; out-of-range values set errno and fail.
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || end == nullptr || *end != '\0') return false;
  out = v;
  return true;
}

// Folds only ASCII letters; other bytes must match exactly.
bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string SocketPath(const std::string& dir, int32_t pid) { return dir + "/" + std::to_string(pid) + ".sock"; }
std::string RecordPath(const std::string& dir, int32_t pid, WindowHandle handle) {
  return dir + "/win-" + std::to_string(pid) + "-" + std::to_string(handle) + ".rec";
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
  memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  // The path and its terminating NUL must fit in sun_path; a longer path fails rather than being
  // cut short.
  if (path.size() >= sizeof(address.sun_path)) return false;
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The single shared open state; every field is read or changed under its mutex.
struct OpenState {
  std::mutex mutex;
  bool open = false;
  std::string dir;
  int socket = -1;
  int wake = -1;
  std::thread receiver;
  std::map<WindowHandle, std::string> records;  // handle -> record path
};

OpenState& State() {
  // Never deleted, so it is still alive when gCloseAtExit's destructor runs during static
  // destruction.
  static OpenState* state = new OpenState();  // lives to the very end of the process
  return *state;
}

// Waits in poll with no timeout. The wake descriptor is checked first, so a stop request wins over
// pending datagrams.
void Receive(int socketFd, int wakeFd) {
  for (;;) {
    pollfd fds[2] = {{socketFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int n = poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((fds[1].revents & POLLIN) != 0) {
      return;
    }
    if ((fds[0].revents & POLLIN) == 0) {
      continue;
    }
    Datagram d{};
    // MSG_DONTWAIT keeps a datagram lost between poll and recv from blocking the thread.
    const ssize_t got = recv(socketFd, &d, sizeof(d), MSG_DONTWAIT);
    if (got != static_cast<ssize_t>(sizeof(d)) || d.magic != kDatagramMagic || d.version != kDatagramVersion) {
      continue;  // not one of ours: ignored
    }
    // The handle is delivered to the local queue as received.
    platform::PostMessage(d.handle, d.message, static_cast<uintptr_t>(d.wParam), static_cast<intptr_t>(d.lParam));
  }
}

// Closes the directory at normal exit so no record outlives the process.
struct CloseAtExit {
  ~CloseAtExit() { InstanceDirectory::Close(); }
} gCloseAtExit;

}  // namespace

// The runtime directory is used when it is absolute, exists and its subdirectory can be made
// private; otherwise a per-uid directory under /tmp. Empty when neither works.
std::string GetInstanceDirectoryPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    struct stat st{};
    if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
      const std::string path = std::string(runtime) + "/ostrevan";
      if (MakePrivateDirectory(path)) {
        return path;
      }
    }
  }
  const std::string path = "/tmp/ostrevan-" + std::to_string(getuid());
  return MakePrivateDirectory(path) ? path : std::string();
}

// Setup runs under the mutex. Existing windows are published only after it is released, because
// PublishWindow takes the same non-recursive mutex.
bool InstanceDirectory::Open() {
  OpenState& s = State();
  std::vector<std::pair<WindowHandle, std::pair<std::string, std::string>>> existing;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.open) {
      return true;
    }
    const std::string dir = GetInstanceDirectoryPath();
    if (dir.empty()) {
      return false;
    }
    const std::string path = SocketPath(dir, getpid());
    sockaddr_un address{};
    if (!FillAddress(path, address)) {
      return false;
    }
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      return false;
    }
    unlink(path.c_str());  // left by an earlier process of the same id
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      close(fd);
      return false;
    }
    const int wake = eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
      close(fd);
      // A failure after bind closes the socket and removes its file.
      unlink(path.c_str());
      return false;
    }
    s.dir = dir;
    s.socket = fd;
    s.wake = wake;
    // The thread gets copies of the descriptors and never touches the shared state.
    s.receiver = std::thread(&Receive, fd, wake);
    s.open = true;
  }
  Window::ForEach([](Window& w) { PublishWindow(w.GetHandle(), w.GetClassName(), w.GetTitle()); });
  return true;
}

void InstanceDirectory::Close() {
  OpenState& s = State();
  std::thread receiver;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.open) {
      return;
    }
    // Records are removed while locked; the eventfd write then wakes the receiver.
    for (const auto& [handle, path] : s.records) {
      unlink(path.c_str());
    }
    s.records.clear();
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(s.wake, &one, sizeof(one));
    // The thread is moved out and joined after the lock is released, so no lock is held while it
    // winds down.
    receiver = std::move(s.receiver);
  }
  if (receiver.joinable()) {
    receiver.join();
  }
  // After the join the descriptors are closed and the socket file removed; open becomes false, so
  // Open can run again.
  std::lock_guard<std::mutex> lock(s.mutex);
  close(s.socket);
  close(s.wake);
  unlink(SocketPath(s.dir, getpid()).c_str());
  s.socket = -1;
  s.wake = -1;
  s.open = false;
}

bool InstanceDirectory::IsOpen() {
  OpenState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.open;
}

void InstanceDirectory::PublishWindow(WindowHandle window, const std::string& className, const std::string& title) {
  OpenState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Nothing is published while closed, and handle 0 never is.
  if (!s.open || window == 0) {
    return;
  }
  const std::string path = RecordPath(s.dir, getpid(), window);
  const std::string content = "pid=" + std::to_string(getpid()) + "\nhandle=" + std::to_string(window) +
                              "\nclass=" + ToHex(className) + "\ntitle=" + ToHex(title) + "\n";
  if (WriteFileAtomically(path, content)) {
    // Only a record that was written is remembered, so Close and WithdrawWindow unlink only real
    // files.
    s.records[window] = path;
  }
}

void InstanceDirectory::WithdrawWindow(WindowHandle window) {
  OpenState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.records.find(window);
  if (it != s.records.end()) {
    unlink(it->second.c_str());
    s.records.erase(it);
  }
}

// Needs no Open: it finds the directory itself, so a process without a socket can search.
std::optional<RemoteWindow> InstanceDirectory::FindWindow(const std::string& className, const std::string& title) {
  const std::string dir = GetInstanceDirectoryPath();
  if (dir.empty()) {
    return std::nullopt;
  }
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // Keeps names of the form "win-...rec"; the size test keeps the suffix comparison within the
    // string.
    if (name.rfind("win-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".rec") == 0) {
      names.push_back(name);
    }
  }
  closedir(d);
  // Sorted as strings, so "win-100-1.rec" comes before "win-99-1.rec".
  std::sort(names.begin(), names.end());
  // Among windows of the same class and title, the one of this process or of
  // its nearest ancestor: a program started by a window's owner reports to
  // that window, not to another process's of the same title. Otherwise the
  // first in record-name order.
  std::optional<RemoteWindow> found;
  // The rank is the process's position in the lineage, or SIZE_MAX - 1 when unrelated. Because
  // foundRank starts at SIZE_MAX and the test is strict, the first unrelated match stays unless a
  // related one appears.
  size_t foundRank = SIZE_MAX;
  std::vector<long> lineage;
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    std::string text;
    if (!ReadSmallFile(path, text)) {
      continue;
    }
    auto fields = ParseLines(text);
    int64_t pid = 0;
    int64_t handle = 0;
    RemoteWindow w;
    // Requires pid 1..INT32_MAX, handle 1..UINT32_MAX and valid hex; malformed records are skipped
    // but not deleted.
    if (!ParseInt(fields["pid"], pid) || !ParseInt(fields["handle"], handle) || pid <= 0 || pid > INT32_MAX ||
        handle <= 0 || handle > UINT32_MAX || !FromHex(fields["class"], w.className) ||
        !FromHex(fields["title"], w.title)) {
      continue;
    }
    if (!ProcessRuns(static_cast<long>(pid))) {
      unlink(path.c_str());  // left by a process that died
      continue;
    }
    w.processId = static_cast<int32_t>(pid);
    w.handle = static_cast<WindowHandle>(handle);
    // An empty class or title matches any; the class is compared ignoring ASCII case, the title
    // exactly.
    if ((className.empty() || EqualIgnoringAsciiCase(className, w.className)) &&
        (title.empty() || title == w.title)) {
      // The lineage is read once, at the first match.
      if (lineage.empty()) lineage = OwnLineage();
      const auto at = std::find(lineage.begin(), lineage.end(), static_cast<long>(w.processId));
      const size_t rank = at == lineage.end() ? SIZE_MAX - 1 : static_cast<size_t>(at - lineage.begin());
      if (rank < foundRank) {
        found = w;
        foundRank = rank;
      }
      // Rank 0 is this process itself, which nothing can beat.
      if (rank == 0) break;
    }
  }
  return found;
}

bool InstanceDirectory::PostMessage(const RemoteWindow& window, uint32_t message, uintptr_t wParam,
                                    intptr_t lParam) {
  const std::string dir = GetInstanceDirectoryPath();
  if (dir.empty() || window.processId <= 0) {
    return false;
  }
  sockaddr_un address{};
  if (!FillAddress(SocketPath(dir, window.processId), address)) {
    return false;
  }
  // Connected, so that poll tells when the receiver's queue has room again;
  // never blocking, so that a receiver that takes nothing (its queue full)
  // holds the send only as a wait the run's stop test ends.
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    return false;
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return false;
  }
  Datagram d{};
  d.magic = kDatagramMagic;
  d.version = kDatagramVersion;
  d.handle = window.handle;
  d.message = message;
  d.wParam = static_cast<uint64_t>(wParam);
  d.lParam = static_cast<int64_t>(lParam);
  ssize_t sent = -1;
  // WaitUntilDone repeats the send while it fails with EAGAIN or EINTR, waiting for POLLOUT on the
  // socket, until the send succeeds, fails otherwise, or the run's stop test ends it.
  const bool done = WaitUntilDone(
      [&] {
        sent = send(fd, &d, sizeof(d), MSG_NOSIGNAL);
        return sent >= 0 || (errno != EAGAIN && errno != EINTR);
      },
      RunStopTest(), fd, POLLOUT);
  // Keeps send's errno across close for the caller.
  const int error = errno;
  close(fd);
  errno = error;
  // Succeeds only when the whole datagram went out.
  return done && sent == static_cast<ssize_t>(sizeof(d));
}

bool InstanceDirectory::RequestRaise(const RemoteWindow& window) {
  return PostMessage(window, internal::kMsgRaiseRequest, 0, 0);
}

InstanceLock::InstanceLock(const std::string& name) : name_(SafeName(name)) {}

// The published file is removed only when the last Publish succeeded; the lock is released, then
// the descriptor closed.
InstanceLock::~InstanceLock() {
  if (fd_ >= 0) {
    if (published_) {
      const std::string dir = GetInstanceDirectoryPath();
      if (!dir.empty()) {
        unlink((dir + "/" + name_ + ".window").c_str());
      }
    }
    flock(fd_, LOCK_UN);
    close(fd_);
  }
}

bool InstanceLock::Acquire() {
  if (fd_ >= 0) {
    return true;
  }
  const std::string dir = GetInstanceDirectoryPath();
  if (dir.empty()) {
    return false;
  }
  const std::string path = dir + "/" + name_ + ".lock";
  // The lock file is created 0600 and never deleted; only its lock marks ownership.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return false;
  }
  // LOCK_NB makes a second holder fail at once instead of waiting.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  // Publishing handle 0 at once lets others find the pid before any window exists; ReadPublished
  // accepts handle 0.
  Publish(0);
  return true;
}

bool InstanceLock::Publish(WindowHandle window) {
  // Only the holder of the lock may publish.
  if (fd_ < 0) {
    return false;
  }
  const std::string dir = GetInstanceDirectoryPath();
  if (dir.empty()) {
    return false;
  }
  const std::string content = "pid=" + std::to_string(getpid()) + "\nhandle=" + std::to_string(window) + "\n";
  published_ = WriteFileAtomically(dir + "/" + name_ + ".window", content);
  return published_;
}

std::optional<RemoteWindow> InstanceLock::ReadPublished(const std::string& name) {
  const std::string dir = GetInstanceDirectoryPath();
  if (dir.empty()) {
    return std::nullopt;
  }
  std::string text;
  if (!ReadSmallFile(dir + "/" + SafeName(name) + ".window", text)) {
    return std::nullopt;
  }
  auto fields = ParseLines(text);
  int64_t pid = 0;
  int64_t handle = 0;
  // Unlike FindWindow, handle 0 is accepted here, and the process must still be running.
  if (!ParseInt(fields["pid"], pid) || !ParseInt(fields["handle"], handle) || pid <= 0 || pid > INT32_MAX ||
      handle < 0 || handle > UINT32_MAX || !ProcessRuns(static_cast<long>(pid))) {
    return std::nullopt;
  }
  RemoteWindow w;
  w.processId = static_cast<int32_t>(pid);
  w.handle = static_cast<WindowHandle>(handle);
  return w;
}

}  // namespace platform
