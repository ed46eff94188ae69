// FileReplacement: the one way a whole file is written, and the whole policy
// of it; no caller decides a part. The new bytes go to a temporary file
// beside the final name (same folder, so that a rename puts them in place in
// one step: a reader, or a kill at any moment, sees the old file or the new
// one, never a cut one), and the temporary is renamed over the name only
// when the writer commits; a replacement never committed is removed with the
// object. The writer writes through the descriptor Begin opened (never by
// reopening a name).
//
// Which file a name reaches:
// - A name the user chose (an output named on a command line, a recording,
//   and the program's own stores: registry, profile files, history.log, the
//   instance folder's files) is treated as a shell's '>' treats it: a link
//   is followed, link after link, and its final file replaced (the link stays
//   and names the new file); a link to a file not yet made makes that file.
// - A name taken from an input (a medium's name in an archive, a numbered
//   frame) is never followed: whatever is in its place, a link included, is
//   replaced by the new file, so nothing is written outside the folder.
// - A chosen name that is a device, a pipe, a socket or a terminal, or that is
//   reached through /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N,
//   is written directly, never resolved and replaced: the descriptor of
//   /dev/fd/N is a duplicate of N itself, so a shell's '>>' keeps what the
//   file held and the shell's descriptor stays valid.
//
// What the replaced file had: the new file gets its permission bits, and
// its owner and group where the process may set them. Other hard links of
// the old file are not the name written: they keep naming the old bytes.
//
// Temporaries are named ".<name>.part-<pid>-<n>": the process that made one
// is in its name, so Begin removes the temporaries of its final name that
// processes no longer running left (a writer killed with SIGKILL), and a
// process ended by SIGTERM, SIGINT or SIGHUP removes its own once
// RemoveTemporariesOnTerminationSignals was called.
//
// Plain POSIX and C++: no window, sound or display library.
#pragma once

#include <sys/types.h>

#include <string>

namespace platform {

class FileReplacement {
 public:
  enum class Sync {
    kNone,  // rename only: a crash of the machine may leave an empty file
    kData,  // the bytes reach the disc before the rename, and the folder after it
            // (for stores whose loss costs the user)
  };
  enum class Name {
    kChosen,     // named by the user or the program's own file: links followed
    kFromInput,  // taken from an input: a link in its place is replaced, never followed
  };

  FileReplacement() = default;
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Opens what `path` (a host path; the file need not exist) is written
  // through: a new, empty temporary beside the file it reaches, or the
  // file itself when it is written directly. `mode` is the permission of a
  // file that does not exist yet (before the umask). False with errno set
  // when nothing can be written there (EISDIR for a folder).
  bool Begin(const std::string& path, Name name = Name::kChosen, mode_t mode = 0666);
  // The descriptor to write through (readable as well for a temporary),
  // valid between Begin and Commit/Discard.
  int Descriptor() const { return fd_; }
  // Whether the path is written directly (a device, a pipe, a standard
  // stream): nothing is replaced and seeking may not work.
  bool IsDirect() const { return direct_; }
  // The temporary's path ("" when written directly or nothing is begun).
  const std::string& TemporaryPath() const { return temporary_; }
  // Closes the descriptor (with the bytes synced first for Sync::kData) and
  // renames the temporary over the file it replaces. False with errno set
  // when any of that fails; the temporary is then removed and the old file
  // is as it was.
  bool Commit(Sync sync);
  // Removes the temporary (also done by the destructor when not committed).
  void Discard();

 private:
  void Release();

  std::string target_;     // the file renamed over
  std::string temporary_;  // "" when none is pending
  int fd_ = -1;
  bool direct_ = false;
  int slot_ = -1;  // in the list of temporaries removed on a termination signal
};

// The file a write to the chosen host path `path` reaches: links followed,
// link after link, also to a file that does not exist yet (as a shell's '>'
// does); `path` itself when it is no link. The one place links are followed.
std::string WrittenFile(const std::string& path);
// Whether both paths (as the program names them: see ResolvePath) reach one
// existing file: the same device and inode, links followed.
bool IsSameExistingFile(const std::string& a, const std::string& b);
// The same for host paths taken as written (no name's case looked up, so no
// folder is read for a file that does not exist).
bool IsSameExistingHostFile(const std::string& a, const std::string& b);

// Writes `bytes` as the whole new content of `path` (a chosen name) through a
// FileReplacement. False with errno set on any failure (the old file stays).
bool ReplaceFileContents(const std::string& path, const std::string& bytes, FileReplacement::Sync sync,
                         mode_t mode = 0666);

// Writes all of `bytes` to the descriptor, going on after short writes and
// interruptions. False with errno set when the system takes no more.
bool WriteAll(int fd, const void* bytes, size_t count);

// Removes the temporaries beside `path` that processes no longer running
// left (a writer killed between Begin and Commit), and those of the older
// form "<name>.writing-<pid>". Temporaries of running processes stay, so it
// is safe beside other writers. Begin calls it. The folder is read only when
// something other than this process changed it since this process last read
// it, so writing many files into one folder reads it once.
void RemoveStaleTemporaries(const std::string& path);

// Installs handlers of SIGTERM, SIGINT and SIGHUP that remove the process's
// uncommitted temporaries and then end it as the signal's default action
// would (the status shows the signal). For programs that write files and
// own no other handling of those signals.
void RemoveTemporariesOnTerminationSignals();

}  // namespace platform
