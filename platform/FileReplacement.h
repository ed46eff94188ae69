// FileReplacement: the one way a whole file is written, and the whole policy
// of it; no caller decides a part. The new bytes go to a temporary file
// beside the final name (same folder, so that a rename puts them in place in
// one step: a reader, or a kill at any moment, sees the old file or the new
// one, never a cut one), and the temporary is renamed over the name only
// when the writer commits; a replacement never committed is removed with the
// object. The writer writes through the descriptor Begin opened (never by
// reopening a name). The temporaries, their sweep and the signals that would
// leave them are platform/Temporaries.h's; the refusal of a file the run
// reads or wrote is platform/RunFiles.h's. Appending (a log) is decided by
// the same walk of its name.
//
// How a name becomes a file. A name is a Linux name taken as written; what
// it is, is decided by what it reaches, never by how it is spelled:
// - The name is walked folder by folder from the root or the working folder
//   as Begin finds it; links are followed as the system follows them, and
//   the folder the file lies in is held open from then on: the
//   temporary is made, renamed and removed relative to that folder, so a
//   later change of the working folder changes nothing.
// - A name ending in "/" (or "/.") names a folder, as the system reads it:
//   it is never a file. A folder there is refused (EISDIR), anything else
//   (a file, a stream, a link to either) with ENOTDIR, and a name not there
//   with ENOENT; nothing is made or written.
// - A name that reaches the process's own descriptor table, in any
//   spelling (/dev/stdout, /dev/stderr, /dev/stdin, /dev/fd/N,
//   /proc/self/fd/N, /proc/thread-self/fd/N, /proc/<pid>/fd/N, "." and ".."
//   inside them as in /dev/fd/../fd/N, links to any of those), is
//   descriptor N. It is written
//   through a duplicate of N, at N's offset and keeping its append mode, but
//   only when N is one the program was started with and still the same
//   file; any other N (a standard stream closed at start, a number the
//   program opened itself) is refused with EBADF, never written into
//   whatever the program holds there. The descriptors open at start are
//   noted before the program's own constructors and main run
//   (platform/StartingDescriptors.h).
// - A name the user chose (an output named on a command line, a recording,
//   and the program's own stores: registry, profile files, history.log, the
//   instance folder's files) is treated as a shell's '>' treats it: a link
//   is followed, link after link, and its final file replaced (the link stays
//   and names the new file); a link to a file not yet made makes that file.
//   What the name opens decides: a device, a pipe, a socket or a terminal is
//   opened and written directly (nothing is replaced, and what goes through
//   it is never half a file on disc; a named pipe once a reader has it
//   open, waited for so that the writer can still give up); a folder is
//   refused (EISDIR).
// - A name taken from an input (a medium's name in an archive, a numbered
//   frame) is never followed in its last part: whatever is in its place, a
//   link, a pipe or a device included, is replaced by the new file, so
//   nothing is written outside the folder.
// - An existing file the process may not write (no write permission, a
//   read-only file system) is refused as '>' refuses it (EACCES, EROFS),
//   though the folder would let it be replaced.
//
// What the replaced file had: the new file gets its permission bits, and its
// owner and group where the process may set them. A group that cannot be
// kept takes its permission bits (and the set-group-id bit) with it, so the
// writer's own group never gains what the old group had; an owner that
// cannot be kept takes the set-user-id bit. Hard links: the name written is
// a new file; the old file's other hard links are not that name, and keep
// naming the old bytes.
//
// Plain POSIX and C++: no window, sound or display library.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

#include <functional>
#include <string>
#include <utility>

#include "platform/RunFiles.h"
#include "platform/StartingDescriptors.h"
#include "platform/Temporaries.h"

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
  // Makes the next Begin write the store `key` (platform/RunFiles.h): a file the
  // store read or wrote under that key may be replaced, never one the run
  // used otherwise.
  void SetStore(std::string key) { store_ = std::move(key); }
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Opens what `path` (a host path; the file need not exist) is written
  // through: a new, empty temporary beside the file it reaches, or the
  // file itself when it is written directly. `mode` is the permission of a
  // file that does not exist yet (before the umask). False with errno set
  // when nothing can be written there (EISDIR for a folder, ENOTDIR or
  // ENOENT for a name ending in "/" that is no folder, EBADF for a
  // descriptor the program was not started with, EACCES for a file the
  // process may not write, kFileOfTheRun for a file the run reads or wrote).
  // A named pipe no one reads yet is waited for, as the system's open waits
  // for its reader, but a few milliseconds at a time: `stop`, when given, is
  // asked between the tries and ends the wait when it answers true (the
  // program was asked to end), false with errno EINTR. Without it the run's
  // stop test (platform/StopWait.h) is asked, when the program installed
  // one; else the wait lasts until a reader comes (or a signal's own action
  // ends the process).
  // The same `stop` ends a wait of Write for room in a stream written
  // directly.
  bool Begin(const std::string& path, Name name = Name::kChosen, mode_t mode = 0666,
             const std::function<bool()>& stop = {});
  // Whether Begin could begin `path` as far as can be known without making,
  // opening or waiting for anything: false with errno set as Begin refuses
  // it (a folder on the way missing or no folder, a folder, a name ending in
  // "/", a descriptor the program was not started with, an existing file
  // the process may not write). For a program that begins the file later
  // and refuses at its start what is refused then anyway. `store` is the
  // key of a store that replaces the file it reads, as for Begin.
  static bool CanBegin(const std::string& path, Name name = Name::kChosen, const char* store = nullptr);
  // The descriptor to write through (readable as well for a temporary),
  // valid between Begin and Commit/Discard.
  int Descriptor() const { return fd_; }
  // Whether the path is written directly (a device, a pipe, a standard
  // stream): nothing is replaced and seeking may not work.
  bool IsDirect() const { return direct_; }
  // Writes all of `bytes` through the descriptor, as WriteAll with the stop
  // test given to Begin: a stream whose reader takes nothing (a pipe, a
  // socket, a terminal written directly) is waited for until it takes the
  // bytes or the stop test answers true (false with errno EINTR then).
  bool Write(const void* bytes, size_t count);
  // The temporary's path as Begin spelled its folder ("" when written
  // directly or nothing is begun).
  std::string TemporaryPath() const;
  // Gives the new file the old one's owner and mode, closes the descriptor
  // (with the bytes synced first for Sync::kData) and renames the temporary
  // over the file it replaces. False with errno set when any of that fails;
  // the temporary is then removed and the old file is as it was.
  bool Commit(Sync sync);
  // Removes the temporary (also done by the destructor when not committed).
  void Discard();

 private:
  void Release();

  int folder_ = -1;        // the folder holding the file (O_PATH)
  std::string folderName_;  // how Begin spelled that folder ("" or ending in '/')
  std::string name_;       // the file's name in it
  std::string temporary_;  // the temporary's name in it; "" when none is pending
  int fd_ = -1;
  int lock_ = -1;  // holds the temporary's lock until its rename
  bool direct_ = false;
  bool oldExisted_ = false;
  uid_t oldOwner_ = 0;
  gid_t oldGroup_ = 0;
  mode_t oldMode_ = 0;
  mode_t mode_ = 0;
  int slot_ = -1;  // in the list of temporaries removed on a termination signal
  std::function<bool()> stop_;  // Begin's stop test, also for Write
  std::string store_;           // the store written ("" for none)
};

// The file a write to the chosen host path `path` reaches, as a path: links
// followed, link after link, also to a file that does not exist yet (as a
// shell's '>' does); "/proc/self/fd/N" for a name that reaches the
// process's descriptor N; `path` itself when it reaches nothing (a folder
// on the way is missing).
std::string WrittenFile(const std::string& path);
// Whether both paths (as the program names them: see ResolvePath) reach one
// existing file: the same device and inode, links followed.
bool IsSameExistingFile(const std::string& a, const std::string& b);
// The same for host paths taken as written (no name's case looked up, so no
// folder is read for a file that does not exist).
bool IsSameExistingHostFile(const std::string& a, const std::string& b);

// Whether the host path (taken as written, links followed) reaches the file
// the descriptor has open: the same device and inode.
bool IsSameFileAsDescriptor(const std::string& host, int fd);

// The name made beside the output `path` (a host path) by appending
// `suffix`, for a file that goes with it (a store's lock, a build's log):
// `path` + `suffix` when what `path` reaches (as a write reaches it) is a
// regular file or nothing yet in an existing folder; "" with errno set
// otherwise (EINVAL for a device, a pipe, a socket or one of the process's
// descriptors, EISDIR for a folder), so nothing is made beside /dev/null.
// The caller makes that name without following a link in its place.
std::string NameBesideRegularFile(const std::string& path, const std::string& suffix);

// Keeps the regular file the chosen host path `path` reaches (links
// followed, as a write reaches it) under a second name in its folder (a hard
// link; moved there where the file system has none), the first name there
// not taken: its name + `suffix`, else + `suffix` + "-2", "-3" and so on up
// to "-100"; never over an existing entry. A file is kept once: when one of
// those names already is that file (the same device and inode), that name is
// the answer and nothing is made. A replacement of `path` then leaves those
// bytes under that name and keeps the file's mode and owner. The kept file's
// path (its folder as `path` reached it), or "" with errno set (ENOENT when
// nothing is there, EINVAL for anything but a regular file, EEXIST when all
// hundred names are taken by other files). For a store whose file cannot be
// read and is replaced: its bytes stay.
std::string KeepAside(const std::string& path, const std::string& suffix);

// Opens what the chosen host path `path` reaches for adding lines at its
// end (a log), decided as Begin decides: one of the process's descriptors in
// any spelling is a duplicate of it when the program was started with it
// (its offset and append mode kept), else refused with EBADF; a device, a
// pipe, a socket or a terminal is opened and written directly; a folder is
// refused (EISDIR), and so is a name ending in '/' that is no folder (ENOTDIR
// for a file named so, ENOENT for a name not made yet), as Begin refuses it;
// anything else is opened in append mode, made (with `mode`) when missing,
// links followed as a shell's '>>' follows them; a file the run reads or
// wrote is refused (kFileOfTheRun). A descriptor, or -1 with errno set.
// Nothing is replaced: what the file held stays. A named pipe no one reads
// yet is waited for as Begin waits for it: `stop` ends the wait (-1 with
// errno EINTR).
int OpenForAppending(const std::string& path, mode_t mode = 0666, const std::function<bool()>& stop = {});

// Writes `bytes` as the whole new content of `path` (a chosen name) through a
// FileReplacement. False with errno set on any failure (the old file stays).
// `stop` ends the wait for a named pipe's reader as for Begin, and the wait
// for room in a stream as for Write.
// `store`, when not null, is the store written (FileReplacement::SetStore).
bool ReplaceFileContents(const std::string& path, const std::string& bytes, FileReplacement::Sync sync,
                         mode_t mode = 0666, const std::function<bool()>& stop = {}, const char* store = nullptr);

// Writes all of `bytes` to the descriptor, going on after short writes and
// interruptions. False with errno set when the system takes no more. A
// stream that takes nothing for now (a pipe whose reader does not read) is
// waited for; `stop` (when none is given, the run's stop test when the
// program installed one) is asked while it waits, every few milliseconds,
// and ends the wait when it answers true: false with errno EINTR (the bytes
// written until then stay written).
bool WriteAll(int fd, const void* bytes, size_t count, const std::function<bool()>& stop = {});

// What a write that failed with `error` (errno) tells its user:
// strerror's text; for EINTR, the end of a wait by a stop test, that the
// program was ended while it waited for a reader; for kFileOfTheRun, that
// the file is one the run reads or writes; for EPIPE, strerror's text and
// what it means here (nothing reads the pipe any more).
std::string DescribeWriteError(int error);

}  // namespace platform
