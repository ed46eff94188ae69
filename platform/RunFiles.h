// RunFiles: the files of a run, so that no output lands on what the run
// reads, nor on another output, whatever name or link reaches it.
//
// While a RunFiles scope is open (a program opens one for its whole run),
// the process notes every regular file it opens to read and every file it
// writes (a replacement put in place, a file written directly, a file
// appended to), by device and inode. A write that would reach one of them
// is refused (errno kFileOfTheRun) before anything is written:
// FileReplacement's Begin, CanBegin and OpenForAppending refuse it, and
// Commit refuses to put a replacement over a file read since its Begin
// (platform/FileReplacement.h). A store the program reads in order to
// replace it (its settings, the visit history) names itself (a store key):
// its own reads and replacements do not refuse each other, any other use of
// the file does, an output of no store included. A link in the place of a
// name taken from an input is refused too when it leads to such a file (it
// is a name of that file, which the run keeps). Only regular files are
// noted: devices, pipes and terminals are written as they come.
//
// Plain POSIX and C++.
#pragma once

#include <sys/stat.h>

#include <cerrno>

namespace platform {

// What a write to a file the run reads or wrote is refused with (errno):
// the system's "file busy", which DescribeWriteError tells in the run's
// words.
inline constexpr int kFileOfTheRun = ETXTBSY;

// Notes the files of a run while it lasts (see the top of this file);
// scopes may nest, and the files are forgotten when the outermost ends.
class RunFiles {
 public:
  RunFiles();
  ~RunFiles();
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;
};

// Notes that the run reads the file open on `fd` (by the store `store`, a
// key, when not null). Nothing but a regular file is noted, and nothing
// outside a RunFiles scope. File.cpp's opens note their files themselves;
// this is for the reads that open otherwise (a library's own open).
void NoteFileRead(int fd, const char* store = nullptr);
// The same for a file already looked at.
void NoteFileRead(const struct stat& info, const char* store = nullptr);
// Notes that the run wrote the file (by the store `store` when not null):
// the writers' own note (FileReplacement, OpenForAppending).
void NoteFileWritten(const struct stat& info, const char* store = nullptr);

// Whether a write to the file would reach something the run reads or
// wrote: any use of it but the store `store`'s own. For an output of no
// store (`store` null or empty) every use counts, a store's included.
// False for anything but a regular file, and outside a RunFiles scope.
bool IsFileOfTheRun(const struct stat& info, const char* store = nullptr);

}  // namespace platform
