// FileReplacement: the one way a file is written safely. The new bytes go
// to a temporary file beside the final name (same folder, so that a rename
// puts them in place in one step: a reader, or a kill at any moment, sees the
// old file or the new one, never a cut one), and the temporary is renamed
// over the name only when the writer commits; a replacement never committed
// is removed with the object.
//
// Temporaries are named ".<name>.part-<pid>-<n>": the process that made one
// is in its name, so a later writer can remove the temporaries of processes
// that no longer run (RemoveStaleTemporaries), and a process ended by
// SIGTERM, SIGINT or SIGHUP removes its own once
// RemoveTemporariesOnTerminationSignals was called.
//
// Plain POSIX and C++: no window, sound or display library.
#pragma once

#include <string>

namespace platform {

class FileReplacement {
 public:
  enum class Sync {
    kNone,  // rename only: a crash of the machine may leave an empty file
    kData,  // the bytes reach the disc before the rename (for stores whose loss costs the user)
  };

  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Makes a new, empty temporary beside `path` (a host path; the file it
  // replaces need not exist), open for writing. False with errno set when no
  // file can be made in that folder.
  bool Begin(const std::string& path);
  // The temporary's path and its descriptor, valid between Begin and
  // Commit/Discard.
  const std::string& TemporaryPath() const { return temporary_; }
  int Descriptor() const { return fd_; }
  // Closes the temporary (with its bytes synced first for Sync::kData) and
  // renames it over the path given to Begin. False with errno set when any
  // of that fails; the temporary is then removed and the old file is as it
  // was.
  bool Commit(Sync sync);
  // Removes the temporary (also done by the destructor when not committed).
  void Discard();

 private:
  void Release();

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  int slot_ = -1;  // in the list of temporaries removed on a termination signal
};

// The file a write to the host path `path` replaces: a link is followed to
// the file it names (so that the link stays and names the new file); `path`
// itself otherwise, also for a link whose file does not exist.
std::string ReplacedFile(const std::string& path);
// Whether the host path names a device, a pipe or a socket: such a file is
// written as it is, never replaced.
bool IsSpecialFile(const std::string& path);
// Whether both paths (as the program names them: see ResolvePath) reach one
// existing file: the same device and inode, links followed.
bool IsSameExistingFile(const std::string& a, const std::string& b);

// Writes `bytes` as the whole new content of `path` through a
// FileReplacement. False with errno set on any failure (the old file stays).
bool ReplaceFileContents(const std::string& path, const std::string& bytes, FileReplacement::Sync sync);

// Removes the temporaries beside `path` left by processes that no longer
// run (a writer killed between Begin and Commit), and those of the older
// form "<name>.writing-<pid>". Temporaries of running processes stay, so it
// is safe beside other writers; it reads the folder, so it suits files
// written now and then (settings), not every output.
void RemoveStaleTemporaries(const std::string& path);

// Installs handlers of SIGTERM, SIGINT and SIGHUP that remove the process's
// uncommitted temporaries and then end it as the signal's default action
// would (the status shows the signal). For programs that write files and
// own no other handling of those signals.
void RemoveTemporariesOnTerminationSignals();

}  // namespace platform
