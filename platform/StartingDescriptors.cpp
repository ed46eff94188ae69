#include "platform/StartingDescriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

struct StartingDescriptor {
  int fd;
  dev_t device;
  ino_t inode;
};

// Written once, before main and before any other constructor of the
// program (the priority below), and only read afterwards; never destroyed.
std::vector<StartingDescriptor>* gStarting = nullptr;

bool IsOpenAtStart(int fd) { return ::fcntl(fd, F_GETFD) >= 0 || errno != EBADF; }

void NoteStartingDescriptor(int fd) {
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
    closed[fd] = !IsOpenAtStart(fd);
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
      NoteStartingDescriptor(static_cast<int>(fd));
    }
    ::closedir(dir);
    return;
  }
  // No /proc: the low numbers a starter passes.
  for (int fd = 0; fd < 1024; ++fd) {
    if ((fd >= 3 || !closed[fd]) && IsOpenAtStart(fd)) NoteStartingDescriptor(fd);
  }
}

// Runs before the program's own constructors (those without a priority)
// in every program that links this file, which every program that writes a
// file does (FileReplacement asks IsStartingDescriptor).
__attribute__((constructor(101))) void NoteStartingDescriptorsAtStart() { NoteStartingDescriptors(); }

}  // namespace

bool IsStartingDescriptor(int fd) {
  struct stat now {};
  if (fd < 0 || gStarting == nullptr || ::fstat(fd, &now) != 0) return false;
  for (const StartingDescriptor& start : *gStarting) {
    if (start.fd == fd) return start.device == now.st_dev && start.inode == now.st_ino;
  }
  return false;
}

}  // namespace platform
