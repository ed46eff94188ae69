// POSIX files behind the engine's file layer: path translation (both "\" and
// "/" separate, every component matched case-insensitively against what is on
// disk), positional reads and writes, and the few whole-file operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Access bits of OpenFile, as the engine passes them.
enum FileAccess : int {
  kFileRead = 1,
  kFileWrite = 2,
  kFileReadWrite = 3,
  // Added to the access: only a regular file is opened, and the open never
  // waits (a named pipe without a writer would hold it for ever). A pipe, a
  // device or a socket in the file's place is refused with errno EINVAL.
  kFileRegularOnly = 4,
};

// Turns an engine path ("C:\Media\QV_GUI.msf", "media/qv_gui.MSF") into a host
// path. "\" and "/" both separate; a drive letter "X:" maps to the folder named
// by the environment variable OSTREVAN_DRIVE_X when it is set, else to the
// root. Every component that exists on disk under another case is replaced by
// the name that exists (an exact match wins; otherwise the first entry in
// sorted order that matches without regard to ASCII case). Components that do
// not exist are kept as written, so a new file gets the name the caller gave.
std::string ResolvePath(const std::string& path);

// Opens an existing file (path through ResolvePath) for the given access.
// Never creates and never truncates. Returns a descriptor or -1. A regular
// file opened to read is one the run reads (platform::RunFiles), by the
// store `store` (a key) when not null: the program's own file that it reads
// in order to replace it.
int OpenFile(const std::string& path, int access, const char* store = nullptr);
// The same for a host path taken as written: no "\" or drive letter mapped,
// no name's case looked up. For the names a user gives on a command line,
// which are the Linux names of their files.
int OpenHostFile(const std::string& host, int access, const char* store = nullptr);
// Makes the file empty: a new empty file replaces an existing one (through
// FileReplacement, so a link is followed and the mode kept). True on success.
bool CreateEmptyFile(const std::string& path);
// The names in the host folder `folder` (taken as written; "" the current
// one) equal to `name` without regard to ASCII case, in sorted order: the
// names the lookup of ResolvePath matches there. None when the folder cannot
// be read.
std::vector<std::string> NamesAlike(const std::string& folder, const std::string& name);
// The folder part of a path ("" for the current folder, else ending in '/')
// and its last name.
void SplitPath(const std::string& path, std::string* folder, std::string* name);
// Removes the file. True when it was removed.
bool DeleteFile(const std::string& path);
// True when a regular file or folder of that name exists.
bool FileExists(const std::string& path);
// True when a folder of that name exists.
bool DirectoryExists(const std::string& path);
// Creates a folder (and its missing parents). True when it exists afterwards.
bool CreateDirectories(const std::string& path);
// The same for a host path taken as written.
bool CreateHostDirectories(const std::string& host);

// Where a write to the host path `path` (taken as written) lands, as a key
// that two spellings of one place share: its folder by device and inode,
// then '/' and its name, links followed as a write follows them (also to a
// file not yet made); "" when its folder does not exist.
std::string WrittenFileKey(const std::string& path);
// Whether writes to the host paths `a` and `b` reach one file: when both
// exist, the same device and inode (links followed); when neither does, the
// same WrittenFileKey (a link to a file not yet made included).
bool IsSameWrittenFile(const std::string& a, const std::string& b);

// Reads up to count bytes at offset, retrying after interruptions and short
// reads. Returns the bytes read (fewer at the end of the file) or -1 on error.
int64_t ReadAt(int fd, void* buffer, int64_t count, int64_t offset);
// Writes count bytes at offset. Returns the bytes written or -1 on error.
int64_t WriteAt(int fd, const void* buffer, int64_t count, int64_t offset);
// Size of the open file in bytes, or -1.
int64_t GetFileSize(int fd);
// Where the descriptor's open file stands (the position its duplicates
// share, which positional reads and writes leave alone); -1 with errno set
// for one that has none (a pipe, a terminal).
int64_t FilePosition(int fd);
// Moves that position to `offset` from the start. True on success.
bool SetFilePosition(int fd, int64_t offset);
// Closes a descriptor; -1 is ignored. True on success.
bool CloseFile(int fd);
// A new descriptor (closed on exec) for the file `fd` has open, sharing its
// position; -1 with errno set when none can be made.
int DuplicateFile(int fd);

// Outcome of reading a file of outside data through a bound.
enum class BoundedRead {
  kRead,        // whole, at most the bound
  kUnreadable,  // cannot be opened or read (errno says why)
  kTooLarge,    // holds more than the bound: no real file of its kind does
};
// Reads the whole regular file (path through ResolvePath) into out, never
// more than `limit` bytes: a larger one is refused by its size. What is no
// regular file (a pipe, a device) is kUnreadable, with errno EINVAL, and is
// never waited for. out is empty unless kRead.
// `store` as for OpenFile.
BoundedRead ReadRegularFileWithin(const std::string& path, int64_t limit, std::string& out,
                                  const char* store = nullptr);
// The same for a file open on `fd` (opened as a regular file only), read
// from its start whatever its position; the descriptor stays open, so the
// file may be read again. The bytes are read once, straight into `out`
// (made as large as the file first).
BoundedRead ReadOpenFileWithin(int fd, int64_t limit, std::string& out);
BoundedRead ReadOpenFileWithin(int fd, int64_t limit, std::vector<uint8_t>& out);

}  // namespace platform
